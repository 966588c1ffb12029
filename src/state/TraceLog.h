#pragma once
// The trace logs. They live in the per-user data folder, $XDG_DATA_HOME/quorbel (created when
// missing), never beside the program. A failing write costs the line and
// never stops the caller; it is said once per file and cause on the warning output, the way
// the settings files report theirs, and the writer returns false.

#include <QString>
#include <QtGlobal>

// The general trace: switched off, it records nothing.
void WriteErrorLog(const QString &text);

// Appends "hh:mm:ss", five blanks and the text, CR LF, to "LogDataComp.txt". False when the
// line could not be written.
bool WriteDataCompLog(const QString &text);

// Appends `line` as it stands to the file `fileName` in the folder of the trace logs, opened and
// closed for this call. False, with the warning above, when the file could not be opened or the
// line not written in full (a full disk, a folder in the way). A symbolic link, a FIFO or any other
// file that is not a regular file in the log's place is refused at once (never followed, never
// waited on) and stays as it is.
bool AppendToTraceFile(const QString &fileName, const QString &line);

// The folder of the trace logs, with a trailing separator.
QString TraceLogFolder();

// For an unattended run: Qt's own messages (plugin, display and run-time folder warnings) are
// appended to "LogQt.txt" in the folder of the trace logs instead of standard error, so that
// standard error carries the run's own lines; the program's own warnings ("Quorbel: ...") go to
// both. Known harmless notes of the platform plugin (IsQtPlatformNoise) are dropped. Callable
// before the application object exists.
void RouteQtMessagesToTraceLog();
// True for a Qt message known to be harmless platform noise: a platform plugin saying it does
// not support a window operation ("This plugin does not support propagateSizeHints()"), which
// the headless and some desktop plugins print for every window they show.
bool IsQtPlatformNoise(QtMsgType type, const QString &text);

// Deletes "ErrorLog.txt" when it exists.
void DeleteErrorLog();
