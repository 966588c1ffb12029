#pragma once
// Owners (schemas from SQL Server 2005 on): the owner of one object, the owners of a database,
// the owner combo of a panel and the owner filter of an object list.

#include <QString>

struct tServer;
class QComboBox;
class QWidget;
class PvListBox;
class ScriptPane;

// The owner (schema) of the object of that name and type; "" when none is found or on failure.
QString GetOwner(tServer &server, const QString &database, const QString &objectName, int typeCode);

// The distinct owners of all objects of the database, each followed by "," in ownerList; returns
// their number (0 when the query fails). The type code is not used.
int GetAllOwners(tServer &server, const QString &database, int typeCode, QString &ownerList);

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
// removes every row whose owner differs; then shows the current row's script.
void FilterObjectListByOwner(QComboBox *typeCombo, tServer &server, PvListBox *dbList, PvListBox *objectList,
                             ScriptPane *pane, QComboBox *ownerCombo, const QString &owner);
