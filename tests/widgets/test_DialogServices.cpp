// The file dialogs as tests answer them, and printing to the PDF file of a test.
#include "platform/MsgBox.h"
#include "platform/RegistryStore.h"
#include "state/Globals.h"
#include "support/Harness.h"
#include "widgets/FileDialogService.h"
#include "widgets/PrinterService.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

TEST(FileDialogs, ScriptedAnswersAndRequestsSeen) {
    qbltest::ExpectFileDialog(QString("/tmp/chosen.txt"));
    qbltest::ExpectFileDialog(std::nullopt);
    FileDialogRequest req;
    req.title = "Pick";
    req.open = false;
    EXPECT_EQ(RunFileDialog(req), std::optional<QString>("/tmp/chosen.txt"));
    EXPECT_EQ(RunFileDialog(req), std::nullopt);
    ASSERT_EQ(qbltest::FileDialogRequests().size(), 2);
    EXPECT_EQ(qbltest::FileDialogRequests()[0].title, "Pick");
    EXPECT_FALSE(qbltest::FileDialogRequests()[0].open);
}

// The saved comparisons' store in the test's HOME, with contents; restores the paths after.
class OwnStore {
public:
    OwnStore() : m_folder(gstrDataFolder), m_ini(gstrCompsIni) {
        gstrDataFolder = qbltest::TestHome() + "/data/";
        QDir().mkpath(gstrDataFolder);
        gstrCompsIni = gstrDataFolder + "qbl_comps.ini";
        QFile f(gstrCompsIni);
        if (f.open(QIODevice::WriteOnly))
            f.write("[Nightly]\r\nId=1\r\n");
    }
    ~OwnStore() {
        gstrDataFolder = m_folder;
        gstrCompsIni = m_ini;
    }
    static QString Refusal() {
        return "The file " + gstrCompsIni +
               " is one of the program's own files (the saved comparisons): an export never writes over it. "
               "Choose another file.";
    }

private:
    QString m_folder, m_ini;
};

// A save dialog refuses one of the program's own files as soon as it is chosen and asks again, with
// that name proposed; an open dialog takes it.
TEST(FileDialogs, ASaveDialogAsksAgainForTheProgramsOwnFile) {
    const OwnStore store;
    const QString other = qbltest::TestHome() + "/report.txt";
    qbltest::ExpectFileDialog(gstrCompsIni);
    qbltest::ExpectMsgBox(OwnStore::Refusal(), vbOK, "Quorbel", vbExclamation);
    qbltest::ExpectFileDialog(other);
    FileDialogRequest save;
    save.open = false;
    save.fileName = "20260101.txt";
    EXPECT_EQ(RunFileDialog(save), std::optional<QString>(other));
    ASSERT_EQ(qbltest::FileDialogRequests().size(), 2);
    EXPECT_EQ(qbltest::FileDialogRequests()[1].fileName, gstrCompsIni);

    qbltest::ExpectFileDialog(gstrCompsIni);
    FileDialogRequest open;
    EXPECT_EQ(RunFileDialog(open), std::optional<QString>(gstrCompsIni));
}

