#include "CoreTestUtil.h"
#include "core/OptionSettings.h"
#include "core/ServerList.h"
#include "core/Startup.h"
#include "platform/MsgBox.h"
#include "platform/PrivateProfile.h"
#include "platform/RegistryStore.h"
#include "platform/UserFolders.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/RunOutcome.h"
#include "support/Harness.h"
#include "support/SavedGlobals.h"
#include "util/modRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <exception>
#include <memory>

namespace {

class Startup : public qbltest::GlobalsTest {
protected:
    void SetUp() override {
        coretest::ResetCoreGlobals();
        ASSERT_TRUE(appDir.isValid());
        SetProgramFolderOverride(appDir.path());
        SetCommandLineOverride(QString());
        SetMainWindowFactory([this]() -> QWidget * {
            ++windowsMade;
            window = std::make_unique<QWidget>();
            return window.get();
        });
    }
    void TearDown() override {
        SetMainWindowFactory(nullptr);
        window.reset();
        coretest::ResetCoreGlobals();
    }

    QTemporaryDir appDir;
    std::unique_ptr<QWidget> window;
    int windowsMade = 0;
};

// The settings files of comparisons and ignored columns lie in `folder` (ending in "/"); the
// data analysis keeps its file in the temporary folder.
void ExpectDataFilesIn(const QString &folder) {
    EXPECT_EQ(gstrTablesCompsIni, folder + QStringLiteral("qbl_tables_comps.ini"));
    EXPECT_EQ(gstrCompsIni, folder + QStringLiteral("qbl_comps.ini"));
    EXPECT_EQ(gstrIgnoredColsDataIni, folder + QStringLiteral("qbl_ignored_cols_data.ini"));
    EXPECT_EQ(gstrIgnoredColsStructIni, folder + QStringLiteral("qbl_ignored_cols_struct.ini"));
    EXPECT_EQ(gstrIgnoredColsDataAnalysisIni, AppDataFolder() + QStringLiteral("/qbl_ignored_cols_dataanalysis.ini"));
}

TEST_F(Startup, CommandLineGivesTheSavedComparisonId) {
    const struct {
        const char *text;
        int id;
        bool refused; // the Id given is no whole number from 1 to 2^31-1
        bool unattended;
    } cases[] = {
        {"", 0, false, false},
        {"abc", 0, false, false},
        {"/RunSavedComp 12", 12, false, false},
        {"/runsavedcomp 12 /UNATTENDED", 12, false, true},
        {"junk /Other x /RunSavedComp 12", 12, false, false},
        {"/RunSavedComp +7", 7, false, false},
        {"/RunSavedComp 2147483647", 2147483647, false, false},
        {"/RunSavedComp 2147483648 /Unattended", 0, true, true},
        {"/RunSavedComp 12abc", 0, true, false},
        {"/RunSavedComp 1.5", 0, true, false},
        {"/RunSavedComp", 0, true, false},
        {"/RunSavedComp 0", 0, true, false},
        {"/RunSavedComp -3", 0, true, false},
        {"/Other 5", 0, false, false},
    };
    for (const auto &c : cases) {
        glngRunSavedComp = 99;
        gblnUnattended = false;
        SetCommandLineOverride(QString::fromLatin1(c.text));
        const QString error = ParseCommandLine();
        EXPECT_EQ(glngRunSavedComp, c.id) << c.text;
        EXPECT_EQ(!error.isEmpty(), c.refused) << c.text << ": " << error.toStdString();
        EXPECT_EQ(gblnUnattended, c.unattended) << c.text;
    }
    gblnUnattended = false;
}

// An unattended start with an Id it cannot use ends before any window: the refusal is logged and
// noted for the exit code, and no window or message box waits.
TEST_F(Startup, UnattendedStartRefusesABadIdWithoutAWindow) {
    SetCommandLineOverride(QStringLiteral("/RunSavedComp 99999999999 /Unattended"));
    ResetRunOutcome();
    Main();
    EXPECT_EQ(windowsMade, 0);
    EXPECT_EQ(MainWindow(), nullptr);
    EXPECT_TRUE(qbltest::ShownMsgBoxes().isEmpty());
    EXPECT_EQ(RunExitCodeOf(CurrentRunOutcome()), kRunRefused);
    EXPECT_TRUE(CurrentRunOutcome().firstProblem.contains(QStringLiteral("99999999999")));
    gblnUnattended = false;
}

// The analyser's ignored columns live in the user's own data folder, and a link planted where the
// file would be is never followed: the write fails and the link's target stays as it was.
TEST_F(Startup, AnalysisIgnoredColumnsNeverFollowALink) {
    InitPaths();
    const QString victim = appDir.path() + QStringLiteral("/victim.txt");
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("precious\n");
    v.close();
    QFile::remove(gstrIgnoredColsDataAnalysisIni);
    ASSERT_TRUE(QFile::link(victim, gstrIgnoredColsDataAnalysisIni));
    EXPECT_FALSE(WritePrivateProfileString(QStringLiteral("S.D.T"), QStringLiteral("0"), QStringLiteral("col"),
                                           gstrIgnoredColsDataAnalysisIni));
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("precious\n"));
    EXPECT_TRUE(QFileInfo(gstrIgnoredColsDataAnalysisIni).isSymLink());
    QFile::remove(gstrIgnoredColsDataAnalysisIni);
    // Without the link the file is written as usual.
    EXPECT_TRUE(WritePrivateProfileString(QStringLiteral("S.D.T"), QStringLiteral("0"), QStringLiteral("col"),
                                          gstrIgnoredColsDataAnalysisIni));
}

