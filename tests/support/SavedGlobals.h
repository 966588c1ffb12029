#pragma once
// Saves every global of state/Globals.h and gives each its value back when it goes out of scope,
// so that a test that changes options, servers, paths or flags leaves the next test the state it
// found. Header-only: the test programs that include it link the state layer already.
//
//   class MyTest : public qbltest::GlobalsTest { ... };   // saved before, restored after each test
//   qbltest::SavedGlobals saved;                            // or for one scope

#include "state/Globals.h"

#include <gtest/gtest.h>

namespace qbltest {

class SavedGlobals {
public:
    SavedGlobals() { m_values = Take(); }
    ~SavedGlobals() { Put(m_values); }
    SavedGlobals(const SavedGlobals &) = delete;
    SavedGlobals &operator=(const SavedGlobals &) = delete;

private:
    struct Values {
        QVector<tServer> servers;
        tServer curServer[2];
        bool serversLoaded, caseSensitive, ignoreWhitespace, ignoreComments, ignoreIndexes, ignoreSysObjects,
            ignoreColSeq, autoSelTargetObj, analyzeConstraints, showOwners, filterOfflineDbs, showSecToolbar;
        int maxRowsInDiffTable, cacheSize, cursorLocation, commandTimeout, gridRefreshRate;
        bool schemaSupport, noErrMsg, debugMode, stop, cancelCompareAll, trackDifferences, diffInOneRow;
        int runSavedComp;
        QString reportText, appPath, debugFile, dataFolder, tempFolder, compsIni, tablesCompsIni, ignoredColsDataIni,
            ignoredColsStructIni, ignoredColsDataAnalysisIni;
    };

    static Values Take() {
        return {gudtServers,
                {gudtCurServer[0], gudtCurServer[1]},
                gblnServersLoaded,
                gblnCaseSensitive,
                gblnIgnoreWhitespace,
                gblnIgnoreComments,
                gblnIgnoreIndexes,
                gblnIgnoreSysObjects,
                gblnIgnoreColSeq,
                gblnAutoSelTargetObj,
                gblnAnalyzeConstraints,
                gblnShowOwners,
                gblnFilterOfflineDbs,
                gblnShowSecToolbar,
                glngMaxRowsInDiffTable,
                glngCacheSize,
                glngCursorLocation,
                glngCommandTimeout,
                glngGridRefreshRate,
                gblnSchemaSupport,
                gblnNoErrMsg,
                gblnDebugMode,
                gblnStop.load(),
                gblnCancelCompareAll.load(),
                gblnTrackDifferences,
                gblnDiffInOneRow,
                glngRunSavedComp,
                gstrReportText,
                gstrAppPath,
                gstrDebugFile,
                gstrDataFolder,
                gstrTempFolder,
                gstrCompsIni,
                gstrTablesCompsIni,
                gstrIgnoredColsDataIni,
                gstrIgnoredColsStructIni,
                gstrIgnoredColsDataAnalysisIni};
    }

    static void Put(const Values &v) {
        gudtServers = v.servers;
        gudtCurServer[0] = v.curServer[0];
        gudtCurServer[1] = v.curServer[1];
        gblnServersLoaded = v.serversLoaded;
        gblnCaseSensitive = v.caseSensitive;
        gblnIgnoreWhitespace = v.ignoreWhitespace;
        gblnIgnoreComments = v.ignoreComments;
        gblnIgnoreIndexes = v.ignoreIndexes;
        gblnIgnoreSysObjects = v.ignoreSysObjects;
        gblnIgnoreColSeq = v.ignoreColSeq;
        gblnAutoSelTargetObj = v.autoSelTargetObj;
        gblnAnalyzeConstraints = v.analyzeConstraints;
        gblnShowOwners = v.showOwners;
        gblnFilterOfflineDbs = v.filterOfflineDbs;
        gblnShowSecToolbar = v.showSecToolbar;
        glngMaxRowsInDiffTable = v.maxRowsInDiffTable;
        glngCacheSize = v.cacheSize;
        glngCursorLocation = v.cursorLocation;
        glngCommandTimeout = v.commandTimeout;
        glngGridRefreshRate = v.gridRefreshRate;
        gblnSchemaSupport = v.schemaSupport;
        gblnNoErrMsg = v.noErrMsg;
        gblnDebugMode = v.debugMode;
        gblnStop = v.stop;
        gblnCancelCompareAll = v.cancelCompareAll;
        gblnTrackDifferences = v.trackDifferences;
        gblnDiffInOneRow = v.diffInOneRow;
        glngRunSavedComp = v.runSavedComp;
        gstrReportText = v.reportText;
        gstrAppPath = v.appPath;
        gstrDebugFile = v.debugFile;
        gstrDataFolder = v.dataFolder;
        gstrTempFolder = v.tempFolder;
        gstrCompsIni = v.compsIni;
        gstrTablesCompsIni = v.tablesCompsIni;
        gstrIgnoredColsDataIni = v.ignoredColsDataIni;
        gstrIgnoredColsStructIni = v.ignoredColsStructIni;
        gstrIgnoredColsDataAnalysisIni = v.ignoredColsDataAnalysisIni;
    }

    Values m_values;
};

// A test fixture whose tests leave the globals as they found them.
class GlobalsTest : public ::testing::Test {
    SavedGlobals m_saved;
};

// The same for parameterised tests.
template <typename Param> class GlobalsTestWithParam : public ::testing::TestWithParam<Param> { SavedGlobals m_saved; };

} // namespace qbltest
