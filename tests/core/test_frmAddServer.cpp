/*
 * Covers the dialog that adds a SQL Server entry to the stored server list: its opening defaults,
 * the checks on OK, the connection probe against an embedded engine, and the modal ShowUp entry.
 * Servers are kept in numbered registry keys written by SaveServer and located by ServerKey, so
 * the helpers here seed and inspect that list directly. Each OK click that must show a message is
 * preceded by ExpectMsgBox. The tests then check added(), the stored count and the global server
 * arrays.
 */
#include "core/ServerList.h"
#include "core/frmAddServer.h"
#include "platform/MsgBox.h"
#include "state/Globals.h"
#include "support/EngineFixture.h"
#include "support/Harness.h"
#include "util/modRegistry.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Reads a string value of the n-th stored server; the default of "<missing>" tells an absent value
// apart from an empty one.
QString reg(int n, const QString &value) {
    return QueryValueString(HKEY_CURRENT_USER, ServerKey(n), value, QStringLiteral("<missing>"));
}

// Numeric counterpart of reg, with -99 marking an absent value.
int regLong(int n, const QString &value) { return QueryValueLong(HKEY_CURRENT_USER, ServerKey(n), value, -99); }

// Stores one server with only a name and master as its last database, enough to count in
// GetServersCount and in the duplicate check.
void storeServer(const QString &name) {
    tServer s;
    s.strName = name;
    s.strMRUDb = QStringLiteral("master");
    SaveServer(s);
}

void fill(frmAddServer &dlg, const QString &server, const QString &db, bool sqlAuth, const QString &login = QString(),
          const QString &password = QString()) {
    dlg.txtServer->setText(server);
    dlg.txtDatabase->setText(db);
    // optGen[0] is Windows authentication and optGen[1] SQL authentication; click() is used so the
    // dialog's handlers run and enable or clear the login box.
    dlg.optGen[sqlAuth ? 1 : 0]->click();
    // The login is set after the option, because choosing Windows authentication empties the login
    // box and would wipe a value set earlier.
    dlg.txtLogin->setText(login);
    dlg.txtPassword->setText(password);
}

} // namespace

TEST(frmAddServer, OpensWithMasterAndSqlAuthentication) {
    frmAddServer dlg;
    EXPECT_EQ("Add SQL Server", dlg.windowTitle());
    EXPECT_EQ("master", dlg.txtDatabase->text());
    EXPECT_TRUE(dlg.optGen[1]->isChecked());
    EXPECT_EQ(QLineEdit::Password, dlg.txtPassword->echoMode());
    dlg.txtLogin->setText(QStringLiteral("sa"));
    // Switching to Windows authentication empties and disables the login box; switching back
    // enables it again.
    dlg.optGen[0]->click();
    EXPECT_EQ("", dlg.txtLogin->text()) << "Windows authentication empties the login";
    EXPECT_FALSE(dlg.txtLogin->isEnabled());
    dlg.optGen[1]->click();
    EXPECT_TRUE(dlg.txtLogin->isEnabled());
}

TEST(frmAddServer, RefusesIncompleteOrDuplicateInput) {
    // Stored so the last case hits the duplicate check; it differs from "myserver" only in letter
    // case.
    storeServer(QStringLiteral("MYSERVER"));
    struct Case {
        const char *server, *db;
        bool sqlAuth;
        const char *login;
        const char *message;
        const char *box;
    };
    // Blank-only text counts as empty in every box; the login is checked only with SQL
    // authentication, and the duplicate is caught regardless of case. box names the line edit
    // whose text must end up selected.
    const Case cases[] = {
        {"", "master", true, "sa", "Please enter server name.", "txtServer"},
        {"   ", "master", false, "", "Please enter server name.", "txtServer"},
        {"srv", "", false, "", "Please enter database name.", "txtDatabase"},
        {"srv", "  ", true, "sa", "Please enter database name.", "txtDatabase"},
        {"srv", "master", true, "  ", "Please enter Login name.", "txtLogin"},
        {"myserver", "master", false, "", "This server is already added to the list.", "txtServer"},
    };
    for (const Case &c : cases) {
        frmAddServer dlg;
        fill(dlg, QString::fromLatin1(c.server), QString::fromLatin1(c.db), c.sqlAuth, QString::fromLatin1(c.login));
        qbltest::ExpectMsgBox(QString::fromLatin1(c.message), vbOK, QStringLiteral("Quorbel"), vbOKOnly);
        dlg.cmdOK->click();
        EXPECT_FALSE(dlg.added()) << c.message;
        auto *box = dlg.findChild<QLineEdit *>(QString::fromLatin1(c.box));
        ASSERT_NE(nullptr, box);
        // Selected text equal to the whole text means the box was fully selected for correction;
        // for an empty box both sides are empty.
        EXPECT_EQ(box->text(), box->selectedText()) << "the named box is selected: " << c.box;
    }
    // Only the server stored before the loop is left.
    EXPECT_EQ(1, GetServersCount()) << "nothing was stored";
}

