// Counting the rows of both tables of a comparison at once: each count on its own thread and
// connection gives what counting alone gives, the waiting caller stays live, and the progress
// window reports each side's count or failure on its own side.

#include "CompareFixture.h"
#include "core/OptionSettings.h"
#include "datacompare/TableRowCount.h"
#include "datacompare/modCompareData.h"
#include "platform/MsgBox.h"
#include "support/Harness.h"
#include "util/modRegistry.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using dctest::CompareTest;

class CountTables : public CompareTest {
protected:
    void SetUp() override {
        CompareTest::SetUp();
        QString rows;
        for (int i = 0; i < 100; ++i)
            rows += QStringLiteral("INSERT INTO T VALUES (%1)\n").arg(i);
        exec(QStringLiteral("Src"), QStringLiteral("CREATE TABLE T (id int)\n") + rows);
        exec(QStringLiteral("Tgt"), QStringLiteral("CREATE TABLE T (id int)\nINSERT INTO T VALUES (1)\n"));
    }
};

} // namespace

TEST_F(CountTables, BothAtOnceGiveWhatEachGivesAlone) {
    const struct {
        int side;
        const char *database, *table;
    } cases[] = {{0, "Src", "[T]"}, {1, "Tgt", "[T]"}, {1, "Tgt", "[Missing]"}};
    std::vector<std::unique_ptr<PendingRowCount>> pending;
    for (const auto &c : cases)
        pending.push_back(std::make_unique<PendingRowCount>(gudtCurServer[c.side], QString::fromLatin1(c.database),
                                                            QString::fromLatin1(c.table)));
    for (size_t k = 0; k < std::size(cases); ++k) {
        const TableRowCount alone = CountTableRows(gudtCurServer[cases[k].side], QString::fromLatin1(cases[k].database),
                                                   QString::fromLatin1(cases[k].table));
        const TableRowCount atOnce = pending[k]->Take();
        EXPECT_EQ(atOnce.count, alone.count) << cases[k].table;
        EXPECT_EQ(atOnce.error, alone.error) << cases[k].table;
    }
}

// The caller's idle work runs while a count is pending: the count is held until the idle work has
// run a few times, so only a caller that stays live while it waits ever gets the count. (The
// guard only keeps a broken Take from hanging the suite; a live caller never gets near it.)
TEST_F(CountTables, TheWaitingCallerStaysLive) {
    constexpr int kIdleRunsBeforeRelease = 3;
    std::mutex m;
    std::condition_variable idleRan;
    int idle = 0;
    bool releasedByIdleWork = false;
    SetPendingCountHoldForTests([&] {
        std::unique_lock lock(m);
        releasedByIdleWork =
            idleRan.wait_for(lock, std::chrono::minutes(2), [&] { return idle >= kIdleRunsBeforeRelease; });
    });
    const struct HoldReset {
        ~HoldReset() { SetPendingCountHoldForTests({}); }
    } holdReset;
    PendingRowCount held(gudtCurServer[0], QStringLiteral("Src"), QStringLiteral("[T]"));
    const TableRowCount c = held.Take([&] {
        {
            std::lock_guard lock(m);
            ++idle;
        }
        idleRan.notify_all();
    });
    EXPECT_EQ(c.count, 100);
    EXPECT_TRUE(releasedByIdleWork) << "the count ended without the caller's idle work running while it waited";
    std::lock_guard lock(m);
    EXPECT_GE(idle, kIdleRunsBeforeRelease);
}

// The source cannot be counted while the target can: the run fails with the count's error and
// each count lands on its own side.
TEST_F(CountTables, ProgressWindowKeepsEachSidesCount) {
    SetValueLong(HKEY_CURRENT_USER, kRegKeyComparisons, QStringLiteral("ShowDataCompOpt"), 0);
    bool force = false;
    const DataCompareResult r = PerformDataComparison(
        {QStringLiteral("Src"), QStringLiteral("Tgt"), QStringLiteral("Missing"), QStringLiteral("T"), 0, 0}, force,
        true, false);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.sourceCount, -1);
    EXPECT_EQ(r.targetCount, 1);
    EXPECT_TRUE(r.resultText.startsWith(QStringLiteral("Error while attempting to count records in table: ")))
        << r.resultText.toStdString();
    EXPECT_TRUE(qbltest::ShownMsgBoxes().isEmpty());
}
