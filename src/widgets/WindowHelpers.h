#pragma once
// Window helpers shared by many windows: centring, finding a loaded window, handing a text to the
// editor, the browser or a file the user chooses. (The text half is util/mdlMisc.h.)

#include <QString>
#include <functional>

class QWidget;

// Moves the window to the centre of its screen.
void CenterForm(QWidget *frm);
// True when a top-level window with that object name (case ignored) exists.
bool IsFormLoaded(const QString &sFormName);
// Writes the trimmed text to "yyyyMMddHHmmss.tmp" in WritableAppFolder() (the program folder
// when it can be written) and opens it in the text editor.
void SendToNotepad(QWidget *frmOwner, const QString &sText);
// Opens the address with the desktop's browser.
void OpenWebAddress(QWidget *frmOwner, const QString &sAddress);
// Writes the text, trimmed of blanks, to a file: sPresetPath when given, else one the user
// chooses in the save dialog (which proposes sDefaultFileName + ".txt" in the documents folder). True when written;
// sSavedPath gets the path. A path that names one of the program's own files (OwnFileExportRefusal)
// is refused with a message and nothing is written. A write that fails keeps the old file and is
// reported (error 75, to the trace and in a message) in words that name the file and give the
// system's reason.
bool CopyToFile(const QString &sText, const QString &sDefaultFileName, QWidget *hWndOwner, QString &sSavedPath,
                const QString &sPresetPath = QString());
bool IsScreen640x480();

// The general trace that SendToNotepad and CopyToFile write their errors to; the application
// core installs its writer at start-up (nothing is written until then).
void SetErrorLogWriter(std::function<void(const QString &)> writer);