TEST(frmAddServer, AddsAReachableServer) {
    // An embedded engine in SQL 2005 SP2 mode gives a server that the probe can reach.
    qbltest::EngineFixture fx(QStringLiteral("addsrv"), qbl::engine::VersionMode::Sql2005Sp2);
    storeServer(QStringLiteral("first"));
    frmAddServer dlg;
    // Blanks around the name are given on purpose; the stored name is expected without them.
    fill(dlg, QStringLiteral("  ") + fx.serverName() + QStringLiteral(" "), QStringLiteral("master"), false);
    dlg.cmdOK->click();
    ASSERT_TRUE(dlg.added());
    EXPECT_EQ(2,
              QueryValueLong(HKEY_CURRENT_USER, QStringLiteral("Software\\QBL\\Servers"), QStringLiteral("Count"), -1));
    EXPECT_EQ(fx.serverName(), reg(2, QStringLiteral("Name")));
    // Windows authentication stores SQLAuth 0 with an empty login and password, and the version is
    // left empty.
    EXPECT_EQ(0, regLong(2, QStringLiteral("SQLAuth")));
    EXPECT_EQ("", reg(2, QStringLiteral("LoginName")));
    EXPECT_EQ("", reg(2, QStringLiteral("Pwd")));
    EXPECT_EQ("master", reg(2, QStringLiteral("MRUDb")));
    EXPECT_EQ("", reg(2, QStringLiteral("Version")));
    // The list is reloaded and the first stored server is current in both panels.
    ASSERT_EQ(3, gudtServers.size());
    EXPECT_EQ(fx.serverName(), gudtServers[2].strName);
    EXPECT_EQ("first", gudtCurServer[0].strName);
    EXPECT_EQ("first", gudtCurServer[1].strName);
}

TEST(frmAddServer, NamedDatabaseFallsBackToAPlainConnectionTest) {
    // A 2000 server has no sys.databases: the probe falls back to opening a connection.
    qbltest::EngineFixture fx(QStringLiteral("old"), qbl::engine::VersionMode::Sql2000);
    ASSERT_TRUE(fx.load(QStringLiteral("CREATE DATABASE Shop")));
    tServer entry;
    entry.strName = fx.serverName();
    entry.strMRUDb = QStringLiteral("Shop");
    // The entry names Shop, which exists only through the CREATE above, so the probe has to reach
    // that database on a 2000-mode server.
    EXPECT_TRUE(frmAddServer::TestConnection(entry));
    EXPECT_FALSE(gblnNoErrMsg) << "the probe gives the message flag back";
}

// A server that cannot be reached and a login the server refuses: one message, nothing stored,
// the server name selected for correcting, the message flag left off, the password never shown.
TEST(frmAddServer, RefusedConnectionsStoreNothing) {
    qbltest::EngineFixture fx(QStringLiteral("logins"));
    // The first server name points at an embedded server that does not exist; the second reaches
    // the fixture with a login it does not know.
    const struct {
        const char *name;
        QString server;
        bool sqlAuth;
        QString login, password;
    } cases[] = {
        {"unreachable server", QStringLiteral("embedded:nosuchserver"), false, QString(), QString()},
        {"wrong SQL login", fx.serverName(), true, QStringLiteral("nobody"), QStringLiteral("secret")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        frmAddServer dlg;
        fill(dlg, c.server, QStringLiteral("master"), c.sqlAuth, c.login, c.password);
        // The same text, caption and icon are expected for both failures.
        qbltest::ExpectMsgBox(QStringLiteral("Cannot connect to the server - server does not exist or access "
                                             "denied.\n\nPlease enter correct server data."),
                              vbOK, QStringLiteral("Cannot Connect To The Server"), vbExclamation);
        dlg.cmdOK->click();
        EXPECT_FALSE(dlg.added());
        EXPECT_EQ(0, GetServersCount());
        EXPECT_EQ(dlg.txtServer->text(), dlg.txtServer->selectedText());
        EXPECT_FALSE(gblnNoErrMsg);
        // Only the SQL-login case has a password, and it is looked for in every box shown so far.
        if (!c.password.isEmpty()) {
            for (const QString &shown : qbltest::ShownMsgBoxes())
                EXPECT_FALSE(shown.contains(c.password)) << "the password is never shown";
        }
    }
}

TEST(frmAddServer, ShowUpReportsTheAddition) {
    qbltest::EngineFixture fx(QStringLiteral("modal"));
    bool driven = false;
    // The dialog is modal, so this work is queued to run once ShowUp's loop is running, and it
    // finds the dialog as the active modal widget.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<frmAddServer *>(QApplication::activeModalWidget());
        ASSERT_NE(nullptr, dlg);
        fill(*dlg, fx.serverName(), QStringLiteral("master"), false);
        // Set before the click, because the click closes the dialog and lets ShowUp return.
        driven = true;
        dlg->cmdOK->click();
    });
    // ShowUp returns true only when the dialog added a server.
    EXPECT_TRUE(frmAddServer::ShowUp());
    EXPECT_TRUE(driven);

    QTimer::singleShot(0, [] {
        auto *dlg = qobject_cast<frmAddServer *>(QApplication::activeModalWidget());
        ASSERT_NE(nullptr, dlg);
        dlg->cmdCancel->click();
    });
    EXPECT_FALSE(frmAddServer::ShowUp()) << "Cancel adds nothing";
}
