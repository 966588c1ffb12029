// "quorbel /RunSavedComp <Id> /Unattended" run as a separate program against the demo databases
// (Shop and ShopNext on the embedded server "embedded:demo"), offscreen: one run per kind of
// saved comparison, checking the files written, the log and the exit code (0 no differences, 1
// differences, 2 no such Id or a picked object that is not there, 3 failed or nothing compared);
// logs and stores that are not regular files never hold the run up. Tables of one name under two
// owners, on a server of their own, are each read as themselves.

#include "core/ServerList.h"
#include "platform/PrivateProfile.h"
#include "platform/RegistryStore.h"
#include "platform/SafeFile.h"
#include "platform/UserFolders.h"
#include "saved/modSavedProcess.h"
#include "state/Globals.h"
#include "state/IgnoredColumnsStore.h"
#include "support/DemoServer.h"
#include "support/Harness.h"
#include "support/OwnerNamesakes.h"
#include "support/SavedProcessBuilder.h"
#include "support/WriteFailure.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

QString Program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/quorbel"); }

QByteArray Bytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct ProgramRun {
    int exitCode = -1;
    QString errors; // standard error: the unattended log
};

// Runs the program with these arguments; `environment` changes (a value of nullptr removes the
// variable) apply on top of this test's own environment.
ProgramRun RunWith(const QStringList &arguments,
                   const std::vector<std::pair<const char *, const char *>> &environment = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : environment) {
        if (value)
            env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        else
            env.remove(QString::fromLatin1(name));
    }
    p.setProcessEnvironment(env);
    p.start(Program(), arguments);
    ProgramRun run;
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "the unattended run did not end by itself";
        return run;
    }
    run.errors = QString::fromLocal8Bit(p.readAllStandardError());
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return run;
}

// Runs the saved comparison with that Id unattended.
ProgramRun RunSaved(qint32 id) {
    return RunWith({QStringLiteral("/RunSavedComp"), QString::number(id), QStringLiteral("/Unattended")});
}

class UnattendedRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::exists(Program())) << Program().toStdString() << " is missing: build the quorbel target";
        ASSERT_TRUE(qbltest::SetUpDemoServer(m_fx));
        InitPaths(); // the store where the program will look: this test's documents folder
    }

    // A process comparing Shop (source) with ShopNext (target) on the demo server.
    tSavedProcess Demo(const QString &name, int compType, int subType) const {
        return qbltest::DemoProcess(m_fx.serverName(), name, compType, subType);
    }

    static QString Home(const QString &file) { return qbltest::TestHome() + QLatin1Char('/') + file; }

    qbltest::EngineFixture m_fx{QStringLiteral("demo")};
};

// One saved process run unattended and what it leaves behind.
struct RunCase {
    const char *test;    // the test's name
    const char *process; // the process's name
    int compType = 0, subType = 0;
    void (*complete)(tSavedProcess &) = nullptr; // the rest of the process
    const char *exportFile = "";                 // below the test's home
    bool staleExport = false;                    // an earlier run's file is there before the run
    bool stoppedRunLeftover = false;             // a killed run's new file of it lies beside it
    int exitCode = 0;
    const char *startsWith = "";             // the export file's beginning
    std::vector<const char *> contains = {}; // texts the export file holds
    int lines = -1;                          // how many lines it has; -1: not checked
    std::vector<const char *> logged = {};   // texts the run's log holds
};

void PrintTo(const RunCase &c, std::ostream *os) { *os << c.test; }

// A one-table data comparison, record by record, exported as CSV.
void OneTableToCsv(tSavedProcess &p, const QString &table) {
    p.TableName1 = p.TableName2 = table;
    p.CompMethod = 0;
    p.ExportType = 2;
}

// A comparison of the picked objects of one type (the EncObjTypes flags), the same names on both
// sides.
void Picked(tSavedProcess &p, const char *encObjTypes, const QStringList &names) {
    p.EncObjTypes = QString::fromLatin1(encObjTypes);
    p.SelCompCountSource = p.SelCompCountTarget = int(names.size());
    p.SourceList = p.TargetList = names;
}

// Picked procedures, compared simply (not in detail).
void PickedProcedures(tSavedProcess &p, const QStringList &names) {
    p.CompSubSubType = 30;
    Picked(p, "0,1,0,0,0,0,0", names);
}

const RunCase kRunCases[] = {
    {.test = "DataSingleTableWritesItsCsvAndReportsDifferences",
     .process = "Products",
     .compType = 0,
     .subType = 40,
     .complete = [](tSavedProcess &p) { OneTableToCsv(p, QStringLiteral("Products")); },
     .exportFile = "products.csv",
     .exitCode = 1,
     .startsWith = "Row,",
     .contains = {"Aniseed Syrup" /* 10.00 against 11.00 */, "Ikura" /* only in ShopNext */}},
    {.test = "IdenticalTablesStillReplaceTheExportFile",
     .process = "Shippers",
     .compType = 0,
     .subType = 40,
     .complete = [](tSavedProcess &p) { OneTableToCsv(p, QStringLiteral("Shippers")); },
     .exportFile = "shippers.csv",
     .staleExport = true,
     .stoppedRunLeftover = true,
     .exitCode = 0,
     .startsWith = "Row,",
     .lines = 1}, // the header only
    {.test = "DataAllTablesWritesTheReportAndPrintsIt",
     .process = "All tables",
     .compType = 0,
     .subType = 60,
     .complete = [](tSavedProcess &p) { p.Print = true; },
     .exportFile = "all-tables.txt",
     .exitCode = 1,
     .startsWith = "Comparison of databases",
     .contains = {"Products - ", "OrderAudit" /* only in the target */}},
    {.test = "SchemaSelectiveWritesTheReport",
     .process = "One procedure by type",
     .compType = 1,
     .subType = 30,
     .complete = [](tSavedProcess &p) { PickedProcedures(p, QStringList{QStringLiteral("GetCustomerOrders")}); },
     .exportFile = "procedures.txt",
     .exitCode = 1,
     .contains = {"Selective comparison of procedures", "GetCustomerOrders"}},
    // A picked object dropped since the save is not there: refused, and the log names it.
    {.test = "SchemaSelectiveWithAVanishedObjectIsRefused",
     .process = "A procedure dropped since",
     .compType = 1,
     .subType = 30,
     .complete =
         [](tSavedProcess &p) {
             PickedProcedures(p, QStringList{QStringLiteral("GetCustomerOrders"), QStringLiteral("DroppedProc")});
         },
     .exportFile = "procedures.txt",
     .exitCode = 2,
     .contains = {"GetCustomerOrders"},
     .logged = {"'DroppedProc'", "Finished with exit code 2"}},
    // Every picked object dropped: nothing was compared, whatever the report says.
    {.test = "SchemaSelectiveOfVanishedObjectsComparesNothing",
     .process = "Procedures all dropped",
     .compType = 1,
     .subType = 30,
     .complete =
         [](tSavedProcess &p) {
             PickedProcedures(p, QStringList{QStringLiteral("DroppedOne"), QStringLiteral("DroppedTwo")});
         },
     .exportFile = "procedures.txt",
     .exitCode = 3,
     .logged = {"'DroppedOne', 'DroppedTwo'", "Finished with exit code 3"}},
    {.test = "DataSelectiveWithAVanishedTableIsRefused",
     .process = "A table dropped since",
     .compType = 0,
     .subType = 50,
     .complete =
         [](tSavedProcess &p) {
             Picked(p, "1,0,0,0,0,0,0", QStringList{QStringLiteral("Products"), QStringLiteral("DroppedTable")});
         },
     .exportFile = "tables.txt",
     .exitCode = 2,
     .contains = {"Products - "},
     .logged = {"'DroppedTable'", "Finished with exit code 2"}},
};