// An exception that nothing caught ends an unattended run with its outcome, never with an abort:
// with the code of its Finished line when one is written, else with 3 after writing one.
TEST_F(Startup, AnUncaughtExceptionEndsAnUnattendedRunWithItsOutcome) {
    for (const bool finished : {true, false}) {
        SCOPED_TRACE(finished);
        const coretest::ChildRun run = coretest::RunInChild([finished] {
            ResetRunOutcome();
            EndUnattendedRunOnTerminate();
            if (finished)
                WriteUnattendedFinish(kRunDifferences);
            std::terminate();
        });
        ASSERT_TRUE(run.exited) << "ended by signal " << run.code;
        EXPECT_EQ(run.code, finished ? kRunDifferences : kRunFailed);
        EXPECT_EQ(run.log.count("Finished with exit code"), 1) << run.log.constData();
        EXPECT_EQ(run.log.contains("did not foresee"), !finished) << run.log.constData();
    }
}

TEST_F(Startup, InitPathsPlacesTheIniFiles) {
    InitPaths();
    const QString app = appDir.path() + QLatin1Char('/');
    EXPECT_EQ(gstrAppPath, app);
    EXPECT_EQ(gstrDebugFile, app + QStringLiteral("debug.txt"));
    const QString docs = DocumentsFolder() + QLatin1Char('/');
    ASSERT_NE(docs, QStringLiteral("/"));
    EXPECT_EQ(gstrDataFolder, docs);
    EXPECT_EQ(gstrTempFolder, TempFolder() + QLatin1Char('/'));
    ExpectDataFilesIn(docs);
}

TEST_F(Startup, WithoutDocumentsFolderTheDataFilesLieInTheProgramFolder) {
    // A HOME below an ordinary file: no documents folder can exist or be made.
    QFile blocker(appDir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", (blocker.fileName() + QStringLiteral("/home")).toUtf8());
    InitPaths();
    qputenv("HOME", savedHome);
    const QString app = appDir.path() + QLatin1Char('/');
    EXPECT_EQ(gstrDataFolder, app);
    ExpectDataFilesIn(app);
}

TEST_F(Startup, DebugModeOnlyForDebugTxtInTheProgramFolder) {
    InitPaths();
    EXPECT_FALSE(IsDebugMode());
    QFile elsewhere(gstrDataFolder + QStringLiteral("debug.txt"));
    ASSERT_TRUE(elsewhere.open(QIODevice::WriteOnly));
    elsewhere.close();
    EXPECT_FALSE(IsDebugMode());
    QFile here(gstrAppPath + QStringLiteral("debug.txt"));
    ASSERT_TRUE(here.open(QIODevice::WriteOnly)); // empty file
    here.close();
    EXPECT_TRUE(IsDebugMode());
    Main();
    EXPECT_TRUE(gblnDebugMode);
}

TEST_F(Startup, FirstStartWithEmptyStore) {
    gudtCurServer[0].strName = QStringLiteral("left over");
    SetCommandLineOverride(QStringLiteral("/RunSavedComp 7"));
    Main();
    EXPECT_TRUE(gblnSchemaSupport);
    EXPECT_EQ(QueryValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("VerNum"), QString()),
              QStringLiteral("1.3"));
    EXPECT_EQ(QueryValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("Location"), QString()),
              appDir.path() + QLatin1Char('/'));
    EXPECT_EQ(glngCommandTimeout, 30);
    EXPECT_EQ(glngCursorLocation, 2);
    EXPECT_FALSE(gblnServersLoaded);
    EXPECT_EQ(gudtCurServer[0].strName, QString());
    EXPECT_EQ(glngRunSavedComp, 7);
    EXPECT_EQ(windowsMade, 1);
    ASSERT_NE(MainWindow(), nullptr);
    EXPECT_TRUE(MainWindow()->isVisible());

    // Main runs once per process; a second call keeps the window it made.
    Main();
    EXPECT_EQ(windowsMade, 1);
}

