#pragma once
// Printing. Output goes to the default printer; when there is none, or when a PDF path is set,
// it goes to a PDF file instead. A set PDF path is used as it stands (each print overwrites it);
// with no path set and no printer, each print gets its own dated file in the documents folder
// (NewPrintPdfPath). The PDF path comes from SetPrintPdfPath, else the environment variable
// QBL_PRINT_PDF (the tests set it), else the text value PrintPdfFile of the settings key
// Software\QBL.

#include <QString>

#include <functional>

class QDateTime;
class QPrinter;
class QTextDocument;

// The PDF file used instead of a printer, as above; "" when none is set.
QString PrintPdfPath();
void SetPrintPdfPath(const QString &path);

// The file for a print with no printer and no PDF path set: "quorbel-print-yyyyMMdd-HHmmss.pdf"
// in `folder` for the time `when`, with "-2", "-3", ... before ".pdf" when something stands at that
// name (a file, or a symbolic link even one that leads nowhere).
QString NewPrintPdfPath(const QString &folder, const QDateTime &when);

// Prepares a printer for a job: the default printer, or PDF output as above. Returns the PDF
// path when printing goes to a file, "" when it goes to a real printer.
QString ConfigurePrinter(QPrinter &printer, const QString &jobName);

// What became of a print job.
struct PrintOutcome {
    bool ok = false;        // false when the printer or the PDF file could not be written
    QString pdfPath;        // the PDF file the job went to; "" when it went to a real printer
    bool noPrinter = false; // no printer and no PDF path set: pdfPath is a new dated file
};

// True when the file at `path` is a whole PDF file (an ordinary file ending with its end marker).
bool CompletePdfFile(const QString &path);

// Runs one job on a printer ConfigurePrinter prepared (`pdfPath` being what it returned):
// `print` draws the job on the printer. A PDF file is written like every other file (WriteFileSafely's
// rules): the job goes to a new file beside it that takes its place only as a whole PDF file, so a
// job that fails (a full disk) leaves what was there, and a link that leads nowhere or to what is
// no regular file, a FIFO or a device in its place fails the job and is left as it is. The dated
// file of a print without a printer is made new when the job runs (exclusively: under the next
// free name of that second when something took the chosen one since); pdfPath names it.
PrintOutcome PrintOn(QPrinter &printer, const QString &pdfPath, const std::function<void(QPrinter &)> &print);

// Prints a text document as one job.
PrintOutcome PrintTextDocument(const QTextDocument &document, const QString &jobName);

// The line a window shows under a report it printed: where the job went.
QString PrintStatusText(const PrintOutcome &outcome);
