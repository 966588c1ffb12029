#pragma once
// The one way the program hands something to the desktop: opening a document, folder or web
// address with the application the desktop associates with it, or starting a program.
// Results follow the shell's convention: a value above 32 means success, 0..32 an error code
// (2 file not found, 3 path not found, 5 access denied, 31 no association).
//
// While recording is on, nothing is started: each request is appended to a list that tests
// read, and the request reports success (or the code set with SetShellRecordingResult).
// The test harness turns recording on for every test.

#include <QString>
#include <QStringList>

constexpr int kShellOk = 42;
constexpr int kShellFileNotFound = 2;
constexpr int kShellPathNotFound = 3;
constexpr int kShellAccessDenied = 5;
constexpr int kShellNoAssociation = 31;

struct ShellRequest {
    QString verb;          // "open", "explore", "print", "" (the default action)
    QString target;        // file, folder, web address or program
    QStringList arguments; // program arguments (never passed through a shell)
    QString workingFolder;
};

// Opens a document, folder or address (a local path or a URL with a scheme).
int ShellOpen(const QString &verb, const QString &target);
// Starts a program with its arguments; `pid` receives the process id on success.
int ShellStartProgram(const QString &program, const QStringList &arguments, const QString &workingFolder,
                      qint64 *pid = nullptr);
// True while the process started with that id runs (and is not a finished zombie).
bool ShellProcessRunning(qint64 pid);

// Test switch.
void SetShellRecording(bool on);
bool ShellRecording();
void SetShellRecordingResult(int code); // the result recorded requests report (default kShellOk)
QList<ShellRequest> RecordedShellRequests();
void ClearRecordedShellRequests();

// The program that stands in for a plain text editor ("notepad.exe"): QBL_TEXT_EDITOR when set,
// else "xdg-open".
QString TextEditorProgram();
