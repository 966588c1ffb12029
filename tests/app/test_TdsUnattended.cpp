// Saved comparisons run unattended ("quorbel /RunSavedComp <Id> /Unattended", a separate program)
// over the SQL Server path (ODBC, FreeTDS, the TDS endpoint): against the demo databases they leave
// the same exports, reports and exit codes as the same runs on the embedded server (a data
// comparison exported as CSV and as HTML, the comparison of the data of all tables); between two
// databases whose names hold what ends a value in the driver's connection string they compare and
// export, and no name makes the driver write a file of its own or makes the driver manager load a
// library; a catalog read the server cuts short fails the run (exit 3) and draws no verdict, and
// so does a read it holds back until the command timeout; the version the server gives decides
// how names are read, whatever version was stored for it.

#include "core/ServerList.h"
#include "datacompare/TableCompSettings.h"
#include "saved/modSavedProcess.h"
#include "state/Globals.h"
#include "support/DemoServer.h"
#include "support/Harness.h"
#include "support/tds/TdsServerEntries.h"
#include "support/tds/WorkingFolder.h"
#include "util/modRegistry.h"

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

// An unattended Compare All is one run: it logs in once to each database it reads (the server's
// list in master, Shop, ShopNext), never to the others its lists name, and writes the report it
// writes otherwise.
TEST_F(TdsUnattended, ACompareAllLogsInOncePerDatabaseItReads) {
    const tSavedProcess p =
        qbltest::DemoProcess(QString(), QStringLiteral("all of it"), 1, 10).Types(QStringLiteral("1,1,1,1,1,1,1"));
    const qsizetype before = srv.endpoint().loginDatabases().size();
    const ProgramRun r = run(p, srv.serverName(), QStringLiteral("all-of-it.txt"));
    EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
    EXPECT_TRUE(r.exported.contains("Comparison of tables")) << r.exported.constData();
    QStringList logins = srv.endpoint().loginDatabases().mid(before);
    logins.sort(Qt::CaseInsensitive);
    EXPECT_EQ(logins.join(u' ').toStdString(), "master Shop ShopNext");
}

// Databases on the server whose names hold letters unixODBC reads as ";", "{" or "}" (it reads
// the connection string by the low byte of each UTF-16 code unit): a run of an unrelated
// comparison there opens them as themselves, and no library their names name is loaded.
TEST_F(TdsUnattended, OtherDatabasesNamesLoadNoLibrary) {
    qbltest::tds::WorkingFolder work; // the run's current folder, where the library leaves its mark
    ASSERT_TRUE(work.isValid());
    ASSERT_TRUE(srv.engine().load(QStringLiteral("CREATE DATABASE [Sales\u013BDRIVER=%1]\nGO\n"
                                                 "CREATE DATABASE [\u017BSales\u017DDRIVER=%1]")
                                      .arg(qbltest::tds::LoadMarkerLibrary())))
        << srv.engine().lastError().message.toStdString();
    tSavedProcess p = qbltest::DemoProcess(QString(), QStringLiteral("Products"), 0, 40);
    p.TableName1 = p.TableName2 = QStringLiteral("Products");
    p.CompMethod = 0;
    p.ExportType = 2;
    const ProgramRun r = run(p, srv.serverName(), QStringLiteral("letters.csv"));
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.errors.toStdString();
    EXPECT_TRUE(r.exported.contains("Aniseed Syrup")) << r.errors.toStdString();
    EXPECT_EQ(work.files().toStdString(), "");
}

