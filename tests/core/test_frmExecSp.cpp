/*
 * Drives the window that calls two sample stored procedures: one reads an employee row, and the
 * other updates it and reports through an output parameter. The connection string comes from a
 * registry setting. A login in that string needs a password, which is either asked for or read
 * protected from a separate Pwd value, and never taken from the string itself. Each test queues
 * the window's work with OnNextModal and then calls ShowUp, which blocks until that work cancels
 * the window; results are then checked in the engine.
 */
#include "core/frmExecSp.h"
#include "platform/MsgBox.h"
#include "platform/SecretProtect.h"
#include "support/EngineFixture.h"
#include "support/Harness.h"
#include "support/tds/TdsServer.h"
#include "util/modRegistry.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Key holding the window's connection string and its protected password.
const QString kKey = QStringLiteral("Software\\QBL\\ExecSp");

// Loaded into the engine: employee E1, the two procedures and a SQL login dev; update_empdetails
// sets @result to 1 only when exactly one row changed.
const char *kProcedures =
    R"(CREATE TABLE dbo.emp (empid varchar(6), firstname varchar(30), title varchar(30), address varchar(100))
GO
INSERT INTO dbo.emp VALUES ('E1', 'Ann', 'Clerk', 'High Street 1')
GO
CREATE PROCEDURE dbo.empdetails @empid varchar(6)
AS
SELECT firstname, title, address FROM dbo.emp WHERE empid = @empid
GO
CREATE PROCEDURE dbo.update_empdetails @empid varchar(6), @firstname varchar(30), @title varchar(30),
    @address varchar(100), @result int OUTPUT
AS
UPDATE dbo.emp SET firstname = @firstname, title = @title, address = @address WHERE empid = @empid
SET @result = CASE WHEN @@ROWCOUNT = 1 THEN 1 ELSE 0 END
GO
CREATE LOGIN dev WITH PASSWORD = 's3cret'
GO
)";

void setConnection(const QString &connection) {
    SetValueString(HKEY_CURRENT_USER, kKey, QStringLiteral("ConnectionString"), connection);
}

// Integrated security, so no password comes into play.
QString integrated(const qbltest::EngineFixture &fx) {
    return QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=") + fx.serverName() +
           QStringLiteral(";Initial Catalog=master;Integrated Security=SSPI");
}

// A login string carrying a plain password that the window must not use.
QString withLogin(const qbltest::EngineFixture &fx) {
    return QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=") + fx.serverName() +
           QStringLiteral(";Initial Catalog=master;User ID=dev;Password=plain-in-setting");
}

// Runs `work` on the open window, then closes it.
void onWindow(std::function<void(frmExecSp &)> work) {
    // work is captured by value because the handler runs later, after onWindow has returned.
    qbltest::OnNextModal([work](QWidget *w) {
        auto *dlg = qobject_cast<frmExecSp *>(w);
        ASSERT_NE(nullptr, dlg);
        work(*dlg);
        // Cancel closes the window so ShowUp can return.
        qbltest::ClickButton(dlg, QStringLiteral("cmdCancel"));
    });
}

// Queued before onWindow so it answers the first modal shown, the password question; it checks
// that the input is masked.
void answerPassword(const QString &password) {
    qbltest::OnNextModal([password](QWidget *w) {
        auto *ask = qobject_cast<QInputDialog *>(w);
        ASSERT_NE(nullptr, ask);
        EXPECT_EQ(QLineEdit::Password, ask->textEchoMode());
        EXPECT_EQ("Password of dev on embedded:execsp:", ask->labelText());
        ask->setTextValue(password);
        ask->accept();
    });
}

// Gets E1 and a missing employee, then updates E1's title (the procedure's output parameter
// says it worked) and a missing employee's (it says not: nothing is shown).
void GetAndUpdate(frmExecSp &w) {
    ASSERT_TRUE(w.connected());
    w.txt_empid->setText(QStringLiteral("E1"));
    w.cmd_get->click();
    EXPECT_EQ("Ann", w.txt_firstname->text());
    EXPECT_EQ("Clerk", w.txt_title->text());
    EXPECT_EQ("High Street 1", w.txt_address->text());
    w.txt_empid->setText(QStringLiteral("E9"));
    w.cmd_get->click();
    EXPECT_EQ("Ann", w.txt_firstname->text()) << "no row: the boxes stay as they were";
    // This update targets E9, which has no row, with no box queued: the procedure's 0 result must
    // show nothing.
    w.cmd_update->click();
    w.txt_empid->setText(QStringLiteral("E1"));
    w.txt_title->setText(QStringLiteral("Manager"));
    // E1 exists, so @result is 1 and the success box is expected.
    qbltest::ExpectMsgBox(QStringLiteral("Updated Successfully"), vbOK, QString(), vbOKOnly);
    w.cmd_update->click();
}

} // namespace

