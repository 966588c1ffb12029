#pragma once
// The compare-all run of table data: pairs the tables of the source and the target database as
// the compare-all run of definitions does (by schema and name on servers of version 9 or later,
// else by name), compares the rows of every pair that exists on both sides with the data
// comparison of one table pair (silent, untracked, with the stored per-table settings) and
// writes a report of the differing, one-sided and identical tables to gstrReportText.
//
// A pair whose own progress window was stopped, or whose comparison failed, is listed among the
// differing tables as stopped or failed, never as a complete result; the run goes on with the
// next table. The run's own Cancel (gblnCancelCompareAll) ends it without a report. A table list
// that could not be read (db/CatalogQuery.h) gives a report that says the tables were not
// compared and why, with no counts or lists, and the run is noted as failed (state/RunOutcome.h).

#include "schemacompare/CompareAllView.h"
#include "schemacompare/modCompareAll.h"

#include <functional>

// The comparison of one table pair that the run calls (PerformDataComparison, silent and
// untracked, by default); tests hand in their own.
struct DataPairOutcome {
    bool identical = false;
    qint64 diffCount = 0;
    bool stopped = false;
    bool failed = false;
    QString reason; // why a failed pair could not be compared, in one line
};
using DataPairComparer = std::function<DataPairOutcome(const QString &sourceDb, const QString &targetDb,
                                                       const QString &table, int sourceId, int targetId)>;

// Runs the comparison of the (picked) tables' data; true only when it reached its end (the
// report is then in gstrReportText).
bool CompareAll_Data(CompareAllView &view, const tCompareAllRequest &request,
                     const DataPairComparer &comparePair = DataPairComparer());

// Makes the compare-all window run CompareAll_Data for its data runs.
void RegisterCompareAllDataRun();
