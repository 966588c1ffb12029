// quorbel-sql pointed at a SQL Server as a user points it ("-S 127.0.0.1,PORT -U login -P
// password"), here the TDS endpoint, runs a script with the same output, errors and exit status
// as on the embedded server; with FreeTDS registered by its bare file name, as Debian registers
// it, no value given to it ends early in the driver.

#include "support/Harness.h"
#include "support/tds/FreeTdsByBareName.h"
#include "support/tds/TdsServer.h"
#include "support/tds/WorkingFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using qbltest::tds::TdsServer;

namespace {

QString Tool() { return QCoreApplication::applicationDirPath() + QStringLiteral("/quorbel-sql"); }

const char *kScript = R"sql(CREATE TABLE Items (id int NOT NULL PRIMARY KEY, name nvarchar(40) NULL, price money NULL,
    added datetime NULL, flag bit NULL)
GO
INSERT INTO Items VALUES (1, N'Grüße ☃', 12.50, '2006-01-31 13:05:07', 1)
INSERT INTO Items VALUES (2, NULL, NULL, NULL, NULL)
GO
CREATE PROCEDURE ItemCount @min int AS
SELECT COUNT(*) AS n FROM Items WHERE id >= @min
PRINT 'counted'
GO
SELECT * FROM Items ORDER BY id
SELECT name FROM Items WHERE id = 1
GO
EXEC ItemCount 1
GO
SELECT * FROM NoSuchTable
GO
UPDATE Items SET price = price * 2
SELECT price FROM Items WHERE id = 1
GO
)sql";

struct Outcome {
    int exitCode = -1;
    QString out, err;
};

// Runs quorbel-sql; with `merged` its errors come in its output, where it writes them.
Outcome RunTool(const QStringList &args, bool merged = false) {
    QProcess p;
    if (merged)
        p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Tool(), args);
    Outcome o;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return o;
    }
    o.exitCode = p.exitCode();
    o.out = QString::fromUtf8(p.readAllStandardOutput());
    o.err = QString::fromUtf8(p.readAllStandardError());
    return o;
}

} // namespace