TEST(frmExecSp, GetAndUpdateCallTheSampleProcedures) {
    qbltest::EngineFixture fx(QStringLiteral("execsp"));
    ASSERT_TRUE(fx.load(QString::fromUtf8(kProcedures)));
    setConnection(integrated(fx));
    onWindow(GetAndUpdate);
    frmExecSp::ShowUp();
    // Only Manager is in the table, so the E1 update was committed and the E9 one changed nothing.
    EXPECT_EQ(QStringList{"Manager"},
              qbltest::FirstColumn(fx.query(QStringLiteral("master"), QStringLiteral("SELECT title FROM dbo.emp"))));
}

TEST(frmExecSp, MissingSampleProceduresShowTheServersError) {
    qbltest::EngineFixture fx(QStringLiteral("execsp"));
    setConnection(integrated(fx));
    // No script is loaded, so the first Get call meets the server's own error for the missing
    // procedure.
    onWindow([](frmExecSp &w) {
        qbltest::ExpectMsgBox(QStringLiteral("Could not find stored procedure 'empdetails'."), vbOK,
                              QStringLiteral("Execute Stored Procedure"), vbExclamation);
        w.cmd_get->click();
    });
    frmExecSp::ShowUp();
}

TEST(frmExecSp, ThePasswordIsAskedUnlessKeptProtectedAndNeverTakenFromTheSetting) {
    qbltest::EngineFixture fx(QStringLiteral("execsp"));
    ASSERT_TRUE(fx.load(QString::fromUtf8(kProcedures)));
    setConnection(withLogin(fx));
    // The setting as the window reads it no longer holds the plain password.
    EXPECT_FALSE(frmExecSp::ConnectionSetting().contains("plain-in-setting"));

    // The right password connects.
    answerPassword(QStringLiteral("s3cret"));
    onWindow([](frmExecSp &w) { EXPECT_TRUE(w.connected()); });
    frmExecSp::ShowUp();

    // A wrong password shows the server's login error and leaves the window unconnected.
    answerPassword(QStringLiteral("wrong"));
    qbltest::ExpectMsgBox(QStringLiteral("Login failed for user 'dev'."), vbOK,
                          QStringLiteral("Execute Stored Procedure"), vbExclamation);
    onWindow([](frmExecSp &w) { EXPECT_FALSE(w.connected()); });
    frmExecSp::ShowUp();

    // With a protected Pwd stored and no question queued, the window must connect from that value
    // alone.
    SetValueString(HKEY_CURRENT_USER, kKey, QStringLiteral("Pwd"), ProtectSecret(QStringLiteral("s3cret")));
    onWindow([](frmExecSp &w) { EXPECT_TRUE(w.connected()) << "the protected password is used, nothing asked"; });
    frmExecSp::ShowUp();
}

// Over the SQL Server path (ODBC, FreeTDS, the TDS endpoint): FreeTDS calls both procedures as
// RPC; Get reads the row and Update passes its values and reads its output parameter.
TEST(frmExecSp, GetAndUpdateCallTheSampleProceduresOverTds) {
    if (!qbltest::tds::FreeTdsInstalled())
        GTEST_SKIP() << "FreeTDS ODBC driver not installed";
    using qbltest::tds::TdsServer;
    TdsServer srv(QStringLiteral("tdsexecsp"));
    ASSERT_TRUE(srv.engine().load(QString::fromUtf8(kProcedures)));
    ASSERT_TRUE(srv.start()) << srv.endpoint().lastError().toStdString();
    // The string carries no password; the TDS login's password is supplied only as the protected
    // Pwd value.
    setConnection(QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=") + srv.serverName() +
                  QStringLiteral(";Initial Catalog=master;User ID=") + TdsServer::login());
    SetValueString(HKEY_CURRENT_USER, kKey, QStringLiteral("Pwd"), ProtectSecret(TdsServer::password()));
    onWindow(GetAndUpdate);
    frmExecSp::ShowUp();
    EXPECT_EQ(QStringList{"Manager"}, qbltest::FirstColumn(srv.engine().query(
                                          QStringLiteral("master"), QStringLiteral("SELECT title FROM dbo.emp"))));
    // At least one login reached the endpoint, so the calls went over TDS rather than straight to
    // the engine.
    EXPECT_GE(srv.endpoint().logins(), 1);
}