class UnattendedRunCases : public UnattendedRun, public ::testing::WithParamInterface<RunCase> {};

TEST_P(UnattendedRunCases, WritesItsExportAndExitsWithItsCode) {
    const RunCase &c = GetParam();
    tSavedProcess p = Demo(QString::fromUtf8(c.process), c.compType, c.subType);
    p.ExportFilePath = Home(QString::fromUtf8(c.exportFile));
    c.complete(p);
    if (c.staleExport) {
        QFile stale(p.ExportFilePath);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("Row,stale\r\n1,from an earlier run\r\n");
    }
    const QFileInfo exportInfo(p.ExportFilePath);
    const QString leftover = exportInfo.absolutePath() + "/." + exportInfo.fileName() + ".new-Ab12Cd";
    if (c.stoppedRunLeftover) {
        QFile f(leftover);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half of an export");
        f.close();
        const timespec hourAgo{::time(nullptr) - 3600, 0};
        const timespec times[2] = {hourAgo, hourAgo};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(leftover).constData(), times, 0), 0);
    }
    if (p.Print)
        QFile::remove(qbltest::PrintPdfFile());
    const ProgramRun run = RunSaved(qbltest::SaveProcess(p));
    EXPECT_FALSE(QFile::exists(leftover)) << "a killed run's new file is removed when the export is written";
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors.toStdString();
    const QByteArray exported = Bytes(p.ExportFilePath);
    EXPECT_TRUE(exported.startsWith(c.startsWith)) << exported.constData();
    for (const char *text : c.contains)
        EXPECT_TRUE(exported.contains(text)) << text << " in " << exported.constData();
    if (c.staleExport) {
        EXPECT_FALSE(exported.contains("earlier run")) << exported.constData();
    }
    if (c.lines >= 0) {
        EXPECT_EQ(exported.count('\n'), c.lines) << exported.constData();
    }
    if (p.Print) {
        EXPECT_TRUE(Bytes(qbltest::PrintPdfFile()).startsWith("%PDF")) << "the report was printed";
    }
    for (const char *text : c.logged)
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(text))) << text << " in " << run.errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnattendedRunCases, ::testing::ValuesIn(kRunCases),
                         [](const ::testing::TestParamInfo<RunCase> &i) { return std::string(i.param.test); });

TEST_F(UnattendedRun, UnknownIdAndRefusalsExitWithTwo) {
    tSavedProcess p = Demo(QStringLiteral("Missing table"), 0, 40);
    p.TableName1 = p.TableName2 = QStringLiteral("NoSuchTable");
    const qint32 id = qbltest::SaveProcess(p);
    ProgramRun run = RunSaved(id + 1);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("no saved comparison process with Id %1").arg(id + 1)))
        << run.errors.toStdString();
    run = RunSaved(id);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.errors.contains("Cannot run saved process - table NoSuchTable not found."))
        << run.errors.toStdString();
}

} // namespace

