#pragma once
// The windows' side of the catalog reads: filling an object list, the script pane, the owner and
// object-type combos from the data the reads of src/db return, the owner filter of an object list
// and the places of the owner controls. The main window, the pick lists of compare-all and the
// tests call these; headless callers use the reads themselves (db/ObjectLists.h, db/Owners.h,
// db/ObjectTypes.h).

#include "util/modArrays.h"

#include <QString>
#include <QVector>

#include <atomic>

struct tServer;
class PvListBox;
class QComboBox;
class QWidget;
class ScriptPane;

// Fills the list with the objects of the type (columns: name, "Ref. Date", Id); with show also
// shows the script of the current (first) row. An empty list empties the pane. Repeated names on
// version 9+ read "schema.name". An error is reported and leaves list and pane as they were.
void LoadObjects(tServer &server, PvListBox *list, ScriptPane *pane, int typeCode, const QString &database, bool show,
                 const QString &extraCondition);
// Clears the list and fills it with the first count records; makes row 0 current.
void LoadListView(PvListBox *list, const QVector<tDbObject> &records, int count);

// Shows the script of an object in the pane: the given name / id, or the list's current row when
// name is "" / id < 1. "<<Nothing to show>>" when no single row is selected. An empty script
// leaves the pane as it was. An error is reported with the step it reached.
void UpdateProcedureTextBox(tServer &server, ScriptPane *pane, PvListBox *list, int typeCode, const QString &database,
                            const QString &objectName, int objectId);

// With the option ShowOwners on: fills the owner combo with "All Owners" and the database's owners.
void LoadOwners(tServer &server, const QString &database, QComboBox *typeCombo, QComboBox *ownerCombo);
// "All Owners" followed by the owners of the list ("dbo,guest,"); selects "All Owners".
void FillOwnersCombo(QComboBox *ownerCombo, const QString &ownerList, int count);

// The controls of one panel that move when the owner combos appear or disappear.
struct OwnerPanelControls {
    QWidget *cmbOwners = nullptr;
    QWidget *lblGen = nullptr;
    QWidget *cmdDbInfo = nullptr;
    QWidget *lblDbInfo = nullptr;
    QWidget *cmbServer = nullptr;
};
// Shows the owner combos and their labels exactly when ShowOwners is on and places the
// neighbouring controls of both panels (cmdDbInfo top 1770/1590, lblDbInfo top 1890/1710,
// cmbServer width 2775/2295 twips; 15 twips a pixel).
void ArrangeOwnerControls(const OwnerPanelControls &source, const OwnerPanelControls &target);

// Reloads the object list of the type chosen in typeCombo and, unless owner is "All Owners",
// keeps only the rows of that owner; then shows the current row's script.
void FilterObjectListByOwner(QComboBox *typeCombo, tServer &server, PvListBox *dbList, PvListBox *objectList,
                             ScriptPane *pane, QComboBox *ownerCombo, const QString &owner);

// Fills a combo with the object types in display order (db/ObjectTypes.h), each with its code as
// item value, and selects Tables. The combo's tag reads "OFF" meanwhile, so its change handler
// does nothing.
void FillObjectTypeCombo(QComboBox *combo);
// Selects the entry of code. Nothing happens when it is already selected. With letHandlerRun the
// caller's busy flag is cleared during the selection, so that the combo's change handler does its
// work, and put back afterwards. False after an error (reported). The flag is the main window's
// atomic busy flag or a window's plain one.
bool SelectObjectType(QComboBox *combo, int code, std::atomic<bool> &busy, bool letHandlerRun);
bool SelectObjectType(QComboBox *combo, int code, bool &busy, bool letHandlerRun);
