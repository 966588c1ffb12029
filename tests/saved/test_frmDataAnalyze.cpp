// The data analyser window: a run over a table, least frequent values, records to analyse, Stop and
// Exit part-way, ignored columns, the no-data refusals, export, print, preview and page setup.

#include "ExportTestUtil.h"
#include "SavedTestUtil.h"

#include "controls/PvListBox.h"
#include "controls/ReportControl.h"
#include "datacompare/IgnoredColumns.h"
#include "datacompare/frmIgnoreColumns.h"
#include "platform/MsgBox.h"
#include "saved/frmDataAnalyze.h"
#include "state/Globals.h"
#include "support/Harness.h"
#include "support/PrintDialogDriver.h"
#include "support/SavedGlobals.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// The expected counts in the tests below follow from these six rows: Name holds Ann three times,
// one NULL, the text 'Null' and 'ann' once each, while City holds Oslo four times and Rome twice.
const QStringList kRows = {"1, N'Ann', N'Oslo'",  "2, NULL, N'Oslo'",   "3, N'Ann', N'Rome'",
                           "4, N'Null', N'Oslo'", "5, N'ann', N'Rome'", "6, N'Ann', N'Oslo'"};

// The report has 23 columns, and shorter entries leave the rest blank; trailing blanks are dropped
// so a City record compares as seven cells.
QStringList Record(const ReportControl &report, int row) {
    QStringList cells;
    for (int c = 0; c < report.ColumnCount(); ++c)
        cells << report.ItemText(row, c);
    while (!cells.isEmpty() && cells.last().isEmpty())
        cells.removeLast();
    return cells;
}

// Shows the analyser of D.dbo.T; `inside` runs once the window is activated, then it is closed.
void ShowAnalyser(frmDataAnalyze &analyser, const std::function<void(frmDataAnalyze *)> &inside) {
    // ShowUp blocks while the window is modal, and the window's load serves the message loop, so
    // the check is armed from the modal hook and polled rather than awaited.
    qbltest::OnNextModal([&](QWidget *) {
        WhenTrue([&] { return analyser.activated(); },
                 [&] {
                     inside(&analyser);
                     // Exit is clicked only if the body left the window open, so ShowUp returns
                     // either way.
                     if (analyser.isVisible())
                         analyser.cmdExit->click();
                 });
    });
    // Capturing by reference is sound because ShowUp does not return until the window is closed.
    analyser.ShowUp("[dbo].[T]", "T", "D", 0, 0);
}

class Analyser : public qbltest::GlobalsTest {
protected:
    // SetUp runs after the fixture members are built, so the table exists before any test shows
    // the analyser.
    void SetUp() override { MakeSourceTable(fx, kRows); }
    // The engine name "an" shows up as "embedded:an" in the titles and keys the tests expect.
    qbltest::EngineFixture fx{"an"};
    frmDataAnalyze analyser;
};

TEST_F(Analyser, ListsEachColumnsMostFrequentValues) {
    ShowAnalyser(analyser, [](frmDataAnalyze *a) {
        EXPECT_EQ(a->windowTitle(), "Data Analyzer     Table: T (Database: D, Server: embedded:an)");
        // The tests expect lblGen[3] to show the 6 rows and lblGen[9] the number of ignored
        // columns: 0 here, 3 and 1 in the tests that ignore columns.
        EXPECT_EQ(a->lblGen[3]->text(), "6");
        EXPECT_EQ(a->lblGen[2]->text(), "3");
        EXPECT_EQ(a->lblGen[9]->text(), "0");
        a->cmdStart->click();
    });
    const ReportControl &r = *analyser.rpcReport;
    // 23 columns: name, type and unique count, then ten value and count pairs; "Value 10" sits at
    // 3 + 2 × 9 = 21.
    ASSERT_EQ(r.ColumnCount(), 23);
    EXPECT_EQ(r.ColumnCaption(21), "Value 10");
    EXPECT_EQ(r.ColumnWidth(2), 90);
    EXPECT_EQ(r.ColumnAlignment(2), 1);
    ASSERT_EQ(r.RecordCount(), 3);
    EXPECT_EQ(Record(r, 0),
              (QStringList{"Id", "int", "6", "1", "1", "2", "1", "3", "1", "4", "1", "5", "1", "6", "1"}));
    // NULL and the text 'Null' are expected together as "Null" with 2, while 'Ann' and 'ann' stay
    // apart, giving 3 unique values.
    EXPECT_EQ(Record(r, 1), (QStringList{"Name", "nvarchar (20)", "3", "Ann", "3", "Null", "2", "ann", "1"}));
    EXPECT_EQ(Record(r, 2), (QStringList{"City", "nvarchar (20)", "2", "Oslo", "4", "Rome", "2"}));
    // Cell 3 holds the first value and cell 6 the second value's count; each is expected in its
    // own colour, and the unique-count cell in none.
    EXPECT_EQ(r.ItemBackColor(1, 3), QColor(255, 255, 192));
    EXPECT_EQ(r.ItemBackColor(1, 6), QColor(192, 255, 255));
    EXPECT_FALSE(r.ItemBackColor(1, 2).isValid());
}

