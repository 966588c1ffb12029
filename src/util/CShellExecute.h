#pragma once
// Hands documents, programs, folders, web and mail addresses to the desktop. Every launch
// returns -1 on success, else the shell's error code (0..32). Show styles are accepted for
// the callers' sake; the desktop decides how windows appear.

#include <QString>
#include <QStringList>

class CShellExecute {
public:
    // True while the program or document last started with LaunchDocument/LaunchProgram runs.
    bool StillExecuting() const;

    qint32 Explore(qint32 lnghWnd, const QString &strFolder, qint32 eShowStyle = 1);
    qint32 LaunchDocument(qint32 lnghWnd, const QString &strDocument, const QString &strStartIn = QString(),
                          qint32 eShowStyle = 1);
    qint32 LaunchEmail(qint32 lnghWnd, const QString &strAddress, qint32 eShowStyle = 1);
    qint32 LaunchFolder(qint32 lnghWnd, const QString &strFolder, qint32 eShowStyle = 1);
    // Starts a program. The parameters are split into arguments like a command line (blanks
    // separate, double quotes group); no shell ever sees them.
    qint32 LaunchProgram(qint32 lnghWnd, const QString &strProgram, const QString &strParameters = QString(),
                         const QString &strStartIn = QString(), qint32 eShowStyle = 1);
    // The same with the arguments given one by one (a file path with blanks stays one argument).
    qint32 LaunchProgram(qint32 lnghWnd, const QString &strProgram, const QStringList &arguments,
                         const QString &strStartIn = QString(), qint32 eShowStyle = 1);
    qint32 LaunchURL(qint32 lnghWnd, const QString &strURL, qint32 eShowStyle = 10);
    qint32 PrintDocument(qint32 lnghWnd, const QString &strDocument);

private:
    qint32 m_lResult = 0;  // result code of the last LaunchDocument/LaunchProgram
    qint64 m_lProcess = 0; // the process it started
};

// The show styles the callers pass.
constexpr qint32 SW_HIDE = 0;
constexpr qint32 SW_SHOWNORMAL = 1;
constexpr qint32 SW_SHOWDEFAULT = 10;