namespace {

TEST(TdsUnattendedNames, DatabasesNamedToEndADriverValueAreCompared) {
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

namespace {

// One cut of the server's answers: the n-th catalog query holding `statement` on `database`.
struct CatalogCut {
    const char *statement;
    const char *database;
    int occurrence = 1;
};

struct CatalogCutCase {
    const char *name;
    int subType; // 20: Compare All of procedures; 35: the one procedure GetCustomerOrders
    std::vector<CatalogCut> cuts;
    const char *reportSays; // what the written report says; nullptr: no report at all
    const char *logSays;
};

} // namespace

// A catalog read cut by the server is a failure of the run (exit 3), never "no objects",
// "different" or "only in one database": Compare All writes its report with the type as not
// compared and why; the comparison of one object writes no report and says why in the log.
TEST_F(TdsUnattended, ACutCatalogReadFailsTheRunWithoutAVerdict) {
    const char *sourceList = "The procedures were not compared: the list of procedures in the Source database could "
                             "not be read (";
    // every script read of a side (the panels read them on loading and on selecting)
    const std::vector<CatalogCut> sourceScripts(6, {"FROM syscomments sc", "Shop"});
    const std::vector<CatalogCut> targetScripts(6, {"FROM syscomments sc", "ShopNext"});
    const CatalogCutCase cases[] = {
        {"both lists", 20, {{"IsProcedure", "Shop"}, {"IsProcedure", "ShopNext"}}, sourceList, sourceList},
        {"source list", 20, {{"IsProcedure", "Shop"}}, sourceList, sourceList},
        {"target list",
         20,
         {{"IsProcedure", "ShopNext"}},
         "the list of procedures in the Target database could not be read (",
         "were not compared"},
        {"source text",
         20,
         {{"FROM syscomments WHERE id", "Shop"}},
         "' in the Source database could not be read (",
         "The procedures were not compared: the definition of"},
        {"target text",
         20,
         {{"FROM syscomments WHERE id", "ShopNext", 2}},
         "' in the Target database could not be read (",
         "The procedures were not compared: the definition of"},
        {"one object, source script", 35, sourceScripts, nullptr,
         "Cannot compare - the script of the source object could not be read ("},
        {"one object, target script", 35, targetScripts, nullptr,
         "Cannot compare - the script of the target object could not be read ("},
        {"one object, source list", 35, std::vector<CatalogCut>(6, {"IsProcedure", "Shop"}), nullptr,
         "Cannot run saved process - the list of objects in the Source database could not be read ("},
    };
    for (const CatalogCutCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (const CatalogCut &cut : c.cuts)
            srv.endpoint().cutAtStatement({.containing = QString::fromLatin1(cut.statement),
                                           .database = QString::fromLatin1(cut.database),
                                           .occurrence = cut.occurrence});
        const int fired = srv.endpoint().statementCutsFired();
        tSavedProcess p = qbltest::DemoProcess(QString(), QString::fromLatin1(c.name), 1, c.subType)
                              .Types(QStringLiteral("0,1,0,0,0,0,0"))
                              .Tables(QStringLiteral("GetCustomerOrders"), QStringLiteral("GetCustomerOrders"));
        const QString file = QString::fromLatin1(c.name).replace(u' ', u'-').remove(u',') + QStringLiteral(".txt");
        const ProgramRun r = run(p, srv.serverName(), file);
        EXPECT_GE(srv.endpoint().statementCutsFired() - fired, 1) << "no cut came";
        EXPECT_EQ(r.exitCode, 3) << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QString::fromLatin1(c.logSays))) << r.errors.toStdString();
        const QString report = QString::fromUtf8(r.exported);
        if (c.reportSays)
            EXPECT_TRUE(report.contains(QString::fromLatin1(c.reportSays))) << report.toStdString();
        else
            EXPECT_TRUE(report.isEmpty()) << report.toStdString();
        for (const char *verdict : {"There are no procedures", "differ", "different", "exist in", "identical"})
            EXPECT_FALSE(report.contains(QString::fromLatin1(verdict))) << verdict << "\n" << report.toStdString();
        EXPECT_FALSE(r.errors.contains(QStringLiteral("Operation is not allowed when the object is closed")))
            << r.errors.toStdString();
        srv.endpoint().clearStatementCuts(); // those a run did not reach (a panel read fewer scripts)
    }
}

namespace {

struct DataCutCase {
    const char *name;
    int subType;           // 40: the table Products; 60: the data of all tables
    const char *statement; // the cut: the n-th request holding this on `database`
    const char *database;
    int occurrence;
    int cuts;               // how many such requests in a row are cut
    const char *logSays;    // what the run's log says
    const char *reportSays; // what its report says (nullptr: no export at all)
};

} // namespace

