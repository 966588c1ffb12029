#pragma once
// Names, schemas, versions and row counts: the small catalog lookups that deal with owners
// (SQL Server 2000) and schemas (2005 and later).

#include <QString>

struct tServer;

// The major version of a version text ("9.00.1399.06" gives 9); 0 for "" or a text that does not
// start with a number.
int GetMajorVersion(const QString &version);

// Rows of a table, -1 on failure (after a message), 0 for an empty name. On version 9+ an unknown
// unqualified name is retried once with its schema; the qualified name then comes back in table.
int GetNumberOfRecordsInTable(tServer &server, QString &table, const QString &database);

// After an invalid-object-name error (0x80040E37) on version 9+: the table's name qualified with
// its schema ("[Sales].[Orders]"). Maintains the entry's schema-check flags.
bool QualifyWithSchema(tServer &server, const QString &table, QString &qualifiedName, const QString &database,
                       qint32 errNumber);

// How many schemas of the database hold a table of that name (0 when the lookup fails; *ok, when
// given, then false).
int CountTablesNamed(tServer &server, const QString &database, const QString &tableName, bool *ok = nullptr);

// The schema of an object found by name and type (routines, views, tables; a trigger's schema from
// its stored text); "" when none. *ok, when given, is false when the lookup of a routine, view or
// table failed.
QString GetSchemaForObject(tServer &server, const QString &database, const QString &objectName, int typeCode,
                           bool *ok = nullptr);

// The schema part of a trigger's name as written after CREATE TRIGGER in its text; "" when the
// name is not qualified or the text holds no CREATE TRIGGER ... ON.
QString ParseTriggerSchema(const QString &triggerText);

// The schema (version 9+) or owner of the object with that id, read in the form the entry's
// version calls for (OBJECT_SCHEMA_NAME from 2005 SP2 on, sysobjects before). False when the
// lookup failed or the version is not known; a failure changes nothing in the entry.
bool Db_GetObjSchemaById(tServer &server, int typeCode, const QString &database, int objectId, QString &schema);

// The SQL expression of the bracketed, schema- or owner-qualified name ("[own].[T]") of the
// sysobjects row under the alias, the schema or owner read as Db_GetObjSchemaById reads it for the
// entry's version; "" when the version is not known.
QString QualifiedNameExpression(const tServer &server, const QString &alias);

// The bracketed, schema- or owner-qualified name of an object, or why it could not be had.
struct QualifiedNameRead {
    QString name;  // "" when a lookup failed or, by id, no object has the id
    QString error; // why a lookup of the schema or owner failed (the server's or the driver's words);
                   // "" when none did
};

// The bracketed, schema- or owner-qualified name of the object with that catalog name (taken
// whole, dots and brackets included): with an id, in every version, always with the schema or
// owner of the object with that id (dbo too), no name when no object has the id; without an id,
// looked up by name, with a schema or owner other than dbo (the bare name when the lookups find
// none). A lookup that failed gives no name and its reason, never the bare name: that would name
// dbo's namesake. The lookups' failures come after the gateway's message; the error of reading a
// trigger's text (its schema by name) is raised.
QualifiedNameRead ReadQualifiedObjectName(tServer &server, const QString &database, const QString &name, int typeCode,
                                          int objectId);
// ReadQualifiedObjectName's name: "" when a lookup failed or no object has the id.
QString QualifiedObjectName(tServer &server, const QString &database, const QString &name, int typeCode, int objectId);
// ReadQualifiedObjectName's name; when there is none, raises tCatalogReadFailed (db/CatalogQuery.h)
// that names the object and the reason.
QString QualifiedObjectNameOrRaise(tServer &server, const QString &database, const QString &name, int typeCode,
                                   int objectId);

// The bracketed, possibly schema- or owner-qualified name of an object ("[Sales].[Orders]"): the
// object name is reduced to its last part, then read as ReadQualifiedObjectName reads it. An error
// raised on the way is logged and reported (module "mdlMisc") and gives no name, with its reason.
QualifiedNameRead ReadExtendedObjectName(tServer &server, const QString &database, const QString &objectName,
                                         int typeCode, int objectId);
// ReadExtendedObjectName's name: "" when it could not be had.
QString GetExtendedObjectName(tServer &server, const QString &database, const QString &objectName, int typeCode,
                              int objectId);

// True when the SELECT runs without error (no message shown).
bool DbCheckSqlSelect(tServer &server, const QString &database, const QString &sql);
