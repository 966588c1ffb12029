#include "support/MainWindowFixture.h"

#include "controls/PvListBox.h"
#include "core/OptionSettings.h"
#include "state/Globals.h"
#include "support/DemoServer.h"
#include "support/Harness.h"
#include "util/modRegistry.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qbltest {

std::unique_ptr<frmMain> OpenMainWindow(WindowStart start) {
    auto window = std::make_unique<frmMain>();
    window->Form_Activate();
    if (start == WindowStart::Connected)
        window->cmdConnect_Click();
    return window;
}

void PrepareComparisonSettings() {
    SetValueLong(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("ShowTipOfDay"), 0);
    SetValueLong(HKEY_CURRENT_USER, kRegKeyComparisons, QStringLiteral("ShowDataCompOpt"), 0);
    const QDir home(TestHome());
    gstrTablesCompsIni = home.filePath(QStringLiteral("qbl_tables_comps.ini"));
    gstrIgnoredColsDataIni = home.filePath(QStringLiteral("qbl_ignored_cols_data.ini"));
    gstrIgnoredColsStructIni = home.filePath(QStringLiteral("qbl_ignored_cols_struct.ini"));
    glngMaxRowsInDiffTable = 5000;
    gblnShowOwners = false;
    gblnAutoSelTargetObj = false;
    frmMain::SetMDACVersionOverride(0);
}

std::unique_ptr<frmMain> OpenOnDemoOrders(EngineFixture &fx) {
    if (!LoadDemoDatabases(fx)) {
        ADD_FAILURE() << "the demo databases did not load";
        return nullptr;
    }
    PrepareComparisonSettings();
    StoreServer(fx.serverName());
    std::unique_ptr<frmMain> window = OpenMainWindow();
    const bool picked = PickRow(window->Panel(0).pvlDb, QStringLiteral("Shop")) &&
                        PickRow(window->Panel(1).pvlDb, QStringLiteral("ShopNext")) &&
                        // namesakes in other schemas show qualified
                        PickRow(window->Panel(0).pvlSqlObj, QStringLiteral("dbo.Orders")) &&
                        PickRow(window->Panel(1).pvlSqlObj, QStringLiteral("dbo.Orders"));
    if (!picked) {
        ADD_FAILURE() << "Shop, ShopNext or dbo.Orders is missing from the main window's lists";
        return nullptr;
    }
    return window;
}

void ShowAndAnswerBoxesYes(frmMain &window, QStringList &texts) {
    window.show();
    QApplication::processEvents();
    ActivateWindow(&window);
    UseRealMsgBoxes([&texts](QMessageBox *box) {
        texts << box->text();
        (box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes) : box->button(QMessageBox::Ok))->click();
    });
}

bool PickRow(PvListBox *list, const QString &name, int id) {
    for (int r = 0; r < list->Count(); ++r) {
        if (list->CellText(r, 0) == name && (id < 1 || list->CellText(r, 2).toInt() == id)) {
            list->SetSelectedIndex(r);
            return true;
        }
    }
    return false;
}

} // namespace qbltest
