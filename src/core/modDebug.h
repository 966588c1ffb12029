#pragma once
// Message boxes of the developer menu that show the current connection entries and the schema
// the program finds for an object id. They change nothing; a password is never shown.

#include <QString>

struct tServer;

// The entry as nine lines, each begun by CR LF: AddSchema, SchemaCheckPerformed, SQLAuth,
// RegIndex, LoginName, MRUDb, Name, Password (a fixed mask when there is one, else nothing),
// Version.
QString FormatConnectionEntry(const tServer &entry);

// One box with both current entries, "Server 1" (source) and "Server 2" (target).
void ShowConnectionEntriesInfo();

// A box with the entry's version and the object's name and id, then, when the lookup succeeds,
// a second box with the schema (or owner) of the object with that id.
void Debug_DebugGetObjSchemaById(tServer &entry, int typeCode, const QString &database, const QString &objectName,
                                 int objectId);