// A read of a data comparison that the server cuts short (a table's structure, its row count, its
// rows, the schema that names its settings or the table its rows are read from, the check that a
// database can be opened) fails the run (exit 3): no verdict, no export of one table's
// differences, and "not found" (a refusal) only for what the server said is not there. A read the
// comparison does not depend on fails the run too, and the log says that its export is whole.
TEST_F(TdsUnattended, ACutDataReadFailsTheRunWithoutAVerdict) {
    // The panels read the structure of the table they show once before the comparison reads it.
    const QStringList ids = qbltest::FirstColumn(srv.engine().query(
        QStringLiteral("Shop"), QStringLiteral("SELECT id FROM sysobjects WHERE name = 'Products'")));
    ASSERT_EQ(ids.size(), 1);
    const QByteArray productsSchema = "[object_id] = " + ids.first().toLatin1();
    const QByteArray productsStructure = "WHERE sco.id = " + ids.first().toLatin1() + " ";
    const DataCutCase cases[] = {
        {"source schema", 40, productsSchema.constData(), "Shop", 1, 1,
         "The settings of the source table 'Products' could not be read (", nullptr},
        // The schema read again for the name the rows are read by.
        {"source qualified name", 40, productsSchema.constData(), "Shop", 2, 1,
         "Error while attempting to read the owner or schema of table Products: ", nullptr},
        // The panel's read of the structure it shows: the comparison reads it again, and its
        // export is whole, as the log says.
        {"source panel structure", 40, productsStructure.constData(), "Shop", 1, 1,
         "The export is whole: the comparison of 'Products' with 'Products' read every row", "Aniseed Syrup"},
        {"source structure", 40, productsStructure.constData(), "Shop", 2, 1,
         "The structure of the source table 'Products' could not be read (", nullptr},
        {"source count", 40, "AS RecsCount", "Shop", 1, 1, "count records", nullptr},
        {"target count", 40, "AS RecsCount", "ShopNext", 1, 1, "count records", nullptr},
        {"source rows", 40, "SELECT [ProductID]", "Shop", 1, 1, "Error occured while comparing records", nullptr},
        {"target rows", 40, "SELECT [ProductID]", "ShopNext", 1, 1, "Error occured while comparing records", nullptr},
        {"source database", 40, "IsUserTable", "Shop", 1, 8, "database Shop could not be opened: ", nullptr},
        {"all, source structure", 60, productsStructure.constData(), "Shop", 1, 1,
         "Error occured while attempting to get the structure of table",
         "\tProducts - Error occured while comparing records. The structure of the source table"},
        {"all, target rows", 60, "SELECT [ProductID]", "ShopNext", 1, 1, "Error occured while comparing records",
         "\tProducts - Error occured while comparing records."},
        {"all, source count", 60, "RecsCount FROM [dbo].[Products]", "Shop", 1, 1, "count records",
         "\tProducts - Error while attempting to count records"},
        {"all, source qualified name", 60, productsSchema.constData(), "Shop", 2, 1,
         "Error while attempting to read the owner or schema of table Products: ",
         "\tProducts - Error while attempting to read the owner or schema of table Products: "},
    };
    for (const DataCutCase &c : cases) {
        SCOPED_TRACE(c.name);
        srv.endpoint().clearStatementCuts(); // those a run before did not reach
        for (int k = 0; k < c.cuts; ++k)
            srv.endpoint().cutAtStatement({.containing = QString::fromLatin1(c.statement),
                                           .database = QString::fromLatin1(c.database),
                                           .occurrence = c.occurrence});
        const int fired = srv.endpoint().statementCutsFired();
        tSavedProcess p = qbltest::DemoProcess(QString(), QString::fromLatin1(c.name), 0, c.subType);
        if (c.subType == 40) {
            p.TableName1 = p.TableName2 = QStringLiteral("Products");
            p.CompMethod = 0;
            p.ExportType = 2;
        }
        const QString file = QString::fromLatin1(c.name).replace(u' ', u'-').remove(u',') + QStringLiteral(".txt");
        const ProgramRun r = run(p, srv.serverName(), file);
        EXPECT_GE(srv.endpoint().statementCutsFired() - fired, 1) << "no cut came";
        EXPECT_EQ(r.exitCode, 3) << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QString::fromLatin1(c.logSays))) << r.errors.toStdString();
        EXPECT_FALSE(r.errors.contains(QStringLiteral("not found"))) << r.errors.toStdString();
        const QString report = QString::fromUtf8(r.exported);
        if (!c.reportSays) {
            EXPECT_TRUE(report.isEmpty()) << report.toStdString();
            continue;
        }
        EXPECT_TRUE(report.contains(QString::fromLatin1(c.reportSays))) << report.toStdString();
        for (const char *verdict : {"Products - 0", "Products - 1", "Products - 2", "[Products] has identical"})
            EXPECT_FALSE(report.contains(QString::fromLatin1(verdict))) << verdict << "\n" << report.toStdString();
    }
}

namespace {

// A report without its time line.
QString Untimed(const QByteArray &report) {
    return QString::fromUtf8(report).section(QStringLiteral("Time Elapsed"), 0, 0);
}

} // namespace

