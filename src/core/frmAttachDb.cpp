#include "core/frmAttachDb.h"

#include "db/AttachDatabase.h"
#include "platform/MsgBox.h"
#include "state/Globals.h"
#include "util/FileChecks.h"
#include "util/modStrings.h"
#include "widgets/EnterOnButtons.h"
#include "widgets/FileDialogService.h"
#include "widgets/WindowHelpers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

void SetBoxColour(QLineEdit *box, const char *colour) {
    box->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; }").arg(QLatin1String(colour)));
}

} // namespace

frmAttachDb::frmAttachDb(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAttachDb"));
    setWindowTitle(QStringLiteral("Attach Database"));
    setModal(true);
    auto *grid = new QGridLayout(this);
    const char *captions[4] = {"Specify database name and files to be attached to Source Server",
                               "Database File:", "Log File:", "Database Name:"};
    for (int i = 0; i < 4; ++i) {
        lblGen[i] = new QLabel(QString::fromUtf8(captions[i]), this);
        lblGen[i]->setObjectName(QStringLiteral("lblGen_%1").arg(i));
    }
    for (int i = 0; i < 3; ++i) {
        txtPath[i] = new QLineEdit(this);
        txtPath[i]->setObjectName(QStringLiteral("txtPath_%1").arg(i));
        txtPath[i]->installEventFilter(this);
    }
    for (int i = 0; i < 2; ++i) {
        cmdFileSelect[i] = new QPushButton(QStringLiteral("..."), this);
        cmdFileSelect[i]->setObjectName(QStringLiteral("cmdFileSelect_%1").arg(i));
        connect(cmdFileSelect[i], &QPushButton::clicked, this, [this, i] { cmdFileSelect_Click(i); });
    }
    chkAttachSingleFile = new QCheckBox(QStringLiteral("Attach single file"), this);
    chkAttachSingleFile->setObjectName(QStringLiteral("chkAttachSingleFile"));
    connect(chkAttachSingleFile, &QCheckBox::toggled, this, [this] { chkAttachSingleFile_Click(); });
    lblInfo = new QLabel(QStringLiteral("When option \"Attach single file\" is used, the server builds a new log file "
                                        "and performs additional cleanup work to remove replication from the newly "
                                        "attached database."),
                         this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    cmdOK = new QPushButton(QStringLiteral("&Attach"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton *b : {cmdOK, cmdCancel, cmdFileSelect[0], cmdFileSelect[1]}) {
        b->setAutoDefault(false);
        b->installEventFilter(this);
    }
    chkAttachSingleFile->installEventFilter(this);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });

    grid->addWidget(lblGen[0], 0, 0, 1, 3);
    grid->addWidget(lblGen[3], 1, 0);
    grid->addWidget(txtPath[2], 1, 1);
    grid->addWidget(lblGen[1], 2, 0);
    grid->addWidget(txtPath[0], 2, 1);
    grid->addWidget(cmdFileSelect[0], 2, 2);
    grid->addWidget(lblGen[2], 3, 0);
    grid->addWidget(txtPath[1], 3, 1);
    grid->addWidget(cmdFileSelect[1], 3, 2);
    grid->addWidget(chkAttachSingleFile, 4, 1);
    grid->addWidget(lblInfo, 5, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, 6, 0, 1, 3);
    SetBoxColour(txtPath[1], "#FFFFFF");
}

bool frmAttachDb::ShowUp(int serverIndex) {
    mlngServerIndex = serverIndex;
    mblnAttached = false;
    CenterForm(this);
    exec();
    return mblnAttached;
}

void frmAttachDb::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    mblnActivated = true;
}

// The window sees key presses before its controls: Enter on a focused button presses it, Enter
// elsewhere attaches, Esc closes; a box that gets the focus selects its whole text.
bool frmAttachDb::eventFilter(QObject *watched, QEvent *event) {
    if (PressButtonOnEnter(watched, event))
        return true;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cmdOK->click(); // Enter presses Attach
            return true;
        }
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        if (auto *box = qobject_cast<QLineEdit *>(watched))
            box->selectAll();
    }
    return QDialog::eventFilter(watched, event);
}

void frmAttachDb::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        cmdOK->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event); // Esc closes
}

void frmAttachDb::chkAttachSingleFile_Click() {
    const bool single = chkAttachSingleFile->isChecked();
    if (single)
        txtPath[1]->clear();
    txtPath[1]->setReadOnly(single);
    txtPath[1]->setEnabled(!single);
    SetBoxColour(txtPath[1], single ? "#E0E0E0" : "#FFFFFF");
    cmdFileSelect[1]->setEnabled(!single);
}

void frmAttachDb::cmdFileSelect_Click(int index) {
    const QString ext = index == 0 ? QStringLiteral("mdf") : QStringLiteral("ldf");
    FileDialogRequest request;
    request.open = true;
    request.title = index == 0 ? QStringLiteral("Select Database File") : QStringLiteral("Select Log File");
    request.nameFilters << (index == 0 ? QStringLiteral("SQL Server Database files (*.") + ext + u')'
                                       : QStringLiteral("SQL Server Log files (*.") + ext + u')');
    request.defaultSuffix = ext;
    request.initialFolder = gstrAppPath;
    request.parent = this;
    const std::optional<QString> chosen = RunFileDialog(request);
    if (chosen)
        txtPath[index]->setText(*chosen);
}

bool frmAttachDb::ValidateData() {
    const QString name = TrimBlanks(txtPath[2]->text());
    const QString dataFile = TrimBlanks(txtPath[0]->text());
    const QString logFile = TrimBlanks(txtPath[1]->text());
    const bool single = chkAttachSingleFile->isChecked();
    auto refuse = [this](const QString &message, int box) {
        MsgBox(message, vbExclamation);
        txtPath[box]->setFocus();
        return false;
    };
    if (name.isEmpty())
        return refuse(QStringLiteral("Please specify database name."), 2);
    if (dataFile.isEmpty())
        return refuse(QStringLiteral("Please specify database file."), 0);
    if (!single && logFile.isEmpty())
        return refuse(QStringLiteral("Please specify log file."), 1);
    // The paths are the server's: only the embedded server's files can be checked from here.
    if (!ServerFilesAreLocal(gudtCurServer[0]))
        return true;
    if (!FileExists(dataFile))
        return refuse(QStringLiteral("File ") + dataFile + QStringLiteral(" doesn't exist."), 0);
    if (!single && !FileExists(logFile))
        return refuse(QStringLiteral("File ") + logFile + QStringLiteral(" doesn't exist."), 1);
    return true;
}

void frmAttachDb::cmdOK_Click() {
    if (!mblnActivated || mblnBusy)
        return;
    mblnBusy = true;
    if (!ValidateData()) {
        mblnBusy = false;
        return;
    }
    AttachRequest request;
    request.name = TrimBlanks(txtPath[2]->text());
    request.dataFile = TrimBlanks(txtPath[0]->text());
    request.logFile = TrimBlanks(txtPath[1]->text());
    request.singleFile = chkAttachSingleFile->isChecked();
    QString error;
    // The attach always goes to the source server, as the prompt says.
    if (!AttachDatabaseFiles(gudtCurServer[0], request, error)) {
        MsgBox(error, vbCritical);
        mblnBusy = false;
        return;
    }
    MsgBox(QStringLiteral("Attached Successfully"), vbOKOnly);
    mblnAttached = true;
    mblnBusy = false;
    hide();
    accept();
}
