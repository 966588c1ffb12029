// The print preview's print, through Qt's own print dialog driven as a user does: "Print to File
// (PDF)" takes any name, and one of the program's own files, however it is spelled, is refused
// before anything is written over it.

#include "platform/MsgBox.h"
#include "platform/RegistryStore.h"
#include "state/Globals.h"
#include "support/Harness.h"
#include "support/PrintDialogDriver.h"
#include "support/SavedGlobals.h"
#include "widgets/PrintPreview.h"

#include <QDir>
#include <QFile>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <gtest/gtest.h>

namespace {

QByteArray Bytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The saved comparisons and the settings in the test's HOME, with contents.
class PrintPreview : public qbltest::GlobalsTest {
protected:
    void SetUp() override {
        gstrDataFolder = qbltest::TestHome() + "/data/";
        gstrCompsIni = gstrDataFolder + "qbl_comps.ini";
        Write(gstrCompsIni, kStore);
        Write(RegistryFilePath(), kSettings);
        m_folder = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(m_folder); }

    static constexpr const char *kStore = "[Nightly]\r\nId=1\r\n";
    static constexpr const char *kSettings = "Windows Registry Editor Version 5.00\r\n";

private:
    QString m_folder;
};

// Prints "Page" on the printer; counts the prints, apart from the preview's pages.
struct CountingJob {
    int prints = 0;
    void operator()(QPrinter &printer) {
        if (printer.paintEngine()->type() != QPaintEngine::Picture)
            ++prints;
        QPainter painter(&printer);
        painter.drawText(100, 100, QStringLiteral("Page"));
    }
};

} // namespace

// The print dialog accepted with Yes to its own "Overwrite?": one of the program's own files in
// any spelling is refused with the save dialogs' message, nothing is printed, the file stays as it
// was and the printer prints to its earlier file again; another file is printed to.
TEST_F(PrintPreview, APrintToTheProgramsOwnFileIsRefusedBeforeAnythingIsWritten) {
    const QString home = qbltest::TestHome();
    ASSERT_TRUE(QFile::link(gstrCompsIni, home + "/comps-link.pdf"));
    ASSERT_TRUE(QFile::link(gstrDataFolder, home + "/linked"));
    const struct {
        QString typed;
        QString own; // "" for a file of the user's
        const char *what;
    } cases[] = {
        {gstrCompsIni, gstrCompsIni, "the saved comparisons"},
        {"data/qbl_comps.ini", gstrCompsIni, "the saved comparisons"}, // the print dialog takes it in HOME
        {gstrDataFolder + "../data/./qbl_comps.ini", gstrCompsIni, "the saved comparisons"},
        {home + "/comps-link.pdf", gstrCompsIni, "the saved comparisons"},
        {home + "/linked/qbl_comps.ini", gstrCompsIni, "the saved comparisons"},
        {RegistryFilePath(), RegistryFilePath(), "the settings"},
        {home + "/report.pdf", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QDir::setCurrent(home);
        const QString printedTo = QDir::isRelativePath(c.typed) ? home + "/" + c.typed : c.typed;
        const QByteArray before = c.own.isEmpty() ? QByteArray() : Bytes(c.own);
        if (!c.own.isEmpty())
            qbltest::ExpectMsgBox("The file " + printedTo + " is one of the program's own files (" + c.what +
                                      "): an export never writes over it. Choose another file.",
                                  vbOK, "Quorbel", vbExclamation);
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(qbltest::PrintPdfFile());
        CountingJob job;
        qbltest::PrintFromNextPreviewToFile(c.typed, !c.own.isEmpty());
        ShowPrintPreview(printer, nullptr, "Report", std::ref(job));
        qbltest::CheckModalActionsTaken();
        if (c.own.isEmpty()) {
            EXPECT_EQ(job.prints, 1);
            EXPECT_TRUE(Bytes(c.typed).startsWith("%PDF"));
            continue;
        }
        EXPECT_EQ(job.prints, 0);
        EXPECT_EQ(Bytes(c.own), before);
        EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
        EXPECT_EQ(printer.outputFileName(), qbltest::PrintPdfFile());
    }
}