TEST_F(Analyser, LeastFrequentFirstOverTheFirstRowsOnly) {
    ShowAnalyser(analyser, [](frmDataAnalyze *a) {
        a->rdbFrequency[1]->setChecked(true);
        // Only ids 1 to 3 are read, so Name has Ann twice and NULL once, and least frequent first
        // gives Null 1, Ann 2; City gives Rome 1, Oslo 2.
        a->fedRecsToAnalyze->setText("3");
        a->cmdStart->click();
        // The box must still hold the user's count after the run.
        EXPECT_EQ(a->fedRecsToAnalyze->text(), "3");
    });
    EXPECT_EQ(Record(*analyser.rpcReport, 1), (QStringList{"Name", "nvarchar (20)", "2", "Null", "1", "Ann", "2"}));
    EXPECT_EQ(Record(*analyser.rpcReport, 2), (QStringList{"City", "nvarchar (20)", "2", "Rome", "1", "Oslo", "2"}));
}

// The box of the records to analyse holds and shows every count the window writes in, in its
// grouped form; the user types at most 8 characters into it.
TEST_F(Analyser, RecordsBoxHoldsTheLargestCountWhole) {
    ShowAnalyser(analyser, [](frmDataAnalyze *a) {
        // Text set by the window itself is not held to the typing limit, up to the largest int in
        // grouped form.
        for (const char *count : {"1,000,001", "2,147,483,647"}) {
            a->fedRecsToAnalyze->setText(QString::fromLatin1(count));
            EXPECT_EQ(a->fedRecsToAnalyze->text(), QString::fromLatin1(count));
        }
        a->fedRecsToAnalyze->clear();
        a->fedRecsToAnalyze->setFocus();
        // Typing stops at 8 characters, so "1,234,5678" keeps only "1,234,56".
        QTest::keyClicks(a->fedRecsToAnalyze, QStringLiteral("1,234,5678"));
        EXPECT_EQ(a->fedRecsToAnalyze->text(), QStringLiteral("1,234,56"));
        a->fedRecsToAnalyze->setText(QStringLiteral("1,000,001"));
        a->fedRecsToAnalyze->end(false);
        // A 9-character text already in the box can still be shortened by Backspace.
        QTest::keyClick(a->fedRecsToAnalyze, Qt::Key_Backspace);
        EXPECT_EQ(a->fedRecsToAnalyze->text(), QStringLiteral("1,000,00")) << "a longer text can be shortened";
        const QFontMetrics metrics = a->fedRecsToAnalyze->fontMetrics();
        // The box must be wide enough for the longest grouped count plus room for its frame.
        EXPECT_GE(a->fedRecsToAnalyze->width(), metrics.horizontalAdvance(QStringLiteral("2,147,483,647")) + 8);
    });
}