namespace {

// The command line and the surroundings of an unattended run: whatever is wrong with them, the
// run ends by itself with a line that says why and the code of its outcome.
struct CommandLineCase {
    const char *test;
    std::vector<const char *> arguments; // "<id>" stands for the Id of a saved process (identical tables)
    std::vector<std::pair<const char *, const char *>> environment;
    int exitCode;
    const char *says; // a text standard error holds
    // What is done to the saved process's surroundings before the run, undone when the result
    // goes out of scope.
    std::shared_ptr<void> (*arrange)() = nullptr;
};

// The store's lock held by a program that never lets go (as one stopped while it holds it): a
// descriptor of this test's own, which the run's flock does not share.
std::shared_ptr<void> HoldTheStoreLock() { return std::make_shared<StoreLock>(gstrCompsIni, StoreLock::Exclusive); }

// Something planted in the store's place: a FIFO, which no writer ever opens, or a symbolic link.
std::shared_ptr<void> PlantInTheStoresPlace(bool fifo) {
    const QString real = gstrCompsIni + QStringLiteral(".real");
    QFile::rename(gstrCompsIni, real);
    if (fifo)
        ::mkfifo(QFile::encodeName(gstrCompsIni).constData(), 0600);
    else
        QFile::link(real, gstrCompsIni);
    return std::shared_ptr<void>(nullptr, [real](void *) {
        QFile::remove(gstrCompsIni);
        QFile::rename(real, gstrCompsIni);
    });
}

// The source list file of the fixture's process ("Shippers").
QString ShippersList() {
    return GetObjectListFileName(GetSavedProcessId(QStringLiteral("Shippers")), gstrDataFolder, true);
}

// Something planted in place of an object list: a FIFO, which no writer ever opens, or a symbolic
// link to a device that never ends.
std::shared_ptr<void> PlantInTheListsPlace(bool fifo) {
    const QString list = ShippersList();
    if (fifo)
        ::mkfifo(QFile::encodeName(list).constData(), 0600);
    else
        QFile::link(QStringLiteral("/dev/zero"), list);
    return std::shared_ptr<void>(nullptr, [list](void *) { QFile::remove(list); });
}

// Something planted in the settings file's place: a FIFO, which no writer ever opens, or a link to
// a device that never ends.
std::shared_ptr<void> PlantInTheSettingsPlace(bool fifo) {
    const QString settings = RegistryFilePath();
    const QString real = settings + QStringLiteral(".real");
    QFile::rename(settings, real);
    if (fifo)
        ::mkfifo(QFile::encodeName(settings).constData(), 0600);
    else
        QFile::link(QStringLiteral("/dev/zero"), settings);
    return std::shared_ptr<void>(nullptr, [settings, real](void *) {
        QFile::remove(settings);
        QFile::rename(real, settings);
    });
}

// The store made larger than any store the program writes (sparse: no disk space taken).
std::shared_ptr<void> MakeTheStoreHuge() {
    const qint64 size = QFileInfo(gstrCompsIni).size();
    QFile(gstrCompsIni).resize(qint64(200) << 20);
    return std::shared_ptr<void>(nullptr, [size](void *) { QFile(gstrCompsIni).resize(size); });
}

// The settings file with one line that is no setting: nothing of it is read.
std::shared_ptr<void> DamageTheSettings() {
    QFile settings(RegistryFilePath());
    if (settings.open(QIODevice::Append))
        settings.write("this line is no setting\r\n");
    return nullptr;
}

void PrintTo(const CommandLineCase &c, std::ostream *os) { *os << c.test; }

const char *const kBadId = "must be a whole number from 1 to 2147483647";

const CommandLineCase kCommandLineCases[] = {
    {"IdJustAbove32Bits", {"/RunSavedComp", "2147483648", "/Unattended"}, {}, 2, kBadId},
    {"IdJustBelow32Bits", {"/RunSavedComp", "-2147483649", "/Unattended"}, {}, 2, kBadId},
    {"IdOfElevenDigits", {"/RunSavedComp", "99999999999", "/Unattended"}, {}, 2, kBadId},
    {"IdWithAFraction", {"/RunSavedComp", "1.5", "/Unattended"}, {}, 2, kBadId},
    {"IdOfLetters", {"/RunSavedComp", "abc", "/Unattended"}, {}, 2, kBadId},
    {"EmptyId", {"/RunSavedComp", "", "/Unattended"}, {}, 2, kBadId},
    {"KeyWithoutId", {"/Unattended", "/RunSavedComp"}, {}, 2, kBadId},
    {"UnattendedFirst", {"/unattended", "/runsavedcomp", "2.0"}, {}, 2, kBadId},
    {"NoIdAtAll", {"/Unattended"}, {}, 2, "needs the Id of a saved comparison"},
    {"X11DisplayThatDoesNotAnswer",
     {"/RunSavedComp", "<id>", "/Unattended"},
     {{"QT_QPA_PLATFORM", nullptr}, {"DISPLAY", ":93"}, {"WAYLAND_DISPLAY", nullptr}},
     0,
     "Finished with exit code 0"},
    {"WaylandDisplayThatDoesNotAnswer",
     {"/RunSavedComp", "<id>", "/Unattended"},
     {{"QT_QPA_PLATFORM", nullptr}, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", "quorbel-test-none"}},
     0,
     "Finished with exit code 0"},
    {"StoreLockedByAProgramThatNeverLetsGo",
     {"/RunSavedComp", "<id>", "/Unattended"},
     {{"QBL_LOCK_WAIT_MS", "100"}},
     3,
     "another program has held its lock",
     HoldTheStoreLock},
    {"FifoInTheStoresPlace",
     {"/RunSavedComp", "<id>", "/Unattended"},
     {},
     3,
     "qbl_comps.ini with the saved comparisons cannot be read: it is not a regular file",
     [] { return PlantInTheStoresPlace(true); }},
    {"SymbolicLinkInTheStoresPlace",
     {"/RunSavedComp", "<id>", "/Unattended"},
     {},
     3,
     "qbl_comps.ini with the saved comparisons cannot be read: a symbolic link stands in its place",
     [] { return PlantInTheStoresPlace(false); }},
    {"FifoInPlaceOfAnObjectList",
     {"/RunSavedComp", "<id>", "/Unattended"},
     {},
     3,
     "_src.txt\" cannot be read: it is not a regular file.",
     [] { return PlantInTheListsPlace(true); }},
    {"LinkToADeviceInPlaceOfAnObjectList",
     {"/RunSavedComp", "<id>", "/Unattended"},
     {},
     3,
     "_src.txt\" cannot be read: a symbolic link stands in its place.",
     [] { return PlantInTheListsPlace(false); }},
    {"StoreLargerThanAnyStore",
     {"/RunSavedComp", "<id>", "/Unattended"},
     {},
     3,
     "qbl_comps.ini with the saved comparisons cannot be read: it is larger than 134217728 bytes",
     MakeTheStoreHuge},
    {"FifoInTheSettingsPlace",
     {"/RunSavedComp", "<id>", "/Unattended"},
     {},
     2,
     "registry.reg cannot be read (it is not a regular file)",
     [] { return PlantInTheSettingsPlace(true); }},
    {"LinkToADeviceInTheSettingsPlace",
     {"/RunSavedComp", "<id>", "/Unattended"},
     {},
     2,
     "registry.reg cannot be read (a symbolic link stands in its place)",
     [] { return PlantInTheSettingsPlace(false); }},
    {"DamagedSettingsFile",
     {"/RunSavedComp", "<id>", "/Unattended"},
     {},
     2,
     "There is no SQL server to connect to. The settings file ",
     DamageTheSettings},
    // A home that is a file: no documents folder, and the log says so and where the store is sought.
    {"HomeThatIsAFile",
     {"/RunSavedComp", "<id>", "/Unattended"},
     {{"HOME", "/etc/passwd"}},
     2,
     "The documents folder /etc/passwd/Documents cannot be used (Not a directory). The saved comparisons"},
};

class UnattendedCommandLine : public UnattendedRun, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(UnattendedCommandLine, EndsByItselfWithItsCodeAndSaysWhy) {
    const CommandLineCase &c = GetParam();
    tSavedProcess p = Demo(QStringLiteral("Shippers"), 0, 40);
    p.TableName1 = p.TableName2 = QStringLiteral("Shippers"); // identical in both databases
    p.CompMethod = 0;
    const qint32 id = qbltest::SaveProcess(p);
    QStringList arguments;
    for (const char *a : c.arguments)
        arguments << (QByteArray(a) == "<id>" ? QString::number(id) : QString::fromLatin1(a));
    const std::shared_ptr<void> arranged = c.arrange ? c.arrange() : nullptr;
    const ProgramRun run = RunWith(arguments, c.environment);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QString::fromLatin1(c.says))) << run.errors.toStdString();
    // Qt's own warnings (the display that did not answer) are in the trace log, not on stderr.
    EXPECT_FALSE(run.errors.contains(QStringLiteral("qt.qpa"))) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(QStringLiteral("could not connect to display"))) << run.errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, UnattendedCommandLine, ::testing::ValuesIn(kCommandLineCases),
                         [](const ::testing::TestParamInfo<CommandLineCase> &i) { return std::string(i.param.test); });

