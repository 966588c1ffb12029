#pragma once
// Scripts that re-create database objects: the script header (USE, the SET options, the drop of an
// existing object), the CREATE script of one object, and the pieces the developer tools put into
// scripts they run against a target database (a table's default constraints, a text wrapped into
// EXEC with USE, running such a text).
//
// A CREATE script runs: its batches are separated by lines holding only "GO"; the drop of an
// existing object and its re-creation leave an object that scripts the same again. Besides the
// CREATE text itself, a table's script re-adds the table's default constraints and a non-key
// clustered index after the CREATE TABLE, a view's script re-creates the view's indexes in a batch
// of their own, and a relationship's script is an ALTER TABLE ... ADD CONSTRAINT ... FOREIGN KEY
// over all the key's columns.

#include <QString>

struct tServer;

// The statement that drops an existing object of the type and qualified name (three lines, IF
// EXISTS ... then the DROP); for a relationship parentTable is the qualified name of its table.
QString BuildDropStatement(int typeCode, const QString &qualifiedName, const QString &parentTable = QString());

// The script header: "USE [<database>]", "GO", the object line with the script date, the SET
// ANSI_NULLS and SET QUOTED_IDENTIFIER lines, each followed by "GO", the drop statement and a last
// "GO" without a line break. The drop statement is also handed back in dropStatement.
QString BuildObjectScriptHeader(const QString &database, int typeCode, const QString &qualifiedName,
                                QString &dropStatement, const QString &parentTable = QString());

// The CREATE script of one object (type 10 to 60), with the header unless headerless is set.
// lineSuffix ends each column line of a table (the main window passes ","); newName ("" to keep
// the name) renames the object wherever its name stands as an identifier; keyNameSuffix is added to
// the name of a table's clustered key. dropStatement receives the header's drop statement.
// Empty server, database or object name, or type 0: the notice "Cannot build SQL CREATE statement
// - wrong parameters passed" (titled "Error") and "".
QString GetSqlCreateStatement(tServer &server, const QString &serverName, const QString &database,
                              const QString &objectName, int typeCode, int objectId, const QString &lineSuffix,
                              const QString &newName, const QString &keyNameSuffix, bool headerless,
                              QString &dropStatement);

// The statements that re-create the indexes of a view (type 30), in a batch of their own that
// declares what it uses; "" for other types and for a view without indexes. objectId >= 1 selects
// the view by id, else by name; qualifiedView is the view's schema-qualified name.
QString GetExtras(tServer &server, const QString &objectName, const QString &database, int typeCode, int objectId = 0,
                  const QString &qualifiedView = QString());

// The statement that adds the table's default constraints in a script that declares @Database and
// @ErrorVal ("EXEC('ALTER TABLE ' + @Database + '.[dbo].[t] WITH NOCHECK ADD ..."); "" when it has
// none. Errors are reported (module "mdlQueryCode") and give "".
QString GetTableConstraints(tServer &server, const QString &table, const QString &database);

// The text wrapped into EXEC for a run in the database: the text is first cut (in the caller's
// variable too) to begin at its first CREATE keyword. With a database name
// "EXEC ('USE [<db>] EXEC (''<text>'')')", without one the @Database form followed by the error
// check line. "" for an empty text.
QString WrapInExecUse(QString &text, const QString &database);

// Runs the wrapped script in the database. False after a failure (the gateway's report, then the
// notice "Error occured - aborting.").
bool SQL_Execute(tServer &server, const QString &database, const QString &script);