// Stop while the second column is read: that column is listed with the rows counted so far, the
// third is not listed. Esc or the close box during a run closes the window after the current row.
TEST_F(Analyser, StopAndExitPartWay) {
    // Column 1 is Name, counting from 0; the expected Name entry holds only Ann and NULL, the
    // first two rows.
    analyser.onRowRead = [&](int column, int r) {
        if (column == 1 && r == 3)
            analyser.cmdStop->click();
    };
    ShowAnalyser(analyser, [](frmDataAnalyze *a) { a->cmdStart->click(); });
    // Id is complete and Name is partial, so exactly two records are listed and City is not.
    ASSERT_EQ(analyser.rpcReport->RecordCount(), 2);
    EXPECT_EQ(Record(*analyser.rpcReport, 1), (QStringList{"Name", "nvarchar (20)", "2", "Ann", "1", "Null", "1"}));

    const struct {
        const char *name;
        std::function<void(frmDataAnalyze &)> act;
    } exits[] = {
        {"Esc",
         [](frmDataAnalyze &a) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(a.rpcReport, &esc);
         }},
        {"close box", [](frmDataAnalyze &a) { a.windowHandle()->close(); }},
    };
    for (const auto &e : exits) {
        SCOPED_TRACE(e.name);
        // Each case uses a fresh window, because the first one is already closed.
        frmDataAnalyze second;
        second.onRowRead = [&](int column, int) {
            if (column == 1)
                e.act(second);
        };
        qbltest::OnNextModal([&](QWidget *) {
            WhenTrue([&] { return second.activated(); },
                     [&] {
                         // F5 starts the run just as Start does, here sent to the report.
                         QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
                         QApplication::sendEvent(second.rpcReport, &f5);
                     });
        });
        second.ShowUp("[dbo].[T]", "T", "D", 0, 0);
        EXPECT_FALSE(second.isVisible());
        EXPECT_FALSE(second.running());
        // Id and the partly read Name are still listed after the window closes.
        EXPECT_EQ(second.rpcReport->RecordCount(), 2);
    }
}

// Every column ignored: Start lists nothing, and Export and Print refuse.
TEST_F(Analyser, AllColumnsIgnoredGivesAnEmptyReport) {
    // Mode 3 matches the mode that ReadIgnoredColumns is given further down; the key joins server,
    // database and table.
    SaveIgnoredColumns(3, "embedded:an.D.T", {"Id", "Name", "City"}, 3);
    const QString hint = "\r\n\r\nClick button 'Start' (or press F5) to analyze data.";
    // The three messages are expected in click order: Export, then Print, then Print Preview.
    qbltest::ExpectMsgBox("There is no data to be exported." + hint, vbOK, "Quorbel", vbInformation);
    qbltest::ExpectMsgBox("There is no data to be printed." + hint, vbOK);
    qbltest::ExpectMsgBox("There is no data to be printed." + hint, vbOK);
    ShowAnalyser(analyser, [](frmDataAnalyze *a) {
        EXPECT_EQ(a->lblGen[9]->text(), "3");
        a->cmdStart->click();
        EXPECT_EQ(a->rpcReport->RecordCount(), 0);
        a->cmdExport->click();
        a->cmdPrint->click();
        a->cmdPrintPreview->click();
    });
}

// Its file of ignored columns there but unreadable, the analyser says so at Start and analyses
// nothing, never every column as if none were left out.
TEST_F(Analyser, AnIgnoredColumnsFileThatCannotBeReadIsSaidAndNothingIsAnalysed) {
    QFile::remove(gstrIgnoredColsDataAnalysisIni);
    // A directory at the file's path makes the file exist but unreadable as a regular file.
    ASSERT_TRUE(QDir().mkpath(gstrIgnoredColsDataAnalysisIni));
    qbltest::ExpectMsgBox("The table is not analysed: the columns to leave out could not be read (the file " +
                              gstrIgnoredColsDataAnalysisIni + " cannot be read: it is not a regular file).",
                          vbOK, "Quorbel", vbExclamation);
    ShowAnalyser(analyser, [](frmDataAnalyze *a) {
        a->cmdStart->click();
        EXPECT_EQ(a->rpcReport->RecordCount(), 0);
    });
}