// A server that cannot be reached is a failure of the run (3), not a process that cannot run (2).
TEST_F(UnattendedRun, UnreachableServerIsAFailure) {
    qbltest::StoreServer(QStringLiteral("127.0.0.1,1"));
    tSavedProcess p = Demo(QStringLiteral("Unreachable"), 0, 40);
    p.ServerName1 = QStringLiteral("127.0.0.1,1");
    p.TableName1 = p.TableName2 = QStringLiteral("Shippers");
    const ProgramRun run = RunSaved(qbltest::SaveProcess(p));
    EXPECT_EQ(run.exitCode, 3) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("cannot connect to server 127.0.0.1,1")))
        << run.errors.toStdString();
}

} // namespace

namespace {

// Two identical empty tables: the export still names the tables and their columns and gives the
// counts, in HTML and in CSV.
TEST_F(UnattendedRun, EmptyTablesExportTheirNamesColumnsAndCounts) {
    for (const char *db : {"Shop", "ShopNext"})
        ASSERT_TRUE(m_fx.load(QStringLiteral("CREATE TABLE Nothing (Id int NOT NULL, Label varchar(20) NULL)"),
                              QString::fromLatin1(db)));
    const struct {
        const char *file;
        int type;
        std::vector<const char *> contains;
    } cases[] = {
        {"nothing.htm", 1, {"Source Table:", "Target Table:", "Nothing", "Label"}},
        {"nothing.csv", 2, {"Row,Id,Label"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        tSavedProcess p = Demo(QString::fromLatin1(c.file), 0, 40);
        p.TableName1 = p.TableName2 = QStringLiteral("Nothing");
        p.CompMethod = 0;
        p.ExportType = c.type;
        p.ExportFilePath = Home(QString::fromLatin1(c.file));
        const ProgramRun run = RunSaved(qbltest::SaveProcess(p));
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QByteArray exported = Bytes(p.ExportFilePath);
        for (const char *text : c.contains)
            EXPECT_TRUE(exported.contains(text)) << text << " in " << exported.constData();
        for (const char *placeholder : {"Table A", "Table B", "0,000"})
            EXPECT_FALSE(exported.contains(placeholder)) << placeholder << " in " << exported.constData();
    }
}

// A table whose name holds a line break and "]": the process is saved, its run compares the
// table, and the ignored column stored for it is read back by the run.
TEST_F(UnattendedRun, TableNamedWithALineBreakIsSavedAndReplayed) {
    const QString table = QStringLiteral("Line\nBreak]s");
    for (const char *db : {"Shop", "ShopNext"}) {
        const bool source = QLatin1String(db) == QLatin1String("Shop");
        ASSERT_TRUE(m_fx.load(QStringLiteral("CREATE TABLE [Line\nBreak]]s] (Id int NOT NULL, Stamp int NULL)\n"
                                             "INSERT INTO [Line\nBreak]]s] VALUES (1, %1)")
                                  .arg(source ? 1 : 2),
                              QString::fromLatin1(db)));
    }
    tSavedProcess p = Demo(QStringLiteral("Line break"), 0, 40);
    OneTableToCsv(p, table);
    p.ExportFilePath = Home(QStringLiteral("line-break.csv"));
    const qint32 id = qbltest::SaveProcess(p);
    EXPECT_EQ(GetSavedProcessDetails(p.strName).process.TableName1, table);

    ProgramRun run = RunSaved(id);
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString(); // the stamps differ
    EXPECT_TRUE(Bytes(p.ExportFilePath).startsWith("Row,Id,Stamp")) << Bytes(p.ExportFilePath).constData();

    for (const char *db : {".Shop.dbo.", ".ShopNext.dbo."})
        SaveIgnoredColumns(icmDataComparison, m_fx.serverName() + QLatin1String(db) + table, {"Stamp"}, 1);
    run = RunSaved(id);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
}

// An export that the disk cannot hold fails the run (exit 3, the log says why) and leaves the earlier
// export as it was, where it used to report the export done and leave a cut or empty file.
TEST_F(UnattendedRun, AnExportTheDiskCannotHoldFailsTheRunAndKeepsTheEarlierFile) {
    tSavedProcess p = Demo(QStringLiteral("Products"), 0, 40);
    p.ExportFilePath = Home(QStringLiteral("products.csv"));
    OneTableToCsv(p, QStringLiteral("Products"));
    const qint32 id = qbltest::SaveProcess(p);
    ProgramRun run = RunSaved(id);
    ASSERT_EQ(run.exitCode, 1) << run.errors.toStdString();
    const qint64 full = Bytes(p.ExportFilePath).size();
    {
        QFile earlier(p.ExportFilePath);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
        earlier.write("earlier export");
    }
    for (const char *log : {"/LogUnattended.txt", "/LogQt.txt"})
        QFile::remove(AppDataFolder() + log);
    {
        // No file of the program can grow to the export's size: its last piece fails, as on a full
        // disk (the logs, begun afresh, stay smaller).
        const qbltest::FileSizeLimit diskFull(rlim_t(full - 1));
        run = RunSaved(id);
    }
    EXPECT_EQ(run.exitCode, 3) << "export of " << full << " bytes: " << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(p.ExportFilePath + " could not be written")) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("Finished with exit code 3")) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains("Exported to")) << run.errors.toStdString();
    EXPECT_EQ(Bytes(p.ExportFilePath), QByteArray("earlier export"));
}

// A FIFO planted in place of the run's log and a link in place of Qt's: both are refused at once
// with words that say so, the link's target is left alone, and the run ends with its own code.
TEST_F(UnattendedRun, LogsThatAreNotRegularFilesAreRefusedAndTheRunEnds) {
    const QString logs = AppDataFolder();
    ASSERT_TRUE(QDir().mkpath(logs));
    ASSERT_EQ(::mkfifo(QFile::encodeName(logs + "/LogUnattended.txt").constData(), 0600), 0);
    const QString victim = Home("victim.txt");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    ASSERT_TRUE(QFile::link(victim, logs + "/LogQt.txt"));
    const ProgramRun run = RunSaved(2147483647);
    EXPECT_EQ(run.exitCode, 2) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("LogUnattended.txt could not be written (it is not a regular file)"))
        << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("LogQt.txt could not be written (a symbolic link stands in its place)"))
        << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("Finished with exit code 2")) << run.errors.toStdString();
    EXPECT_EQ(Bytes(victim), QByteArray("keep"));
}

} // namespace

namespace {

// What stands in place of one of the program's own files: the file itself, or something there that
// is no file to read.
enum class Planted { TheFile, Fifo, LinkToADevice, Folder, HugeFile };

// Puts `what` in the place of the file at `path` (the file itself goes).
void PlantInPlaceOf(const QString &path, Planted what) {
    if (what == Planted::TheFile)
        return;
    ASSERT_TRUE(QFile::remove(path)) << path.toStdString();
    switch (what) {
    case Planted::Fifo:
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    case Planted::LinkToADevice:
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
        break;
    case Planted::Folder:
        ASSERT_TRUE(QDir().mkpath(path));
        break;
    case Planted::HugeFile: {
        QFile huge(path);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(qint64(70) << 20)); // sparse: no disk space taken
        break;
    }
    case Planted::TheFile:
        break;
    }
}

