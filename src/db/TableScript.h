#pragma once
// Table structures and scripts, and the stored text of procedures, functions, views and
// triggers. These texts are what the schema comparison compares line by line.

#include <QString>
#include <QVector>

struct tServer;
namespace ado {
class Connection;
class Recordset;
} // namespace ado

// One table column.
struct tColumnInfo {
    QString strColumnName;   // as stored in the catalog
    QString strDataType;     // type name (a user-defined type's own name)
    QString strPrecision;    // precision text of the sized types, else ""
    QString strTypeWithSize; // "nvarchar (50)", "decimal (18,2) ", "int"
};

// What to read of a table's structure.
struct tTableStructureRequest {
    bool skipIgnored = false; // leave out the table's ignored columns of `mode`
    int mode = 0;             // the ignored-columns list (state/IgnoredColumnsStore.h)
    int objectId = 0;         // >= 1: the table by id (the name then only feeds the identity functions)
    QString lineSuffix{};     // appended to every column line
    QString ignoredSection{}; // the ignored-columns section to read; "": server.database.table
};

// A table's structure: the column definition lines ("[OrderID] [int] IDENTITY(1,1) NOT NULL" ...)
// joined by CR LF, no line break at the end, and the columns as records. A (max) column shows
// "(max)" for its size; a column whose collation differs from the database's states it before its
// nullability ("[Code] [varchar] (10) COLLATE Latin1_General_CS_AS NULL").
struct tTableStructure {
    bool ok = false;      // false after an error (reported); text and columns hold what was read
    qint32 errNumber = 0; // that error
    QString errDescription;
    QString text;
    QVector<tColumnInfo> columns;
    QStringList lines;    // each column's line, without line suffix (text joins them)
    int ignoredCount = 0; // with skipIgnored: the length of the ignored-columns list
    // With skipIgnored: why the ignored-columns list could not be read, naming its file (ok is then
    // false and errDescription says so too). Unlike the errors above it is not reported here: the
    // caller says it.
    QString ignoredUnread;
};
tTableStructure ReadTableStructure(tServer &server, const QString &database, const QString &table,
                                   const tTableStructureRequest &request);

// ReadTableStructure with the old out-parameters: upperBound is the last column's index (-1 when
// none); skipIgnored, mode, objectId and lineSuffix are only read. False after an error.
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
// breaks and the index lines (by objectId when it is 1 or more). Ignored columns of the structure
// comparison (mode 2). A structure or index read that failed raises tCatalogReadFailed
// (db/CatalogQuery.h): an empty text is a table without columns, never one that was not read.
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
