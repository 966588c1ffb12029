#include "core/Globals.h"

QVector<tServer> gudtServers;
tServer gudtCurServer[2];
bool gblnServersLoaded = false;

bool gblnCaseSensitive = false;
bool gblnIgnoreWhitespace = true;
bool gblnIgnoreComments = true;
bool gblnIgnoreIndexes = false;
bool gblnIgnoreSysObjects = true;
bool gblnIgnoreColSeq = true;
bool gblnAutoSelTargetObj = false;
bool gblnAnalyzeConstraints = false;
bool gblnShowOwners = false;
bool gblnFilterOfflineDbs = true;
bool gblnShowSecToolbar = false;
int glngMaxRowsInDiffTable = 5000;
int glngCacheSize = 5;
int glngCursorLocation = 2;
int glngCommandTimeout = 30;
int glngGridRefreshRate = 0;

bool gblnSchemaSupport = false;
bool gblnNoErrMsg = false;
bool gblnDebugMode = false;
bool gblnStop = false;
bool gblnCancelCompareAll = false;
bool gblnTrackDifferences = false;
bool gblnDiffInOneRow = false;
int glngRunSavedComp = 0;
QString gstrReportText;

QString gstrAppPath;
QString gstrDebugFile;
QString gstrDataFolder;
QString gstrTempFolder;
QString gstrCompsIni;
QString gstrTablesCompsIni;
QString gstrIgnoredColsDataIni;
QString gstrIgnoredColsStructIni;
QString gstrIgnoredColsDataAnalysisIni;
