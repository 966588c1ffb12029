#pragma once
// The data-comparison tests' fixture: an embedded server with the databases Src and Tgt, both
// current server entries on it, the ini files in the test's home, and a host and a sink that
// record what a run reports.

#include "datacompare/RecordCompare.h"
#include "state/Globals.h"
#include "support/EngineFixture.h"
#include "support/SavedGlobals.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace dctest {

// Records the progress calls; can request Stop at the n-th yield.
class RecordingHost : public CompareHost {
public:
    void ShowHideControls(int step) override { steps << step; }
    void UpdateTimeElapsed() override {}
    void UpdateCompareProgress(qint64 current, qint64) override { progress << current; }
    void UpdateGauge(qint64, qint64) override {}
    void Yield() override {
        if (++yields == stopAtYield)
            gblnStop = true;
    }
    QList<int> steps;
    QList<qint64> progress;
    int yields = 0;
    int stopAtYield = -1;
};

// Keeps the grid rows as texts: "label|cell|cell...|colour" with "*" after each red cell, and
// the colour as G (source only), O (target only), C (source of a pair), Y (target of a pair).
class RecordingSink : public DiffSink {
public:
    void LoadData(const QStringList &columnNames) override {
        header = columnNames;
        rows.clear();
    }
    void AddRow(const DiffGridRow &row) override;
    void SetRedraw(bool on) override { redraw = on; }
    void SetStatistics(qint64 s, qint64 t, qint64 d) override { stats = {s, t, d}; }
    QStringList header;
    QStringList rows;
    bool redraw = true;
    QList<qint64> stats;
};

class CompareTest : public qbltest::GlobalsTest {
protected:
    void SetUp() override;
    void TearDown() override { gblnStop = false; }
    // Runs a batch in a database of the fixture's server.
    void exec(const QString &database, const QString &sql);
    // A request over table `table` of Src and Tgt with the counts read from the tables.
    CompareRequest request(const QString &srcTable, const QString &tgtTable, int method = 0);

    std::unique_ptr<qbltest::EngineFixture> fx;
};

} // namespace dctest
