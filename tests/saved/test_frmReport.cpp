// The report window: loading, copy, export to a file, print, save, unattended runs, resizing.

#include "controls/ScriptPane.h"
#include "platform/MsgBox.h"
#include "saved/frmReport.h"
#include "schemacompare/modCompareSelected.h"
#include "state/Globals.h"
#include "support/Harness.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString kReport =
    QStringLiteral("Source: S1.db1.p\r\nTarget: S2.db2.p\r\n\r\nThe selected procedures are different.");
const QString kReportFile =
    QStringLiteral("Source: S1.db1.p\r\nTarget: S2.db2.p\r\n\r\nThe selected procedures are different.\r\n");

QByteArray ReadAll(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Opens the report through ShowUp; `inside` runs while it is shown, then the window is closed.
void ShowReport(const std::function<void(frmReport *)> &inside, bool playing = false,
                const QString &exportPath = QString(), bool print = false) {
    gstrReportText = kReport;
    frmReport f;
    qbltest::OnNextModal([&](QWidget *w) {
        auto *r = qobject_cast<frmReport *>(w);
        ASSERT_NE(r, nullptr);
        inside(r);
        r->cmdExit->click();
    });
    f.ShowUp("Comparison Report", "S1", "S2", "db1", "db2", "p", "p", 1, 35, 0, "0,1,0,0,0,0,0", -1, playing,
             exportPath, 0, 0, {}, {}, print, 0, 0);
    gstrReportText.clear();
}

struct FakeStore {
    QStringList calls;
    bool saveOk = true;
    FakeStore() {
        ReportSavedServices s;
        s.saveComparison = [this](QWidget *, const tReportComparison &c, QString &name) {
            calls << QStringLiteral("save %1/%2/%3 %4")
                         .arg(c.lngCompType)
                         .arg(c.lngCompSubType)
                         .arg(c.lngCompSubSubType)
                         .arg(c.strEncObjTypes);
            name = QStringLiteral("proc1");
            return saveOk;
        };
        s.addExportInfo = [this](const QString &name, const QString &file, int type) {
            calls << QStringLiteral("export %1 %2 %3").arg(name, QFileInfo(file).fileName()).arg(type);
            return true;
        };
        s.addPrintInfo = [this](const QString &name, bool print) {
            calls << QStringLiteral("print %1 %2").arg(name).arg(print);
            return true;
        };
        SetReportSavedServices(s);
    }
    ~FakeStore() { SetReportSavedServices({}); }
};

} // namespace

TEST(frmReport, LoadsTheReportAndOffersSaveOnlyForComparisons) {
    ShowReport([](frmReport *r) {
        EXPECT_EQ(r->windowTitle(), "Comparison Report");
        EXPECT_EQ(r->txtReport->text(), QString(kReport).replace("\r\n", "\n"));
        EXPECT_TRUE(r->cmdSave->isVisible());
        EXPECT_EQ(r->comparison().lngCompSubType, 35);
        EXPECT_EQ(r->comparison().strEncObjTypes, "0,1,0,0,0,0,0");
    });

    gstrReportText = "CREATE TABLE x (a int)";
    frmReport g;
    qbltest::OnNextModal([](QWidget *w) {
        auto *r = static_cast<frmReport *>(w);
        EXPECT_EQ(r->windowTitle(), "SQL CREATE Statement");
        EXPECT_FALSE(r->cmdSave->isVisible());
        EXPECT_TRUE(r->cmdPrint->isVisible());
        r->close();
    });
    g.ShowUp_Generic("SQL CREATE Statement");

    // Shown directly by its caller, with the caption set first.
    gstrReportText = "info";
    frmReport h;
    h.mstrFormCaption = "Database Information";
    h.HelpContextID = 8;
    qbltest::OnNextModal([](QWidget *w) {
        auto *r = static_cast<frmReport *>(w);
        EXPECT_EQ(r->windowTitle(), "Database Information");
        EXPECT_EQ(r->txtReport->text(), "info");
        EXPECT_FALSE(r->cmdSave->isVisible());
        r->reject();
    });
    h.exec();
    gstrReportText.clear();
}

TEST(frmReport, CopyToClipboard) {
    ShowReport([](frmReport *r) {
        QApplication::clipboard()->setText("old");
        r->cmdCopyClip->click();
        EXPECT_EQ(QApplication::clipboard()->text(), kReportFile);
    });
}

