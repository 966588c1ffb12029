#include "core/frmAddServer.h"

#include "ado/AdoError.h"
#include "ado/Recordset.h"
#include "core/ServerList.h"
#include "db/Gateway.h"
#include "platform/Hourglass.h"
#include "platform/MsgBox.h"
#include "state/Globals.h"
#include "widgets/WindowHelpers.h"
#include "widgets/modHelp.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

frmAddServer::frmAddServer(QWidget *parent) : ModalDialog(parent) {
    setObjectName(QStringLiteral("frmAddServer"));
    setWindowTitle(QStringLiteral("Add SQL Server"));

    lblGen[0] = new QLabel(QStringLiteral("SQL Server:"), this);
    txtServer = new QLineEdit(this);
    txtServer->setObjectName(QStringLiteral("txtServer"));
    txtServer->setToolTip(QStringLiteral("SQL Server name"));
    lblGen[1] = new QLabel(QStringLiteral("Database:"), this);
    txtDatabase = new QLineEdit(this);
    txtDatabase->setObjectName(QStringLiteral("txtDatabase"));
    auto *connectUsing = new QLabel(QStringLiteral("Connect using:"), this);
    optGen[0] = new QRadioButton(QStringLiteral("Windows authentication"), this);
    optGen[0]->setObjectName(QStringLiteral("optGen_0"));
    optGen[1] = new QRadioButton(QStringLiteral("SQL Server authentication"), this);
    optGen[1]->setObjectName(QStringLiteral("optGen_1"));
    for (QRadioButton *o : optGen)
        o->setToolTip(QStringLiteral("Authentication mode"));

    fraLogin = new QGroupBox(this);
    fraLogin->setObjectName(QStringLiteral("fraLogin"));
    lblGen[2] = new QLabel(QStringLiteral("Login name:"), fraLogin);
    txtLogin = new QLineEdit(fraLogin);
    txtLogin->setObjectName(QStringLiteral("txtLogin"));
    txtLogin->setToolTip(QStringLiteral("Login name"));
    lblGen[3] = new QLabel(QStringLiteral("Password:"), fraLogin);
    txtPassword = new QLineEdit(fraLogin);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setToolTip(QStringLiteral("Password"));
    txtPassword->setEchoMode(QLineEdit::Password);
    auto *loginForm = new QFormLayout(fraLogin);
    loginForm->addRow(lblGen[2], txtLogin);
    loginForm->addRow(lblGen[3], txtPassword);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setToolTip(QStringLiteral("Accept changes and close dialog (Enter)"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("Cancel changes and close dialog (Esc)"));
    cmdCancel->setAutoDefault(false);
    cmdHelp = new QPushButton(QStringLiteral("Help"), this);
    cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    cmdHelp->setToolTip(QStringLiteral("Display help file (F1)"));
    cmdHelp->setAutoDefault(false);
    SetOkButton(cmdOK);
    SetCancelButton(cmdCancel);

    auto *form = new QFormLayout;
    form->addRow(lblGen[0], txtServer);
    form->addRow(lblGen[1], txtDatabase);
    form->addRow(connectUsing, optGen[0]);
    form->addRow(QString(), optGen[1]);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdHelp);
    auto *all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addWidget(fraLogin);
    all->addLayout(buttons);
    setMinimumWidth(380);

    connect(optGen[0], &QRadioButton::clicked, this, [this] { optGen_Click(0); });
    connect(optGen[1], &QRadioButton::clicked, this, [this] { optGen_Click(1); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdHelp, &QPushButton::clicked, this, [this] { ShowHelpContext(this, kHelpAddServer); });
    BindHelpKey(this, cmdHelp);

    txtDatabase->setText(QStringLiteral("master"));
    optGen[1]->setChecked(true);
    optGen_Click(1);
    adjustSize();
    CenterForm(this);
}

bool frmAddServer::ShowUp(QWidget *parent) {
    frmAddServer dlg(parent);
    dlg.ShowModal();
    return dlg.mblnAdded;
}

void frmAddServer::optGen_Click(int index) {
    const bool sqlAuth = index == 1;
    fraLogin->setEnabled(sqlAuth);
    if (!sqlAuth) {
        txtLogin->clear();
        txtPassword->clear();
    }
}

void frmAddServer::refuse(const QString &message, QLineEdit *box) {
    MsgBox(message, vbOKOnly);
    box->selectAll();
    box->setFocus();
}

void frmAddServer::cmdOK_Click() {
    const QString server = txtServer->text().trimmed();
    if (server.isEmpty())
        return refuse(QStringLiteral("Please enter server name."), txtServer);
    const QString database = txtDatabase->text().trimmed();
    if (database.isEmpty())
        return refuse(QStringLiteral("Please enter database name."), txtDatabase);
    const bool sqlAuth = optGen[1]->isChecked();
    QString login, password;
    if (sqlAuth) {
        login = txtLogin->text().trimmed();
        if (login.isEmpty())
            return refuse(QStringLiteral("Please enter Login name."), txtLogin);
        password = txtPassword->text().trimmed();
    }
    if (ServerNameExists(server))
        return refuse(QStringLiteral("This server is already added to the list."), txtServer);

    tServer entry;
    entry.strName = server;
    entry.blnSQLAuth = sqlAuth;
    entry.strLoginName = login;
    entry.strPassword = password;
    entry.strMRUDb = database;
    entry.lngRegIndex = 0;
    entry.strVersion.clear();
    if (TestConnection(entry)) {
        SaveServer(entry);
        LoadServers();
        ResetCurrentServers();
        mblnAdded = true;
        accept();
        return;
    }
    MsgBox(QStringLiteral("Cannot connect to the server - server does not exist or access denied.\r\n\r\n") +
               QStringLiteral("Please enter correct server data."),
           vbExclamation, QStringLiteral("Cannot Connect To The Server"));
    txtServer->selectAll();
    txtServer->setFocus();
}

bool frmAddServer::TestConnection(tServer &entry) {
    const QString database = entry.strMRUDb.isEmpty() ? QStringLiteral("master") : entry.strMRUDb;
    int rc = -1;
    QString failure;
    {
        HourglassGuard hourglass;
        QuietErrors quiet; // the probes show no database message of their own
        try {
            ado::Recordset rs;
            if (database.compare(QStringLiteral("master"), Qt::CaseInsensitive) == 0) {
                rc = ExecAdoCmdRS(entry, 1, QStringLiteral("SELECT TOP 1 name FROM sysdatabases"), rs, database);
            } else {
                rc = ExecAdoCmdRS(entry, 1, QStringLiteral("SELECT TOP 1 name FROM sys.databases"), rs, database);
                if (rc == -1) {
                    ado::Recordset none;
                    rc = ExecAdoCmdRS(entry, 1, QString(), none, QString());
                }
            }
        } catch (const AppError &e) {
            failure = e.number == qint32(0x80004005u) ? QStringLiteral("SQL Server does not exist or access denied.")
                                                      : e.description;
            rc = -1;
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
            rc = -1;
        }
    }
    if (!failure.isEmpty())
        MsgBox(failure, vbExclamation);
    return rc != -1;
}