// What the server says its version is, and the schemas it reads, decide how Compare All pairs
// the tables of Shop (dbo.Orders and Archive.Orders) with those of ShopNext: a read of either
// that fails is a failed read, never a guess. A server that never says its version is not
// loaded (exit 3, its reason in the log, no report); a version read that fails once fails the
// run (exit 3) and the report, made from the answer read again, is the uncut run's; a schema
// read the panels make that is cut changes nothing of the report.
TEST_F(TdsUnattended, AFailedVersionOrSchemaReadDrawsNoVerdict) {
    struct Case {
        const char *name;
        const char *statement; // the cut requests ("" none)
        const char *database;
        int cuts;
        int exitCode;
        const char *logSays;
        bool report;
    };
    // The entries have no stored version: the first run that reads it stores it, so the cases
    // that cut it come first.
    const Case cases[] = {
        {"version never read", "serverproperty('ProductVersion')", "", 8, 3, "' could not be read (", false},
        {"version read once", "serverproperty('ProductVersion')", "", 1, 3, "' could not be read (", true},
        {"uncut", "", "", 0, 1, "Finished with exit code 1", true},
        {"source schema", "OBJECT_SCHEMA_NAME", "Shop", 1, 1, "Finished with exit code 1", true},
        {"target schema", "OBJECT_SCHEMA_NAME", "ShopNext", 1, 1, "Finished with exit code 1", true},
    };
    QString uncut;
    QStringList reports;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        srv.endpoint().clearStatementCuts();
        for (int k = 0; k < c.cuts; ++k)
            srv.endpoint().cutAtStatement(
                {.containing = QString::fromLatin1(c.statement), .database = QString::fromLatin1(c.database)});
        const int fired = srv.endpoint().statementCutsFired();
        const tSavedProcess p =
            qbltest::DemoProcess(QString(), QString::fromLatin1(c.name), 1, 20).Types(QStringLiteral("1,0,0,0,0,0,0"));
        const ProgramRun r = run(p, srv.serverName(), QString::fromLatin1(c.name).replace(u' ', u'-') + ".txt");
        if (c.cuts > 0) {
            EXPECT_GE(srv.endpoint().statementCutsFired() - fired, 1) << "no cut came";
        }
        EXPECT_EQ(r.exitCode, c.exitCode) << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QString::fromLatin1(c.logSays))) << r.errors.toStdString();
        if (!c.report) {
            EXPECT_TRUE(r.exported.isEmpty()) << r.exported.constData();
            continue;
        }
        reports << Untimed(r.exported);
        if (QLatin1String(c.name) == QLatin1String("uncut"))
            uncut = reports.last();
    }
    ASSERT_TRUE(uncut.contains(QStringLiteral("Archive.Orders"))) << uncut.toStdString();
    ASSERT_FALSE(uncut.contains(QStringLiteral("Orders, Orders"))) << uncut.toStdString();
    for (const QString &report : reports)
        EXPECT_EQ(report.toStdString(), uncut.toStdString());
}

namespace {

// Pairs: the same VALUES lists in Shop and ShopNext, with b and c in another order in ShopNext, so
// that by name both rows differ and by position none does.
const char *kPairsScript = "USE Shop\nGO\n"
                           "CREATE TABLE dbo.Pairs (id int PRIMARY KEY, b varchar(10), c varchar(10))\n"
                           "INSERT INTO dbo.Pairs VALUES (1, 'x', 'y')\nINSERT INTO dbo.Pairs VALUES (2, 'p', 'q')\n"
                           "GO\nUSE ShopNext\nGO\n"
                           "CREATE TABLE dbo.Pairs (id int PRIMARY KEY, c varchar(10), b varchar(10))\n"
                           "INSERT INTO dbo.Pairs VALUES (1, 'x', 'y')\nINSERT INTO dbo.Pairs VALUES (2, 'p', 'q')\n";

struct HeldReadCase {
    const char *name;
    int subType;            // 40: the table Pairs; 60: the data of all tables
    int method;             // 0 record by record, 1 by key
    const char *reportSays; // in the uncut run's export
};

} // namespace

