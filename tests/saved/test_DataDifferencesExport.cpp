// The data-differences window's export: the grid, with its labels as the heading, goes through
// the Export dialog, unattended to a saved run's recorded file.

#include "ExportTestUtil.h"
#include "controls/DataGrid.h"
#include "datacompare/frmCompareData.h"
#include "platform/MsgBox.h"
#include "saved/DataDifferencesExport.h"
#include "saved/frmExport.h"
#include "support/Harness.h"

#include <QPushButton>
#include <gtest/gtest.h>

TEST(DataDifferencesExport, ExportButtonWritesTheRecordedFileOfASavedRun) {
    InstallDataDifferencesExport();
    frmCompareData w;
    w.SetTables(QStringLiteral("S"), QStringLiteral("Db1"), QStringLiteral("T"), 0, QStringLiteral("S"),
                QStringLiteral("Db2"), QStringLiteral("T"), 0);
    w.LoadData({QStringLiteral("id"), QStringLiteral("name")});
    DiffGridRow a, b;
    a.label = b.label = QStringLiteral("1");
    a.cells = {QStringLiteral("1"), QStringLiteral("x")};
    b.cells = {QStringLiteral("1"), QStringLiteral("y")};
    a.back = kColorSourceOfPair;
    b.back = kColorTargetOfPair;
    w.AddRow(a);
    w.AddRow(b);
    w.exportPath = qbltest::TestHome() + QStringLiteral("/diff.csv");
    w.exportType = kExportCsv;
    qbltest::ExpectMsgBox(QStringLiteral("Data was successfully exported to file\n\n'") + w.exportPath +
                              QStringLiteral("'\n\nDo you want to view that file now?\n"),
                          vbNo, QStringLiteral("Comma Delimited File Generated"));
    ASSERT_TRUE(frmCompareData::ExportHandler);
    frmCompareData::ExportHandler(w, true);
    EXPECT_EQ(ReadFileBytes(w.exportPath), QByteArray("Row,id,name\r\n1,1,x\r\n1,1,y\r\n"));
}
