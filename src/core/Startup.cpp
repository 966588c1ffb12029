#include "core/Startup.h"

#include "core/CatalogNoticeBoxes.h"
#include "core/OptionSettings.h"
#include "core/ServerList.h"
#include "core/frmErrorReport.h"
#include "platform/MsgBox.h"
#include "platform/UserFolders.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/RunOutcome.h"
#include "state/TraceLog.h"
#include "util/CCommandArgs.h"
#include "util/modRegistry.h"
#include "widgets/WindowHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {
MainWindowFactory &factorySlot() {
    static MainWindowFactory factory;
    return factory;
}

QPointer<QWidget> &mainWindowSlot() {
    static QPointer<QWidget> window;
    return window;
}

std::optional<QString> &commandLineOverride() {
    static std::optional<QString> text;
    return text;
}

QString MsgBoxAnswerName(int answer) {
    switch (answer) {
    case vbCancel:
        return QStringLiteral("Cancel");
    case vbAbort:
        return QStringLiteral("Abort");
    case vbRetry:
        return QStringLiteral("Retry");
    case vbIgnore:
        return QStringLiteral("Ignore");
    case vbYes:
        return QStringLiteral("Yes");
    case vbNo:
        return QStringLiteral("No");
    default:
        return QStringLiteral("OK");
    }
}

// The pipe from the stop signals' handler to the thread that stops the run.
int stopPipe[2] = {-1, -1};

void onStopSignal(int signo) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signo);
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &number, 1);
    errno = saved;
}

QString signalName(int signo) {
    switch (signo) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal ") + QString::number(signo);
    }
}

// The stop thread: waits for a signal's number, then ends the run.
void stopOnSignal(int readEnd) {
    unsigned char number = 0;
    ssize_t n;
    do
        n = ::read(readEnd, &number, 1);
    while (n < 0 && errno == EINTR);
    if (n != 1)
        return; // the pipe is gone: nothing can arrive any more
    const QString why = QStringLiteral("stopped by ") + signalName(number);
    EndUnattendedRunNow(why, QStringLiteral("The run was ") + why + QStringLiteral(" before it finished"));
}

// Ends the failed run at once: "`what` could not be started (`cause`)", the cause given with or
// without its parentheses; without the memory for that, what failed alone.
[[noreturn]] void EndRunForThreadNotStarted(const QString &what, const QString &cause) noexcept {
    QString why = QStringLiteral("a thread could not be started");
    try {
        const QString bare = cause.trimmed();
        const bool enclosed = bare.startsWith(QLatin1Char('(')) && bare.endsWith(QLatin1Char(')'));
        why = what + QStringLiteral(" could not be started (") + (enclosed ? bare.mid(1, bare.size() - 2) : bare) +
              QLatin1Char(')');
    } catch (...) {
    }
    EndFailedUnattendedRunNow(why);
}

// Qt's message when a QThread cannot start (QThread::start).
const QLatin1String kQtThreadNotStarted("QThread::start: Thread creation error");

QtMessageHandler previousQtMessageHandler = nullptr;

void EndRunWhenAQtThreadCannotStart(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (previousQtMessageHandler)
        previousQtMessageHandler(type, context, text);
    if (!text.startsWith(kQtThreadNotStarted))
        return;
    // The cause follows the message in parentheses: " (Resource temporarily unavailable)".
    EndRunForThreadNotStarted(QStringLiteral("a thread Qt needs"), text.mid(kQtThreadNotStarted.size()));
}

// A documents folder that cannot be used moves the saved comparisons to the program folder:
// said where the user looks, never done without a word.
void NoteDocumentsFolderProblem() {
    const QString problem = FindDocumentsFolder().problem;
    if (problem.isEmpty())
        return;
    const QString text = problem + QStringLiteral(" The saved comparisons and settings files are kept in ") +
                         QDir::toNativeSeparators(gstrDataFolder) + QStringLiteral(" instead.");
    if (gblnUnattended)
        WriteUnattendedLog(text);
    else
        qWarning("Quorbel: %s", qPrintable(text));
}

} // namespace

void StopUnattendedRunOnSignals() {
    if (stopPipe[0] >= 0 || ::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // The reading end blocks; the handler's end never does.
    ::fcntl(stopPipe[0], F_SETFL, ::fcntl(stopPipe[0], F_GETFL) & ~O_NONBLOCK);
    try {
        std::thread(stopOnSignal, stopPipe[0]).detach();
    } catch (const std::system_error &e) {
        // A stop could not end the run as it must: the run does not begin.
        EndRunForThreadNotStarted(QStringLiteral("the thread that answers stop signals"), QString::fromLocal8Bit(e.what()));
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signo : {SIGTERM, SIGINT, SIGHUP}) {
        // What the caller set to be ignored stays ignored (nohup's SIGHUP, a background job's SIGINT).
        struct sigaction inherited {};
        if (::sigaction(signo, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signo, &action, nullptr);
    }
    // A reader of the standard error that has gone (a closed pipe) costs its lines, never the run:
    // the log file still gets every one.
    ::signal(SIGPIPE, SIG_IGN);
}

void EndUnattendedRunOnTerminate() {
    std::set_terminate([] { EndFailedUnattendedRunNow(QStringLiteral("the program failed in a way it did not foresee")); });
}

void KeepQtThreadsFromHangingTheRun() {
    previousQtMessageHandler = qInstallMessageHandler(EndRunWhenAQtThreadCannotStart);
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(1);
    // The thread starts here; one that cannot start has ended the run (above) before this waits.
    QSemaphore started;
    pool->start([&started] { started.release(); });
    started.acquire();
}

void CheckVersionUpgradeFor(const QString &runningVersion) {
    const QString stamp = QueryValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("VerNum"), QString());
    if (runningVersion == QStringLiteral("1.1") && stamp.isEmpty()) {
        // Version 1.1 changed the form of the server entries: the old ones are dropped.
        int count = QueryValueLong(HKEY_CURRENT_USER, kRegKeyServers, QStringLiteral("Count"), 0);
        if (count < 5)
            count = 5;
        for (int n = 1; n <= count; ++n)
            DeleteRegistryKey(HKEY_CURRENT_USER, ServerKey(n));
        SetValueLong(HKEY_CURRENT_USER, kRegKeyServers, QStringLiteral("Count"), 0);
    }
    if (stamp != runningVersion)
        SetValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("VerNum"), runningVersion);
}

