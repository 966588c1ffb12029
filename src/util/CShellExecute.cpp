/*
 * Each launch clears the remembered result and process, hands the request to ShellOpen or
 * ShellStartProgram, and maps the returned code through convention. Only LaunchDocument and
 * LaunchProgram keep a result, and only LaunchProgram keeps a process id for StillExecuting to ask
 * about. Every other launch leaves StillExecuting false. Window handles and show styles are
 * accepted and ignored.
 */
#include "util/CShellExecute.h"

#include "platform/ShellExec.h"

#include <QProcess>

namespace {
// Codes above 32 mean success and become -1, while lower codes pass through as the error. So 42
// gives -1 and 2 stays 2.
qint32 convention(int code) { return code > 32 ? -1 : qint32(code); }
} // namespace

bool CShellExecute::StillExecuting() const {
    if (m_lResult == 0)
        return false;
    return ShellProcessRunning(m_lProcess);
}

qint32 CShellExecute::Explore(qint32, const QString &strFolder, qint32) {
    m_lResult = 0;
    m_lProcess = 0;
    return convention(ShellOpen(QStringLiteral("explore"), strFolder));
}

qint32 CShellExecute::LaunchDocument(qint32, const QString &strDocument, const QString &, qint32) {
    m_lResult = 0;
    m_lProcess = 0;
    const int code = ShellOpen(QStringLiteral("Open"), strDocument);
    // The desktop opens documents in a process of its own choosing; there is none to follow.
    m_lResult = code;
    return convention(code);
}

qint32 CShellExecute::LaunchEmail(qint32, const QString &strAddress, qint32) {
    m_lResult = 0;
    m_lProcess = 0;
    return convention(ShellOpen(QString(), QStringLiteral("mailto:") + strAddress));
}

qint32 CShellExecute::LaunchFolder(qint32, const QString &strFolder, qint32) {
    m_lResult = 0;
    m_lProcess = 0;
    return convention(ShellOpen(QStringLiteral("open"), strFolder));
}

qint32 CShellExecute::LaunchProgram(qint32 lnghWnd, const QString &strProgram, const QString &strParameters,
                                    const QString &strStartIn, qint32 eShowStyle) {
    // splitCommand separates at blanks and groups with double quotes. For example, 'a "b c"'
    // becomes the two arguments a and b c.
    return LaunchProgram(lnghWnd, strProgram, QProcess::splitCommand(strParameters), strStartIn, eShowStyle);
}

qint32 CShellExecute::LaunchProgram(qint32, const QString &strProgram, const QStringList &arguments,
                                    const QString &strStartIn, qint32) {
    m_lResult = 0;
    m_lProcess = 0;
    qint64 pid = 0;
    const int code = ShellStartProgram(strProgram, arguments, strStartIn, &pid);
    m_lResult = code;
    // A process id is kept only when the start succeeded, so after a failed start there is nothing
    // for StillExecuting to follow.
    m_lProcess = code > 32 ? pid : 0;
    return convention(code);
}

qint32 CShellExecute::LaunchURL(qint32, const QString &strURL, qint32) {
    m_lResult = 0;
    m_lProcess = 0;
    return convention(ShellOpen(QString(), strURL));
}

qint32 CShellExecute::PrintDocument(qint32, const QString &strDocument) {
    m_lResult = 0;
    m_lProcess = 0;
    return convention(ShellOpen(QStringLiteral("print"), strDocument));
}
