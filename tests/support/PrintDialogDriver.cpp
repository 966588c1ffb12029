#include "support/PrintDialogDriver.h"

#include "support/Harness.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <gtest/gtest.h>

namespace qbltest {

namespace {

// In the print dialog: "Print to File (PDF)", the file name and Print.
void PrintToFile(QWidget *dialog, const QString &file, bool exists) {
    ASSERT_NE(nullptr, qobject_cast<QPrintDialog *>(dialog)) << "the print dialog opens";
    auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    ASSERT_TRUE(printers && name && buttons);
    const int toFile = printers->findText(QStringLiteral("Print to File (PDF)"));
    ASSERT_GE(toFile, 0);
    printers->setCurrentIndex(toFile);
    name->setText(file);
    if (exists)
        OnNextModal([](QWidget *box) {
            auto *question = qobject_cast<QMessageBox *>(box);
            ASSERT_NE(nullptr, question) << "the print dialog asks before it overwrites";
            question->button(QMessageBox::Yes)->click();
        });
    buttons->button(QDialogButtonBox::Ok)->click();
}

} // namespace

void PrintFromNextPreviewToFile(const QString &file, bool exists) {
    OnNextModal([file, exists](QWidget *preview) {
        ASSERT_NE(nullptr, qobject_cast<QPrintPreviewDialog *>(preview)) << "the print preview opens";
        QAction *print = nullptr;
        for (QAction *action : preview->findChildren<QAction *>())
            if (action->text().remove(QLatin1Char('&')) == QLatin1String("Print"))
                print = action;
        ASSERT_NE(nullptr, print);
        OnNextModal([file, exists](QWidget *dialog) { PrintToFile(dialog, file, exists); });
        print->trigger();
    });
}

} // namespace qbltest
