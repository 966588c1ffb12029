#pragma once
// Drives Qt's own print dialogs headless, as a user does: the print preview's printer button, then
// in the print dialog it opens "Print to File (PDF)", a file name and Print.

#include <QString>

namespace qbltest {

// Queues the actions that print from the next print preview to `file`: its printer button; in the
// print dialog "Print to File (PDF)", the name and Print; and, when the file `exists`, Yes to the
// print dialog's own "already exists. Overwrite?" question. The preview closes after the print.
void PrintFromNextPreviewToFile(const QString &file, bool exists);

} // namespace qbltest