TEST_F(Analyser, ExportsPrintsAndPreviews) {
    const QString path = qbltest::TestHome() + "/a.csv";
    QByteArray firstPrint;
    ShowAnalyser(analyser, [&](frmDataAnalyze *a) {
        a->cmdStart->click();
        qbltest::ExpectFileDialog(path);
        // No to quoting, so the fields below are written bare.
        qbltest::ExpectMsgBox("Data which has commas in it is split into separate pieces in comma separated values "
                              "file.\r\n\r\nTo prevent that, the program can wrap up data into quotation "
                              "marks.\r\n\r\nIf your data doesn't have commas, adding quotation marks is not "
                              "needed.\r\n\r\n\r\nDo you want to wrap up data into quotation marks?",
                              vbNo);
        qbltest::ExpectMsgBox("Data was successfully exported to file\r\n\r\n'" + path +
                                  "'\r\n\r\nDo you want to view that file now?\r\n",
                              vbNo);
        qbltest::OnNextModal([](QWidget *w) {
            // optGen1 is the option this test picks in the next dialog before OK.
            w->findChild<QRadioButton *>("optGen1")->setChecked(true);
            qbltest::ClickButton(w, "cmdOK");
        });
        a->cmdExport->click();

        a->cmdPrint->click();
        firstPrint = ReadFileBytes(qbltest::PrintPdfFile());
        QString previewTitle;
        qbltest::OnNextModal([&](QWidget *w) {
            previewTitle = w->windowTitle();
            w->close();
        });
        a->cmdPrintPreview->click();
        // The preview is expected to carry the analyser's own title.
        EXPECT_EQ(previewTitle, a->windowTitle());
        qbltest::OnNextModal([](QWidget *w) {
            ASSERT_EQ(w->objectName(), "PdfPageSetup");
            w->findChild<QRadioButton *>("optLandscape")->setChecked(true);
            w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        a->cmdPageSetup->click();
        a->cmdPrint->click();
    });
    // No header line is expected; each record has all 23 fields, and blanks are kept as empty
    // fields, so Id ends with eight commas.
    EXPECT_EQ(ReadFileBytes(path), QByteArray("Id,int,6,1,1,2,1,3,1,4,1,5,1,6,1,,,,,,,,\r\n"
                                              "Name,nvarchar (20),3,Ann,3,Null,2,ann,1,,,,,,,,,,,,,,\r\n"
                                              "City,nvarchar (20),2,Oslo,4,Rome,2,,,,,,,,,,,,,,,,\r\n"));
    // The wide report prints across the page from the first print on; the second print, after
    // Page Setup chose landscape, too.
    for (const QByteArray &pdf : {firstPrint, ReadFileBytes(qbltest::PrintPdfFile())}) {
        EXPECT_TRUE(pdf.startsWith("%PDF"));
        // The page size is read from the PDF's MediaBox, and width greater than height means
        // landscape.
        const auto box = QRegularExpression("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]").match(QString::fromLatin1(pdf));
        ASSERT_TRUE(box.hasMatch());
        EXPECT_GT(box.captured(1).toDouble(), box.captured(2).toDouble()) << "landscape page";
    }
}

// Print Preview, the printer button, "Print to File (PDF)" with the saved comparisons' file and Yes
// to the print dialog's "Overwrite?": the print is refused with the save dialogs' plain message,
// nothing is written over the file, and Print afterwards prints as before.
TEST_F(Analyser, APrintFromThePreviewNeverWritesOverTheProgramsOwnFiles) {
    UseTempSavedStore();
    // The saved-comparisons file gets known content so the test can prove it was left unchanged.
    WriteFileBytes(gstrCompsIni, "[Nightly]\r\nId=1\r\n");
    qbltest::ExpectMsgBox("The file " + gstrCompsIni +
                              " is one of the program's own files (the saved comparisons): an export never writes "
                              "over it. Choose another file.",
                          vbOK, "Quorbel", vbExclamation);
    bool previewClosed = false;
    ShowAnalyser(analyser, [&](frmDataAnalyze *a) {
        a->cmdStart->click();
        // True answers Yes to the print dialog's overwrite question.
        qbltest::PrintFromNextPreviewToFile(gstrCompsIni, true);
        a->cmdPrintPreview->click();
        // The preview closing puts the analyser back as the active modal window.
        previewClosed = QApplication::activeModalWidget() == a;
        // A normal Print after the refusal must still produce a PDF.
        a->cmdPrint->click();
    });
    EXPECT_TRUE(previewClosed);
    EXPECT_EQ(ReadFileBytes(gstrCompsIni), QByteArray("[Nightly]\r\nId=1\r\n"));
    EXPECT_TRUE(ReadFileBytes(qbltest::PrintPdfFile()).startsWith("%PDF"));
}

// Without a printer or a chosen PDF file each print gets its own dated PDF in the documents
// folder, and the line under the report names it; a chosen PDF file is named as well.
TEST_F(Analyser, PrintSaysWhereThePdfWent) {
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a default printer";
    const QString chosen = qbltest::PrintPdfFile();
    // Without the chosen-file variable, Print falls back to a dated file in the documents folder.
    qunsetenv("QBL_PRINT_PDF");
    QStringList written;
    ShowAnalyser(analyser, [&](frmDataAnalyze *a) {
        a->cmdStart->click();
        EXPECT_EQ(a->lblStatus->text(), "");
        const QString prefix = "No printer is set up: the report was saved as ";
        for (int i = 0; i < 2; ++i) {
            a->cmdPrint->click();
            const QString status = a->lblStatus->text();
            ASSERT_TRUE(status.startsWith(prefix)) << status.toStdString();
            // The status shows native separators, so they are converted back before comparing
            // paths.
            written << QDir::fromNativeSeparators(status.mid(prefix.size()));
        }
        // Setting the variable again routes the next print to the chosen file.
        qputenv("QBL_PRINT_PDF", chosen.toUtf8());
        a->cmdPrint->click();
        EXPECT_EQ(a->lblStatus->text(), "The report was printed to " + QDir::toNativeSeparators(chosen));
    });
    ASSERT_EQ(written.size(), 2);
    // Two prints in a row must not reuse the same file name.
    EXPECT_NE(written[0], written[1]);
    for (const QString &path : written) {
        EXPECT_EQ(QFileInfo(path).absolutePath(), qbltest::TestHome() + "/Documents");
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith("quorbel-print-")) << path.toStdString();
        EXPECT_TRUE(ReadFileBytes(path).startsWith("%PDF")) << path.toStdString();
    }
    EXPECT_TRUE(ReadFileBytes(chosen).startsWith("%PDF"));
}

// The common pick window, in its analysis mode, stores the unticked columns; the next run leaves
// them out. Leaving out every column is refused.
TEST_F(Analyser, IgnoreColumnsAppliesFromTheNextStart) {
    ShowAnalyser(analyser, [](frmDataAnalyze *a) {
        qbltest::OnNextModal([](QWidget *w) {
            auto *pick = qobject_cast<frmIgnoreColumnsAdd *>(w);
            ASSERT_NE(pick, nullptr);
            EXPECT_EQ(pick->windowTitle(), "Ignore Columns - Data Analysis");
            EXPECT_EQ(pick->lblGen[0]->text(), "Deselect columns which you want to be ignored during data analysis.");
            EXPECT_EQ(pick->lblTableName->text(), "Table: T (Database: D, Server: embedded:an)");
            ASSERT_EQ(pick->pvlSqlObj->Count(), 3);
            ASSERT_NE(pick->cmdHelp, nullptr);
            for (int i = 0; i < 3; ++i)
                pick->pvlSqlObj->SetChecked(i, false);
            qbltest::ExpectMsgBox("Please select at least one column or click Cancel button.", vbOK, "Quorbel",
                                  vbInformation);
            pick->cmdOK->click();
            EXPECT_TRUE(pick->isVisible());
            for (int i = 1; i < 3; ++i)
                pick->pvlSqlObj->SetChecked(i, true);
            pick->cmdOK->click();
        });
        a->btnIgnoreColumns->click();
        // The count updates on closing the pick window, but the report changes only at the next
        // Start.
        EXPECT_EQ(a->lblGen[9]->text(), "1");
        a->cmdStart->click();
    });
    ASSERT_EQ(analyser.rpcReport->RecordCount(), 2);
    EXPECT_EQ(analyser.rpcReport->ItemText(0, 0), "Name");
    QStringList stored;
    int mode = 3;
    // The file then holds exactly one ignored column for this table, namely Id.
    EXPECT_EQ(ReadIgnoredColumns(mode, "embedded:an.D.T", stored), 1);
    EXPECT_EQ(stored, QStringList{"Id"});
}

TEST(frmDataAnalyzeShowUp, EmptyTableShowsNoWindow) {
    qbltest::EngineFixture fx("an");
    MakeSourceTable(fx, {});
    qbltest::ExpectMsgBox("Table T (Database: D, Server: embedded:an) doesn't contain any data.", vbOK, "View Data",
                          vbInformation);
    frmDataAnalyze analyser;
    analyser.ShowUp("[dbo].[T]", "T", "D", 0, 0);
    // An empty table gives only the message, and the window is never activated, so ShowUp returns
    // without a modal loop.
    EXPECT_FALSE(analyser.activated());
}

} // namespace
