#pragma once
// The two trace logs. Both files live in the program folder when it can be written, else in
// $XDG_DATA_HOME/quorbel (GetWritableAppFolder, Globals.h). A failing write costs the line only.

#include <QString>

// The general trace: switched off, it records nothing.
void WriteErrorLog(const QString &text);

// Appends "hh:mm:ss", five blanks and the text, CR LF, to "LogDataComp.txt".
void WriteDataCompLog(const QString &text);

// Deletes "ErrorLog.txt" when it exists.
void DeleteErrorLog();
