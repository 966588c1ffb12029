#pragma once
// The per-table data-comparison settings: one section per table and side in
// gstrTablesCompsIni ("qbl_tables_comps.ini"), keys PrimarySortKey, SecondarySortKey,
// TertiarySortKey, OffsetStartRec, DbType, CompMethod, CompKey, SecondaryCompKey and
// TertiaryCompKey. A missing file, section or key reads as "" or 0.
//
// A table's section, here and in the data-comparison ignored-columns file, is named the same way
// by every run (a single pair, compare-all, a saved run): server & "." & database & "." & schema &
// "." & table on a server with schemas (version 9 and later), server & "." & database & "." &
// table on older servers; stored in the form the ini files can hold (StorableSectionName). The
// names earlier versions used (the table as listed, "schema.table" or "table", or the plain table
// name) are read where the file holds nothing under that name; the plain table name only where no
// other schema of the database holds a table of that name (namesakes shared it, so it is no one's).

#include <QString>
#include <QStringList>

struct tServer;

// One table's stored settings.
struct TableCompSettings {
    QString sortKeys[3]; // "" when the side sorts in the table's default order
    int startRecord = 0; // 0 or 1: the first record
    int method = 0;      // CompMethod: 0 record by record, 1 by key
    QString compKeys[3]; // a column name, "No Field" or ""
    // Why the settings file, which is there, could not be read, naming it ("" when it was read or
    // is missing): the table's settings are then not known (the fields above are defaults).
    QString unread;
};

// The sections of one table: `name`, under which it is written, and the names earlier versions
// wrote it under, read only where the file holds nothing under `name`.
struct TableSectionNames {
    QString name;
    QStringList older;
    // Why the table's sections are not known (a catalog lookup they depend on failed); "" when
    // they are. Settings are then not to be read from name or older.
    QString unread;
    // The section to read in the ini file at iniPath: name, else the first older name the file
    // holds, else name.
    QString ReadIn(const QString &iniPath) const;
};

// The sections of a table of the server entry: table is the name as the lists show it ("Orders",
// or "Sales.Orders" for a name that repeats across schemas); the schema comes from the catalog (by
// tableId when it is 1 or more, else by name), or from the listed name. When a lookup fails the
// sections are not known: unread says so.
TableSectionNames TableSections(tServer &server, const QString &database, const QString &table, int tableId);
// The same on the current source (source set) or target server entry.
TableSectionNames TableSections(bool source, const QString &database, const QString &table, int tableId = 0);

// Reads one table's settings (numbers from their leading digits, 0 when there are none); a file
// that is there but cannot be read gives the defaults and says why (unread).
TableCompSettings LoadTableCompSettings(const TableSectionNames &sections);
TableCompSettings LoadTableCompSettings(bool source, const QString &database, const QString &table);

// Writes every key of one table's section in the file's order (DbType "SQL Server"); for the
// source side the key "IgnoreColumn" is removed. A secondary sort key is written only after a
// primary one, a tertiary only after a secondary.
void SaveTableCompSettings(bool source, const TableSectionNames &sections, const TableCompSettings &settings);
void SaveTableCompSettings(bool source, const QString &database, const QString &table,
                           const TableCompSettings &settings);

// The display name of a comparison method: 0 "Record by Record", 1 "Primary Key", any other
// value "N/A".
QString GetCompMethodName(int method);
