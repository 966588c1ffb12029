// The data-differences window's export: the grid, with its labels as the heading, goes through
// the Export dialog, unattended to a saved run's recorded file; an export after Save is recorded
// in the saved process; a saved run prints the differences.

#include "ExportTestUtil.h"
#include "SavedTestUtil.h"
#include "controls/DataGrid.h"
#include "datacompare/frmCompareData.h"
#include "platform/MsgBox.h"
#include "saved/DataDifferencesExport.h"
#include "saved/SavedComparisonHooks.h"
#include "saved/frmExport.h"
#include "saved/frmSaveComparison.h"
#include "saved/modSavedProcess.h"
#include "state/ErrorReport.h"
#include "state/RunOutcome.h"
#include "support/Harness.h"
#include "support/WriteFailure.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// A window holding one differing pair of table T (columns id, name) of S.Db1 and S.Db2.
void FillOnePair(frmCompareData &w) {
    w.SetTables(QStringLiteral("S"), QStringLiteral("Db1"), QStringLiteral("T"), 7, QStringLiteral("S"),
                QStringLiteral("Db2"), QStringLiteral("T"), 8);
    w.LoadData({QStringLiteral("id"), QStringLiteral("name")});
    DiffGridRow a, b;
    a.label = b.label = QStringLiteral("1");
    a.cells = {QStringLiteral("1"), QStringLiteral("x")};
    b.cells = {QStringLiteral("1"), QStringLiteral("y")};
    a.back = kColorSourceOfPair;
    b.back = kColorTargetOfPair;
    w.AddRow(a);
    w.AddRow(b);
}

} // namespace

TEST(DataDifferencesExport, ExportButtonWritesTheRecordedFileOfASavedRun) {
    InstallDataDifferencesExport();
    frmCompareData w;
    FillOnePair(w);
    w.exportPath = qbltest::TestHome() + QStringLiteral("/diff.csv");
    w.exportType = kExportCsv;
    qbltest::ExpectMsgBox(QStringLiteral("Data was successfully exported to file\n\n'") + w.exportPath +
                              QStringLiteral("'\n\nDo you want to view that file now?\n"),
                          vbNo, QStringLiteral("Comma Delimited File Generated"));
    ASSERT_TRUE(frmCompareData::ExportHandler);
    frmCompareData::ExportHandler(w, true);
    EXPECT_EQ(ReadFileBytes(w.exportPath), QByteArray("Row,id,name\r\n1,1,x\r\n1,1,y\r\n"));
}

// A saved run whose export the disk cannot hold fails (exit 3) and leaves the earlier export.
TEST(DataDifferencesExport, ASavedRunsExportToAFullDiskFailsTheRun) {
    InstallDataDifferencesExport();
    ResetRunOutcome();
    NoteComparisonOutcome(true);
    frmCompareData w;
    FillOnePair(w);
    w.exportPath = qbltest::TestHome() + QStringLiteral("/diff.htm");
    w.exportType = kExportHtml;
    WriteFileBytes(w.exportPath, "earlier export");
    ErrorReportRecorder reports;
    qbltest::ExpectMsgBox(QStringLiteral("The export operation was cancelled.\r\n"), vbOK,
                          QStringLiteral("HTML Export File"));
    {
        const qbltest::FileSizeLimit full(64);
        frmCompareData::ExportHandler(w, true);
    }
    EXPECT_EQ(ReadFileBytes(w.exportPath), QByteArray("earlier export"));
    EXPECT_EQ(reports.reports().size(), 1);
    EXPECT_EQ(RunExitCodeOf(CurrentRunOutcome()), kRunFailed);
    EXPECT_TRUE(CurrentRunOutcome().firstProblem.contains(w.exportPath))
        << CurrentRunOutcome().firstProblem.toStdString();
    ResetRunOutcome();
}

TEST(DataDifferencesExport, AnExportAfterSaveIsRecordedInTheProcess) {
    UseTempSavedStore();
    InstallDataDifferencesExport();
    frmCompareData w;
    FillOnePair(w);
    w.compMethod = 1;
    const QString name = QStringLiteral("T weekly");
    qbltest::OnNextModal([&](QWidget *modal) {
        auto *save = qobject_cast<frmSaveComparison *>(modal);
        ASSERT_NE(save, nullptr);
        save->txtProcessName->setText(name);
        qbltest::ClickButton(save, "cmdOK");
    });
    qbltest::ExpectMsgBox(QStringLiteral("Comparison process saved successfully."), vbOK);
    frmCompareData::SaveHandler(w);
    ASSERT_TRUE(w.saved);
    EXPECT_EQ(w.savedProcessName, name);

    const QString path = qbltest::TestHome() + QStringLiteral("/diff.htm");
    qbltest::OnNextModal([](QWidget *modal) { qbltest::ClickButton(modal, "cmdOK"); });
    qbltest::ExpectFileDialog(path);
    qbltest::ExpectMsgBox(QStringLiteral("HTML code was generated and saved in file \n\n'") + path +
                              QStringLiteral("'\n\nDo you want to view that file in your browser now?\n"),
                          vbNo);
    qbltest::ExpectMsgBox(ExportStepAddedText(path, kExportHtml, name), vbOK, QStringLiteral("Quorbel"), vbInformation);
    frmCompareData::ExportHandler(w, false);

    const tSavedProcess stored = GetSavedProcessDetails(name).process;
    EXPECT_EQ(stored.CompType, 0);
    EXPECT_EQ(stored.CompSubType, 40);
    EXPECT_EQ(stored.CompMethod, 1);
    EXPECT_EQ(stored.TableName1, QStringLiteral("T"));
    EXPECT_EQ(stored.ObjId1, 7);
    EXPECT_EQ(stored.ObjId2, 8);
    EXPECT_EQ(stored.ExportFilePath, path);
    EXPECT_EQ(stored.ExportType, kExportHtml);
}

