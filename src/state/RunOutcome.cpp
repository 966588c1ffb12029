#include "state/RunOutcome.h"

#include "platform/SafeFile.h"
#include "state/TraceLog.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

bool gblnUnattended = false;

namespace {
RunOutcome &Outcome() {
    static RunOutcome outcome;
    return outcome;
}

void NoteProblem(const QString &why) {
    if (Outcome().firstProblem.isEmpty())
        Outcome().firstProblem = why;
}

// The Finished line of the run: written once, under this mutex, by whichever thread comes first.
// Recursive: a thread whose memory runs out while it writes the line ends the run from there
// (EndUnattendedRunWhenMemoryRunsOut).
std::recursive_mutex &FinishMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}
int finishedCode = -1; // guarded by FinishMutex

// Set once an allocation has failed, until the record starts over.
std::atomic<bool> memoryRanOut{false};

#define QBL_OUT_OF_MEMORY "the program ran out of memory"
// The words for it, as text that needs no memory of its own.
const char *const kOutOfMemory = QBL_OUT_OF_MEMORY;
QString OutOfMemoryText() { return QStringLiteral(QBL_OUT_OF_MEMORY); }

// The path of LogUnattended.txt as the last line written found it, for the lines written without
// allocating anything.
char plainLogPath[4096] = {};
std::mutex plainLogPathMutex;

void KeepPlainLogPath(const QString &path) {
    const QByteArray bytes = QFile::encodeName(path);
    const std::lock_guard<std::mutex> lock(plainLogPathMutex);
    const size_t size = bytes.size() < qsizetype(sizeof plainLogPath) ? size_t(bytes.size()) : 0;
    std::memcpy(plainLogPath, bytes.constData(), size);
    plainLogPath[size] = '\0';
}

void WriteAll(int fd, const char *bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes += n;
        size -= size_t(n);
    }
}
} // namespace

void ResetRunOutcome() {
    Outcome() = RunOutcome{};
    memoryRanOut.store(false);
    const std::lock_guard<std::recursive_mutex> lock(FinishMutex());
    finishedCode = -1;
}

void NoteComparisonOutcome(bool different) {
    Outcome().compared = true;
    Outcome().different = Outcome().different || different;
}

void NoteRunRefused(const QString &why) {
    Outcome().refused = true;
    NoteProblem(why);
}

void NoteRunFailed(const QString &why) {
    Outcome().failed = true;
    NoteProblem(why);
}

const RunOutcome &CurrentRunOutcome() { return Outcome(); }

int RunExitCodeOf(const RunOutcome &outcome) {
    if (outcome.refused)
        return kRunRefused;
    if (outcome.failed || !outcome.compared)
        return kRunFailed;
    return outcome.different ? kRunDifferences : kRunNoDifferences;
}

void WriteUnattendedLogPlain(const char *text) noexcept {
    char line[512];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    size_t size = ::localtime_r(&now, &local) ? std::strftime(line, sizeof line, "%Y-%m-%d %H:%M:%S ", &local) : 0;
    const int n = std::snprintf(line + size, sizeof line - size - 2, "%s", text);
    size += n < 0 ? 0 : std::min(size_t(n), sizeof line - size - 3);
    line[size] = '\n';
    WriteAll(STDERR_FILENO, line, size + 1);
    char path[sizeof plainLogPath];
    {
        const std::lock_guard<std::mutex> lock(plainLogPathMutex);
        std::memcpy(path, plainLogPath, sizeof path);
    }
    if (path[0] == '\0')
        return;
    // As the log is opened anywhere: never through a link, never waiting on a FIFO.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        line[size] = '\r';
        line[size + 1] = '\n';
        WriteAll(fd, line, size + 2);
    }
    ::close(fd);
}

namespace {
// WriteUnattendedLog's work; throws when memory runs out.
bool WriteLine(const QString &text) {
    const QString path = TraceLogFolder() + QStringLiteral("LogUnattended.txt");
    KeepPlainLogPath(path);
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                         QLatin1Char(' ') +
                         QString(text)
                             .replace(QStringLiteral("\r\n"), QStringLiteral(" | "))
                             .replace(QLatin1Char('\n'), QStringLiteral(" | "));
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    return AppendToTraceFile(QStringLiteral("LogUnattended.txt"), line + QStringLiteral("\r\n"));
}
} // namespace

bool WriteUnattendedLog(const QString &text) noexcept {
    try {
        return WriteLine(text);
    } catch (...) {
        WriteUnattendedLogPlain("A line of the run's log was lost: the program ran out of memory.");
        return false;
    }
}

int WriteUnattendedFinish(int exitCode, const QString &why, const QString &before) noexcept {
    const std::lock_guard<std::recursive_mutex> lock(FinishMutex());
    if (finishedCode >= 0)
        return finishedCode;
    if (!before.isEmpty())
        WriteUnattendedLog(before);
    try {
        QString reason = why;
        if (MemoryRanOut()) {
            exitCode = kRunFailed;
            const QString outOfMemory = OutOfMemoryText();
            if (!why.startsWith(outOfMemory))
                reason = why.isEmpty() ? outOfMemory : outOfMemory + QStringLiteral("; ") + why;
        }
        WriteLine(QStringLiteral("Finished with exit code ") + QString::number(exitCode) +
                  (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    } catch (...) {
        // Not even the line could be made: memory ran out, and the run fails.
        NoteMemoryRanOut();
        exitCode = kRunFailed;
        char line[96];
        std::snprintf(line, sizeof line, "Finished with exit code %d: %s", exitCode, kOutOfMemory);
        WriteUnattendedLogPlain(line);
    }
    finishedCode = exitCode;
    return exitCode;
}

int UnattendedFinishedCode() {
    const std::lock_guard<std::recursive_mutex> lock(FinishMutex());
    return finishedCode;
}

void NoteMemoryRanOut() noexcept { memoryRanOut.store(true); }

bool MemoryRanOut() noexcept { return memoryRanOut.load(); }

void EndUnattendedRunWhenMemoryRunsOut() {
    std::set_new_handler([] {
        NoteMemoryRanOut();
        // Ending the run needs a little memory of its own: where that fails too, the ending goes on
        // without what it could not make. Nothing here may throw before the end has begun.
        thread_local bool ending = false;
        if (ending)
            throw std::bad_alloc();
        ending = true;
        EndFailedUnattendedRunNow(OutOfMemoryText());
    });
}

void EndUnattendedRunNow(const QString &why, const QString &event) noexcept {
    const int removed = AbandonSafeWrites();
    QString before = event;
    try {
        before += QStringLiteral("; ") + QString::number(removed) +
                  QStringLiteral(" unfinished file(s) removed, earlier files kept.");
    } catch (...) {
    }
    std::_Exit(WriteUnattendedFinish(kRunFailed, why, before));
}

void EndFailedUnattendedRunNow(const QString &why) noexcept {
    try {
        EndUnattendedRunNow(why, QStringLiteral("The run cannot go on: ") + why);
    } catch (...) {
        EndUnattendedRunNow(why, QStringLiteral("The run cannot go on."));
    }
}