void SetMainWindowFactory(MainWindowFactory factory) { factorySlot() = std::move(factory); }

QWidget *MainWindow() { return mainWindowSlot().data(); }

void SetCommandLineOverride(const QString &text, bool active) {
    if (active)
        commandLineOverride() = text;
    else
        commandLineOverride().reset();
}

QString GetCommandLineText() {
    if (commandLineOverride())
        return *commandLineOverride();
    return QCoreApplication::arguments().mid(1).join(QLatin1Char(' '));
}

bool IsDebugMode() { return QFileInfo(gstrDebugFile).isFile(); }

void CheckVersionUpgrade() { CheckVersionUpgradeFor(kAppVersionText); }

void SaveLocation() { SetValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("Location"), gstrAppPath); }

CommandLineRequest ReadCommandLine(const QString &text) {
    CommandLineRequest r;
    if (text.isEmpty())
        return r;
    CCommandArgs args;
    args.setDelim(QStringLiteral("/"));
    args.setTestString(text);
    args.Parse();
    r.unattended = !args.Item(QStringLiteral("Unattended")).isEmpty();
    bool hasId = false;
    for (qint32 i = 1; i <= args.Count() && !hasId; ++i)
        hasId = args.Key(i).compare(QStringLiteral("RunSavedComp"), Qt::CaseInsensitive) == 0;
    if (!hasId)
        return r;
    // A key without a value reads as the key itself.
    const QString answer = args.Item(QStringLiteral("RunSavedComp"));
    static const QRegularExpression digits(QStringLiteral("^\\+?[0-9]{1,10}$"));
    bool inRange = false;
    const qint64 id = digits.match(answer).hasMatch() ? answer.toLongLong(&inRange) : 0;
    if (inRange && id >= 1 && id <= std::numeric_limits<qint32>::max()) {
        r.runSavedComp = qint32(id);
        return r;
    }
    const QString given = answer.compare(QStringLiteral("RunSavedComp"), Qt::CaseInsensitive) == 0 ? QString() : answer;
    r.error = QStringLiteral("The Id of a saved comparison must be a whole number from 1 to %1; \"%2\" is not one.")
                  .arg(std::numeric_limits<qint32>::max())
                  .arg(given);
    return r;
}

bool CommandLineAsksUnattended(const QString &text) { return ReadCommandLine(text).unattended; }

QString ParseCommandLine() {
    const CommandLineRequest r = ReadCommandLine(GetCommandLineText());
    gblnUnattended = gblnUnattended || r.unattended;
    glngRunSavedComp = r.runSavedComp;
    return r.error;
}

void InstallUnattendedPrompts() {
    SetMsgBoxHandler([](const QString &prompt, int buttons, const QString &title) {
        const int answer = MsgBoxDefaultAnswer(buttons);
        WriteUnattendedLog(QStringLiteral("Message \"") + title + QStringLiteral("\": ") + prompt +
                           QStringLiteral(" -> answered ") + MsgBoxAnswerName(answer));
        return answer;
    });
    // Reporting a failure never fails: without the memory for the report's text the failure is
    // still noted and a line says so.
    SetErrorReportPresenter([](const ErrorReport &r) noexcept {
        NoteRunFailed(r.strErrDesc);
        try {
            WriteUnattendedLog(QStringLiteral("Error report: ") + FormatErrorReportText(r));
        } catch (...) {
            WriteUnattendedLogPlain("Error report: its text could not be made (the program ran out of memory).");
        }
    });
}

void Main() {
    // Unattended mode is known before any step can fail, so that from the first step on no
    // window waits for a person.
    gblnUnattended = gblnUnattended || CommandLineAsksUnattended(GetCommandLineText());
    InstallErrorReportWindow();
    InstallCatalogNotices();
    if (gblnUnattended)
        InstallUnattendedPrompts();
    try {
        gblnSchemaSupport = true;
        SetErrorLogWriter(WriteErrorLog);
        InitPaths();
        NoteDocumentsFolderProblem();
        gblnDebugMode = IsDebugMode();
        gudtCurServer[0] = tServer{};
        gudtCurServer[1] = tServer{};
        CheckVersionUpgrade();
        LoadOptions();
        SaveLocation();
        const QString commandLineError = ParseCommandLine();
        if (!commandLineError.isEmpty()) {
            if (gblnUnattended) {
                // Refused before any window exists: the program ends with the refusal's code.
                NoteRunRefused(commandLineError);
                WriteUnattendedLog(commandLineError);
                WriteUnattendedFinish(kRunRefused);
                return;
            }
            MsgBox(commandLineError, vbExclamation);
        }
        if (!mainWindowSlot() && factorySlot())
            mainWindowSlot() = factorySlot()();
        if (mainWindowSlot())
            mainWindowSlot()->show();
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("mdlMain"), QStringLiteral("Main"));
        // The program ends without a window: an unattended run says how.
        if (gblnUnattended)
            WriteUnattendedFinish(RunExitCodeOf(CurrentRunOutcome()), CurrentRunOutcome().firstProblem);
    }
}