// Everything in a folder, links that lead nowhere included.
QStringList AllEntries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

QString KeyFile() { return ConfigFolder() + QStringLiteral("/key"); }

// The key file made unreadable while the demo server is reached with SQL Server authentication,
// its password stored protected by that key.
struct KeyCase {
    const char *test;
    void (*plant)();
    int exitCode;
    const char *why; // the words after "<key file> cannot be read: "
};

void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.test; }

const KeyCase kKeyCases[] = {
    {"KeyAsItStands", [] {}, 0, ""},
    {"FifoInTheKeysPlace", [] { PlantInPlaceOf(KeyFile(), Planted::Fifo); }, 3, "it is not a regular file"},
    {"LinkToTheKeyInItsPlace",
     [] {
         ASSERT_TRUE(QFile::rename(KeyFile(), KeyFile() + QStringLiteral(".real")));
         ASSERT_TRUE(QFile::link(KeyFile() + QStringLiteral(".real"), KeyFile()));
     },
     3, "a symbolic link stands in its place"},
    {"KeyOfTheWrongSize",
     [] {
         QFile key(KeyFile());
         ASSERT_TRUE(key.resize(5));
     },
     3, "it holds 5 bytes, not a key"},
};

class UnattendedKey : public UnattendedRun, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(UnattendedKey, AKeyThatCannotBeReadFailsTheRunBeforeAnyLogin) {
    const KeyCase &c = GetParam();
    ASSERT_TRUE(m_fx.load(QStringLiteral("EXEC sp_addlogin 'runner', 'Runner#Pass1'")));
    tServer entry;
    entry.strName = m_fx.serverName();
    entry.strMRUDb = QStringLiteral("master");
    entry.blnSQLAuth = true;
    entry.strLoginName = QStringLiteral("runner");
    entry.strPassword = QStringLiteral("Runner#Pass1");
    WriteServerEntry(1, entry);
    ASSERT_TRUE(QFileInfo(KeyFile()).isFile());
    tSavedProcess p = Demo(QStringLiteral("Shippers"), 0, 40);
    OneTableToCsv(p, QStringLiteral("Shippers"));
    p.ExportFilePath = Home(QStringLiteral("shippers.csv"));
    const qint32 id = qbltest::SaveProcess(p);
    c.plant();
    const ProgramRun run = RunSaved(id);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors.toStdString();
    if (c.exitCode != 3)
        return;
    EXPECT_TRUE(run.errors.contains(KeyFile() + QStringLiteral(" cannot be read: ") + QLatin1String(c.why)))
        << run.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(p.ExportFilePath)) << "no export of a comparison that was not made";
}

INSTANTIATE_TEST_SUITE_P(Cases, UnattendedKey, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase> &i) { return std::string(i.param.test); });

// A password an earlier version left in the clear is protected with the key, made on first use: a
// link that leads nowhere standing in the key's place (relative or absolute) makes no key at its
// target, nor a lock file beside it, even in a run that is refused.
TEST_F(UnattendedRun, NoKeyIsMadeThroughALinkInItsPlace) {
    ASSERT_TRUE(RegWriteValue(ServerKey(1), QStringLiteral("Pwd"), RegValue::Text(QStringLiteral("x"))));
    const QString elsewhere = Home(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(ConfigFolder()));
    const QString relative = QDir(ConfigFolder()).relativeFilePath(elsewhere + QStringLiteral("/relative-key"));
    for (const QString &target : {relative, elsewhere + QStringLiteral("/absolute-key")}) {
        SCOPED_TRACE(target.toStdString());
        QFile::remove(KeyFile());
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(KeyFile()).constData()), 0);
        const ProgramRun run = RunSaved(2147483647);
        EXPECT_EQ(run.exitCode, 2) << run.errors.toStdString();
        EXPECT_TRUE(AllEntries(elsewhere).isEmpty())
            << "nothing made at the link's target: " << AllEntries(elsewhere).join(' ').toStdString();
        EXPECT_TRUE(QFileInfo(KeyFile()).isSymLink());
    }
    EXPECT_EQ(RegReadValue(ServerKey(1), QStringLiteral("Pwd"))->text, QStringLiteral("x")) << "kept as it was";
}

// A settings file of the data comparison made unreadable.
struct OwnFileCase {
    const char *test;
    QString (*file)();
    Planted planted;
    int exitCode;
    const char *why; // the words after "<file> cannot be read: "
};

void PrintTo(const OwnFileCase &c, std::ostream *os) { *os << c.test; }

QString IgnoredColumnsFile() { return gstrIgnoredColsDataIni; }
QString TableSettingsFile() { return gstrTablesCompsIni; }

const OwnFileCase kOwnFileCases[] = {
    {"IgnoredColumnsReadAsTheyStand", IgnoredColumnsFile, Planted::TheFile, 0, ""},
    {"IgnoredColumnsFifo", IgnoredColumnsFile, Planted::Fifo, 3, "it is not a regular file"},
    {"IgnoredColumnsLinkToADevice", IgnoredColumnsFile, Planted::LinkToADevice, 3, "it is not a regular file"},
    {"IgnoredColumnsFolder", IgnoredColumnsFile, Planted::Folder, 3, "it is not a regular file"},
    {"IgnoredColumnsLargerThanAnySettingsFile", IgnoredColumnsFile, Planted::HugeFile, 3,
     "it is larger than 67108864 bytes"},
    {"TableSettingsFifo", TableSettingsFile, Planted::Fifo, 3, "it is not a regular file"},
    {"TableSettingsLinkToADevice", TableSettingsFile, Planted::LinkToADevice, 3, "it is not a regular file"},
};

class UnattendedOwnFiles : public UnattendedRun, public ::testing::WithParamInterface<OwnFileCase> {};

