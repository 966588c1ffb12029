// A data comparison over the SQL Server path (ODBC, FreeTDS, the TDS endpoint) when the server
// ends the connection with an error of level 20 while the comparison reads the structure of a
// table or its rows: the run fails and draws no verdict.

#include "CompareFixture.h"
#include "datacompare/TableRowCount.h"
#include "engine/Engine.h"
#include "support/tds/TdsServerEntries.h"

#include <gtest/gtest.h>

namespace {

class TdsDataCompareSevere : public dctest::CompareTest {
protected:
    void SetUp() override {
        if (!qbltest::tds::FreeTdsInstalled())
            GTEST_SKIP() << "FreeTDS ODBC driver not installed";
        dctest::CompareTest::SetUp();
        std::string why;
        const std::optional<qbltest::tds::ServerEntries> entries = qbltest::tds::StartDemo(srv, &why);
        ASSERT_TRUE(entries) << why;
        gudtCurServer[0] = gudtCurServer[1] = entries->odbc;
    }
    void TearDown() override { qbl::engine::clearFaults(); }

    // Orders of Shop against ShopNext by key, the `skip`-th command from now failing at level 20.
    CompareOutcome compareWithFault(int skip) {
        CompareRequest rq;
        rq.source.server = &gudtCurServer[0];
        rq.target.server = &gudtCurServer[1];
        rq.source.database = QStringLiteral("Shop");
        rq.target.database = QStringLiteral("ShopNext");
        rq.source.table = rq.target.table = QStringLiteral("Orders");
        rq.source.qualifiedName = rq.target.qualifiedName = QStringLiteral("[dbo].[Orders]");
        for (CompareSide *side : {&rq.source, &rq.target}) {
            side->count = CountTableRows(*side->server, side->database, side->qualifiedName).count;
            side->keys[0] = QStringLiteral("OrderID");
            side->sortClause = QStringLiteral(" ORDER BY [OrderID] ");
        }
        rq.method = CompareMethodOf(1);
        qbl::engine::Error fatal;
        fatal.number = 50000;
        fatal.severity = 20;
        fatal.message = QStringLiteral("The server ended the session.");
        qbl::engine::injectFault(srv.engine().instance(), skip, fatal);
        dctest::RecordingHost host;
        dctest::RecordingSink sink;
        const CompareOutcome o = CompareRecords(rq, host, &sink);
        qbl::engine::clearFaults();
        return o;
    }

    qbltest::tds::TdsServer srv{QStringLiteral("tdsdatasevere")};
};

} // namespace

TEST_F(TdsDataCompareSevere, TheRunFailsAndDrawsNoVerdict) {
    // Every command of the comparison: the read of the source table's structure (the column list
    // both sides select), then the reads of rows.
    for (int skip = 0; skip <= 5; ++skip) {
        SCOPED_TRACE(skip);
        const CompareOutcome o = compareWithFault(skip);
        EXPECT_TRUE(o.failed);
        EXPECT_FALSE(o.identical);
        EXPECT_EQ(o.diffCount, 0);
        EXPECT_FALSE(o.errorText.isEmpty());
    }
}
