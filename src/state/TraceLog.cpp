#include "state/TraceLog.h"

#include "state/Globals.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTime>
#include <QtGlobal>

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

void WriteErrorLog(const QString &) {
    // The general trace is switched off.
}

bool AppendToTraceFile(const QString &fileName, const QString &line) {
    QFile file(GetWritableAppFolder() + fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return traceWriteFailed(file.fileName(), file.errorString());
    const QByteArray bytes = line.toUtf8();
    // Written through to the file here, so that a full disk shows now and not in close().
    if (file.write(bytes) != bytes.size() || !file.flush())
        return traceWriteFailed(file.fileName(), file.errorString());
    file.close();
    return true;
}

bool WriteDataCompLog(const QString &text) {
    // Opened and closed at every call, so each line is on disk when the call returns.
    return AppendToTraceFile(QStringLiteral("LogDataComp.txt"),
                             QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("     ") +
                                 text + QStringLiteral("\r\n"));
}

void DeleteErrorLog() {
    const QString path = GetWritableAppFolder() + QStringLiteral("ErrorLog.txt");
    if (QFile::exists(path))
        QFile::remove(path);
}
