#pragma once
// What the main window asks of the other subsystems, in one place: the gateway, the object
// lists, owners and scripts, the comparison of the selected objects and the windows of later
// steps (a window that is not part of this build says so).

#include "db/SchemaLookups.h"

#include <QString>

#include <functional>

class PvListBox;
class QComboBox;
class QWidget;
class ScriptPane;
class frmMain;
struct tServer;
struct tSelectedObjectsInfo;
namespace ado {
class Recordset;
}

namespace MainServices {

// The refusal of a command whose window is not part of this build: "<what> is not available yet
// in this version of Quorbel." (information icon, title "Not Available").
void NotAvailableYet(const QString &what);

// The data-access layer's version, as the data-access check compares it with 2.5.
double DataAccessVersion();

// A text command through the gateway; -1 on failure (after the gateway's message unless
// gblnNoErrMsg is set), `errDescription` (when given) then getting the server's words.
long ExecSql(tServer &server, const QString &sql, ado::Recordset &rs, const QString &database,
             QString *errDescription = nullptr);
// The table-list query of the catalog, used to probe whether a database can be read.
QString TableListQuery();

void LoadObjects(tServer &server, PvListBox *list, ScriptPane *pane, int typeCode, const QString &database, bool show,
                 const QString &extraCondition);
void UpdateProcedureTextBox(tServer &server, ScriptPane *pane, PvListBox *list, int typeCode, const QString &database,
                            const QString &objectName, int objectId);
void LoadOwners(tServer &server, const QString &database, QComboBox *typeCombo, QComboBox *ownerCombo);
void FilterObjectListByOwner(frmMain *window, tServer &server, PvListBox *dbList, PvListBox *objectList,
                             ScriptPane *pane, QComboBox *ownerCombo, const QString &owner);
void ArrangeOwnerControls(frmMain *window);
QualifiedNameRead ReadExtendedObjectName(tServer &server, const QString &database, const QString &objectName,
                                         int typeCode, int objectId);

// Compares the selected objects of both panels (or the two given texts) and shows the report.
void CompareSelProcs(frmMain *window, bool useGiven, const QString &sourceText, const QString &targetText);
// Test seam: where the selected-object comparison hands its report (nullptr: the report window).
void SetCompareReportOverride(std::function<void(const QString &report, const tSelectedObjectsInfo &info)> show);
// The colour legend; false when it is not part of this build.
bool ShowColorSchema(QWidget *owner);
// Replays the saved comparison with that Id; an Id below 1 lets the user pick one in the run
// dialog (the menu's Run Saved Comparison Process).
void RunSavedProcess(frmMain *window, int id);

} // namespace MainServices
