#include "core/OptionSettings.h"

#include "core/ServerList.h"
#include "state/Globals.h"
#include "util/modRegistry.h"

namespace {
bool readFlag(const QString &key, const QString &name, bool defaultOn) {
    return QueryValueLong(HKEY_CURRENT_USER, key, name, defaultOn ? 1 : 0) == 1;
}

int readNumber(const QString &key, const QString &name, int defaultValue) {
    return QueryValueLong(HKEY_CURRENT_USER, key, name, defaultValue);
}
} // namespace

void LoadOptions() {
    glngCommandTimeout = GetCommandTimeout();
    LoadServers();
    glngMaxRowsInDiffTable = GetMaxRowsInDiffTable();
    gblnShowOwners = GetShowOwners();
    gblnCaseSensitive = GetCaseSensitive();
    gblnIgnoreWhitespace = GetIgnoreWhitespace();
    gblnIgnoreComments = GetIgnoreComments();
    gblnIgnoreIndexes = GetIgnoreIndexes();
    glngCursorLocation = GetCursorConnectionUseServer() ? 2 : 3;
    glngCacheSize = GetCacheSize();
    gblnShowSecToolbar = false;
    gblnIgnoreSysObjects = GetIgnoreSysObjects();
    gblnFilterOfflineDbs = GetFilterOfflineDbs();
    gblnIgnoreColSeq = GetIgnoreColSeq();
    gblnAutoSelTargetObj = GetAutoSelTargetObj();
    gblnAnalyzeConstraints = GetAnalyzeConstraints();
}

bool GetShowDataCompOpt() { return readFlag(kRegKeyComparisons, QStringLiteral("ShowDataCompOpt"), true); }
bool GetPromptToSave() { return readFlag(kRegKeyComparisons, QStringLiteral("PromptToSave"), true); }
bool GetPreserveDbSel() { return readFlag(kRegKeyQBL, QStringLiteral("PreserveDbSel"), true); }
bool GetShowOwners() { return readFlag(kRegKeyServers, QStringLiteral("ShowOwners"), false); }
bool GetCaseSensitive() { return readFlag(kRegKeyComparisons, QStringLiteral("CaseSensitive"), false); }
bool GetIgnoreWhitespace() { return readFlag(kRegKeyComparisons, QStringLiteral("IgnoreWhitespace"), true); }
bool GetIgnoreComments() { return readFlag(kRegKeyComparisons, QStringLiteral("IgnoreComments"), true); }
bool GetIgnoreIndexes() { return readFlag(kRegKeyComparisons, QStringLiteral("IgnoreIndexes"), false); }
bool GetIgnoreColSeq() { return readFlag(kRegKeyComparisons, QStringLiteral("IgnoreColSeq"), true); }
bool GetAutoSelTargetObj() { return readFlag(kRegKeyQBL, QStringLiteral("AutoSelTargetObj"), false); }
bool GetAnalyzeConstraints() { return readFlag(kRegKeyQBL, QStringLiteral("AnalyzeConstraints"), false); }
bool GetIgnoreSysObjects() { return readFlag(kRegKeyComparisons, QStringLiteral("IgnoreSysObjects"), true); }
bool GetAutoConnect() { return readFlag(kRegKeyServers, QStringLiteral("AutoConnect"), false); }
bool GetShowTipOfDay() { return readFlag(kRegKeyQBL, QStringLiteral("ShowTipOfDay"), true); }

bool GetCursorConnectionUseServer() {
    return readFlag(kRegKeyServers, QStringLiteral("CursorConnectionUseServer"), true);
}

bool GetFilterOfflineDbs() {
    // Outside debug mode the filter is always on, whatever is stored.
    if (!gblnDebugMode)
        return true;
    return readFlag(kRegKeyServers, QStringLiteral("FilterOfflineDbs"), true);
}

int GetMaxRowsInDiffTable() { return readNumber(kRegKeyQBL, QStringLiteral("MaxRowsInDiffTable"), 5000); }
int GetCacheSize() { return readNumber(kRegKeyQBL, QStringLiteral("CacheSize"), 5); }
int GetCommandTimeout() { return readNumber(kRegKeyQBL, QStringLiteral("Timeout"), 30); }

QString GetWebAddress() {
    QString web = QueryValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("WebAddress"), QString()).trimmed();
    while (web.endsWith(QLatin1Char('/')))
        web.chop(1);
    return web;
}
