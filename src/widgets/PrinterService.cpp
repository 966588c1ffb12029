#include "widgets/PrinterService.h"

#include "platform/RegistryStore.h"
#include "platform/SafeFile.h"
#include "platform/UserFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

#include <fcntl.h>
#include <sys/stat.h>

namespace {
QString &pdfSetting() {
    static QString path;
    return path;
}
} // namespace

QString PrintPdfPath() {
    if (!pdfSetting().isEmpty())
        return pdfSetting();
    const QString env = qEnvironmentVariable("QBL_PRINT_PDF");
    if (!env.isEmpty())
        return env;
    const std::optional<RegValue> stored =
        RegReadValue(QStringLiteral("Software\\QBL"), QStringLiteral("PrintPdfFile"));
    return stored && stored->type == kRegSz ? stored->text : QString();
}

void SetPrintPdfPath(const QString &path) { pdfSetting() = path; }

bool CompletePdfFile(const QString &path) {
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly) || f.size() < 8)
        return false;
    // A PDF file ends with its end-of-file marker, followed by at most a line end or two.
    if (!f.seek(qMax<qint64>(0, f.size() - 32)))
        return false;
    return f.readAll().trimmed().endsWith("%%EOF");
}

namespace {
QString datedPdfStem(const QString &folder, const QDateTime &when) {
    return folder + QStringLiteral("/quorbel-print-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}
} // namespace

QString NewPrintPdfPath(const QString &folder, const QDateTime &when) {
    return FreeFileName(datedPdfStem(folder, when), QStringLiteral(".pdf"));
}

QString ConfigurePrinter(QPrinter &printer, const QString &jobName) {
    printer.setDocName(jobName);
    QString pdf = PrintPdfPath();
    if (pdf.isEmpty() && QPrinterInfo::defaultPrinter().isNull()) {
        const QString docs = DocumentsFolder();
        pdf = NewPrintPdfPath(docs.isEmpty() ? TempFolder() : docs, QDateTime::currentDateTime());
    }
    if (!pdf.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    }
    return pdf;
}

namespace {

// Makes the dated file of a print without a printer, now that the job is printed: under the name
// chosen, or under the next free one of this second when something (a link planted meanwhile, even
// one that leads nowhere) took that name. "" when none could be made.
QString claimDatedPdf(const QString &chosen) {
    RegularFile made = RegularFile::Open(chosen, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (made.isOpen())
        return chosen;
    if (!made.isTaken())
        return QString();
    const NewFile next = CreateNewFile(datedPdfStem(QFileInfo(chosen).absolutePath(), QDateTime::currentDateTime()),
                                       QStringLiteral(".pdf"));
    return next.path;
}

// Removes a dated file made for a print that failed, as long as it is still the empty file made.
void unclaimDatedPdf(const QString &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        QFile::remove(path);
}

// Prints the job into a new file beside `path` (SafeFileWriter) that takes the place of `path` only
// as a whole PDF file: a failed job leaves `path` as it was, and nothing is written through a link
// or into what is no regular file.
bool printToPdf(QPrinter &printer, const QString &path, const std::function<void(QPrinter &)> &print) {
    SafeFileWriter writer(path);
    const QString temporary = writer.TemporaryPath();
    if (temporary.isEmpty())
        return false;
    printer.setOutputFileName(temporary);
    print(printer);
    printer.setOutputFileName(path);
    if (!CompletePdfFile(temporary))
        return false; // the writer removes it
    return writer.Commit().ok;
}

} // namespace

PrintOutcome PrintOn(QPrinter &printer, const QString &pdfPath, const std::function<void(QPrinter &)> &print) {
    PrintOutcome outcome;
    outcome.pdfPath = pdfPath;
    outcome.noPrinter = !pdfPath.isEmpty() && PrintPdfPath().isEmpty();
    if (!printer.isValid() || (!pdfPath.isEmpty() && !QFileInfo(pdfPath).absoluteDir().exists()))
        return outcome;
    if (pdfPath.isEmpty()) {
        print(printer);
        outcome.ok = true;
        return outcome;
    }
    if (outcome.noPrinter) {
        outcome.pdfPath = claimDatedPdf(pdfPath);
        if (outcome.pdfPath.isEmpty())
            return outcome;
    }
    outcome.ok = printToPdf(printer, outcome.pdfPath, print);
    if (!outcome.ok && outcome.noPrinter)
        unclaimDatedPdf(outcome.pdfPath);
    return outcome;
}

PrintOutcome PrintTextDocument(const QTextDocument &document, const QString &jobName) {
    QPrinter printer;
    const QString pdf = ConfigurePrinter(printer, jobName);
    return PrintOn(printer, pdf, [&document](QPrinter &p) { document.print(&p); });
}

QString PrintStatusText(const PrintOutcome &outcome) {
    if (outcome.pdfPath.isEmpty())
        return QStringLiteral("The report was sent to the printer.");
    if (outcome.noPrinter)
        return QStringLiteral("No printer is set up: the report was saved as ") +
               QDir::toNativeSeparators(outcome.pdfPath);
    return QStringLiteral("The report was printed to ") + QDir::toNativeSeparators(outcome.pdfPath);
}