TEST_F(Startup, LoadsStoredServersAndRewritesAnOlderStamp) {
    tServer s;
    s.strName = QStringLiteral("embedded:demo");
    SaveServer(s);
    SetValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("VerNum"), QStringLiteral("1.2"));
    Main();
    EXPECT_TRUE(gblnServersLoaded);
    ASSERT_EQ(gudtServers.size(), 2);
    EXPECT_EQ(gudtServers[1].strName, QStringLiteral("embedded:demo"));
    EXPECT_EQ(gudtCurServer[1].strName, QString()) << "the main window fills the current pair";
    EXPECT_EQ(QueryValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("VerNum"), QString()),
              QStringLiteral("1.3"));
    EXPECT_EQ(QueryValueLong(HKEY_CURRENT_USER, kRegKeyServers, QStringLiteral("Count"), -1), 1)
        << "the 1.1 upgrade step does not run for 1.3";
}

TEST_F(Startup, VersionOnePointOneDropsTheOldServerEntriesOnce) {
    tServer s;
    for (const char *n : {"a", "b", "c", "d", "e", "f"}) {
        s.strName = QString::fromLatin1(n);
        SaveServer(s);
    }
    SetValueLong(HKEY_CURRENT_USER, kRegKeyServers, QStringLiteral("Count"), 2); // raised to 5
    CheckVersionUpgradeFor(QStringLiteral("1.1"));
    EXPECT_EQ(QueryValueLong(HKEY_CURRENT_USER, kRegKeyServers, QStringLiteral("Count"), -1), 0);
    for (int n = 1; n <= 5; ++n)
        EXPECT_FALSE(RegKeyExists(ServerKey(n))) << n;
    EXPECT_TRUE(RegKeyExists(ServerKey(6)));
    EXPECT_EQ(QueryValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("VerNum"), QString()),
              QStringLiteral("1.1"));

    // With a stamp present the step does not run again.
    SetValueLong(HKEY_CURRENT_USER, kRegKeyServers, QStringLiteral("Count"), 1);
    CheckVersionUpgradeFor(QStringLiteral("1.1"));
    EXPECT_TRUE(RegKeyExists(ServerKey(6)));
    EXPECT_EQ(QueryValueLong(HKEY_CURRENT_USER, kRegKeyServers, QStringLiteral("Count"), -1), 1);
}

// Started by a person, an Id the program cannot use is said in a message and nothing is run; the
// window opens as usual.
TEST_F(Startup, IdBeyond32BitsIsRefusedInAMessageAndRunsNothing) {
    SetCommandLineOverride(QStringLiteral("/RunSavedComp 12345678901"));
    ErrorReportRecorder recorder;
    qbltest::ExpectMsgBox("The Id of a saved comparison must be a whole number from 1 to 2147483647; \"12345678901\" "
                          "is not one.",
                          vbOK, "Quorbel", vbExclamation);
    Main();
    EXPECT_TRUE(recorder.reports().isEmpty());
    EXPECT_EQ(glngRunSavedComp, 0);
    EXPECT_EQ(windowsMade, 1);
    EXPECT_NE(MainWindow(), nullptr);
}

} // namespace
