#include "platform/ShellExec.h"

#include "platform/DesktopServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <csignal>
#include <sys/types.h>

namespace {
struct Recording {
    bool on = false;
    int result = kShellOk;
    QList<ShellRequest> requests;
};

Recording &rec() {
    static Recording r;
    return r;
}

// A target with a scheme ("https:", "mailto:", "file:") is a URL; anything else a local path.
bool hasScheme(const QString &target) {
    const int colon = target.indexOf(QLatin1Char(':'));
    if (colon < 2) // no scheme, or a drive-letter-like "C:"
        return false;
    for (int i = 0; i < colon; ++i) {
        const QChar c = target[i];
        if (!(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    }
    return target[0].isLetter();
}
} // namespace

int ShellOpen(const QString &verb, const QString &target) {
    if (rec().on) {
        rec().requests.append(ShellRequest{verb, target, {}, {}});
        return rec().result;
    }
    if (target.trimmed().isEmpty())
        return kShellFileNotFound;
    if (verb.compare(QLatin1String("print"), Qt::CaseInsensitive) == 0)
        return kShellNoAssociation; // no desktop-wide print action to hand it to
    QUrl url;
    if (hasScheme(target)) {
        url = QUrl::fromEncoded(target.toUtf8(), QUrl::StrictMode);
        if (!url.isValid())
            url = QUrl(target, QUrl::TolerantMode);
        if (!url.isValid())
            return kShellFileNotFound;
    } else {
        const QFileInfo fi(target);
        if (!fi.exists())
            return fi.absoluteDir().exists() ? kShellFileNotFound : kShellPathNotFound;
        url = QUrl::fromLocalFile(fi.absoluteFilePath());
    }
    return DesktopOpenUrl(url) ? kShellOk : kShellNoAssociation;
}

int ShellStartProgram(const QString &program, const QStringList &arguments, const QString &workingFolder, qint64 *pid) {
    if (pid)
        *pid = 0;
    if (rec().on) {
        rec().requests.append(ShellRequest{QStringLiteral("open"), program, arguments, workingFolder});
        return rec().result;
    }
    if (!workingFolder.isEmpty() && !QFileInfo(workingFolder).isDir())
        return kShellPathNotFound;
    const QString exe = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (exe.isEmpty() || !QFileInfo(exe).isExecutable())
        return kShellFileNotFound;
    qint64 started = 0;
    if (!QProcess::startDetached(exe, arguments, workingFolder, &started))
        return kShellFileNotFound;
    if (pid)
        *pid = started;
    return kShellOk;
}

bool ShellProcessRunning(qint64 pid) {
    if (pid <= 0)
        return false;
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size() && line[close + 2] == 'Z')
            return false;
    }
    return true;
}

void SetShellRecording(bool on) { rec().on = on; }

bool ShellRecording() { return rec().on; }

void SetShellRecordingResult(int code) { rec().result = code; }

QList<ShellRequest> RecordedShellRequests() { return rec().requests; }

void ClearRecordedShellRequests() { rec().requests.clear(); }

QString TextEditorProgram() {
    const QString editor = qEnvironmentVariable("QBL_TEXT_EDITOR");
    return editor.isEmpty() ? QStringLiteral("xdg-open") : editor;
}
