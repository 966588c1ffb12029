#pragma once
// Printing. Output goes to the default printer; when there is none, or when a PDF path is set,
// it goes to that PDF file instead (with no path set and no printer: "quorbel-print.pdf" in the
// documents folder). The PDF path comes from SetPrintPdfPath, else the environment variable
// QBL_PRINT_PDF (the tests set it), else the text value PrintPdfFile of the settings key
// Software\QBL.

#include <QString>

class QPrinter;
class QTextDocument;

// The PDF file used instead of a printer, as above; "" when none is set.
QString PrintPdfPath();
void SetPrintPdfPath(const QString &path);

// Prepares a printer for a job: the default printer, or PDF output as above. Returns the PDF
// path when printing goes to a file, "" when it goes to a real printer.
QString ConfigurePrinter(QPrinter &printer, const QString &jobName);

// Prints a text document as one job; false when the printer could not be opened.
bool PrintTextDocument(const QTextDocument &document, const QString &jobName);
