#pragma once
// Window and file helpers shared by many windows.

#include <QString>
#include <functional>

class QWidget;

// Moves the window to the centre of its screen.
void CenterForm(QWidget *frm);
// Long form: "object (Database: db, Server: srv)"; short form: "srv.db" and ".object" when
// the object is not "".
QString FormatObjectLocation(const QString &sServer, const QString &sDatabase, const QString &sObject,
                             bool blnLongForm);
// The one-line options summary for the given option values.
QString FormatOptionsSummary(bool blnCursorServerSide, bool blnIgnoreSysObjects, bool blnIgnoreColSeq);
// The documents folder, or the program folder when there is none (no trailing separator).
QString GetDocumentsFolder(qint32 hWndOwner = 0);
// The temporary folder (ending in "/").
QString GetTempFolder();
// True when the array has bounds: an array never sized is empty here, one sized 0..0 holds
// one element.
template <typename Array> bool IsArrayDimensioned(const Array &arr) { return !arr.empty(); }
// True when a top-level window with that object name (case ignored) exists.
bool IsFormLoaded(const QString &sFormName);
// Writes the trimmed text to "yyyyMMddHHmmss.tmp" in WritableAppFolder() (the program folder
// when it can be written) and opens it in the text editor.
void SendToNotepad(QWidget *frmOwner, const QString &sText);
// Opens the address with the desktop's browser.
void OpenWebAddress(QWidget *frmOwner, const QString &sAddress);
// Writes the text, trimmed of blanks, to a file: sPresetPath when given, else one the user
// chooses in the save dialog (which proposes sDefaultFileName + ".txt" in the documents folder). True when written;
// sSavedPath gets the path.
bool CopyToFile(const QString &sText, const QString &sDefaultFileName, QWidget *hWndOwner, QString &sSavedPath,
                const QString &sPresetPath = QString());
bool IsScreen640x480();

// The general trace that SendToNotepad and CopyToFile write their errors to; the application
// core installs its writer at start-up (nothing is written until then).
void SetErrorLogWriter(std::function<void(const QString &)> writer);
