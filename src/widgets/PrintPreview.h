#pragma once
// The print preview of a job: Qt's preview dialog, whose printer button opens Qt's print dialog,
// where the user may print to a file ("Print to File (PDF)") of any name. A print from the preview
// never writes over one of the program's own files (OwnFileExportRefusal, state/OwnFiles.h), as
// the save dialogs never take one: once the print dialog has been accepted, before anything is
// drawn, its file is checked; a refused one is named in the save dialogs' plain message, nothing is
// printed (the file stays as it was), and the printer is given back the output it had before.

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

// Shows the preview of the job that `paint` draws, modally on `owner`, titled `title`; `paint`
// draws on the printer it is given, for the preview's pages and for a print from the preview.
void ShowPrintPreview(QPrinter &printer, QWidget *owner, const QString &title,
                      const std::function<void(QPrinter &)> &paint);
