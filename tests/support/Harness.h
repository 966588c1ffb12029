#pragma once
// The shared test harness. Every test program links qbl_testsupport, whose main() creates the
// QApplication (offscreen), fixes the locale to en_US and gives each test a fresh temporary HOME
// with its own XDG folders. Message boxes are scripted: a test states each box it expects, with
// the button to press; a box nobody expected, or an expected box that never came, fails the test.
// The same holds for file dialogs (ExpectFileDialog) and for modal windows driven with
// OnNextModal. Shell execution is recorded, never performed (ShellRequests). Printing goes to
// the PDF file PrintPdfFile(). A modal window that nobody drives is closed after a minute and
// fails the test, so a forgotten window cannot hang the suite. On the headless platform the one
// screen is 1024x768.

#include "platform/ShellExec.h"
#include "widgets/FileDialogService.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QMessageBox;
class QWidget;

namespace qbltest {

// Expects the next message box to show `prompt` (line breaks compared as "\n") and answers it
// with `answer` (vbOK, vbYes, ...). A non-empty `title` and a `style` >= 0 are checked too.
void ExpectMsgBox(const QString &prompt, int answer, const QString &title = QString(), int style = -1);

// Every box shown in the current test so far, as "title: prompt".
QStringList ShownMsgBoxes();

// Real message boxes for the rest of the test, as the program shows them outside tests (a
// QMessageBox on the active window), so that a test can drive them with key events. Once a box is
// on screen `drive` runs on it from the event loop; the box is recorded in ShownMsgBoxes(). A box
// still open after `drive` has run fails the test and is closed, as does a fourth box open at once.
// Modal-window actions (OnNextModal) are never handed to these boxes.
void UseRealMsgBoxes(std::function<void(QMessageBox *box)> drive);

// Makes the shown window the active window, as a desktop does with a window that opens (the
// headless platform activates none): message boxes then open on it.
void ActivateWindow(QWidget *window);

// The current test's temporary HOME folder (removed after the test).
QString TestHome();

// Runs `action` on the next modal window that opens (one that was not already the active modal
// window when this was called), e.g. to fill it in and press its buttons. The action runs from
// the event loop: the window's first pass through it after it shows (so at the first yield of
// work the window starts from its show, or after that work when it does not yield). Actions run
// in the order they were queued. A window that closes by itself before the action could run on it
// passes the action on to the next modal window. An action never run by the end of the test
// fails it.
void OnNextModal(std::function<void(QWidget *modal)> action);

// Fails the test once for every queued action no modal window has run yet, naming the windows
// that closed before it could run on them, and drops those actions. Done at the end of every
// test; a test may check earlier.
void CheckModalActionsTaken();

// Clicks the button (any QAbstractButton) with that object name inside `window`; fails the
// test when there is none.
void ClickButton(QWidget *window, const QString &objectName);

// Expects the next file dialog and answers it: a path (chosen) or std::nullopt (cancelled).
// An unexpected dialog fails the test and is cancelled.
void ExpectFileDialog(const std::optional<QString> &answer);
// Every file dialog shown in the current test so far.
QList<FileDialogRequest> FileDialogRequests();

// What the current test asked the desktop to open or start.
QList<ShellRequest> ShellRequests();

// The PDF file that printing writes to in this test (inside the test's HOME).
QString PrintPdfFile();

// Points the program folder at a fresh folder inside the test's HOME (created) and returns it;
// the real folder is back for the next test.
QString UseTempProgramFolder();

} // namespace qbltest
