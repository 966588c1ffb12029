#include "platform/PrinterService.h"

#include "platform/RegistryStore.h"
#include "platform/UserFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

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

QString NewPrintPdfPath(const QString &folder, const QDateTime &when) {
    const QString stem = folder + QStringLiteral("/quorbel-print-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = stem + QStringLiteral(".pdf");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".pdf");
    return path;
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

PrintOutcome PrintTextDocument(const QTextDocument &document, const QString &jobName) {
    QPrinter printer;
    PrintOutcome outcome;
    outcome.pdfPath = ConfigurePrinter(printer, jobName);
    outcome.noPrinter = !outcome.pdfPath.isEmpty() && PrintPdfPath().isEmpty();
    const QString &pdf = outcome.pdfPath;
    if (!printer.isValid() || (!pdf.isEmpty() && !QFileInfo(pdf).absoluteDir().exists()))
        return outcome;
    document.print(&printer);
    outcome.ok = pdf.isEmpty() || QFileInfo(pdf).isFile();
    return outcome;
}
