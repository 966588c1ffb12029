#pragma once
// The program's shared state: the server entries, the option globals, the paths and the
// cross-window flags. Loaded at start-up (mdlMain, modSettings, modServers), read everywhere.

#include <QString>
#include <QVector>

// One SQL Server connection entry.
struct tServer {
    QString strName;         // server name ("embedded:demo", "host,port", ...)
    bool blnSQLAuth = false; // SQL Server authentication, else Windows
    QString strLoginName;
    QString strPassword;   // plain in memory only; stored protected
    QString strMRUDb;      // most recently used database
    int lngRegIndex = 0;   // n of the registry key "\Servers\Server" & n
    QString strVersion;    // product version text
    int lngNumVersion = 0; // major version; 9 and above: SQL Server 2005 or later
    bool blnSchemaCheckPerformed = false;
    bool blnAddSchema = false;
};

// Server list, entries 1..Count (element 0 unused; no elements at all when no entry is stored),
// and the current pair (0 source, 1 target).
extern QVector<tServer> gudtServers;
extern tServer gudtCurServer[2];
extern bool gblnServersLoaded;

// Options.
extern bool gblnCaseSensitive;
extern bool gblnIgnoreWhitespace;
extern bool gblnIgnoreComments;
extern bool gblnIgnoreIndexes;
extern bool gblnIgnoreSysObjects;
extern bool gblnIgnoreColSeq;
extern bool gblnAutoSelTargetObj;
extern bool gblnAnalyzeConstraints;
extern bool gblnShowOwners;
extern bool gblnFilterOfflineDbs;
extern bool gblnShowSecToolbar;
extern int glngMaxRowsInDiffTable;
extern int glngCacheSize;
extern int glngCursorLocation; // 2 server-side cursors, 3 client-side cursors
extern int glngCommandTimeout; // seconds, 0 = no limit
extern int glngGridRefreshRate;

// Flags and hand-overs between windows.
extern bool gblnSchemaSupport;
extern bool gblnNoErrMsg; // while set, failing database calls show no message
extern bool gblnDebugMode;
extern bool gblnStop;
extern bool gblnCancelCompareAll;
extern bool gblnTrackDifferences;
extern bool gblnDiffInOneRow;
extern int glngRunSavedComp;
extern QString gstrReportText;

// Folders (ending in a separator) and the ini-file paths.
extern QString gstrAppPath;
extern QString gstrDebugFile;
extern QString gstrDataFolder;
extern QString gstrTempFolder;
extern QString gstrCompsIni;
extern QString gstrTablesCompsIni;
extern QString gstrIgnoredColsDataIni;
extern QString gstrIgnoredColsStructIni;
extern QString gstrIgnoredColsDataAnalysisIni;

// The program's version text and build number, as every error report carries them.
inline const QString kAppVersionText = QStringLiteral("1.3");
constexpr int kAppBuildNumber = 172;
