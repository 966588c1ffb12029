// Compare Data (F9) on the demo's Orders tables: the comparison runs with the stored settings
// and shows the result grid with the differing pair and the target-only row in their colours.

#include "controls/DataGrid.h"
#include "controls/PvListBox.h"
#include "controls/ScriptPane.h"
#include "core/OptionSettings.h"
#include "datacompare/RecordCompare.h"
#include "datacompare/TableCompSettings.h"
#include "datacompare/frmCompareData.h"
#include "mainwindow/frmMain.h"
#include "platform/MsgBox.h"
#include "state/Globals.h"
#include "support/DemoServer.h"
#include "support/Harness.h"
#include "support/MainWindowFixture.h"
#include "util/modRegistry.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

TEST(MainWindowCompareData, F9ShowsTheDemoOrdersDifferences) {
    qbltest::EngineFixture fx(QStringLiteral("demo"));
    ASSERT_TRUE(qbltest::LoadDemoDatabases(fx));
    SetValueLong(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("ShowTipOfDay"), 0);
    SetValueLong(HKEY_CURRENT_USER, kRegKeyComparisons, QStringLiteral("ShowDataCompOpt"), 0);
    const QDir home(qbltest::TestHome());
    gstrTablesCompsIni = home.filePath(QStringLiteral("qbl_tables_comps.ini"));
    gstrIgnoredColsDataIni = home.filePath(QStringLiteral("qbl_ignored_cols_data.ini"));
    glngMaxRowsInDiffTable = 5000;
    gblnShowOwners = false;
    gblnAutoSelTargetObj = false;
    qbltest::StoreServer(fx.serverName());
    frmMain::SetMDACVersionOverride(0);
    const std::unique_ptr<frmMain> window = qbltest::OpenMainWindow();
    frmMain &w = *window;
    ASSERT_TRUE(qbltest::PickRow(w.Panel(0).pvlDb, QStringLiteral("Shop")));
    ASSERT_TRUE(qbltest::PickRow(w.Panel(1).pvlDb, QStringLiteral("ShopNext")));
    for (int i = 0; i < 2; ++i) // namesakes in other schemas show qualified
        ASSERT_TRUE(qbltest::PickRow(w.Panel(i).pvlSqlObj, QStringLiteral("dbo.Orders")));
    TableCompSettings sorted;
    sorted.sortKeys[0] = QStringLiteral("OrderID");
    SaveTableCompSettings(true, QStringLiteral("Shop"), QStringLiteral("dbo.Orders"), sorted);
    SaveTableCompSettings(false, QStringLiteral("ShopNext"), QStringLiteral("dbo.Orders"), sorted);

    QStringList rows;
    QList<QColor> colours;
    std::function<void(QWidget *)> drive = [&](QWidget *modal) {
        auto *result = qobject_cast<frmCompareData *>(modal);
        if (!result) {
            qbltest::OnNextModal(drive); // the progress window passes
            return;
        }
        DataGrid *g = result->VSFlexGrid1;
        for (int r = 1; r < g->Rows(); ++r) {
            rows << g->TextMatrix(r, 0) + QLatin1Char('|') + g->TextMatrix(r, 5);
            colours << g->CellBackColor(r, 0);
        }
        EXPECT_EQ(g->CellForeColor(1, 5), QColor(kColorDiffCell));
        EXPECT_EQ(result->lblStats[3]->text(), QStringLiteral("4"));
        EXPECT_EQ(result->lblStats[4]->text(), QStringLiteral("5"));
        EXPECT_EQ(result->lblStats[5]->text(), QStringLiteral("2"));
        EXPECT_EQ(result->lblGen[11]->text(), QStringLiteral("Comparison method: Record by Record"));
        qbltest::ClickButton(result, QStringLiteral("cmdExit"));
    };
    qbltest::OnNextModal(drive);
    if (w.Panel(0).txtTXProc->text() != w.Panel(1).txtTXProc->text())
        qbltest::ExpectMsgBox(
            QStringLiteral("Compared tables have different structures.\n\nDo you still want to compare "
                           "them?"),
            vbYes);
    w.actCompData->trigger(); // F9
    EXPECT_EQ(rows, (QStringList{"1|69.53", "1|72.10", "5|45.00"}));
    EXPECT_EQ(colours,
              (QList<QColor>{QColor(kColorSourceOfPair), QColor(kColorTargetOfPair), QColor(kColorTargetOnly)}));
}
