#pragma once
// The commands of the main window's menu bar and of its script panes' pop-up menu that are more
// than a call of a button's command: refreshing one panel, the CREATE statement of a panel's
// object, removing a server, finding an object of any type, attaching a database, re-applying
// the options after the options dialog, the compare-by-type and table-data comparisons, the
// ignored-columns lists, help, and the developer tools' entries.
//
// Guarded commands return at once while the window's busy flag is set and hold it while they
// run. The commands that start a run (the comparisons by type, of the tables' data and of
// highlighted sections, the replay of a saved comparison, the CREATE statement) hold the window's
// single-run slot (frmMain::SingleRun) and do nothing at all while another run holds it. A command
// whose window is not part of this build says so ("... is not available yet").

class frmMain;

namespace MenuCommands {

// ---- File
// Reloads panel `index`'s object list, keeping its selected object.
void FileRefresh(frmMain &w, int index);
// Lets the user pick a saved comparison and runs it.
void RunSavedComparison(frmMain &w);

// ---- Structure and data comparisons
// Compare-by-type over type box `typeIndex` (0 tables .. 6 constraints).
void CompareByType(frmMain &w, int typeIndex, bool selective, bool detailed);
// The data of picked tables / of all tables of the two panels' databases (the latter guarded).
void CompareDataSelectedTables(frmMain &w);
void CompareDataAllTables(frmMain &w);

// ---- SQL
// The CREATE statement of panel `index`'s object in the report window.
void SqlCreate(frmMain &w, int index);
void BuildSQLCreateStatement(frmMain &w);

// ---- Tools
void AddServer(frmMain &w);
void RemoveServer(frmMain &w);
void FindObject(frmMain &w, int index);
// Attach Database of the Tools menu: the Debug menu's after a busy check.
void AttachDatabaseMenu(frmMain &w);
// Every stored ignored column of mode 1 (data comparisons) or 2 (structure comparisons); guarded.
void IgnoredColumnsList(frmMain &w, int mode);
void Timeout(frmMain &w);

// ---- Help
void TipOfDay(frmMain &w);
void TechnicalSupport(frmMain &w);
void About(frmMain &w);

// ---- Debug (the other developer tools are in DeveloperMenu)
// The data-comparison options dialog, shown without a pair of tables.
void DebugDataComparisonOptions(frmMain &w);
void DebugStripComments(frmMain &w);

// ---- Pop-up menu of the script panes (the panel is w.mintPopUpIndex)
// Enables the items as the menu opens: all unless both panes are empty, Ignore Columns only for
// tables.
void PopUpOpening(frmMain &w);
void PopUpRefresh(frmMain &w);
void PopUpIgnoreColumns(frmMain &w);
void PopUpCompareSections(frmMain &w);

} // namespace MenuCommands
