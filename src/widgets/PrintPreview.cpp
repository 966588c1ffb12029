#include "widgets/PrintPreview.h"

#include "platform/MsgBox.h"
#include "state/OwnFiles.h"

#include <QPaintEngine>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {

// True while the preview draws its pages: the printer then paints on the preview's own engine
// (pictures of the pages), not on the printer or a file.
bool DrawsPreviewPages(QPrinter &printer) {
    const QPaintEngine *engine = printer.paintEngine();
    return engine && engine->type() == QPaintEngine::Picture;
}

} // namespace

void ShowPrintPreview(QPrinter &printer, QWidget *owner, const QString &title,
                      const std::function<void(QPrinter &)> &paint) {
    const QPrinter::OutputFormat format = printer.outputFormat();
    const QString file = printer.outputFileName();
    QPrintPreviewDialog preview(&printer, owner);
    preview.setWindowTitle(title);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter *target) {
        // A print (not the preview's pages) to a file: the file is checked before anything is drawn.
        const QString refused = DrawsPreviewPages(*target) ? QString() : OwnFileExportRefusal(target->outputFileName());
        if (refused.isEmpty()) {
            paint(*target);
            return;
        }
        MsgBox(refused, vbExclamation);
        target->setOutputFormat(format);
        target->setOutputFileName(file);
    });
    preview.exec();
}
