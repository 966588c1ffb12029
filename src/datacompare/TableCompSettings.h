#pragma once
// The per-table data-comparison settings: one section per table and side in
// gstrTablesCompsIni ("qbl_tables_comps.ini"), named server & "." & database & "." & table,
// keys PrimarySortKey, SecondarySortKey, TertiarySortKey, OffsetStartRec, DbType, CompMethod,
// CompKey, SecondaryCompKey and TertiaryCompKey. A missing file, section or key reads as "" or 0.

#include <QString>

// One table's stored settings.
struct TableCompSettings {
    QString sortKeys[3]; // "" when the side sorts in the table's default order
    int startRecord = 0; // 0 or 1: the first record
    int method = 0;      // CompMethod: 0 record by record, 1 by key
    QString compKeys[3]; // a column name, "No Field" or ""
};

// The section of a table on the current source (source set) or target server entry.
QString TableCompSection(bool source, const QString &database, const QString &table);

// Reads one table's settings (numbers from their leading digits, 0 when there are none).
TableCompSettings LoadTableCompSettings(bool source, const QString &database, const QString &table);

// Writes every key of one table's section in the file's order (DbType "SQL Server"); for the
// source side the key "IgnoreColumn" is removed. A secondary sort key is written only after a
// primary one, a tertiary only after a secondary.
void SaveTableCompSettings(bool source, const QString &database, const QString &table,
                           const TableCompSettings &settings);

// The display name of a comparison method: 0 "Record by Record", 1 "Primary Key", any other
// value "N/A".
QString GetCompMethodName(int method);