// The target's read of a table held back by the server until the command timeout cancels it
// fails the run (exit 3) with the timeout named: it is never taken for a target that lacks a
// column, read again by position and found identical.
TEST_F(TdsUnattended, ATargetReadThatTimesOutFailsTheRun) {
    ASSERT_TRUE(srv.engine().load(QString::fromLatin1(kPairsScript))) << srv.engine().lastError().message.toStdString();
    SetValueLong(HKEY_CURRENT_USER, QStringLiteral("Software\\QBL"), QStringLiteral("Timeout"), 3);
    gudtCurServer[0] = gudtCurServer[1] = qbltest::tds::EntriesOf(srv).odbc;
    TableCompSettings keyed;
    keyed.compKeys[0] = QStringLiteral("id");
    SaveTableCompSettings(true, QStringLiteral("Shop"), QStringLiteral("Pairs"), keyed);
    SaveTableCompSettings(false, QStringLiteral("ShopNext"), QStringLiteral("Pairs"), keyed);
    const HeldReadCase cases[] = {
        {"record by record", 40, 0, "2,2,q,p"},
        {"by key", 40, 1, "2,2,q,p"},
        {"all tables", 60, 0, "Pairs - 2 different record(s)"},
    };
    for (const HeldReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        tSavedProcess p = qbltest::DemoProcess(QString(), QString::fromLatin1(c.name), 0, c.subType);
        if (c.subType == 40) {
            p.TableName1 = p.TableName2 = QStringLiteral("Pairs");
            p.CompMethod = c.method;
            p.ExportType = 2;
        }
        const QString file = QString::fromLatin1(c.name).replace(u' ', u'-');
        const ProgramRun uncut = run(p, srv.serverName(), file + QStringLiteral("-uncut.txt"));
        EXPECT_EQ(uncut.exitCode, 1) << uncut.errors.toStdString();
        EXPECT_TRUE(uncut.exported.contains(c.reportSays)) << uncut.exported.constData();

        const int held = srv.endpoint().statementHoldsFired();
        srv.endpoint().holdAtStatement(
            {.containing = QStringLiteral("SELECT [id],[b],[c] FROM"), .database = QStringLiteral("ShopNext")});
        const ProgramRun r = run(p, srv.serverName(), file + QStringLiteral("-held.txt"));
        EXPECT_EQ(srv.endpoint().statementHoldsFired(), held + 1) << "the read was not held";
        EXPECT_EQ(r.exitCode, 3) << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("Timeout expired"))) << r.errors.toStdString();
        EXPECT_FALSE(r.errors.contains(QStringLiteral("identical"))) << r.errors.toStdString();
        if (c.subType == 60)
            EXPECT_TRUE(
                QString::fromUtf8(r.exported).contains(QStringLiteral("\tPairs - Error occured while comparing")))
                << r.exported.constData();
        else
            EXPECT_TRUE(r.exported.isEmpty()) << r.exported.constData();
    }
}

// A stored version is what the server said when it was stored: the run reads the names and
// schemas in the form of the version the server gives now (a 2005 where a 2000 stood), and the
// stored one is brought up to date.
TEST_F(TdsUnattended, AStaleStoredVersionIsNotTheServers) {
    int entry = 0;
    for (int n = 1; n < gudtServers.size(); ++n)
        if (gudtServers[n].strName == srv.serverName())
            entry = n;
    ASSERT_GT(entry, 0);
    SetValueString(HKEY_CURRENT_USER, ServerKey(entry), QStringLiteral("Version"), QStringLiteral("8.00.2039"));
    LoadServers();
    const tSavedProcess p =
        qbltest::DemoProcess(QString(), QStringLiteral("stale version"), 1, 20).Types(QStringLiteral("1,0,0,0,0,0,0"));
    const ProgramRun r = run(p, srv.serverName(), QStringLiteral("stale-version.txt"));
    EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
    // dbo.Orders differs, Archive.Orders is identical
    const QString report = Untimed(r.exported);
    const QString differ =
        report.section(QStringLiteral("which differ:"), 1).section(QStringLiteral("(3 tables)"), 0, 0);
    const QString identical = report.section(QStringLiteral("identical structures:"), 1);
    EXPECT_EQ(differ.simplified().toStdString(), "Customers dbo.Orders Shippers") << report.toStdString();
    EXPECT_TRUE(identical.contains(QStringLiteral("\tArchive.Orders\r\n"))) << report.toStdString();
    const QStringList serverSays = qbltest::FirstColumn(srv.engine().query(
        QStringLiteral("master"), QStringLiteral("SELECT CAST(serverproperty('ProductVersion') AS varchar(30))")));
    ASSERT_EQ(serverSays.size(), 1);
    EXPECT_EQ(QueryValueString(HKEY_CURRENT_USER, ServerKey(entry), QStringLiteral("Version"), QString()),
              serverSays.first());
}