TEST(frmReport, ExportAsksForAFileAndWritesTheText) {
    const QString path = QDir(qbltest::TestHome()).filePath("out.txt");
    qbltest::ExpectFileDialog(path);
    ShowReport([](frmReport *r) { r->cmdCopyToFile->click(); });
    EXPECT_EQ(ReadAll(path), kReportFile.toLatin1());
    const auto requests = qbltest::FileDialogRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].title, "Specify Target File");
    EXPECT_TRUE(requests[0].fileName.endsWith("Report.txt"));

    // Cancelled: nothing written.
    const QString other = QDir(qbltest::TestHome()).filePath("none.txt");
    qbltest::ExpectFileDialog(std::nullopt);
    ShowReport([](frmReport *r) { r->cmdCopyToFile->click(); });
    EXPECT_FALSE(QFile::exists(other));
}

TEST(frmReport, PrintGoesToThePrinter) {
    ShowReport([](frmReport *r) {
        EXPECT_EQ(r->lblStatus->text(), QString());
        r->cmdPrint->click();
        EXPECT_EQ(r->lblStatus->text(),
                  "The report was printed to " + QDir::toNativeSeparators(qbltest::PrintPdfFile()));
    });
    const QByteArray pdf = ReadAll(qbltest::PrintPdfFile());
    EXPECT_TRUE(pdf.startsWith("%PDF"));
}

// Without a printer or a chosen PDF file every print gets its own PDF in the documents folder,
// and the window names it.
TEST(frmReport, PrintWithoutAPrinterSaysWhereEachPdfWent) {
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a default printer";
    qunsetenv("QBL_PRINT_PDF");
    QStringList written;
    ShowReport([&](frmReport *r) {
        for (int i = 0; i < 2; ++i) {
            r->cmdPrint->click();
            const QString prefix = QStringLiteral("No printer is set up: the report was saved as ");
            const QString status = r->lblStatus->text();
            ASSERT_TRUE(status.startsWith(prefix)) << status.toStdString();
            written << QDir::fromNativeSeparators(status.mid(prefix.size()));
        }
    });
    ASSERT_EQ(written.size(), 2);
    EXPECT_NE(written[0], written[1]);
    for (const QString &path : written) {
        EXPECT_EQ(QFileInfo(path).absolutePath(), qbltest::TestHome() + "/Documents");
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith("quorbel-print-")) << path.toStdString();
        EXPECT_TRUE(ReadAll(path).startsWith("%PDF")) << path.toStdString();
    }
}

TEST(frmReport, SaveComparisonRefusesWhileSavingIsNotAvailable) {
    qbltest::ExpectMsgBox(kSaveComparisonUnavailable, vbOK);
    ShowReport([](frmReport *r) {
        r->cmdSave->click();
        EXPECT_FALSE(r->dataSaved());
    });
}

TEST(frmReport, AfterSaveOnlyTheFirstExportOrPrintIsRecorded) {
    FakeStore store;
    const QString path = QDir(qbltest::TestHome()).filePath("r.txt");
    qbltest::ExpectFileDialog(path);
    qbltest::ExpectMsgBox("Export info:\n\n\t- export file:\t'" + path +
                              "'\n\t- export type:\t'N/A'\n\nwas added to the saved comparison process:\n\n\t- process "
                              "name:\t'proc1'\n\nNext time when this process is run, the program will automatically "
                              "export data to the above file.",
                          vbOK, QString(), vbInformation);
    ShowReport([](frmReport *r) {
        r->cmdSave->click();
        EXPECT_TRUE(r->dataSaved());
        r->cmdCopyToFile->click();
        EXPECT_FALSE(r->dataSaved());
        r->cmdPrint->click();
    });
    EXPECT_EQ(store.calls, (QStringList{"save 1/35/0 0,1,0,0,0,0,0", "export proc1 r.txt 0"}));
}

TEST(frmReport, CancelledExportKeepsThePrintForTheProcess) {
    FakeStore store;
    qbltest::ExpectFileDialog(std::nullopt);
    qbltest::ExpectMsgBox("Printing info was added to the saved comparison process:\n\n\t- process name:\t'proc1'\n\n"
                          "Next time when this process is run, the program will automatically print final report on "
                          "the default printer.",
                          vbOK);
    ShowReport([](frmReport *r) {
        r->cmdSave->click();
        r->cmdCopyToFile->click();
        EXPECT_TRUE(r->dataSaved());
        r->cmdPrint->click();
        EXPECT_FALSE(r->dataSaved());
    });
    EXPECT_EQ(store.calls, (QStringList{"save 1/35/0 0,1,0,0,0,0,0", "print proc1 1"}));
}

