#pragma once
// Object lists and the script pane: the catalog queries of the lists, filling a list from them,
// showing the current object's script, and the texts of foreign keys and clustered keys.

#include "util/modArrays.h"

#include <QString>
#include <QVector>

struct tServer;
class PvListBox;
class ScriptPane;
namespace ado {
class Connection;
class Recordset;
} // namespace ado

// The list query of a type: form A (sysobjects) for 10..50, B (foreign keys) for 60, C (clustered
// keys named pk...) for 80. objectName "" for all; extraCondition is appended as
// " and [name] <condition>" ("LIKE 'ab%'", quotes already doubled). Any other code shows
// "BuildObjSQLString, wrong object type passed" and gives a query the server refuses.
QString BuildObjSQLString(int typeCode, bool ignoreSysObjects, const QString &objectName,
                          const QString &extraCondition);

// Fills the list with the objects of the type (columns: name, "Ref. Date", Id); with show also
// shows the script of the current (first) row. An empty list empties the pane. Repeated names on
// version 9+ read "schema.name".
void LoadObjects(tServer &server, PvListBox *list, ScriptPane *pane, int typeCode, const QString &database, bool show,
                 const QString &extraCondition);
// The list query of the type on an open connection, into rs (the caller reads and closes it).
void LoadObjects_ToRecordset(ado::Connection &connection, ado::Recordset &rs, tServer &server, int typeCode,
                             const QString &database);
// Clears the list and fills it with the first count records; makes row 0 current.
void LoadListView(PvListBox *list, const QVector<tDbObject> &records, int count);

// Shows the script of an object in the pane: the given name / id, or the list's current row when
// name is "" / id < 1. "<<Nothing to show>>" when no single row is selected. An empty script
// leaves the pane as it was.
void UpdateProcedureTextBox(tServer &server, ScriptPane *pane, PvListBox *list, int typeCode, const QString &database,
                            const QString &objectName, int objectId);

// The four lines of a foreign key ("TABLE t", "CONSTRAINT [fk]", "FOREIGN KEY [c]",
// "REFERENCES [rt] [rc]"), first column pair only; "" when not found.
QString GetForeignKeyText(tServer &server, const QString &keyName, const QString &database);
// The same for the foreign key with that object id.
QString GetForeignKeyTextById(tServer &server, int constraintId, const QString &database);
// The four lines of a clustered key ("CONSTRAINT [pk] ", "PRIMARY KEY CLUSTERED ", "ON COLUMN [c]",
// "ON TABLE [t]"); "" when not found or after an error (reported).
QString GetConstraintText(tServer &server, const QString &keyName, const QString &database);
// The stored text of the object with that id (see GetObjectText).
QString GetObjectTextById(tServer &server, int objectId, const QString &database);

// Object rows from a recordset: name (field 0), refdate as text (1), id (2). Success also for an
// empty or missing recordset (count 0).
bool ConvertRecordsetToTwoStrArray(ado::Recordset &rs, QVector<tDbObject> &records, int &count);
// Looks up the schema of every object whose name is repeated in the (name-sorted) records and
// turns those names into schema + "." + name.
void QualifyDuplicateNames(tServer &server, int typeCode, const QString &database, QVector<tDbObject> &records,
                           int count);
// The text of a catalog date as the lists show it (the system's short date and time).
QString RefDateText(const QVariant &value);
