#pragma once
// The database information report: an inventory of one database in plain text. Every table is
// listed with its number of rows, then every procedure, function, view, trigger and relationship,
// each type as a numbered list. All list and count queries of a run go over one connection.
//
// Layout (every line ends with CR LF): the date ("MMM dd, yyyy"), an empty line, "Database: "
// and the name, an empty line, then per type (tables, procedures, functions, views, triggers,
// relationships) "List of <types>" with one line per object, or "There are no <types> in this
// database.", each section followed by an empty line. An object line is the padding of
// GetNumberPadding, the running number, two blanks and the name; a table's name is followed by
// " (<n> record)" or " (<n> records)", n with the default locale's thousands separator.

#include <QDate>
#include <QString>

#include <functional>

struct tServer;

// What a window shows of a running report, and its cancel request. Every member may be empty.
struct DbInfoProgress {
    // The progress text of the type at step 0..5: "Analyzing <types>..." when it starts, the same
    // text followed by " Finished" when it is done.
    std::function<void(int step, const QString &text)> typeText;
    // The name of the object being handled.
    std::function<void(const QString &name)> objectName;
    // Read before each type, after each type's list query and before each object; true ends the
    // run without a report.
    std::function<bool()> cancelled;
};

// The result of a run: the report text, or "" after a cancel or a failure (failures are shown
// through the catalog notices or the error reporter).
struct DbInfoReportResult {
    QString text;
    bool cancelled = false;
};

// Writes the report of the database on the server, dated date. A failing list query gives its
// type's "The list of <types> could not be read: <why>" line (never "There are no"); a failing
// row count ends the tables list with
// "*** OPERATION ABORTED - ERROR OCCURRED.***" and the run goes on with the next type.
DbInfoReportResult BuildDbInfoReport(tServer &server, const QString &database, const QDate &date,
                                     const DbInfoProgress &progress = {});

// The blanks that right-align a number of up to four digits in a field of four characters.
QString GetNumberPadding(int number);