TEST(frmReport, UnattendedRunExportsAndPrintsByItself) {
    const QString path = QDir(qbltest::TestHome()).filePath("saved.txt");
    const QString later = QDir(qbltest::TestHome()).filePath("later.txt");
    qbltest::ExpectFileDialog(later);
    ShowReport(
        [&](frmReport *r) {
            QApplication::processEvents();
            EXPECT_TRUE(r->activated());
            EXPECT_EQ(ReadAll(path), kReportFile.toLatin1());
            EXPECT_TRUE(ReadAll(qbltest::PrintPdfFile()).startsWith("%PDF"));
            // Afterwards the window is an interactive one: Export asks for a file.
            r->cmdCopyToFile->click();
        },
        true, path, true);
    EXPECT_EQ(qbltest::FileDialogRequests().size(), 1);
    EXPECT_EQ(ReadAll(later), kReportFile.toLatin1());
}

TEST(frmReport, UnattendedRunWithPrintOnly) {
    ShowReport(
        [&](frmReport *r) {
            QApplication::processEvents();
            EXPECT_TRUE(r->activated());
        },
        true, QString(), true);
    EXPECT_TRUE(ReadAll(qbltest::PrintPdfFile()).startsWith("%PDF"));
    EXPECT_TRUE(qbltest::FileDialogRequests().isEmpty());
}

TEST(frmReport, ResizeMovesButtonsWithTheRightEdgeOnly) {
    ShowReport([](frmReport *r) {
        QApplication::processEvents();
        const QRect exit0 = r->cmdExit->geometry();
        const QSize text0 = r->txtReport->size();
        const QSize design = r->size();
        r->resize(design.width() + 100, design.height() + 50);
        QApplication::processEvents();
        EXPECT_EQ(r->cmdExit->x(), exit0.x() + 100);
        EXPECT_EQ(r->cmdExit->y(), exit0.y() + 50);
        EXPECT_EQ(r->txtReport->width(), text0.width() + 100);
        EXPECT_EQ(r->txtReport->height(), text0.height() + 50);
        // Narrower than the design: nothing moves horizontally.
        r->resize(design.width() - 200, design.height());
        QApplication::processEvents();
        EXPECT_EQ(r->cmdExit->x(), exit0.x() + 100);
        EXPECT_EQ(r->cmdExit->y(), exit0.y());
    });
}

TEST(frmReport, ClosingRemovesNotepadHandOverFiles) {
    const QString folder = qbltest::UseTempProgramFolder();
    const QStringList names{"20261214101010.tmp", "keep.tmp", "2026121410101.tmp", "20261214101010.txt"};
    for (const QString &n : names) {
        QFile f(QDir(folder).filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The folder the hand-over falls back to when the program folder cannot be written.
    const QString fallback = qbltest::TestHome() + "/.local/share/quorbel";
    QDir().mkpath(fallback);
    QFile inFallback(QDir(fallback).filePath(names[0]));
    ASSERT_TRUE(inFallback.open(QIODevice::WriteOnly));
    inFallback.close();
    ShowReport([](frmReport *) {});
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(names[0])));
    EXPECT_FALSE(inFallback.exists());
    for (int i = 1; i < names.size(); ++i)
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(names[i]))) << names[i].toStdString();
}

// The selected-object comparison hands its report here: the window opens with the comparison's
// kind and names, reads the text once, and the hand-over text is cleared when it closes.
TEST(ShowComparisonReport, OpensTheReportWindowWithTheComparison) {
    const tServer saved[2] = {gudtCurServer[0], gudtCurServer[1]};
    gudtCurServer[0].strName = "SRV1";
    gudtCurServer[1].strName = "SRV2";
    const tSelectedObjectsInfo info = MakeSelectedObjectsInfo(30, "db1", "db2", "v", "v", 0, 0);
    QString shown;
    qbltest::OnNextModal([&](QWidget *w) {
        auto *r = qobject_cast<frmReport *>(w);
        ASSERT_NE(r, nullptr);
        shown = r->txtReport->text();
        EXPECT_EQ(r->windowTitle(), "Comparison Report");
        EXPECT_EQ(r->HelpContextID, 3);
        EXPECT_EQ(r->comparison().lngCompType, 1);
        EXPECT_EQ(r->comparison().lngCompSubType, 35);
        EXPECT_EQ(r->comparison().lngCompSubSubType, 0);
        EXPECT_EQ(r->comparison().strEncObjTypes, "0,0,0,1,0,0,0");
        EXPECT_EQ(r->comparison().lngCompMethod, -1);
        EXPECT_EQ(r->comparison().strTableName1, "v");
        EXPECT_EQ(r->comparison().strServerName2, "SRV2");
        EXPECT_EQ(gstrReportText, kReport);
        r->close();
    });
    ShowComparisonReport(kReport, false, info, false, QString(), false, nullptr);
    EXPECT_EQ(shown, QString(kReport).replace("\r\n", "\n"));
    EXPECT_TRUE(gstrReportText.isEmpty());
    gudtCurServer[0] = saved[0];
    gudtCurServer[1] = saved[1];
}
