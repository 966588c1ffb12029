// Saved comparisons run unattended ("quorbel /RunSavedComp <Id> /Unattended") against the demo
// databases over the SQL Server path (ODBC, FreeTDS, the TDS endpoint) leave the same exports,
// reports and exit codes as the same runs on the embedded server: a data comparison exported as
// CSV and as HTML, and the comparison of the data of all tables.

#include "core/ServerList.h"
#include "saved/modSavedProcess.h"
#include "state/Globals.h"
#include "support/DemoServer.h"
#include "support/Harness.h"
#include "support/tds/TdsServerEntries.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using qbltest::tds::TdsServer;

namespace {

QString Program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/quorbel"); }

struct ProgramRun {
    int exitCode = -1;
    QString errors;
    QByteArray exported;
};

class TdsUnattended : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qbltest::tds::FreeTdsInstalled())
            GTEST_SKIP() << "FreeTDS ODBC driver not installed";
        ASSERT_TRUE(QFile::exists(Program())) << Program().toStdString() << " is missing: build the quorbel target";
        ASSERT_TRUE(qbltest::LoadDemoDatabases(srv.engine()));
        ASSERT_TRUE(srv.start()) << srv.endpoint().lastError().toStdString();
        const qbltest::tds::ServerEntries entries = qbltest::tds::EntriesOf(srv);
        SaveServer(entries.embedded);
        SaveServer(entries.odbc);
        LoadServers();
        InitPaths();
    }

    // Runs the process on `server` and reads its export, the server's name put as "SERVER".
    ProgramRun run(tSavedProcess p, const QString &server, const QString &file) {
        p.ServerName1 = p.ServerName2 = server;
        p.strName += QLatin1Char(' ') + server;
        p.ExportFilePath = qbltest::TestHome() + QLatin1Char('/') + file;
        const qint32 id = qbltest::SaveProcess(p);
        QProcess proc;
        proc.start(Program(), {QStringLiteral("/RunSavedComp"), QString::number(id), QStringLiteral("/Unattended")});
        ProgramRun r;
        if (!proc.waitForFinished(180000)) {
            proc.kill();
            proc.waitForFinished();
            ADD_FAILURE() << "the unattended run did not end by itself";
            return r;
        }
        r.exitCode = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
        r.errors = QString::fromLocal8Bit(proc.readAllStandardError());
        QFile f(p.ExportFilePath);
        if (f.open(QIODevice::ReadOnly))
            r.exported = f.readAll().replace(server.toUtf8(), "SERVER");
        return r;
    }

    TdsServer srv{QStringLiteral("tdsdemo")};
};

} // namespace

TEST_F(TdsUnattended, ExportsAndReportsEqualTheEmbeddedRuns) {
    struct Case {
        const char *file;
        int subType;
        const char *table; // a one-table comparison, record by record; nullptr: all tables
        int exportType;
        const char *contains;
    };
    const Case cases[] = {
        {"products.csv", 40, "Products", 2, "Aniseed Syrup"},
        {"customers.htm", 40, "Customers", 1, "Source Table:"},
        {"all-tables.txt", 60, nullptr, 0, "Products - "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        tSavedProcess p = qbltest::DemoProcess(QString(), QString::fromLatin1(c.file), 0, c.subType);
        if (c.table) {
            p.TableName1 = p.TableName2 = QString::fromLatin1(c.table);
            p.CompMethod = 0; // record by record
            p.ExportType = c.exportType;
        }
        const ProgramRun local = run(p, srv.engine().serverName(), QStringLiteral("local-") + c.file);
        const ProgramRun tds = run(p, srv.serverName(), QStringLiteral("tds-") + c.file);
        EXPECT_TRUE(local.exitCode == 0 || local.exitCode == 1) << local.errors.toStdString();
        EXPECT_TRUE(local.exported.contains(c.contains)) << local.exported.constData();
        EXPECT_EQ(tds.exitCode, local.exitCode) << tds.errors.toStdString();
        EXPECT_EQ(tds.exported.toStdString(), local.exported.toStdString());
    }
}
