#include "saved/frmSaveCompRun.h"

#include "datacompare/WindowParts.h"
#include "platform/MsgBox.h"
#include "saved/modSavedProcess.h"
#include "widgets/WindowHelpers.h"
#include "widgets/modHelp.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {} // namespace

frmSaveCompRun::frmSaveCompRun(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSaveCompRun"));
    setWindowTitle(QStringLiteral("Run Saved Comparison Process"));
    lblGen2 = new QLabel(QStringLiteral("Please select comparison processes to be run and click 'Run'."), this);
    lblGen0 = new QLabel(QStringLiteral("Please right-click selected process to see its properties."), this);
    lstComps = new QListWidget(this);
    lstComps->setObjectName(QStringLiteral("lstComps"));
    lstComps->setToolTip(QStringLiteral("Previously saved comparison processes"));
    lstComps->setSelectionMode(QAbstractItemView::SingleSelection);
    lstComps->viewport()->installEventFilter(this);
    cmdOK = NamedButton(this, "cmdOK", "&Run", "Run selected comparison process (Enter)");
    cmdDelete = NamedButton(this, "cmdDelete", "&Delete", "Delete selected comparison process (Del)");
    cmdCancel = NamedButton(this, "cmdCancel", "&Cancel", "Abort running comparison process (Esc)");
    cmdHelp = NamedButton(this, "cmdHelp", "&Help", "Display help file (F1)");
    cmdOK->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdHelp);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdDelete);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblGen2);
    layout->addWidget(lstComps, 1);
    layout->addWidget(lblGen0);
    layout->addLayout(buttons);
    resize(440, 360);
    CenterForm(this);

    connect(cmdOK, &QPushButton::clicked, this, &frmSaveCompRun::cmdOK_Click);
    connect(lstComps, &QListWidget::itemDoubleClicked, this, &frmSaveCompRun::cmdOK_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmSaveCompRun::cmdDelete_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdHelp, &QPushButton::clicked, this, [this] { ShowHelpContext(this, kHelpSavedComparisons); });
    BindHelpKey(this, cmdHelp);
    connect(new QShortcut(QKeySequence(Qt::Key_Delete), this), &QShortcut::activated, cmdDelete, &QPushButton::click);
    LoadProcessList();
}

void frmSaveCompRun::LoadProcessList() {
    lstComps->clear();
    lstComps->addItems(SavedProcessNames());
}

QString frmSaveCompRun::CheckProcessSelected(const QString &action) {
    const QList<QListWidgetItem *> selected = lstComps->selectedItems();
    if (selected.isEmpty()) {
        MsgBox("Please select the comparison process to be " + action + ".", vbInformation);
        return QString();
    }
    return selected.first()->text();
}

void frmSaveCompRun::cmdOK_Click() {
    if (mblnBusy)
        return;
    mblnBusy = true;
    const QString name = CheckProcessSelected(QStringLiteral("run"));
    mblnBusy = false;
    if (name.isEmpty())
        return;
    m_result = name;
    accept();
}

void frmSaveCompRun::cmdDelete_Click() {
    if (mblnBusy)
        return;
    mblnBusy = true;
    const QString name = CheckProcessSelected(QStringLiteral("deleted"));
    if (!name.isEmpty() && MsgBox("Are you sure you want to remove comparison process '" + name + "' ?",
                                  vbYesNo | vbQuestion, QStringLiteral("Confirm Process Deletion")) == vbYes) {
        const SavedProcessSaveResult deleted = DeleteSavedProcess(name);
        if (!deleted.ok)
            MsgBox(deleted.error, vbExclamation);
        LoadProcessList();
    }
    mblnBusy = false;
}

void frmSaveCompRun::lstComps_RightClick() {
    if (mblnBusy)
        return;
    const QList<QListWidgetItem *> selected = lstComps->selectedItems();
    if (!selected.isEmpty())
        ShowSavedProcessProperties(selected.first()->text());
}

bool frmSaveCompRun::eventFilter(QObject *watched, QEvent *event) {
    // The right button must not move the selection: its press is swallowed, its release shows
    // the properties of the item already selected.
    if (watched == lstComps->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) &&
        static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        if (event->type() == QEvent::MouseButtonRelease)
            lstComps_RightClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QString RunSavedComparisonDialog(QWidget *owner) {
    frmSaveCompRun dialog(owner);
    dialog.exec();
    return dialog.result();
}

void ShowSavedProcessProperties(const QString &name) {
    if (name.isEmpty())
        return;
    const SavedProcessReadResult read = GetSavedProcessDetails(name);
    for (const QString &warning : read.warnings)
        MsgBox(warning, vbExclamation, QStringLiteral("Inconsistent Data"));
    if (!read.error.isEmpty())
        MsgBox(read.error, vbExclamation);
    MsgBox(SavedProcessPropertiesText(name), vbInformation, QStringLiteral("Properties"));
}
