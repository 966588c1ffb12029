#include "mainwindow/frmMainMenuCommands.h"

#include "controls/PvListBox.h"
#include "controls/ScriptPane.h"
#include "core/ServerList.h"
#include "core/frmDeleteServer.h"
#include "core/frmTip.h"
#include "datacompare/frmCompareDataOptions.h"
#include "datacompare/frmIgnoreColumns.h"
#include "db/ObjectTypes.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmMainServices.h"
#include "platform/Hourglass.h"
#include "platform/MsgBox.h"
#include "schemacompare/CompareAllCommands.h"
#include "schemacompare/StripCommentsWindow.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/IgnoredColumnsStore.h"
#include "util/modControlHelpers.h"
#include "util/modHelp.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>

namespace MenuCommands {

namespace {

const QString kModule = QStringLiteral("frmMain");
const QString kGap = QStringLiteral("\r\n\r\n");

OptionsDialog &OptionsDialogOverride() {
    static OptionsDialog dialog;
    return dialog;
}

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

// The text of panel `index`'s pane, trimmed; "" for an index other than 0 or 1.
QString PaneText(const frmMain &w, int index) {
    return index == 0 || index == 1 ? w.txtTXProc[index]->text().trimmed() : QString();
}

// The Id in column 2 of the object list's current row; 0 when none.
int CurrentObjectId(const frmMain &w, int index) {
    PvListBox *list = w.pvlSqlObj[index];
    const int row = list->SelectedIndex();
    return row >= 0 ? list->CellText(row, 2).toInt() : 0;
}

bool AnyPaneHasText(const frmMain &w) { return !PaneText(w, 0).isEmpty() || !PaneText(w, 1).isEmpty(); }

const QString kSectionsTitle = QStringLiteral("Compare Highlighted Sections");
const QString kSectionsHint =
    QStringLiteral("Please select some section in Source text first, then some section in Target, and then "
                   "(immediately after highlighting Target) right click and select 'Compare Highlighted Sections'.");

} // namespace

void SetOptionsDialog(OptionsDialog dialog) { OptionsDialogOverride() = std::move(dialog); }

// ===================================================================================== File

void FileRefresh(frmMain &w, int index) {
    if (!w.CheckMDAC())
        return;
    w.mintPopUpIndex = index;
    w.RefreshDisplayForPanel(index);
}

void RunSavedComparison(frmMain &w) {
    if (w.CheckMDAC())
        MainServices::RunSavedProcess(&w, 0);
}

// ===================================================================================== comparisons

void CompareByType(frmMain &w, int typeIndex, bool selective, bool detailed) {
    MenuCompareAll_Click(&w, typeIndex, w.PanelDatabase(0), w.PanelDatabase(1), selective, detailed, ReplayOf(w));
}

void CompareDataSelectedTables(frmMain &w) {
    DataCompareSelective(&w, 0, w.PanelDatabase(0), w.PanelDatabase(1), true, false, ReplayOf(w));
}

void CompareDataAllTables(frmMain &w) {
    Guarded(w, QStringLiteral("DataCompareAll"), [&w] {
        if (!AnyPaneHasText(w)) {
            MsgBox(QStringLiteral("Cannot compare - the list of objects is empty."), vbInformation,
                   QStringLiteral("Cannot Compare"));
            return;
        }
        DataCompareAll(&w, w.PanelDatabase(0), w.PanelDatabase(1));
    });
}

// ===================================================================================== SQL

void SqlCreate(frmMain &w, int index) {
    if (!w.CheckMDAC())
        return;
    w.mintPopUpIndex = index;
    BuildSQLCreateStatement(w);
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
    FillServersCombo(w.cmbServer[0], 0);
    FillServersCombo(w.cmbServer[1], 0);
    w.InitializeDisplay(false);
}

void FindObject(frmMain &w, int index) { w.mnuToolsFindInDb_Click(index); }

void AttachDatabaseMenu(frmMain &w) {
    if (w.mblnBusy)
        return;
    DebugAttachDatabase(w);
}

void AttachDatabase(frmMain &w) { w.AttachDatabase(); }

void IgnoredColumnsList(frmMain &w, int mode) {
    Guarded(w,
            mode == 1 ? QStringLiteral("mnuToolsIgnoredColsData_Click")
                      : QStringLiteral("mnuToolsIgnoredColsStruct_Click"),
            [&w, mode] { frmIgnoreColumnsView::ShowUp(mode, &w); });
}

void Timeout(frmMain &) { MainServices::NotAvailableYet(QStringLiteral("The command timeout dialog")); }

namespace {

// What the options re-application compares before and after the dialog.
struct OptionValues {
    bool showOwners;
    int cursorLocation;
    int cacheSize;
    bool analyzeConstraints;
};

OptionValues CurrentOptionValues() {
    return {gblnShowOwners, glngCursorLocation, glngCacheSize, gblnAnalyzeConstraints};
}

bool ShowOptionsDialog(frmMain &w) {
    if (OptionsDialogOverride())
        return OptionsDialogOverride()(&w);
    MainServices::NotAvailableYet(QStringLiteral("The options dialog"));
    return false;
}

// Shows or hides the owner combos; with owners on, reloads them (or, with no database in either
// panel, re-initialises the panels). True when the panels were re-initialised.
bool ReapplyShowOwners(frmMain &w) {
    w.ArrangeOwnerControls();
    if (!gblnShowOwners)
        return false;
    if (w.PanelDatabase(0).isEmpty() && w.PanelDatabase(1).isEmpty()) {
        w.InitializeDisplay(false);
        return true;
    }
    for (int i = 0; i < 2; ++i)
        MainServices::LoadOwners(gudtCurServer[i], w.PanelDatabase(i), w.cmbType, w.cmbOwners[i]);
    return false;
}

void ReapplyAnalyzeConstraints(frmMain &w) {
    MsgBox(QStringLiteral("Setting 'Treat Constraints as a separate object type' changed.") + kGap +
               QStringLiteral("Please click OK and wait while the display is refreshed."),
           vbInformation);
    FillObjectTypeCombo(w.cmbType);
    w.InitializeDisplay(false);
    w.ConstraintsMenuItems_MaintainVisibility();
}

} // namespace

void Options(frmMain &w) {
    try {
        const OptionValues before = CurrentOptionValues();
        if (!ShowOptionsDialog(w))
            return;
        // With owners switched on and no database open the panels were just re-initialised: the
        // connection and cache notes have nothing to say then. The type list and the Constraints
        // entries still follow their option.
        bool reinitialised = false;
        if (gblnShowOwners != before.showOwners)
            reinitialised = ReapplyShowOwners(w);
        if (!reinitialised && glngCursorLocation != before.cursorLocation) {
            MsgBox(QStringLiteral("Cursor location setting was changed.") + kGap +
                       QStringLiteral("Please click OK and wait while the connections are refreshed."),
                   vbInformation);
            w.InitializeDisplay(false);
        }
        if (!reinitialised && glngCacheSize != before.cacheSize && glngCursorLocation != 2) {
            MsgBox(QStringLiteral("Cache Size setting was changed.") + kGap +
                       QStringLiteral("Please note that this setting has meaning only when Cursor Location is set "
                                      "to server-side."),
                   vbInformation);
        }
        if (gblnAnalyzeConstraints != before.analyzeConstraints)
            ReapplyAnalyzeConstraints(w);
    } catch (const std::exception &e) {
        ReportException(e, kModule, QStringLiteral("mnuToolsOptions_Click"));
    }
}

// ===================================================================================== Help

void TipOfDay(frmMain &w) { frmTip::ShowUp(&w); }

void TechnicalSupport(frmMain &w) { ShowHelpContext(&w, kHelpTechSupport); }

void About(frmMain &) { MainServices::NotAvailableYet(QStringLiteral("The about box")); }

// ===================================================================================== Debug

bool DebugSourceReady(frmMain &w) {
    if (!w.CheckMDAC() || !w.ServerInfoSet())
        return false;
    if (w.PanelDatabase(0).isEmpty()) {
        MsgBox(QStringLiteral("Please connect to the server first."), vbExclamation);
        return false;
    }
    return true;
}

void DebugCreateObjects(frmMain &w) {
    if (DebugSourceReady(w))
        MainServices::NotAvailableYet(QStringLiteral("Creating copies of an object"));
}

void DebugGetObjSchemaById(frmMain &w) {
    if (DebugSourceReady(w))
        MainServices::NotAvailableYet(QStringLiteral("Looking up an object's schema"));
}

void DebugExecuteStoredProcedure(frmMain &w) {
    if (DebugSourceReady(w))
        MainServices::NotAvailableYet(QStringLiteral("Executing the sample stored procedures"));
}

void DebugAttachDatabase(frmMain &w) {
    if (DebugSourceReady(w))
        AttachDatabase(w);
}

void DebugGetTableConstraints(frmMain &) {
    MainServices::NotAvailableYet(QStringLiteral("Listing a table's constraints"));
}

void DebugGetTableIndexes(frmMain &) { MainServices::NotAvailableYet(QStringLiteral("Listing a table's indexes")); }

void DebugOptions(frmMain &) { MainServices::NotAvailableYet(QStringLiteral("The debugging options dialog")); }

void DebugDataComparisonOptions(frmMain &w) {
    // Shown for a look at the dialog: with no pair of tables there are no settings to store, so
    // Continue is off (it would write settings for a table without a name).
    frmCompareDataOptions dialog(&w);
    dialog.cmdOK->setEnabled(false);
    dialog.exec();
}

void DebugGetServerVersion(frmMain &) {
    MsgBox(GetServerVersion(gudtCurServer[0]), vbOKOnly);
    MainServices::NotAvailableYet(QStringLiteral("Showing the connection entries"));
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
    const QString table = GetListCurrentItemText(w.pvlSqlObj[index]);
    frmIgnoreColumnsAdd::ShowUp(icmStructureComparison, index, gudtCurServer[index].strName, w.PanelDatabase(index),
                                table, CurrentObjectId(w, index), &w);
    w.mintPopUpIndex = -1;
}

void PopUpCompareSections(frmMain &w) {
    if (!w.CheckMDAC())
        return;
    if (PaneText(w, 0).isEmpty() || PaneText(w, 1).isEmpty()) {
        MsgBox(QStringLiteral("Cannot continue - there is no structure displayed for selected object."), vbInformation,
               kSectionsTitle);
        return;
    }
    const QString source = w.txtTXProc[0]->selectedText();
    const QString target = w.txtTXProc[1]->selectedText();
    const char *const sides[2] = {"Source", "Target"};
    const QString selections[2] = {source, target};
    for (int i = 0; i < 2; ++i) {
        if (selections[i].isEmpty()) {
            MsgBox(QStringLiteral("Cannot continue - there is no highlighted section in ") + QLatin1String(sides[i]) +
                       QStringLiteral(" object.") + kGap + kSectionsHint,
                   vbInformation, kSectionsTitle);
            w.txtTXProc[i]->setFocus();
            return;
        }
    }
    MainServices::CompareSelProcs(&w, true, source, target);
    w.mblnBusy = false;
}

} // namespace MenuCommands
