#include "mainwindow/frmMainMenuCommands.h"

#include "controls/PvListBox.h"
#include "controls/ScriptPane.h"
#include "core/CatalogFill.h"
#include "core/ServerList.h"
#include "core/frmAbout.h"
#include "core/frmDeleteServer.h"
#include "core/frmTimeout.h"
#include "core/frmTip.h"
#include "datacompare/frmCompareDataOptions.h"
#include "datacompare/frmIgnoreColumns.h"
#include "db/ObjectTypes.h"
#include "mainwindow/DeveloperMenu.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmMainServices.h"
#include "platform/Hourglass.h"
#include "platform/MsgBox.h"
#include "schemacompare/CompareAllCommands.h"
#include "schemacompare/StripCommentsWindow.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/IgnoredColumnsStore.h"
#include "widgets/modControlHelpers.h"
#include "widgets/modHelp.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>

namespace MenuCommands {

namespace {

const QString kModule = QStringLiteral("frmMain");
const QString kGap = QStringLiteral("\r\n\r\n");

// The replay state the comparison commands hand on (not a replay unless a saved run is playing).
tCompareAllReplay ReplayOf(const frmMain &w) {
    tCompareAllReplay replay;
    replay.playing = w.mblnPlayingSavedComp;
    replay.exportFilePath = w.mstrSavedFullExportFilePath;
    return replay;
}

// Runs a guarded command: nothing while the window is busy, else the command with the flag held
// (given back also after an error, which is reported under the procedure's name).
template <typename F> void Guarded(frmMain &w, const QString &procedure, F &&command) {
    if (w.mblnBusy)
        return;
    BusyGuard busy(w.mblnBusy);
    try {
        command();
    } catch (const std::exception &e) {
        ReportException(e, kModule, procedure);
    }
}

// Runs a command that starts a run while it holds the window's single-run slot; nothing at all
// while another run holds it.
template <typename F> void AsTheOneRun(F &&command) {
    const frmMain::SingleRun run;
    if (run.held())
        command();
}

// The text of panel `index`'s pane, trimmed; "" for an index other than 0 or 1.
QString PaneText(const frmMain &w, int index) {
    return index == 0 || index == 1 ? w.Panel(index).txtTXProc->text().trimmed() : QString();
}

bool AnyPaneHasText(const frmMain &w) { return !PaneText(w, 0).isEmpty() || !PaneText(w, 1).isEmpty(); }

const QString kSectionsTitle = QStringLiteral("Compare Highlighted Sections");
const QString kSectionsHint =
    QStringLiteral("Please select some section in Source text first, then some section in Target, and then "
                   "(immediately after highlighting Target) right click and select 'Compare Highlighted Sections'.");

} // namespace

// ===================================================================================== File

void FileRefresh(frmMain &w, int index) {
    if (!w.CheckMDAC())
        return;
    w.mintPopUpIndex = index;
    w.RefreshDisplayForPanel(index);
}

void RunSavedComparison(frmMain &w) {
    AsTheOneRun([&w] {
        if (w.CheckMDAC())
            MainServices::RunSavedProcess(&w, 0);
    });
}

// ===================================================================================== comparisons

void CompareByType(frmMain &w, int typeIndex, bool selective, bool detailed) {
    AsTheOneRun([&] {
        MenuCompareAll_Click(&w, typeIndex, w.PanelDatabase(0), w.PanelDatabase(1), selective, detailed, ReplayOf(w));
    });
}

void CompareDataSelectedTables(frmMain &w) {
    AsTheOneRun(
        [&w] { DataCompareSelective(&w, 0, w.PanelDatabase(0), w.PanelDatabase(1), true, false, ReplayOf(w)); });
}

void CompareDataAllTables(frmMain &w) {
    AsTheOneRun([&w] {
        Guarded(w, QStringLiteral("DataCompareAll"), [&w] {
            if (!AnyPaneHasText(w)) {
                MsgBox(QStringLiteral("Cannot compare - the list of objects is empty."), vbInformation,
                       QStringLiteral("Cannot Compare"));
                return;
            }
            DataCompareAll(&w, w.PanelDatabase(0), w.PanelDatabase(1));
        });
    });
}

// ===================================================================================== SQL

void SqlCreate(frmMain &w, int index) {
    // The statement goes through the report text that every run shares: one run at a time.
    AsTheOneRun([&w, index] {
        if (!w.CheckMDAC())
            return;
        w.mintPopUpIndex = index;
        BuildSQLCreateStatement(w);
    });
}

void BuildSQLCreateStatement(frmMain &w) {
    const int index = w.mintPopUpIndex;
    try {
        if (PaneText(w, index).isEmpty())
            MsgBox(QStringLiteral("Cannot continue - there is no structure displayed for selected object."),
                   vbInformation, QStringLiteral("Cannot Continue"));
        else
            w.BuildSQLCreateStatement(index);
    } catch (const std::exception &e) {
        ReportException(e, kModule, QStringLiteral("BuildSQLCreateStatement"));
    }
    w.mintPopUpIndex = -1;
}

// ===================================================================================== Tools

void AddServer(frmMain &w) {
    if (w.CheckMDAC())
        w.AddServer();
}

void RemoveServer(frmMain &w) {
    if (GetServersCount() < 1) {
        MsgBox(QStringLiteral("There are no servers stored in the list."), vbInformation);
        return;
    }
    if (!frmDeleteServer::ShowUp(&w))
        return;
    FillServersCombo(w.Panel(0).cmbServer, 0);
    FillServersCombo(w.Panel(1).cmbServer, 0);
    w.InitializeDisplay(false);
}

void FindObject(frmMain &w, int index) { w.mnuToolsFindInDb_Click(index); }

void AttachDatabaseMenu(frmMain &w) {
    if (!w.mblnBusy)
        DeveloperMenu::AttachDatabase(&w);
}

void IgnoredColumnsList(frmMain &w, int mode) {
    Guarded(w,
            mode == 1 ? QStringLiteral("mnuToolsIgnoredColsData_Click")
                      : QStringLiteral("mnuToolsIgnoredColsStruct_Click"),
            [&w, mode] { frmIgnoreColumnsView::ShowUp(mode, &w); });
}

void Timeout(frmMain &w) { frmTimeout::ShowUp(&w); }

// ===================================================================================== Help

void TipOfDay(frmMain &w) { frmTip::ShowUp(&w); }

void TechnicalSupport(frmMain &w) { ShowHelpContext(&w, kHelpTechSupport); }

void About(frmMain &window) { frmAbout::ShowUp(&window); }

// ===================================================================================== Debug

void DebugDataComparisonOptions(frmMain &w) {
    // Shown for a look at the dialog: with no pair of tables there are no settings to store, so
    // Continue is off (it would write settings for a table without a name).
    frmCompareDataOptions dialog(&w);
    dialog.cmdOK->setEnabled(false);
    dialog.exec();
}

void DebugStripComments(frmMain &w) {
    frmSpare window(&w);
    window.exec();
}

// ===================================================================================== pop-up

void PopUpOpening(frmMain &w) {
    const bool enabled = AnyPaneHasText(w);
    for (QAction *a : {w.mnuPopUpRefresh, w.mnuPopUpShowColorSchema, w.mnuPopUpIgnoreCols, w.mnuPopUpCompareSections})
        a->setEnabled(enabled);
    if (enabled)
        w.mnuPopUpIgnoreCols->setEnabled(w.CurrentObjectType() == otTable);
}

void PopUpRefresh(frmMain &w) {
    if (w.mintPopUpIndex >= 0 && w.CheckMDAC())
        w.RefreshDisplayForPanel(w.mintPopUpIndex);
}

void PopUpIgnoreColumns(frmMain &w) {
    if (!w.CheckMDAC() || !w.AreTablesActive())
        return;
    const int index = w.mintPopUpIndex;
    if (PaneText(w, index).isEmpty()) {
        MsgBox(QStringLiteral("Cannot continue - there is no structure displayed for selected table."), vbInformation,
               QStringLiteral("Cannot Continue"));
        return;
    }
    const QString table = GetListCurrentItemText(w.Panel(index).pvlSqlObj);
    frmIgnoreColumnsAdd::ShowUp(icmStructureComparison, index, gudtCurServer[index].strName, w.PanelDatabase(index),
                                table, w.SelectedObjectId(index), &w);
    w.mintPopUpIndex = -1;
}

void PopUpCompareSections(frmMain &w) {
    const frmMain::SingleRun run;
    if (!run.held() || !w.CheckMDAC())
        return;
    if (PaneText(w, 0).isEmpty() || PaneText(w, 1).isEmpty()) {
        MsgBox(QStringLiteral("Cannot continue - there is no structure displayed for selected object."), vbInformation,
               kSectionsTitle);
        return;
    }
    const QString source = w.Panel(0).txtTXProc->selectedText();
    const QString target = w.Panel(1).txtTXProc->selectedText();
    const char *const sides[2] = {"Source", "Target"};
    const QString selections[2] = {source, target};
    for (int i = 0; i < 2; ++i) {
        if (selections[i].isEmpty()) {
            MsgBox(QStringLiteral("Cannot continue - there is no highlighted section in ") + QLatin1String(sides[i]) +
                       QStringLiteral(" object.") + kGap + kSectionsHint,
                   vbInformation, kSectionsTitle);
            w.Panel(i).txtTXProc->setFocus();
            return;
        }
    }
    MainServices::CompareSelProcs(&w, true, source, target);
    w.mblnBusy = false;
}

} // namespace MenuCommands