// The only difference of the two Shippers tables lies in a column the ignored-columns file names: the
// run finds them identical while it can read its settings. A settings file that is there but cannot
// be read never reads as no settings: the run fails, names the file and why, and exports nothing.
TEST_P(UnattendedOwnFiles, AFileOfItsOwnThatCannotBeReadFailsTheRun) {
    const OwnFileCase &c = GetParam();
    ASSERT_TRUE(m_fx.tryExec(QStringLiteral("ShopNext"),
                             QStringLiteral("UPDATE Shippers SET Phone = N'(503) 555-0000' WHERE ShipperID = 1")));
    for (const char *table : {".Shop.dbo.Shippers", ".ShopNext.dbo.Shippers"}) {
        const QString section = m_fx.serverName() + QLatin1String(table);
        ASSERT_TRUE(SaveIgnoredColumns(icmDataComparison, section, {QStringLiteral("Phone")}, 1));
        ASSERT_TRUE(WritePrivateProfileString(section, QStringLiteral("OffsetStartRec"), QStringLiteral("0"),
                                              TableSettingsFile()));
    }
    tSavedProcess p = Demo(QStringLiteral("Shippers"), 0, 40);
    OneTableToCsv(p, QStringLiteral("Shippers"));
    p.ExportFilePath = Home(QStringLiteral("shippers.csv"));
    const qint32 id = qbltest::SaveProcess(p);
    PlantInPlaceOf(c.file(), c.planted);
    const ProgramRun run = RunSaved(id);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("Finished with exit code %1").arg(c.exitCode)))
        << run.errors.toStdString();
    if (c.exitCode != 3)
        return;
    EXPECT_TRUE(run.errors.contains(c.file() + QStringLiteral(" cannot be read: ") + QLatin1String(c.why)))
        << run.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(p.ExportFilePath)) << "no export of a comparison that was not made";
}

INSTANTIATE_TEST_SUITE_P(Cases, UnattendedOwnFiles, ::testing::ValuesIn(kOwnFileCases),
                         [](const ::testing::TestParamInfo<OwnFileCase> &i) { return std::string(i.param.test); });

// With no printer, a print is saved as a dated PDF file in the documents folder. Links that lead
// elsewhere planted under the names of the coming minutes are never written through: the PDF is a
// file of its own under a name nothing stood at, and the log names that file.
TEST_F(UnattendedRun, APrintWithoutAPrinterIsWrittenThroughNoPlantedLink) {
    tSavedProcess p = Demo(QStringLiteral("Shippers"), 0, 40);
    OneTableToCsv(p, QStringLiteral("Shippers"));
    p.ExportFilePath = Home(QStringLiteral("shippers.csv"));
    p.Print = true;
    const qint32 id = qbltest::SaveProcess(p);
    const QString docs = DocumentsFolder();
    const QString elsewhere = Home(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QDateTime now = QDateTime::currentDateTime();
    for (int s = 0; s < 600; ++s) {
        const QString stamp = now.addSecs(s).toString(QStringLiteral("yyyyMMdd-HHmmss"));
        ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/print-") + stamp,
                                docs + QStringLiteral("/quorbel-print-") + stamp + QStringLiteral(".pdf")));
    }
    const ProgramRun run =
        RunWith({QStringLiteral("/RunSavedComp"), QString::number(id), QStringLiteral("/Unattended")},
                {{"QBL_PRINT_PDF", nullptr}});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(AllEntries(elsewhere).isEmpty())
        << "nothing written at a link's target: " << AllEntries(elsewhere).join(' ').toStdString();
    QStringList pdfs;
    for (const QFileInfo &f : QDir(docs).entryInfoList({QStringLiteral("quorbel-print-*.pdf")}, QDir::Files))
        if (!f.isSymLink())
            pdfs << f.fileName();
    ASSERT_EQ(pdfs.size(), 1) << pdfs.join(' ').toStdString();
    EXPECT_TRUE(Bytes(docs + QLatin1Char('/') + pdfs[0]).startsWith("%PDF"));
    EXPECT_TRUE(run.errors.contains(pdfs[0])) << run.errors.toStdString();
}

} // namespace

namespace {

// A scheduler's stop or timeout (SIGTERM, SIGINT, SIGHUP) stops the run at once, here while it waits
// for a store that another program holds locked: the log says so, the run ends with 3, and no new
// file of the run is left beside the store or the export.
TEST_F(UnattendedRun, AStopSignalEndsTheRunWithThreeAndSaysSo) {
    tSavedProcess p = Demo(QStringLiteral("Shippers"), 0, 40);
    OneTableToCsv(p, QStringLiteral("Shippers"));
    p.ExportFilePath = Home(QStringLiteral("shippers.csv"));
    const qint32 id = qbltest::SaveProcess(p);
    const struct {
        int signo;
        const char *name;
    } stops[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto &s : stops) {
        SCOPED_TRACE(s.name);
        const StoreLock held(gstrCompsIni, StoreLock::Exclusive);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QBL_LOCK_WAIT_MS"), QStringLiteral("120000"));
        program.setProcessEnvironment(env);
        program.setReadChannel(QProcess::StandardError);
        program.start(Program(), {QStringLiteral("/RunSavedComp"), QString::number(id), QStringLiteral("/Unattended")});
        QByteArray errors;
        while (!errors.contains("Running saved comparison process") && program.waitForReadyRead(60000))
            errors += program.readAllStandardError();
        ASSERT_TRUE(errors.contains("Running saved comparison process")) << errors.constData();
        QThread::msleep(300); // well into the wait for the lock
        ASSERT_EQ(::kill(pid_t(program.processId()), s.signo), 0);
        if (!program.waitForFinished(30000)) {
            program.kill();
            program.waitForFinished();
            FAIL() << "the stopped run did not end";
        }
        errors += program.readAllStandardError();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.constData();
        EXPECT_EQ(program.exitCode(), 3) << errors.constData();
        EXPECT_TRUE(errors.contains(QByteArray("The run was stopped by ") + s.name)) << errors.constData();
        EXPECT_TRUE(errors.contains(QByteArray("Finished with exit code 3: stopped by ") + s.name))
            << errors.constData();
        for (const QString &folder : {gstrDataFolder, qbltest::TestHome()})
            EXPECT_TRUE(qbltest::FolderEntries(folder).filter(QStringLiteral(".new-")).isEmpty())
                << qbltest::FolderEntries(folder).join(' ').toStdString();
    }
}

} // namespace

namespace {

// Starts the program on the saved process `id` with the given extra environment; `inChild` runs in
// the new program before it starts (the signals and descriptors it inherits).
void StartProgram(QProcess &program, qint32 id, const std::vector<std::pair<const char *, const char *>> &environment,
                  std::function<void()> inChild = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : environment)
        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    program.setProcessEnvironment(env);
    program.setReadChannel(QProcess::StandardError);
    if (inChild)
        program.setChildProcessModifier(inChild);
    program.start(Program(), {QStringLiteral("/RunSavedComp"), QString::number(id), QStringLiteral("/Unattended")});
}

// Reads the program's standard error until it holds `text` (or a minute has passed).
QByteArray ReadUntil(QProcess &program, const QByteArray &text, QByteArray errors = QByteArray()) {
    while (!errors.contains(text) && program.waitForReadyRead(60000))
        errors += program.readAllStandardError();
    return errors;
}