TEST(TdsQuorbelSql, RunsAScriptAsOnTheEmbeddedServer) {
    if (!qbltest::tds::FreeTdsInstalled())
        GTEST_SKIP() << "FreeTDS ODBC driver not installed";
    ASSERT_TRUE(QFile::exists(Tool())) << Tool().toStdString() << " is missing: build the quorbel-sql target";
    TdsServer srv(QStringLiteral("tdssql"));
    ASSERT_TRUE(srv.engine().load(QStringLiteral("CREATE DATABASE ViaTds\nGO\nCREATE DATABASE Local\n")));
    ASSERT_TRUE(srv.start()) << srv.endpoint().lastError().toStdString();
    const QString script = QDir(qbltest::TestHome()).filePath(QStringLiteral("script.sql"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kScript);
    f.close();

    const Outcome tds = RunTool(
        {"-S", srv.serverName(), "-d", "ViaTds", "-U", TdsServer::login(), "-P", TdsServer::password(), "-i", script});
    const Outcome local = RunTool({"-S", srv.engine().serverName(), "-d", "Local", "-U", TdsServer::login(), "-P",
                                   TdsServer::password(), "-i", script});
    EXPECT_EQ(local.exitCode, 1) << "the script has one failing batch";
    EXPECT_TRUE(local.out.contains(QStringLiteral("Grüße ☃"))) << local.out.toStdString();
    EXPECT_TRUE(local.err.contains(QStringLiteral("Msg 208"))) << local.err.toStdString();
    EXPECT_EQ(tds.exitCode, local.exitCode);
    EXPECT_EQ(tds.out.toStdString(), local.out.toStdString());
    EXPECT_EQ(tds.err.toStdString(), local.err.toStdString());
    EXPECT_GE(srv.endpoint().logins(), 1);
}

TEST(TdsQuorbelSql, PrintsEveryResultAndErrorOfABatchInTheServersOrder) {
    if (!qbltest::tds::FreeTdsInstalled())
        GTEST_SKIP() << "FreeTDS ODBC driver not installed";
    ASSERT_TRUE(QFile::exists(Tool())) << Tool().toStdString() << " is missing: build the quorbel-sql target";
    TdsServer srv(QStringLiteral("tdssqlorder"));
    ASSERT_TRUE(srv.start()) << srv.endpoint().lastError().toStdString();
    const QString query = QStringLiteral("SELECT 2 AS two\nSELECT 1/0 AS nothing\nSELECT 3 AS three");
    const Outcome tds =
        RunTool({"-S", srv.serverName(), "-U", TdsServer::login(), "-P", TdsServer::password(), "-Q", query}, true);
    const Outcome local = RunTool(
        {"-S", srv.engine().serverName(), "-U", TdsServer::login(), "-P", TdsServer::password(), "-Q", query}, true);
    const QString expected = QStringLiteral("two\n2\n\n"
                                            "Msg 8134, Level 16, State 1, Line 2\nDivide by zero error encountered.\n"
                                            "three\n3\n\n");
    EXPECT_EQ(local.out.toStdString(), expected.toStdString());
    EXPECT_EQ(tds.out.toStdString(), expected.toStdString());
    EXPECT_EQ(local.exitCode, 1);
    EXPECT_EQ(tds.exitCode, 1);
}

// A server, user, password or database holding letters that unixODBC (reading the connection
// string by the low byte of each UTF-16 code unit) takes for ";", "{" and "}" reaches the server
// as written: the query runs as that login, in that database, and no library named in the value
// is loaded; harmless letters log in and open as well.
TEST(TdsQuorbelSql, EveryValueReachesTheServerAsWritten) {
    if (!qbltest::tds::FreeTdsInstalled())
        GTEST_SKIP() << "FreeTDS ODBC driver not installed";
    ASSERT_TRUE(QFile::exists(Tool())) << Tool().toStdString() << " is missing: build the quorbel-sql target";
    qbltest::tds::WorkingFolder work; // the tool's current folder, where the library leaves its mark
    ASSERT_TRUE(work.isValid());
    TdsServer srv(QStringLiteral("tdssqlletters"));
    ASSERT_TRUE(srv.start()) << srv.endpoint().lastError().toStdString();
    const QString lib = qbltest::tds::LoadMarkerLibrary();
    const QString values[] = {QStringLiteral("pw\u013BDRIVER=") + lib, QStringLiteral("\u017Bpw\u017DDRIVER=") + lib,
                              QStringLiteral("p\u00E4ssw\u00F6rd"), QStringLiteral("\u65E5\u672C\u8A9E")};
    int n = 0;
    for (const QString &value : values) {
        SCOPED_TRACE(value.toStdString());
        const QString user = QStringLiteral("letters%1").arg(++n);
        auto literal = [](QString v) {
            return QLatin1Char('\'') + v.replace(QLatin1String("'"), QLatin1String("''")) + QLatin1Char('\'');
        };
        ASSERT_TRUE(srv.engine().load(QStringLiteral("CREATE DATABASE [%1]\nGO\nEXEC sp_addlogin %2, %3\nGO\n"
                                                     "EXEC sp_addlogin %3, 'pw'")
                                          .arg(value, literal(user), literal(value))))
            << srv.engine().lastError().message.toStdString();
        const QString instance =
            QStringLiteral("127.0.0.1\\X") + value + QLatin1Char(',') + QString::number(srv.endpoint().port());
        struct Run {
            const char *field;
            QStringList args;
            QString expected; // the login and the database, as the server saw them
        } runs[] = {
            {"server",
             {"-S", instance, "-U", TdsServer::login(), "-P", TdsServer::password()},
             TdsServer::login() + QStringLiteral("\tmaster")},
            {"user", {"-S", srv.serverName(), "-U", value, "-P", "pw"}, value + QStringLiteral("\tmaster")},
            {"password", {"-S", srv.serverName(), "-U", user, "-P", value}, user + QStringLiteral("\tmaster")},
            {"database",
             {"-S", srv.serverName(), "-U", TdsServer::login(), "-P", TdsServer::password(), "-d", value},
             TdsServer::login() + QLatin1Char('\t') + value},
        };
        for (const Run &r : runs) {
            SCOPED_TRACE(r.field);
            const Outcome o = RunTool(r.args + QStringList{"-Q", "SELECT SUSER_SNAME() AS l, DB_NAME() AS d"}, true);
            EXPECT_EQ(o.exitCode, 0) << o.out.toStdString();
            EXPECT_EQ(o.out.toStdString(), ("l\td\n" + r.expected + "\n\n").toStdString());
            EXPECT_EQ(work.files().toStdString(), "");
            QFile::remove(QStringLiteral("odbc-library-loaded"));
        }
    }
}

// SQL Server ends the connection after an error of level 20 or more: quorbel-sql shows the error,
// then reports the connection lost for every later batch (never an answer), and fails.
TEST(TdsQuorbelSql, ALevel20ErrorEndsTheConnection) {
    if (!qbltest::tds::FreeTdsInstalled())
        GTEST_SKIP() << "FreeTDS ODBC driver not installed";
    ASSERT_TRUE(QFile::exists(Tool())) << Tool().toStdString() << " is missing: build the quorbel-sql target";
    TdsServer srv(QStringLiteral("tdssqlsevere"));
    ASSERT_TRUE(srv.start()) << srv.endpoint().lastError().toStdString();
    const QString script = QDir(qbltest::TestHome()).filePath(QStringLiteral("severe.sql"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("SELECT 1 AS a\nGO\nPRINT 'before'\nRAISERROR('fatal', 20, 1)\nGO\nSELECT 3 AS c\nGO\n");
    f.close();
    const Outcome o =
        RunTool({"-S", srv.serverName(), "-U", TdsServer::login(), "-P", TdsServer::password(), "-i", script}, true);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.out.startsWith(QStringLiteral("a\n1\n\nbefore\nMsg 50000, Level 20, State 1, Line 2\nfatal\n")))
        << o.out.toStdString();
    EXPECT_TRUE(o.out.contains(QStringLiteral("The connection to the server was lost"))) << o.out.toStdString();
    EXPECT_FALSE(o.out.contains(QStringLiteral("c\n3"))) << o.out.toStdString();
}

// FreeTDS registered by its bare file name: a server, user or password that FreeTDS would end
// early is refused naming the field before anything is sent, a database so named is entered as
// itself, and none makes the driver write its trace.
TEST(TdsQuorbelSql, NoValueEndsEarlyInFreeTdsRegisteredByItsFileName) {
    if (!qbltest::tds::FreeTdsInstalled())
        GTEST_SKIP() << "FreeTDS ODBC driver not installed";
    ASSERT_TRUE(QFile::exists(Tool())) << Tool().toStdString() << " is missing: build the quorbel-sql target";
    qbltest::tds::WorkingFolder work; // the tool's current folder, where the trace would be written
    ASSERT_TRUE(work.isValid());
    qbltest::tds::FreeTdsByBareName bare;
    ASSERT_TRUE(bare.isValid());
    const QString value = QStringLiteral("0x};DumpFile=unatt.log;y={");
    TdsServer srv(QStringLiteral("tdssqlbare"));
    ASSERT_TRUE(srv.engine().load(QStringLiteral("CREATE DATABASE [%1]").arg(value)))
        << srv.engine().lastError().message.toStdString();
    ASSERT_TRUE(srv.start()) << srv.endpoint().lastError().toStdString();
    struct Run {
        const char *field;
        QStringList args;
        QString says; // the output
    } runs[] = {
        {"server",
         {"-S", value, "-U", TdsServer::login(), "-P", TdsServer::password()},
         QStringLiteral("The server name cannot be passed")},
        {"user",
         {"-S", srv.serverName(), "-U", value, "-P", TdsServer::password()},
         QStringLiteral("The user name cannot be passed")},
        {"password",
         {"-S", srv.serverName(), "-U", TdsServer::login(), "-P", value},
         QStringLiteral("The password cannot be passed")},
        {"database",
         {"-S", srv.serverName(), "-U", TdsServer::login(), "-P", TdsServer::password(), "-d", value},
         QStringLiteral("d\n") + value + QStringLiteral("\n\n")},
    };
    const int logins = srv.endpoint().logins();
    for (const Run &r : runs) {
        SCOPED_TRACE(r.field);
        const Outcome o = RunTool(r.args + QStringList{"-Q", "SELECT DB_NAME() AS d"}, true);
        EXPECT_TRUE(o.out.contains(r.says)) << o.out.toStdString();
        EXPECT_EQ(o.exitCode == 0, *r.field == 'd') << o.out.toStdString();
        EXPECT_EQ(work.files().toStdString(), "");
        QFile::remove(QStringLiteral("unatt.log"));
    }
    EXPECT_EQ(srv.endpoint().logins(), logins + 1) << "only the database's run logs in";
}
