#include "state/RunOutcome.h"

#include "platform/SafeFile.h"
#include "state/TraceLog.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <iterator>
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
std::atomic<int> finishedCode{-1}; // written under FinishMutex; read anywhere, a crash's handler too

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

QString UnattendedLogPath() { return TraceLogFolder() + QStringLiteral("LogUnattended.txt"); }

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

namespace {
// Writes `line` of `size` bytes, which ends in '\n' and has room for one byte more, to standard
// error and, ending in CR LF, to the log at `path` when that is a regular file. Async-signal-safe.
void WritePlainLine(char *line, size_t size, const char *path) {
    WriteAll(STDERR_FILENO, line, size);
    if (path[0] == '\0')
        return;
    // As the log is opened anywhere: never through a link, never waiting on a FIFO; made when the
    // run has written no line yet.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        line[size - 1] = '\r';
        line[size] = '\n';
        WriteAll(fd, line, size + 1);
    }
    ::close(fd);
}
} // namespace

void WriteUnattendedLogPlain(const char *text) noexcept {
    char line[512];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    size_t size = ::localtime_r(&now, &local) ? std::strftime(line, sizeof line, "%Y-%m-%d %H:%M:%S ", &local) : 0;
    const int n = std::snprintf(line + size, sizeof line - size - 2, "%s", text);
    size += n < 0 ? 0 : std::min(size_t(n), sizeof line - size - 3);
    line[size++] = '\n';
    char path[sizeof plainLogPath];
    {
        const std::lock_guard<std::mutex> lock(plainLogPathMutex);
        std::memcpy(path, plainLogPath, sizeof path);
    }
    WritePlainLine(line, size, path);
}

namespace {
// The crash's handler: seconds east of UTC where the run started, the signals it stands for, and
// what was installed for them before.
long crashUtcOffset = 0;
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
struct sigaction crashPrevious[std::size(kCrashSignals)];

const char *CrashSignalName(int signo) {
    switch (signo) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    default:
        return "SIGABRT";
    }
}

// Appends `text` to `out` at `size`, within `capacity`. Async-signal-safe.
void AppendText(char *out, size_t &size, size_t capacity, const char *text) {
    while (*text && size < capacity)
        out[size++] = *text++;
}

// Appends `value` with at least `digits` digits. Async-signal-safe.
void AppendNumber(char *out, size_t &size, size_t capacity, long long value, int digits) {
    char reversed[24];
    int n = 0;
    do {
        reversed[n++] = char('0' + value % 10);
        value /= 10;
    } while ((value > 0 || n < digits) && n < int(sizeof reversed));
    while (n > 0 && size < capacity)
        out[size++] = reversed[--n];
}

// "yyyy-MM-dd hh:mm:ss " of the local time now, as the run's log begins its lines, made without
// the C library's time zone functions (they take locks). Async-signal-safe.
void AppendStamp(char *out, size_t &size, size_t capacity) {
    const long long local = static_cast<long long>(std::time(nullptr)) + crashUtcOffset;
    long long days = local / 86400;
    long long second = local % 86400;
    if (second < 0) {
        second += 86400;
        --days;
    }
    // The civil date of a day count (days from 1970-01-01), by whole 400-year eras.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const long long month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    const long long parts[] = {year, month, day, second / 3600, second / 60 % 60, second % 60};
    const char *const after[] = {"-", "-", " ", ":", ":", " "};
    for (size_t i = 0; i < std::size(parts); ++i) {
        AppendNumber(out, size, capacity, parts[i], i == 0 ? 4 : 2);
        AppendText(out, size, capacity, after[i]);
    }
}

void OnCrash(int signo, siginfo_t *info, void *context) {
    const int saved = errno;
    int code = finishedCode.load();
    if (code < 0) {
        code = kRunFailed;
        char line[160];
        size_t size = 0;
        const size_t capacity = sizeof line - 2;
        AppendStamp(line, size, capacity);
        AppendText(line, size, capacity, "Finished with exit code 3: the program crashed (");
        AppendText(line, size, capacity, CrashSignalName(signo));
        AppendText(line, size, capacity, ")");
        line[size++] = '\n';
        // Read without its lock: the lock may be held by what crashed.
        WritePlainLine(line, size, plainLogPath);
    }
    for (size_t i = 0; i < std::size(kCrashSignals); ++i) {
        if (kCrashSignals[i] != signo)
            continue;
        // A handler installed before (a sanitizer's) then says its own piece.
        const struct sigaction &previous = crashPrevious[i];
        if (previous.sa_flags & SA_SIGINFO)
            previous.sa_sigaction(signo, info, context);
        else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
            previous.sa_handler(signo);
    }
    errno = saved;
    ::_exit(code);
}
} // namespace

void EndUnattendedRunOnCrash() {
    // The log the line goes to, known from the start (a crash may come before the run's first line).
    KeepPlainLogPath(UnattendedLogPath());
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local))
        crashUtcOffset = local.tm_gmtoff;
    // The main thread's stack may be what ran out: the handler then runs on a stack of its own.
    static char alternateStack[64 * 1024];
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t stack{};
        stack.ss_sp = alternateStack;
        stack.ss_size = sizeof alternateStack;
        ::sigaltstack(&stack, nullptr);
    }
    struct sigaction action {};
    action.sa_sigaction = OnCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    for (size_t i = 0; i < std::size(kCrashSignals); ++i)
        ::sigaction(kCrashSignals[i], &action, &crashPrevious[i]);
}

namespace {
// WriteUnattendedLog's work; throws when memory runs out.
bool WriteLine(const QString &text) {
    const QString path = UnattendedLogPath();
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
    return finishedCode.load();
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
