#pragma once
// Helpers for the application-core tests: put the shared state back to its start values, and
// reach the registry store directly.

#include "core/Startup.h"
#include "platform/RegistryStore.h"
#include "platform/UserFolders.h"
#include "state/Globals.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace coretest {

// How a child process of the test ended, and the unattended run's log it left.
struct ChildRun {
    bool exited = false; // by exit (else on a signal, or not waited for)
    int code = -1;       // its exit code; the signal's number when it ended on one
    QByteArray log;      // LogUnattended.txt
};

// Removes the unattended log, runs `body` in a child process of the test (it exits with 99 when
// `body` returns), waits for it and reads the log.
inline ChildRun RunInChild(const std::function<void()> &body) {
    const QString log = AppDataFolder() + QStringLiteral("/LogUnattended.txt");
    QFile::remove(log);
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(99);
    }
    ChildRun run;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return run;
    run.exited = WIFEXITED(status);
    run.code = run.exited ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    QFile f(log);
    if (f.open(QIODevice::ReadOnly))
        run.log = f.readAll();
    return run;
}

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
