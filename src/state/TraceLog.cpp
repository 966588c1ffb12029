#include "state/TraceLog.h"

#include "platform/RegularFileOpen.h"
#include "platform/UserFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTime>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {
// Says on the warning output why a trace file lost a line, once per file and cause, so that a
// full disk does not repeat itself for every line of a comparison.
bool traceWriteFailed(const QString &path, const QString &cause) {
    static QSet<QString> told;
    const QString why = QStringLiteral("the trace file %1 could not be written (%2); its lines are lost")
                            .arg(QDir::toNativeSeparators(path), cause);
    if (!told.contains(why)) {
        told.insert(why);
        qWarning("Quorbel: %s", qUtf8Printable(why));
    }
    return false;
}
} // namespace

QString TraceLogFolder() {
    const QString folder = AppDataFolder();
    QDir().mkpath(folder);
    return folder + QLatin1Char('/');
}

namespace {
const char *QtMessageTypeName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "message";
}

void QtMessageToTraceLog(QtMsgType type, const QMessageLogContext &, const QString &text) {
    if (IsQtPlatformNoise(type, text))
        return;
    // A failing trace write says so through qWarning: that one goes to standard error only.
    thread_local bool inside = false;
    const bool own = text.startsWith(QStringLiteral("Quorbel: "));
    if (own || inside)
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    if (!inside) {
        inside = true;
        AppendToTraceFile(QStringLiteral("LogQt.txt"),
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) +
                              QString::fromLatin1(QtMessageTypeName(type)) + QStringLiteral(": ") + text +
                              QStringLiteral("\r\n"));
        inside = false;
    }
    if (type == QtFatalMsg)
        std::abort();
}
} // namespace

void RouteQtMessagesToTraceLog() { qInstallMessageHandler(QtMessageToTraceLog); }

bool IsQtPlatformNoise(QtMsgType type, const QString &text) {
    // One line naming what the plugin lacks; anything longer is a message of its own.
    return type == QtWarningMsg && text.startsWith(QLatin1String("This plugin does not support ")) &&
           !text.contains(QLatin1Char('\n'));
}

void WriteErrorLog(const QString &) {
    // The general trace is switched off.
}

bool AppendToTraceFile(const QString &fileName, const QString &line) {
    const QString path = TraceLogFolder() + fileName;
    // A link or a FIFO planted in the log's place is refused, never followed or waited on. Written
    // straight through to the file, so that a full disk shows now.
    RegularFile log = RegularFile::Open(path, O_WRONLY | O_APPEND | O_CREAT);
    if (!log.isOpen() || !log.Write(line.toUtf8()))
        return traceWriteFailed(path, log.error());
    return true;
}

bool WriteDataCompLog(const QString &text) {
    // Opened and closed at every call, so each line is on disk when the call returns.
    return AppendToTraceFile(QStringLiteral("LogDataComp.txt"),
                             QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("     ") +
                                 text + QStringLiteral("\r\n"));
}

void DeleteErrorLog() {
    const QString path = TraceLogFolder() + QStringLiteral("ErrorLog.txt");
    if (QFile::exists(path))
        QFile::remove(path);
}
