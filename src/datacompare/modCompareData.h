#pragma once
// The entry layer of the data comparison of one table pair: settings from the options dialog
// or from the per-table settings file, the ORDER BY clauses, the progress window, the outcome
// message and, for a tracked run with differences, the result window. A silent run (compare-all,
// unattended) shows no dialog and no message box: its outcome comes back as text.

#include "datacompare/RecordCompare.h"

#include <QString>
#include <QStringList>

class QWidget;

// The ignored columns of both tables as one text: "Source - a,b", "Target - c" or
// "Source - a,b Target - c"; "" when there are none.
QString IgnoredColumns_PutToString(const QStringList &sourceNames, const QStringList &targetNames, int sourceCount,
                                   int targetCount);

// The two tables of a run: each side's database, plain table name and table id (0 or less: looked
// up by name), on the current source and target servers (gudtCurServer 0 and 1).
struct DataCompareTables {
    QString sourceDb, targetDb, sourceTable, targetTable;
    int sourceTableId = 0, targetTableId = 0;
};

// One table pair's run.
struct DataCompareArgs {
    QString sourceSection, targetSection; // each side's section of ignored columns (TableCompSettings.h)
    CompareRequest request;               // the tables, clauses, start records, method, keys, tracking
    int methodCode = 0;                   // the stored or chosen method code the result window names ("N/A" when it
                                          // names no method; such a code runs record by record)
    QString exportPath;                   // the recorded export of a saved run ("" and 0 otherwise)
    int exportType = 0;
    bool print = false; // a saved run prints the differences
    bool silent = false;
    QString unreadSettings; // why a table's settings could not be read: the run then fails, comparing nothing
};

// The engine's outcome of the run (a stopped run is neither identical nor failed) with the text a
// silent run gives back.
struct DataCompareResult : CompareOutcome {
    QString resultText; // the outcome of a silent run ("" otherwise)
};

// Runs the progress window and reports the outcome (message box, or the result text of a silent
// run); a tracked run with differences shows the result window. A tracked run with a recorded
// export or print runs those steps also when the tables are identical (the export then lists no
// difference), so that the file of an earlier run never stands for this one. The run logs in once
// per side (db/KeptConnections.h), and keeps no connection while the result window is open.
DataCompareResult DataCompare(const DataCompareArgs &args, QWidget *parent = nullptr);

// The replay of a saved comparison of one table pair of the current source and target databases:
// the stored per-table settings of both sides with the saved method, a tracked run that exports
// to the recorded file and prints when asked.
struct SavedDataCompare {
    DataCompareTables tables;
    int method = 0;
    QString exportPath;
    int exportType = 0;
    bool print = false;
};
DataCompareResult RunSavedDataCompare(const SavedDataCompare &saved, QWidget *parent = nullptr);

// Compares one table pair of the current source and target databases: with the options dialog
// when not silent and either the option ShowDataCompOpt is on or forceDialog is set (forceDialog
// is cleared), else with the stored per-table settings (the target's method wins). Cancel in the
// dialog runs nothing and gives the reset result.
DataCompareResult PerformDataComparison(const DataCompareTables &tables, bool &forceDialog, bool silent, bool tracked,
                                        QWidget *parent = nullptr);
