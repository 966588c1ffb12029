#include "saved/PageSetup.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrinter>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

bool RunPdfPageSetup(QPrinter &printer, QWidget *owner) {
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("PdfPageSetup"));
    dialog.setWindowTitle(QStringLiteral("Page Setup"));
    auto *size = new QComboBox(&dialog);
    size->setObjectName(QStringLiteral("cmbPaperSize"));
    const QList<QPageSize::PageSizeId> sizes = {QPageSize::A4, QPageSize::Letter, QPageSize::Legal, QPageSize::A3};
    for (QPageSize::PageSizeId id : sizes)
        size->addItem(QPageSize::name(id), int(id));
    size->setCurrentIndex(std::max(0, size->findData(int(printer.pageLayout().pageSize().id()))));
    auto *portrait = new QRadioButton(QStringLiteral("Portrait"), &dialog);
    auto *landscape = new QRadioButton(QStringLiteral("Landscape"), &dialog);
    portrait->setObjectName(QStringLiteral("optPortrait"));
    landscape->setObjectName(QStringLiteral("optLandscape"));
    (printer.pageLayout().orientation() == QPageLayout::Landscape ? landscape : portrait)->setChecked(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Paper size:"), size);
    form->addRow(QStringLiteral("Orientation:"), portrait);
    form->addRow(QString(), landscape);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    printer.setPageSize(QPageSize(QPageSize::PageSizeId(size->currentData().toInt())));
    printer.setPageOrientation(landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);
    return true;
}

} // namespace

bool RunPageSetup(QPrinter &printer, QWidget *owner) {
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return RunPdfPageSetup(printer, owner);
    QPageSetupDialog dialog(&printer, owner);
    return dialog.exec() == QDialog::Accepted;
}
