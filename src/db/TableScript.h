#pragma once
// Table structures and scripts, and the stored text of procedures, functions, views and
// triggers. These texts are what the schema comparison compares line by line.

#include <QString>
#include <QVector>

struct tServer;
namespace ado {
class Connection;
class Recordset;
}

// One table column.
struct tColumnInfo {
    QString strColumnName;   // as stored in the catalog
    QString strDataType;     // type name (a user-defined type's own name)
    QString strPrecision;    // precision text of the sized types, else ""
    QString strTypeWithSize; // "nvarchar (50)", "decimal (18,2) ", "int"
};

// The column definition lines of a table ("[OrderID] [int] IDENTITY(1,1) NOT NULL" ...), joined by
// CR LF, no line break at the end, and the columns as records (upperBound -1 when none). A (max)
// column shows "(max)" for its size.
// objectId >= 1 selects the table by id (the name then only feeds the identity functions),
// otherwise by name. With skipIgnored the table's ignored columns of `mode` are left out and
// ignoredCount receives the length of that list. False after an error (reported).
bool GetTableStructure(tServer &server, const QString &database, const QString &table, QString &text,
                       QVector<tColumnInfo> &columns, int &upperBound, bool &skipIgnored, int &ignoredCount, int &mode,
                       int &objectId, QString &lineSuffix);

// The index lines of a table ("CONSTRAINT [PK_x] PRIMARY KEY CLUSTERED ([a])", "INDEX [IX] ([b], [c])"),
// each ended by CR LF; "" when there is none. A failed query raises an error after the gateway's
// message.
QString GetTableIndexes(tServer &server, const QString &table, const QString &database, bool clusteredOnly,
                        const QString &keyNameSuffix);

// The same for the table with that object id, so that a namesake in another schema never mixes in.
QString GetTableIndexesById(tServer &server, int objectId, const QString &database, bool clusteredOnly,
                            const QString &keyNameSuffix);

// The column lines, and, unless IgnoreIndexes is on (or clusteredOnly is asked for), two line
// breaks and the index lines (by objectId when it is 1 or more). Ignored columns of the structure comparison (mode 2).
QString GetTableScript(tServer &server, const QString &table, const QString &database, bool skipIgnored,
                       int &ignoredCount, int objectId, const QString &lineSuffix, bool clusteredOnly,
                       const QString &keyNameSuffix);

// Number of columns (ignored ones included); 0 when none or after an error (reported).
int GetColumnsCount(tServer &server, const QString &database, const QString &table, int mode, int objectId);

// The stored text of a procedure, function, view or trigger, its pieces joined in order and
// trimmed of blanks, tabs and line breaks at both ends; "" for a table or an unknown name.
// The type code is not used. A failed query raises an error after the gateway's message.
QString GetObjectText(tServer &server, const QString &objectName, const QString &database, int typeCode);
// The same on a connection the caller keeps open.
QString GetObjectTextConn(ado::Connection &connection, tServer &server, const QString &objectName,
                          const QString &database);
// The object text held by a recordset of syscomments pieces (field "text"), joined in order and
// trimmed as GetObjectText trims it; closes the recordset. Raises an error when the recordset is
// missing or closed.
QString ObjectTextFrom(ado::Recordset &rs);
