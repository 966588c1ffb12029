#pragma once
// The record comparison engine: decides whether the rows of a source table and a target table
// hold the same data, record by record (the n-th sorted source row against the n-th sorted
// target row, optionally from a start record on each side) or by one to three key columns
// (each source row looked up in the target by its key texts). Values are compared as their
// canonical texts (CompareValueText.h) without the blanks around them; Null equals only Null.
//
// Both tables are read forward through cursors, so record by record runs in flat memory; by
// key, the target is read once into a hash index of its key texts (a match takes the first
// remaining target row with those keys), so every run is linear. When both sides are sorted by
// their key columns (the clause BuildOrderByClause makes of them) and every key column is of an
// integer type, both cursors come in ascending key order and a key's text is equal exactly when
// its number is: the run by key then merges the two cursors instead, in flat memory, with the
// same results. The engine shows nothing: it
// reports progress to a CompareHost, writes differing rows to a DiffSink (the result grid of a
// tracked run) and hands back the verdict, the counter and the failure text.

#include "ado/AdoTypes.h"

#include <QRgb>
#include <QString>
#include <QStringList>
#include <QVector>

struct tServer;

// Back colours of the grid rows; fore colour of differing cells.
constexpr QRgb kColorSourceOfPair = qRgb(0, 255, 255);   // cyan: source row of a differing pair
constexpr QRgb kColorTargetOfPair = qRgb(255, 255, 128); // light yellow: its target row
constexpr QRgb kColorSourceOnly = qRgb(192, 255, 192);   // light green: source row without counterpart
constexpr QRgb kColorTargetOnly = qRgb(255, 224, 192);   // light orange: target row without counterpart
constexpr QRgb kColorDiffCell = qRgb(255, 0, 0);         // red text: a cell whose texts differ

// One side of a comparison.
struct CompareSide {
    tServer *server = nullptr;
    QString database;
    QString table;          // plain name
    QString qualifiedName;  // bracketed, possibly schema-qualified ("[Sales].[Orders]")
    qint64 count = 0;       // rows of the table (COUNT(*)); -1 when the count failed
    QString sortClause;     // " ORDER BY [a] " or ""
    int startRecord = 0;    // 1-based; 0 or 1: from the first row
    QString keys[3];        // key column names; "" or "No Field" when not used
    int tableId = 0;        // object id; 0 or less: looked up by name
    QString ignoredSection; // its section in the ignored-columns file; "": server.database.table
};

// How the rows of the two tables are paired.
enum class CompareMethod {
    RecordByRecord = 0, // the n-th sorted source row against the n-th sorted target row
    ByKey = 1,          // each source row against the target row with its key texts
};
// The method of a stored or chosen code (CompMethod): 1 by key, any other value record by record.
CompareMethod CompareMethodOf(int code);

// One run, built once where the run starts (the settings of the options dialog or of the
// per-table settings file); the progress window adds each side's qualified name and count.
struct CompareRequest {
    CompareSide source;
    CompareSide target;
    CompareMethod method = CompareMethod::RecordByRecord;
    bool tracked = false;     // fill the DiffSink
    int maxGridRows = 5000;   // glngMaxRowsInDiffTable: the grid lists the first this many differing records
                              // (a pair of rows counts as one record)
    int yieldIntervalMs = 50; // work between two yields to the user interface
};

// One row of the result grid.
struct DiffGridRow {
    QString label;        // column 0: the counter or the record's position
    QStringList cells;    // columns 1..n, the values' grid texts
    QRgb back = 0;        // back colour of the whole row
    QVector<bool> marked; // per cell: shown in red (empty: none)
    QVector<bool> nulls;  // per cell: the value is Null (its text "Null", shown apart from any text)
};

