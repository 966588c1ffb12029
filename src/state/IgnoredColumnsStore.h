#pragma once
// The lists of ignored columns: per table and per kind of use (IgnoredColumnsMode), one ini file
// per kind, one section per table named "server.database.table", keys 0, 1, 2 ... each holding
// one column name. The table structure reads them, so the store sits below the catalog layer.

#include <QString>
#include <QStringList>
#include <QVector>

enum IgnoredColumnsMode : int {
    icmDataComparison = 1,
    icmStructureComparison = 2,
    icmDataAnalysis = 3,
};

// One stored ignored column, for the viewer: the three "."-separated parts of its section name
// and the column name.
struct tIgnoredColumn {
    QString strPart1;
    QString strPart2;
    QString strPart3;
    QString strColumnName;
};

// The ini file of a mode; "" for any other value.
QString GetIgnoredColsIniPath(int mode);
// The section name of a table: its full name unchanged.
QString GetIgnoreSectionName(const QString &tableFullName);

// The table's list: columns is emptied and filled 0..count-1, names as stored. 0 when the file or
// section is missing or has no keys.
int ReadIgnoredColumns(int &mode, const QString &tableFullName, QStringList &columns);
// Replaces the table's list by columns[0 .. count-1]; a count of 0 removes it.
void SaveIgnoredColumns(int mode, const QString &tableFullName, const QStringList &columns, int count);
// Every stored column of the mode's file, as entries and as text lines
// "part1, part2, part3, column" + CR LF; returns the total.
int ReadAllIgnoredColumns(int mode, QString &listText, QVector<tIgnoredColumn> &entries);
void SplitIgnoreSectionName(const QString &sectionName, QString &part1, QString &part2, QString &part3);

// True when an element equals text, case ignored.
bool IsInArray(const QStringList &names, const QString &text);