// Waits for the program's end; false (after killing it) when it does not end by itself.
bool Ended(QProcess &program) {
    if (program.waitForFinished(60000))
        return true;
    program.kill();
    program.waitForFinished();
    return false;
}

// A run started as nohup and a shell's background job start it, with SIGHUP and SIGINT ignored:
// those signals stay ignored (here while the run waits for the store another program holds), and
// the run goes on to its own end once the store is free.
TEST_F(UnattendedRun, StopSignalsInheritedAsIgnoredStayIgnored) {
    tSavedProcess p = Demo(QStringLiteral("Shippers"), 0, 40);
    OneTableToCsv(p, QStringLiteral("Shippers"));
    p.ExportFilePath = Home(QStringLiteral("shippers.csv"));
    const qint32 id = qbltest::SaveProcess(p);
    std::optional<StoreLock> held(std::in_place, gstrCompsIni, StoreLock::Exclusive);
    QProcess program;
    StartProgram(program, id, {{"QBL_LOCK_WAIT_MS", "120000"}}, [] {
        ::signal(SIGHUP, SIG_IGN);
        ::signal(SIGINT, SIG_IGN);
    });
    QByteArray errors = ReadUntil(program, "Running saved comparison process");
    ASSERT_TRUE(errors.contains("Running saved comparison process")) << errors.constData();
    QThread::msleep(300); // well into the wait for the lock
    for (const int signo : {SIGHUP, SIGINT})
        ASSERT_EQ(::kill(pid_t(program.processId()), signo), 0);
    QThread::msleep(500);
    EXPECT_EQ(program.state(), QProcess::Running) << "the run ended on a signal it was started with ignored";
    held.reset();
    ASSERT_TRUE(Ended(program)) << "the run did not end";
    errors += program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.constData();
    EXPECT_EQ(program.exitCode(), 0) << errors.constData();
    EXPECT_FALSE(errors.contains("stopped by")) << errors.constData();
}

// A stop that comes once the Finished line is written (as the program closes) changes nothing:
// the run ends with the code of that line, and it stays the log's last line.
TEST_F(UnattendedRun, AStopAfterTheFinishedLineKeepsTheOutcome) {
    tSavedProcess p = Demo(QStringLiteral("Products"), 0, 40);
    OneTableToCsv(p, QStringLiteral("Products"));
    p.ExportFilePath = Home(QStringLiteral("products.csv"));
    const qint32 id = qbltest::SaveProcess(p);
    QProcess program;
    StartProgram(program, id, {});
    QByteArray errors = ReadUntil(program, "Finished with exit code");
    ASSERT_TRUE(errors.contains("Finished with exit code 1")) << errors.constData();
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(Ended(program));
    errors += program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.constData();
    EXPECT_EQ(program.exitCode(), 1) << errors.constData();
    EXPECT_EQ(errors.count("Finished with exit code"), 1) << errors.constData();
    EXPECT_FALSE(errors.contains("stopped by")) << errors.constData();
}

// A standard error whose reader has gone (a pipe closed at its other end) never ends the run: it
// writes its export and its log file gets every line, Finished line included.
TEST_F(UnattendedRun, AClosedStandardErrorNeverEndsTheRun) {
    tSavedProcess p = Demo(QStringLiteral("Products"), 0, 40);
    OneTableToCsv(p, QStringLiteral("Products"));
    p.ExportFilePath = Home(QStringLiteral("products.csv"));
    const qint32 id = qbltest::SaveProcess(p);
    const QString log = AppDataFolder() + QStringLiteral("/LogUnattended.txt");
    QFile::remove(log);
    QProcess program;
    StartProgram(program, id, {}, [] {
        int ends[2];
        if (::pipe(ends) == 0) {
            ::close(ends[0]);
            ::dup2(ends[1], STDERR_FILENO);
            ::close(ends[1]);
        }
        ::signal(SIGPIPE, SIG_DFL);
    });
    ASSERT_TRUE(Ended(program));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by signal " << program.exitCode();
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(Bytes(p.ExportFilePath).startsWith("Row,"));
    const QByteArray logged = Bytes(log);
    EXPECT_TRUE(logged.contains("Running saved comparison process")) << logged.constData();
    EXPECT_TRUE(logged.contains("Finished with exit code 1")) << logged.constData();
}

} // namespace

namespace {

// A saved comparison run as it was saved, or not at all: one whose stored numbers of objects do
// not match its object lists, or whose export file is one of the program's own files, is refused
// (2) with the reason in the log and changes nothing; one that picked an object whose name holds a
// line break finds it again.
struct SavedStateCase {
    const char *test;
    std::vector<const char *> picked; // the procedures picked on both sides
    // What happens to the store and its surroundings between the save and the run.
    void (*after)(const tSavedProcess &p, qint32 id) = nullptr;
    int exitCode;
    std::vector<const char *> logged;
};

void PrintTo(const SavedStateCase &c, std::ostream *os) { *os << c.test; }

// The store cut right after the process's Id, as a disk that filled up under another editor.
void CutAfterTheId(const tSavedProcess &, qint32 id) {
    QByteArray store = Bytes(gstrCompsIni);
    const QByteArray key = "Id=" + QByteArray::number(id) + "\r\n";
    store.truncate(store.indexOf(key) + key.size());
    QFile f(gstrCompsIni);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(store);
}

// The export file made a symbolic link to the store.
void ExportLinkedToTheStore(const tSavedProcess &p, qint32) {
    QFile::remove(p.ExportFilePath);
    ASSERT_TRUE(QFile::link(gstrCompsIni, p.ExportFilePath));
}

const SavedStateCase kSavedStateCases[] = {
    {"StoreCutAfterTheIdIsRefused",
     {"GetCustomerOrders", "AddProduct"},
     CutAfterTheId,
     2,
     {"Inconsistent Data", "Finished with exit code 2"}},
    {"ExportOverTheStoreIsRefused",
     {"GetCustomerOrders"},
     ExportLinkedToTheStore,
     2,
     {"one of the program's own files", "Finished with exit code 2"}},
    {"ObjectNamedWithALineBreakIsFoundAgain", {"line\nbreak"}, nullptr, 0, {"Finished with exit code 0"}},
};

class UnattendedSavedState : public UnattendedRun, public ::testing::WithParamInterface<SavedStateCase> {};

TEST_P(UnattendedSavedState, RunsAsSavedOrNotAtAll) {
    const SavedStateCase &c = GetParam();
    for (const char *db : {"Shop", "ShopNext"})
        ASSERT_TRUE(
            m_fx.load(QStringLiteral("CREATE PROCEDURE dbo.[line\nbreak] AS SELECT 1"), QString::fromLatin1(db)));
    tSavedProcess p = Demo(QStringLiteral("Picked"), 1, 30);
    QStringList picked;
    for (const char *name : c.picked)
        picked << QString::fromUtf8(name);
    PickedProcedures(p, picked);
    p.ExportFilePath = Home(QStringLiteral("picked.txt"));
    const qint32 id = qbltest::SaveProcess(p);
    if (c.after)
        c.after(p, id);
    const QByteArray store = Bytes(gstrCompsIni);
    const ProgramRun run = RunSaved(id);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors.toStdString();
    for (const char *text : c.logged)
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(text))) << text << " in " << run.errors.toStdString();
    EXPECT_EQ(Bytes(gstrCompsIni), store);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnattendedSavedState, ::testing::ValuesIn(kSavedStateCases),
                         [](const ::testing::TestParamInfo<SavedStateCase> &i) { return std::string(i.param.test); });

} // namespace