TEST(DataDifferencesExport, ASavedRunPrintsTheDifferences) {
    InstallDataDifferencesExport();
    frmCompareData w;
    FillOnePair(w);
    w.savedPrint = true;
    QFile::remove(qbltest::PrintPdfFile());
    w.RunSavedSteps();
    EXPECT_TRUE(ReadFileBytes(qbltest::PrintPdfFile()).startsWith("%PDF"));
}

// The print lays out what the window shows: blanks as blanks (never a literal "&nbsp"), the
// header in the grid's own colour, every colour a whole one.
TEST(DataDifferencesExport, ThePrintShowsWhatTheWindowShows) {
    frmCompareData w;
    FillOnePair(w);
    const QString html = DifferencesPrintHtml(w);
    ASSERT_FALSE(html.isEmpty());
    QTextDocument document;
    document.setHtml(html);
    const QString text = document.toPlainText();
    EXPECT_FALSE(text.contains(QStringLiteral("&nbsp"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("name"))) << text.toStdString();
    const QRegularExpression colour(QStringLiteral("(?:BGCOLOR|COLOR)\\s*=\\s*\"?(#?[0-9A-Fa-f]+)"),
                                    QRegularExpression::CaseInsensitiveOption);
    int colours = 0;
    for (QRegularExpressionMatchIterator it = colour.globalMatch(html); it.hasNext(); ++colours) {
        const QString c = it.next().captured(1);
        EXPECT_TRUE(c.startsWith('#') && c.size() == 7) << c.toStdString();
    }
    EXPECT_GT(colours, 0);
    EXPECT_TRUE(html.contains(QStringLiteral("BGCOLOR = #") + w.VSFlexGrid1->BackColorFixed().name().mid(1).toUpper()))
        << "the header in the grid's colour";
}

// A long value is printed as the grid shows it, cut with its mark, and the print stays a page or
// two; the export still writes it whole.
TEST(DataDifferencesExport, ThePrintCutsALongValueAsTheGridDoes) {
    frmCompareData w;
    FillOnePair(w);
    const QString longValue = QString(4 * 1000 * 1000, QLatin1Char('v')) + QStringLiteral("END");
    w.VSFlexGrid1->SetTextMatrix(1, 2, longValue);
    const QString html = DifferencesPrintHtml(w);
    ASSERT_FALSE(html.isEmpty());
    EXPECT_LT(html.size(), 100000);
    EXPECT_FALSE(html.contains(QStringLiteral("END")));
    EXPECT_TRUE(html.contains(QStringLiteral("[cut: 4,000,003 characters in all]"))) << html.left(3000).toStdString();
    QTextDocument document;
    document.setPageSize(QSizeF(595, 842)); // A4 in points
    document.setHtml(html);
    EXPECT_LE(document.pageCount(), 2);
    EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("y")));
}

// A replayed comparison saved again from its window keeps the export file and type and the print
// step it ran with.
TEST(DataDifferencesExport, SavingAReplayAgainKeepsItsSteps) {
    UseTempSavedStore();
    frmCompareData w;
    FillOnePair(w);
    w.exportPath = qbltest::TestHome() + QStringLiteral("/job.csv");
    w.exportType = kExportCsv;
    w.savedPrint = true;
    qbltest::OnNextModal([](QWidget *modal) {
        auto *dialog = qobject_cast<frmSaveComparison *>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->optPrint->isChecked());
        dialog->txtProcessName->setText(QStringLiteral("Job"));
        qbltest::ClickButton(dialog, "cmdOK");
    });
    qbltest::ExpectMsgBox("Comparison process saved successfully.", vbOK);
    SaveDataComparison(w);
    const tSavedProcess stored = GetSavedProcessDetails(QStringLiteral("Job")).process;
    EXPECT_EQ(stored.ExportFilePath, w.exportPath);
    EXPECT_EQ(stored.ExportType, kExportCsv);
    EXPECT_TRUE(stored.Print);
    EXPECT_EQ(stored.TableName1, QStringLiteral("T"));
}
