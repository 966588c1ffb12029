#include "platform/PrinterService.h"

#include "platform/RegistryStore.h"
#include "platform/UserFolders.h"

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

QString ConfigurePrinter(QPrinter &printer, const QString &jobName) {
    printer.setDocName(jobName);
    QString pdf = PrintPdfPath();
    if (pdf.isEmpty() && QPrinterInfo::defaultPrinter().isNull()) {
        const QString docs = DocumentsFolder();
        pdf = (docs.isEmpty() ? TempFolder() : docs) + QStringLiteral("/quorbel-print.pdf");
    }
    if (!pdf.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    }
    return pdf;
}

bool PrintTextDocument(const QTextDocument &document, const QString &jobName) {
    QPrinter printer;
    const QString pdf = ConfigurePrinter(printer, jobName);
    if (!printer.isValid())
        return false;
    if (!pdf.isEmpty() && !QFileInfo(pdf).absoluteDir().exists())
        return false;
    document.print(&printer);
    return pdf.isEmpty() || QFileInfo(pdf).isFile();
}