// What a run reports to while it goes (the progress window).
class CompareHost {
public:
    virtual ~CompareHost() = default;
    // Steps 3 (reading the source), 4 (reading the target) and 5 (comparing).
    virtual void ShowHideControls(int step) = 0;
    virtual void UpdateTimeElapsed() = 0;
    // The record label and the gauge: current of total (total >= 1).
    virtual void UpdateCompareProgress(qint64 current, qint64 total) = 0;
    // The gauge only, current of total (total >= 1).
    virtual void UpdateGauge(qint64 current, qint64 total) = 0;
    // Lets the user interface run (repaint, Stop).
    virtual void Yield() = 0;
};

// Where a tracked run writes the differing rows (the result grid), and where every run writes
// its statistics.
class DiffSink {
public:
    virtual ~DiffSink() = default;
    // Starts a tracked run: the header row only, "Row" then the source statement's columns.
    virtual void LoadData(const QStringList &columnNames) = 0;
    virtual void AddRow(const DiffGridRow &row) = 0;
    virtual void SetRedraw(bool on) = 0;
    // The statistics labels: source count, target count, number of differing records.
    virtual void SetStatistics(qint64 sourceCount, qint64 targetCount, qint64 diffCount) = 0;
};

// What a run gives back, from the engine up to the caller of the whole run (the progress window
// fills the counts itself when counting stops or fails the run before the engine starts).
struct CompareOutcome {
    qint64 sourceCount = 0; // rows of each table (the request's counts); -1 when the count failed
    qint64 targetCount = 0;
    bool identical = false; // the verdict: both tables hold the same data
    qint64 diffCount = 0;   // differing pairs + source-only rows + target-only rows (as far as reached)
    bool stopped = false;   // the run ended on a Stop request
    bool failed = false;    // the run ended on an error; errorText says which
    QString errorText;      // the message for the user ("" when none)
};

// Runs one comparison (see the header comment). The source is read on request.source.server,
// the target on request.target.server. gblnStop is polled at least every 0.2 s of work; a run
// that sees it ends with stopped set. sink may be null for an untracked run. The target is read
// with the source's columns, paired by name; only when the server answers that it lacks one of
// them (Msg 207) is it read with its own, paired by position. Any other failed read fails the run.
CompareOutcome CompareRecords(const CompareRequest &request, CompareHost &host, DiffSink *sink);

// The SELECT statement of a table without sort clause: "SELECT [a],[b] FROM " & qualified name,
// the columns being the table's columns without its data-comparison ignored columns;
// "SELECT * FROM " when none is left. selectPrefix receives the part before the qualified name.
// ignoredSection: the table's section of ignored columns ("": server.database.table). A structure
// read that failed raises tCatalogReadFailed (db/CatalogQuery.h) after its report: the columns are
// then not known, and a run that selected all of them would compare what it was told to leave out.
QString BuildSqlSelectStringWithColumns(tServer &server, const QString &database, const QString &table,
                                        const QString &qualifiedName, QString &selectPrefix, int tableId,
                                        const QString &ignoredSection = QString());

// selectPrefix & " " & table, then " " & sortClause when there is one; "" for an empty prefix.
QString JoinSqlClauses(const QString &table, const QString &sortClause, const QString &selectPrefix);

// True when a key column name is set: neither "" nor "No Field".
bool IsKeyNameSet(const QString &name);

// True when a side of a run by key comes sorted so that the two sides can be merged (see the
// header comment): its sort clause is BuildOrderByClause of its first keyTypes.size() key
// columns, whose names have no blanks around them, and keyTypes (their ADO types as its
// statement reads them, in key order) are all integer types (tinyint, smallint, int, bigint).
bool SortedByIntegerKeys(const CompareSide &side, const QVector<ado::DataTypeEnum> &keyTypes);

// " ORDER BY [k1], [k2], [k3] " from up to three trimmed names ("" when the first is empty; a
// third only after a second); every "]" inside a name is doubled.
QString BuildOrderByClause(const QString &key1, const QString &key2, const QString &key3);