namespace {

using qbl::engine::VersionMode;

// Tables of one name under two owners (2000) or schemas (2005): a saved data comparison of the
// table of the other owner reads that table on each side, never its dbo namesake, alone and among
// all tables.
class UnattendedOwners : public ::testing::TestWithParam<VersionMode> {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::exists(Program())) << Program().toStdString() << " is missing: build the quorbel target";
        ASSERT_TRUE(qbltest::LoadOwnerNamesakes(m_fx));
        qbltest::StoreServer(m_fx.serverName(), QStringLiteral("master"));
        InitPaths();
    }

    int TableId(const char *db, const char *owner) {
        return qbltest::NamesakeId(m_fx, QString::fromUtf8(db), QString::fromUtf8(owner));
    }

    // The name the main window lists the table under, and so saves: on 2000 the bare name; from
    // 2005 on a name that several schemas hold is listed with its schema.
    QString Listed(const char *owner) const {
        return GetParam() == VersionMode::Sql2000 ? QStringLiteral("T")
                                                  : QString::fromUtf8(owner) + QStringLiteral(".T");
    }

    qbltest::SavedProcessBuilder Process(const QString &name, int subType, const QString &exportFile) const {
        return qbltest::SavedProcessBuilder(name, 0, subType)
            .Between(m_fx.serverName(), QStringLiteral("Src"), m_fx.serverName(), QStringLiteral("Tgt"))
            .Method(0)
            .Export(qbltest::TestHome() + u'/' + exportFile, subType == 40 ? 2 : 0);
    }

    qbltest::EngineFixture m_fx{QStringLiteral("owners"), GetParam()};
};

TEST_P(UnattendedOwners, OneTableOfAnotherOwnerIsReadOnEachSide) {
    const struct {
        const char *owner;
        int exitCode;
        const char *exported; // a text the CSV export holds
        const char *absent;   // and one it must not hold: a row of the other table
    } cases[] = {{"own", 1, "Src-row", "dbo-row"}, {"dbo", 0, "Row,", "Src-row"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.owner);
        const QString file = QString::fromUtf8(c.owner) + QStringLiteral(".csv");
        const tSavedProcess p = Process(QString::fromUtf8(c.owner), 40, file)
                                    .Tables(Listed(c.owner), Listed(c.owner))
                                    .ObjectIds(TableId("Src", c.owner), TableId("Tgt", c.owner));
        const ProgramRun run = RunSaved(qbltest::SaveProcess(p));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors.toStdString();
        const QByteArray exported = Bytes(qbltest::TestHome() + u'/' + file);
        EXPECT_TRUE(exported.contains(c.exported)) << exported.constData();
        EXPECT_FALSE(exported.contains(c.absent)) << exported.constData();
    }
}

// The run refused a saved name that several rows of the list hold (2000's namesakes of two owners),
// saying why, as the command line's usage error.
void ExpectRefusedAmongNamesakes(const ProgramRun &run) {
    EXPECT_EQ(run.exitCode, 2) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("several objects are listed under that name")))
        << run.errors.toStdString();
}

// A saved id that no listed table of the name has any more (the table was made anew): among
// namesakes the run cannot tell which one was saved and refuses; a name listed once is compared.
TEST_P(UnattendedOwners, SavedIdNoNamesakeHasIsRefused) {
    const tSavedProcess p = Process(QStringLiteral("Gone"), 40, QStringLiteral("gone.csv"))
                                .Tables(Listed("own"), Listed("own"))
                                .ObjectIds(999999, 999999);
    const ProgramRun run = RunSaved(qbltest::SaveProcess(p));
    if (GetParam() == VersionMode::Sql2000)
        ExpectRefusedAmongNamesakes(run);
    else
        EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
}

// A saved comparison of one table's structure keeps no ids: where the list shows the saved name on
// several rows (2000), the run cannot tell which table was saved and refuses rather than compare
// whichever comes first; a name listed once is compared.
TEST_P(UnattendedOwners, StructureOfANameSeveralOwnersHoldIsRefused) {
    ASSERT_TRUE(m_fx.load(QStringLiteral("ALTER TABLE own.T ADD extra int NULL\n"), QStringLiteral("Tgt")));
    for (const char *owner : {"dbo", "own"}) {
        SCOPED_TRACE(owner);
        const tSavedProcess p =
            qbltest::SavedProcessBuilder(QString::fromUtf8(owner), 1, 35)
                .Between(m_fx.serverName(), QStringLiteral("Src"), m_fx.serverName(), QStringLiteral("Tgt"))
                .Types(QStringLiteral("1,0,0,0,0,0,0"))
                .Tables(Listed(owner), Listed(owner))
                .Export(qbltest::TestHome() + QStringLiteral("/struct.txt"), 0);
        const ProgramRun run = RunSaved(qbltest::SaveProcess(p));
        if (GetParam() == VersionMode::Sql2000)
            ExpectRefusedAmongNamesakes(run);
        else
            EXPECT_EQ(run.exitCode, QByteArray(owner) == "own" ? 1 : 0) << run.errors.toStdString();
    }
}

TEST_P(UnattendedOwners, AllTablesCompareEachWithItsOwnNamesake) {
    const tSavedProcess p = Process(QStringLiteral("All"), 60, QStringLiteral("all.txt"));
    const ProgramRun run = RunSaved(qbltest::SaveProcess(p));
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    const QByteArray report = Bytes(qbltest::TestHome() + QStringLiteral("/all.txt"));
    EXPECT_TRUE(report.contains("List of tables which differ:\r\n\town.T - 1 different record(s)\r\n"))
        << report.constData();
    EXPECT_TRUE(report.contains("has identical data")) << report.constData();
}

INSTANTIATE_TEST_SUITE_P(Versions, UnattendedOwners, ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Sp2),
                         [](const ::testing::TestParamInfo<VersionMode> &i) {
                             return std::string(i.param == VersionMode::Sql2000 ? "Sql2000" : "Sql2005");
                         });

} // namespace
