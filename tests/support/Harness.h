#pragma once
// The shared test harness. Every test program links qbl_testsupport, whose main() creates the
// QApplication (offscreen), fixes the locale to en_US and gives each test a fresh temporary HOME
// with its own XDG folders. Message boxes are scripted: a test states each box it expects, with
// the button to press; a box nobody expected, or an expected box that never came, fails the test.

#include <QString>
#include <QStringList>

namespace qbltest {

// Expects the next message box to show `prompt` (line breaks compared as "\n") and answers it
// with `answer` (vbOK, vbYes, ...). A non-empty `title` and a `style` >= 0 are checked too.
void ExpectMsgBox(const QString &prompt, int answer, const QString &title = QString(), int style = -1);

// Every box shown in the current test so far, as "title: prompt".
QStringList ShownMsgBoxes();

// The current test's temporary HOME folder (removed after the test).
QString TestHome();

}  // namespace qbltest
