#pragma once
// The lists of ignored columns: per table and per kind of use (IgnoredColumnsMode), one ini file
// per kind, one section per table named "server.database.table", keys 0, 1, 2 ... each holding
// one column name. The table structure reads them, so the store sits below the catalog layer.
//
// The ini files cannot hold a section name with "]" or a line break, which server, database and
// table names may hold: every section of a table (here and in the per-table settings file) is
// stored in the form StorableSectionName gives, which only such names change ("%" too, so that the
// form reads back). A section an earlier version stored under the name itself is still read.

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
// The section name of a table: its full name in its storable form.
QString GetIgnoreSectionName(const QString &tableFullName);

// A section name the ini files can hold: "%" written "%25", "]" "%5D", CR "%0D", LF "%0A"; every
// other character as it is.
QString StorableSectionName(const QString &name);
// The name a stored section stands for (the reverse of StorableSectionName; a "%" not followed by
// two hex digits stays as it is).
QString SectionNameOf(const QString &section);
// The section of a name as the ini file holds it with at least one key: its storable form, else
// the name itself (as an earlier version stored it); "" when the file holds neither.
QString StoredSectionName(const QString &iniPath, const QString &name);

// What ReadIgnoredColumnList found.
struct IgnoredColumnsRead {
    QStringList columns; // the table's list, names as stored
    // Why the mode's file, which is there, could not be read, naming it ("" when it was read or is
    // missing): the list is then not known (columns is empty), and nothing may be compared as if
    // no column were ignored.
    QString unread;
};
// The table's list; empty when the file or section is missing or has no keys.
IgnoredColumnsRead ReadIgnoredColumnList(int mode, const QString &tableFullName);
// The same for callers that only show it: columns is emptied and filled 0..count-1; 0 when the file
// or section is missing, has no keys, or the file cannot be read.
int ReadIgnoredColumns(int &mode, const QString &tableFullName, QStringList &columns);
// Replaces the table's list by columns[0 .. count-1]; a count of 0 removes it. False when the
// old list could not be removed (the file cannot be written): the window that saved tells the user
// (SaveIgnoredColumnList, datacompare/IgnoredColumns.h); the store shows nothing.
bool SaveIgnoredColumns(int mode, const QString &tableFullName, const QStringList &columns, int count);
// Every stored column of the mode's file, as entries and as text lines
// "part1, part2, part3, column" + CR LF; returns the total. knownServers: the server names whose
// sections are split after them (see SplitIgnoreSectionName). `unread` (out, optional): why the
// file, which is there, could not be read, naming it (nothing is then listed); "" otherwise.
int ReadAllIgnoredColumns(int mode, QString &listText, QVector<tIgnoredColumn> &entries,
                          const QStringList &knownServers = {}, QString *unread = nullptr);
// Splits a section name (as stored) into server, database and table. A server name may hold
// dots (an address such as 10.0.0.5), and on servers with schemas the table part is
// "schema.table": the longest of knownServers that the name starts with (followed by ".", letter
// case aside) is the server, the next piece the database, the rest the table. Without such a
// server, a name of four pieces or more is server, database, schema and table (the last three
// following the server), a shorter one is split at every ".".
void SplitIgnoreSectionName(const QString &sectionName, QString &part1, QString &part2, QString &part3,
                            const QStringList &knownServers = {});

// True when an element equals text, case ignored.
bool IsInArray(const QStringList &names, const QString &text);
