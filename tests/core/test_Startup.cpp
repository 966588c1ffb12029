#include "CoreTestUtil.h"
#include "core/OptionSettings.h"
#include "core/ServerList.h"
#include "core/Startup.h"
#include "platform/RegistryStore.h"
#include "platform/UserFolders.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "support/Harness.h"
#include "support/SavedGlobals.h"
#include "util/modRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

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
    EXPECT_EQ(gstrIgnoredColsDataAnalysisIni, gstrTempFolder + QStringLiteral("qbl_ignored_cols_dataanalysis.ini"));
}

TEST_F(Startup, CommandLineGivesTheSavedComparisonId) {
    const struct {
        const char *text;
        int id;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"/RunSavedComp 12", 12},
        {"/runsavedcomp 12", 12},
        {"junk /Other x /RunSavedComp 12", 12},
        {"/RunSavedComp 12abc", 12},
        {"/RunSavedComp 2.5", 2},
        {"/RunSavedComp 3.5", 4},
        {"/RunSavedComp", 0},
        {"/RunSavedComp -3", -3},
        {"/Other 5", 0},
    };
    for (const auto &c : cases) {
        glngRunSavedComp = 0;
        SetCommandLineOverride(QString::fromLatin1(c.text));
        ParseCommandLine();
        EXPECT_EQ(glngRunSavedComp, c.id) << c.text;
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

TEST_F(Startup, IdBeyond32BitsIsReportedAndNoWindowIsShown) {
    SetCommandLineOverride(QStringLiteral("/RunSavedComp 12345678901"));
    ErrorReportRecorder recorder;
    Main();
    ASSERT_EQ(recorder.reports().size(), 1);
    const ErrorReport &r = recorder.reports().front();
    EXPECT_EQ(r.lngErrNum, 6);
    EXPECT_EQ(r.strErrDesc, QStringLiteral("Overflow"));
    EXPECT_EQ(r.strProgVer, QStringLiteral("1.3"));
    EXPECT_EQ(r.lngBuildNum, 172);
    EXPECT_EQ(r.strModuleName, QStringLiteral("mdlMain"));
    EXPECT_EQ(r.strProcName, QStringLiteral("Main"));
    EXPECT_EQ(r.strExtraDesc, QString());
    EXPECT_EQ(windowsMade, 0);
    EXPECT_EQ(MainWindow(), nullptr);
}

} // namespace
