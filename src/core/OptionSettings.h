#pragma once
// The option settings: their place in the registry store, the loader that fills the option
// globals of Globals.h at start-up, and one reader per option. Every reader reads the store
// afresh; a flag is on only when its stored number is exactly 1; a missing value, or a value of
// the other kind, reads as the default.

#include <QString>

// Registry keys under HKEY_CURRENT_USER.
inline const QString kRegKeyQBL = QStringLiteral("Software\\QBL");
inline const QString kRegKeyComparisons = QStringLiteral("Software\\QBL\\Comparisons");
inline const QString kRegKeyServers = QStringLiteral("Software\\QBL\\Servers");
inline const QString kRegKeyTXText = QStringLiteral("Software\\QBL\\TXText");

// Fills glngCommandTimeout, the server list (LoadServers) and every option global.
void LoadOptions();

// Flag readers.
bool GetShowDataCompOpt();           // Comparisons\ShowDataCompOpt, default on
bool GetPromptToSave();              // Comparisons\PromptToSave, default on
bool GetPreserveDbSel();             // QBL\PreserveDbSel, default on
bool GetShowOwners();                // Servers\ShowOwners, default off
bool GetFilterOfflineDbs();          // Servers\FilterOfflineDbs, default on; read only in debug mode, else on
bool GetCaseSensitive();             // Comparisons\CaseSensitive, default off
bool GetIgnoreWhitespace();          // Comparisons\IgnoreWhitespace, default on
bool GetIgnoreComments();            // Comparisons\IgnoreComments, default on
bool GetIgnoreIndexes();             // Comparisons\IgnoreIndexes, default off
bool GetIgnoreColSeq();              // Comparisons\IgnoreColSeq, default on
bool GetAutoSelTargetObj();          // QBL\AutoSelTargetObj, default off
bool GetAnalyzeConstraints();        // QBL\AnalyzeConstraints, default off
bool GetIgnoreSysObjects();          // Comparisons\IgnoreSysObjects, default on
bool GetAutoConnect();               // Servers\AutoConnect, default off
bool GetCursorConnectionUseServer(); // Servers\CursorConnectionUseServer, default on
bool GetShowTipOfDay();              // QBL\ShowTipOfDay, default on

// Number readers, values as stored.
int GetMaxRowsInDiffTable(); // QBL\MaxRowsInDiffTable, default 5000
int GetCacheSize();          // QBL\CacheSize, default 5
int GetCommandTimeout();     // QBL\Timeout, default 30

// The product's web address: text value "WebAddress" of Software\QBL, trimmed, never ending in
// "/". There is no built-in address: "" when the setting is missing or blank.
QString GetWebAddress();
