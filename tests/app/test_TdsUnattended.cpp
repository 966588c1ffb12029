// An unattended run ("quorbel /RunSavedComp <Id> /Unattended", a separate program) over the SQL
// Server path (ODBC, FreeTDS, the TDS test endpoint) between two databases whose names hold what
// ends a value in the driver's connection string: it compares them and writes its export, and no
// name makes the driver write a file of its own.

#include "core/ServerList.h"
#include "saved/modSavedProcess.h"
#include "support/DemoServer.h"
#include "support/Harness.h"
#include "support/tds/TdsServerEntries.h"
#include "support/tds/WorkingFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

TEST(TdsUnattended, DatabasesNamedToEndADriverValueAreCompared) {
    if (!qbltest::tds::FreeTdsInstalled())
        GTEST_SKIP() << "FreeTDS ODBC driver not installed";
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/quorbel");
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString() << " is missing: build the quorbel target";
    qbltest::tds::WorkingFolder work; // the run's current folder, where a relative DumpFile would land
    ASSERT_TRUE(work.isValid());
    qbltest::tds::TdsServer srv(QStringLiteral("tdsunattended"));
    ASSERT_TRUE(srv.engine().load(QStringLiteral("CREATE DATABASE [[evil};DumpFile=dump2.log]]]\nGO\n"
                                                 "USE [[evil};DumpFile=dump2.log]]]\nGO\n"
                                                 "CREATE TABLE Shippers (id int PRIMARY KEY, name varchar(20))\n"
                                                 "INSERT INTO Shippers VALUES (1, 'Speedy')\nGO\n"
                                                 "CREATE DATABASE [{other};DumpFile=dump3.log]\nGO\n"
                                                 "USE [{other};DumpFile=dump3.log]\nGO\n"
                                                 "CREATE TABLE Shippers (id int PRIMARY KEY, name varchar(20))\n"
                                                 "INSERT INTO Shippers VALUES (1, 'Slowly')")))
        << srv.engine().lastError().message.toStdString();
    ASSERT_TRUE(srv.start()) << srv.endpoint().lastError().toStdString();
    SaveServer(qbltest::tds::EntriesOf(srv).odbc);
    LoadServers();
    InitPaths();

    const QString exportFile = qbltest::TestHome() + QStringLiteral("/shippers.csv");
    const tSavedProcess p = qbltest::SavedProcessBuilder(QStringLiteral("Evil names"), 0, 40)
                                .Between(srv.serverName(), QStringLiteral("[evil};DumpFile=dump2.log]"),
                                         srv.serverName(), QStringLiteral("{other};DumpFile=dump3.log"))
                                .Tables(QStringLiteral("Shippers"), QStringLiteral("Shippers"))
                                .Method(0)
                                .Export(exportFile, 2);
    QProcess run;
    run.start(program, {QStringLiteral("/RunSavedComp"), QString::number(qbltest::SaveProcess(p)),
                        QStringLiteral("/Unattended")});
    ASSERT_TRUE(run.waitForFinished(180000)) << "the unattended run did not end by itself";
    const QString log = QString::fromLocal8Bit(run.readAllStandardError());
    EXPECT_EQ(run.exitCode(), 1) << log.toStdString(); // the names differ
    QFile exported(exportFile);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly)) << log.toStdString();
    const QByteArray csv = exported.readAll();
    EXPECT_TRUE(csv.contains("Speedy") && csv.contains("Slowly")) << csv.constData();
    EXPECT_EQ(work.files().toStdString(), "");
}

} // namespace