// The real save dialog, driven by keys: the program's own file typed and Enter is refused before
// the dialog's "replace?" question, the dialog stays open, and another name is taken.
TEST(FileDialogs, TheRealSaveDialogRefusesTheProgramsOwnFileBeforeAskingToReplaceIt) {
    const OwnStore store;
    SetFileDialogHandler(nullptr); // the real dialog for this test
    const QString other = qbltest::TestHome() + "/report.txt";
    qbltest::ExpectMsgBox(OwnStore::Refusal(), vbOK, "Quorbel", vbExclamation);
    bool askedToReplace = false, stayedOpen = false;
    qbltest::OnNextModal([&](QWidget *modal) {
        auto *dlg = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(nullptr, dlg);
        auto *name = dlg->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_NE(nullptr, name);
        // A "replace?" box would open inside the key press: it is noted and closed.
        auto *watch = new QTimer(dlg);
        QObject::connect(watch, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                    askedToReplace = true;
                    box->done(QMessageBox::No);
                }
        });
        watch->start(10);
        name->setText(gstrCompsIni);
        QTest::keyClick(name, Qt::Key_Return);
        stayedOpen = dlg->isVisible();
        name->setText(other);
        QTest::keyClick(name, Qt::Key_Return);
    });
    FileDialogRequest save;
    save.open = false;
    save.initialFolder = qbltest::TestHome();
    EXPECT_EQ(RunFileDialog(save), std::optional<QString>(other));
    EXPECT_FALSE(askedToReplace) << "refused before the replace question";
    EXPECT_TRUE(stayedOpen) << "the user chooses again in the same dialog";
    QFile f(gstrCompsIni);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[Nightly]\r\nId=1\r\n"));
}

