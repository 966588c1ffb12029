#pragma once
// Helpers for the application-core tests: put the shared state back to its start values, and
// reach the registry store directly.

#include "core/Startup.h"
#include "platform/RegistryStore.h"
#include "platform/UserFolders.h"
#include "state/Globals.h"

#include <QString>

namespace coretest {

inline void ResetCoreGlobals() {
    gudtServers.clear();
    gudtCurServer[0] = tServer{};
    gudtCurServer[1] = tServer{};
    gblnServersLoaded = false;
    gblnCaseSensitive = false;
    gblnIgnoreWhitespace = false;
    gblnIgnoreComments = false;
    gblnIgnoreIndexes = true;
    gblnIgnoreSysObjects = false;
    gblnIgnoreColSeq = false;
    gblnAutoSelTargetObj = true;
    gblnAnalyzeConstraints = true;
    gblnShowOwners = true;
    gblnFilterOfflineDbs = false;
    gblnShowSecToolbar = true;
    glngMaxRowsInDiffTable = -1;
    glngCacheSize = -1;
    glngCursorLocation = -1;
    glngCommandTimeout = -1;
    gblnSchemaSupport = false;
    gblnNoErrMsg = false;
    gblnDebugMode = false;
    glngRunSavedComp = 0;
    gstrAppPath.clear();
    gstrDebugFile.clear();
    gstrDataFolder.clear();
    gstrTempFolder.clear();
    SetProgramFolderOverride(QString());
    SetCommandLineOverride(QString(), false);
}

inline QString RawText(const QString &key, const QString &name) {
    const auto v = RegReadValue(key, name);
    return v && v->type == kRegSz ? v->text : QStringLiteral("<none>");
}

} // namespace coretest
