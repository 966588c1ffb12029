#pragma once
// Start-up: Main and the steps it runs (folders and file paths, debug mode, version stamp,
// options and servers, program location, command line), then the main window.

#include "state/Globals.h"

#include <QString>

#include <functional>

class QWidget;

// The start-up procedure. Any error on the way is reported (mdlMain, Main) and ends it; the main
// window is then not shown.
void Main();

bool IsDebugMode();
void CheckVersionUpgrade();
// The upgrade steps and stamp for a given running version text (CheckVersionUpgrade passes the
// program's own).
void CheckVersionUpgradeFor(const QString &runningVersion);
void SaveLocation();
// What the command line asks for: "/Unattended" and "/RunSavedComp <Id>" (keys without regard to
// case). The Id must be a whole number from 1 to 2147483647 written in digits ("12", "+12");
// anything else ("1.5", "abc", "99999999999", the key without a value) leaves `runSavedComp` 0
// and says why in `error`.
struct CommandLineRequest {
    bool unattended = false;
    qint32 runSavedComp = 0;
    QString error;
};
CommandLineRequest ReadCommandLine(const QString &text);
// True when the text asks for an unattended run.
bool CommandLineAsksUnattended(const QString &text);
// Puts ReadCommandLine(GetCommandLineText()) into gblnUnattended and glngRunSavedComp and returns
// its error ("" when none).
QString ParseCommandLine();
// For an unattended run: every message box is answered by its default button and written to
// standard error and the unattended log; an error report is written there too (no window) and
// counts as a failure of the run. Main installs them when "/Unattended" was given.
void InstallUnattendedPrompts();

// For an unattended run, called first in main: SIGTERM, SIGINT or SIGHUP (a scheduler's stop or
// timeout) stops the run at once, whatever the program is doing or waiting for. The new files of
// the writes under way are removed (AbandonSafeWrites: every earlier file stays as it was), the
// stop and "Finished with exit code 3" go to the unattended log, and the program exits with 3.
// Once the run's Finished line is written its outcome is fixed: a stop then ends the program with
// that code and writes nothing more. A signal the program was started with ignored (nohup's
// SIGHUP, a background job's SIGINT) stays ignored, and SIGPIPE is ignored: a standard error whose
// reader has gone never ends the run. The signal handler only writes the signal's number to a
// pipe; a thread of its own reads it and does the rest, so the stop never waits for the main
// thread. When that thread cannot be started (the process limit reached, no memory for its stack)
// the run ends at once with 3 and says why (EndUnattendedRunNow).
void StopUnattendedRunOnSignals();
// For an unattended run, called first in main: an exception that nothing caught (std::terminate)
// still ends the run with its outcome instead of an abort (EndUnattendedRunNow): with the code of
// its Finished line when that is written, else with 3 after writing one.
void EndUnattendedRunOnTerminate();
// For an unattended run, called in main before the application object once Qt's messages have
// their handler (RouteQtMessagesToTraceLog): a thread of Qt's that cannot start ends the run at
// once with 3 and says why, for what waits for that thread would wait for ever. Qt's raster
// painting splits large fills across its global thread pool and waits for them: that pool gets
// one thread, started here and kept for the whole run, so that no painting waits for a thread
// that has yet to start.
void KeepQtThreadsFromHangingTheRun();

// The main window Main creates and shows without waiting. The application sets the factory
// (qbl_core does not know the window class); Main calls it once. MainWindow() is the window Main
// showed, nullptr when it showed none (or the window has been destroyed).
using MainWindowFactory = std::function<QWidget *()>;
void SetMainWindowFactory(MainWindowFactory factory);
QWidget *MainWindow();

// Seam for tests and tools: the command-line text is the program's arguments joined by blanks
// unless set here (active false restores them). The program folder has its own seam,
// SetProgramFolderOverride (UserFolders.h).
void SetCommandLineOverride(const QString &text, bool active = true);
QString GetCommandLineText();