TEST(Printer, PrintsToThePdfFileOfTheTest) {
    ASSERT_EQ(PrintPdfPath(), qbltest::PrintPdfFile());
    ASSERT_TRUE(qbltest::PrintPdfFile().startsWith(qbltest::TestHome()));
    QTextDocument doc("Hello printer");
    const PrintOutcome printed = PrintTextDocument(doc, "job");
    ASSERT_TRUE(printed.ok);
    EXPECT_EQ(printed.pdfPath, qbltest::PrintPdfFile());
    EXPECT_FALSE(printed.noPrinter); // a chosen file, used as it stands
    QFile f(qbltest::PrintPdfFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");

    SetPrintPdfPath(qbltest::TestHome() + "/setting.pdf");
    QPrinter printer;
    EXPECT_EQ(ConfigurePrinter(printer, "x"), qbltest::TestHome() + "/setting.pdf");
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    // with neither the call nor the environment, the stored setting gives the path
    SetPrintPdfPath(QString());
    const QByteArray env = qgetenv("QBL_PRINT_PDF");
    qunsetenv("QBL_PRINT_PDF");
    RegWriteValue("Software\\QBL", "PrintPdfFile", RegValue::Text(qbltest::TestHome() + "/stored.pdf"));
    EXPECT_EQ(PrintPdfPath(), qbltest::TestHome() + "/stored.pdf");
    qputenv("QBL_PRINT_PDF", env);
    // a PDF path in a missing folder fails instead of printing nowhere
    SetPrintPdfPath(qbltest::TestHome() + "/missing/x.pdf");
    EXPECT_FALSE(PrintTextDocument(doc, "job").ok);
}

// Each print without a printer or a chosen file gets a name of its own.
TEST(Printer, NewPdfNamesAreDatedAndNeverTaken) {
    const QString folder = qbltest::TestHome();
    const QDateTime when(QDate(2026, 12, 14), QTime(21, 5, 9));
    const QString first = folder + "/quorbel-print-20261214-210509.pdf";
    EXPECT_EQ(NewPrintPdfPath(folder, when), first);
    for (const QString &taken : {first, folder + "/quorbel-print-20261214-210509-2.pdf"}) {
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(NewPrintPdfPath(folder, when), folder + "/quorbel-print-20261214-210509-3.pdf");
    EXPECT_EQ(NewPrintPdfPath(folder, when.addSecs(1)), folder + "/quorbel-print-20261214-210510.pdf");
}

// A print that cannot be written is a failed print, whatever stops it: a file size limit that
// cuts the PDF short (as a full disk does), or a device that takes nothing. No partial file stays.
TEST(Printer, AJobThatCannotBeWrittenFailsAndLeavesNoFile) {
    QTextDocument doc;
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("Line %1 of a report long enough to need several pages of PDF output.\n").arg(i);
    doc.setPlainText(text);

    const QString cut = qbltest::TestHome() + "/cut.pdf";
    SetPrintPdfPath(cut);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const PrintOutcome full = PrintTextDocument(doc, "job");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(full.ok);
    EXPECT_FALSE(QFile::exists(cut)) << "the cut file is removed";

    SetPrintPdfPath("/dev/full");
    EXPECT_FALSE(PrintTextDocument(doc, "job").ok);
    EXPECT_TRUE(QFileInfo("/dev/full").exists()) << "a device is never removed";

    // The same job with room to write is a whole PDF file.
    SetPrintPdfPath(cut);
    EXPECT_TRUE(PrintTextDocument(doc, "job").ok);
    EXPECT_TRUE(CompletePdfFile(cut));
    SetPrintPdfPath(QString());
}

// A print with no printer is saved under a dated name nothing stands at: a link planted under that
// name, even one that leads nowhere, is neither taken for a free name nor written through, also
// when it is planted between the choice of the name and the print.
TEST(Printer, APrintWithoutAPrinterIsWrittenThroughNoLink) {
    const QString folder = qbltest::TestHome();
    const QString elsewhere = folder + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const auto everything = [&elsewhere] {
        return QDir(elsewhere).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QDateTime when(QDate(2026, 12, 14), QTime(21, 5, 9));
    ASSERT_TRUE(QFile::link(elsewhere + "/first.pdf", folder + "/quorbel-print-20261214-210509.pdf"));
    EXPECT_EQ(NewPrintPdfPath(folder, when), folder + "/quorbel-print-20261214-210509-2.pdf");

    const QByteArray env = qgetenv("QBL_PRINT_PDF");
    qunsetenv("QBL_PRINT_PDF");
    SetPrintPdfPath(QString());
    QPrinter printer;
    const QString chosen = ConfigurePrinter(printer, "job");
    qputenv("QBL_PRINT_PDF", env);
    if (chosen.isEmpty())
        GTEST_SKIP() << "a printer is set up here";
    ASSERT_TRUE(QFile::link(elsewhere + "/late.pdf", chosen));
    QTextDocument doc("Hello printer");
    qunsetenv("QBL_PRINT_PDF");
    const PrintOutcome printed = PrintOn(printer, chosen, [&doc](QPrinter &p) { doc.print(&p); });
    qputenv("QBL_PRINT_PDF", env);
    EXPECT_TRUE(printed.ok);
    EXPECT_TRUE(printed.noPrinter);
    EXPECT_NE(printed.pdfPath, chosen);
    EXPECT_TRUE(CompletePdfFile(printed.pdfPath)) << printed.pdfPath.toStdString();
    EXPECT_FALSE(QFileInfo(printed.pdfPath).isSymLink());
    EXPECT_TRUE(everything().isEmpty()) << everything().join(' ').toStdString();
}

// A chosen PDF file is replaced by each print, but what stands in its place and is no regular file
// of its own is never written through or waited on: the print fails and leaves it as it was.
TEST(Printer, AChosenPdfFileThatIsNoFileFailsThePrint) {
    const QString home = qbltest::TestHome();
    ASSERT_TRUE(QDir().mkpath(home + "/elsewhere"));
    ASSERT_TRUE(QFile::link(home + "/elsewhere/absent.pdf", home + "/dangling.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(home + "/fifo.pdf").constData(), 0600), 0);
    QTextDocument doc("Hello printer");
    for (const char *name : {"/dangling.pdf", "/fifo.pdf"}) {
        SCOPED_TRACE(name);
        SetPrintPdfPath(home + name);
        EXPECT_FALSE(PrintTextDocument(doc, "job").ok);
    }
    SetPrintPdfPath(QString());
    EXPECT_FALSE(QFileInfo::exists(home + "/elsewhere/absent.pdf"));
    EXPECT_TRUE(QFileInfo(home + "/dangling.pdf").isSymLink());
    EXPECT_EQ(QFileInfo(home + "/fifo.pdf").size(), 0);
}

} // namespace
