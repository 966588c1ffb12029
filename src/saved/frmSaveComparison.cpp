#include "saved/frmSaveComparison.h"

#include "datacompare/WindowParts.h"
#include "platform/MsgBox.h"
#include "widgets/WindowHelpers.h"
#include "widgets/modControlHelpers.h"
#include "widgets/modHelp.h"

#include <QCheckBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

frmSaveComparison::frmSaveComparison(QWidget *parent, const tSavedProcess &comparison)
    : QDialog(parent), m_comparison(comparison) {
    setObjectName(QStringLiteral("frmSaveComparison"));
    setWindowTitle(QStringLiteral("Save Comparison Process"));
    if (m_comparison.SelCompCountSource <= 0)
        m_comparison.SourceList.clear();
    if (m_comparison.SelCompCountTarget <= 0)
        m_comparison.TargetList.clear();
    const char *labels[] = {
        "You can save comparison's process parameters so it can be re-run later.",
        "Please enter the name for the process:", "List of previously saved comparison processes:", "Note:",
        "If you want to include automatic exporting in your saved comparison process, please save the process "
        "first and then export data to file. The program will add exporting info to saved comparison process."};
    for (int i = 0; i < 5; ++i) {
        lblGen[i] = new QLabel(QString::fromUtf8(labels[i]), this);
        lblGen[i]->setWordWrap(true);
    }
    txtProcessName = new QLineEdit(this);
    txtProcessName->setObjectName(QStringLiteral("txtProcessName"));
    lstServers = new QListWidget(this);
    lstServers->setObjectName(QStringLiteral("lstServers"));
    lstServers->setToolTip(QStringLiteral("Previously saved comparison processes"));
    optPrint = new QCheckBox(QStringLiteral("Automatically print the final report"), this);
    optPrint->setObjectName(QStringLiteral("optPrint"));
    optPrint->setChecked(m_comparison.Print);
    cmdOK = NamedButton(this, "cmdOK", "OK", "Save comparison process and close dialog (Enter)");
    cmdCancel = NamedButton(this, "cmdCancel", "Cancel", "Abort saving comparison process (Esc)");
    cmdHelp = NamedButton(this, "cmdHelp", "Help", "Display help file (F1)");
    cmdOK->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdHelp);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblGen[0]);
    layout->addWidget(lblGen[1]);
    layout->addWidget(txtProcessName);
    layout->addWidget(lblGen[2]);
    layout->addWidget(lstServers, 1);
    layout->addWidget(optPrint);
    layout->addWidget(lblGen[3]);
    layout->addWidget(lblGen[4]);
    layout->addLayout(buttons);
    resize(440, 420);
    CenterForm(this);

    connect(cmdOK, &QPushButton::clicked, this, &frmSaveComparison::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdHelp, &QPushButton::clicked, this, [this] { ShowHelpContext(this, kHelpSavedComparisons); });
    BindHelpKey(this, cmdHelp);

    m_storedNames = SavedProcessNames();
    lstServers->addItems(m_storedNames);
    connect(optPrint, &QCheckBox::toggled, this, [this] { m_printChosen = m_printChosen || !m_showingStoredPrint; });
    connect(txtProcessName, &QLineEdit::textChanged, this, &frmSaveComparison::ShowStoredPrintStep);
    PrefillComparisonName();
}

QString frmSaveComparison::StoredName(const QString &name) const {
    for (const QString &stored : m_storedNames)
        if (stored.compare(name, Qt::CaseInsensitive) == 0)
            return stored;
    return QString();
}

void frmSaveComparison::ShowStoredPrintStep() {
    if (m_printChosen)
        return;
    const QString name = StoredName(txtProcessName->text().trimmed());
    const tSavedProcess stored = name.isEmpty() ? tSavedProcess{} : GetSavedProcessDetails(name).process;
    // Another kind's print step prints no report of this comparison: the comparison's own is shown.
    const bool sameKind = !name.isEmpty() && SameComparisonKind(stored, m_comparison);
    m_showingStoredPrint = true;
    optPrint->setChecked(sameKind ? stored.Print : m_comparison.Print);
    m_showingStoredPrint = false;
}

void frmSaveComparison::PrefillComparisonName() {
    // The table's name may hold what a process name cannot: the proposal is always a name the
    // dialog takes.
    const QString date = QLocale::system().toString(QDate::currentDate(), QStringLiteral("MMM dd, yyyy"));
    const QString table =
        m_comparison.TableName1.trimmed().isEmpty()
            ? QString()
            : StorableProcessName(m_comparison.TableName1).left(kMaxProcessNameLength - 3 - date.size());
    txtProcessName->setText(table + " - " + date);
}

void frmSaveComparison::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (mblnActivated)
        return;
    mblnActivated = true;
    SelectText(txtProcessName);
    txtProcessName->setFocus();
}

void frmSaveComparison::RefuseName() { txtProcessName->setFocus(); }

bool frmSaveComparison::AcceptName(const QString &name) {
    const QString invalid = ValidateProcessName(name);
    if (!invalid.isEmpty()) {
        MsgBox(invalid, name.isEmpty() ? vbInformation : vbExclamation);
        return false;
    }
    // The store matches names without regard to case, so such a name replaces the stored process.
    for (const QString &stored : m_storedNames) {
        if (stored.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const QString question = "Comparison process with name " + name +
                                 " already exists.\n\nDo you want to "
                                 "overwrite it?";
        // No is the default answer: Enter never replaces a stored process.
        if (MsgBox(question, vbYesNo | vbQuestion | vbDefaultButton2, QStringLiteral("Overwrite Comparison Process")) !=
            vbYes)
            return false;
    }
    return true;
}

void frmSaveComparison::cmdOK_Click() {
    if (mblnBusy)
        return;
    mblnBusy = true;
    m_result.saved = false;
    m_result.name = txtProcessName->text().trimmed();
    if (!AcceptName(m_result.name)) {
        RefuseName();
        mblnBusy = false;
        return;
    }
    tSavedProcess process = m_comparison;
    process.strName = m_result.name;
    process.Print = optPrint->isChecked();
    const SavedProcessSaveResult saved = SaveComparisonProcess(process);
    m_result.saved = saved.ok;
    if (saved.ok)
        MsgBox(QStringLiteral("Comparison process saved successfully."), vbInformation);
    else
        MsgBox("Comparison process not saved.\n\n" + saved.error, vbExclamation);
    mblnBusy = false;
    accept();
}

SaveComparisonResult SaveComparisonDialog(QWidget *owner, const tSavedProcess &comparison) {
    frmSaveComparison dialog(owner, comparison);
    dialog.exec();
    return dialog.result();
}
