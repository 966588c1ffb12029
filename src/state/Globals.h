#pragma once
// The program's shared state: the server entries, the option globals, the paths and the
// cross-window flags. Loaded at start-up (mdlMain, modSettings, modServers), read everywhere.

#include "state/ServerEntry.h"

#include <QString>
#include <QVector>

#include <atomic>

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
extern bool gblnNoErrMsg; // while set, failing database calls show no message (set it with QuietErrors)
extern bool gblnDebugMode;
// Stop requests shared by long runs and their Stop / Cancel buttons; atomic, so a run may poll
// them while another thread or a nested event loop sets them.
extern std::atomic<bool> gblnStop;
extern std::atomic<bool> gblnCancelCompareAll;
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

// The folder (ending in "/") where the program writes files that belong "in the program folder":
// gstrAppPath when that folder can be written, else $XDG_DATA_HOME/quorbel/ (created on demand).
QString GetWritableAppFolder();

// Sets the folders and ini-file paths above from the program, documents and temporary folders.
void InitPaths();

// The program's version text and build number, as every error report carries them.
inline const QString kAppVersionText = QStringLiteral("1.3");
constexpr int kAppBuildNumber = 172;

// Makes failing database calls quiet (gblnNoErrMsg) for the guard's lifetime and gives the flag
// its previous value back afterwards, also when an exception passes: the one way to set it.
class QuietErrors {
public:
    QuietErrors() : m_previous(gblnNoErrMsg) { gblnNoErrMsg = true; }
    ~QuietErrors() { gblnNoErrMsg = m_previous; }
    QuietErrors(const QuietErrors &) = delete;
    QuietErrors &operator=(const QuietErrors &) = delete;

private:
    bool m_previous;
};
