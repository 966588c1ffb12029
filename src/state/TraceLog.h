#pragma once
// The two trace logs. Both files live in the program folder when it can be written, else in
// $XDG_DATA_HOME/quorbel (GetWritableAppFolder, Globals.h). A failing write costs the line and
// never stops the caller; it is said once per file and cause on the warning output, the way
// the settings files report theirs, and the writer returns false.

#include <QString>

// The general trace: switched off, it records nothing.
void WriteErrorLog(const QString &text);

// Appends "hh:mm:ss", five blanks and the text, CR LF, to "LogDataComp.txt". False when the
// line could not be written.
bool WriteDataCompLog(const QString &text);

// Appends `line` as it stands to the file `fileName` in the folder of the trace logs, opened and
// closed for this call. False, with the warning above, when the file could not be opened or the
// line not written in full (a full disk, a folder in the way).
bool AppendToTraceFile(const QString &fileName, const QString &line);

// Deletes "ErrorLog.txt" when it exists.
void DeleteErrorLog();
