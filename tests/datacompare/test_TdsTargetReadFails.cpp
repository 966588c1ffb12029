// A target table whose read fails over the SQL Server path (ODBC, FreeTDS, the TDS endpoint) is
// not compared: a read the server holds back until the command timeout cancels it is a failure of
// the run, by key, record by record and in the data of all tables, never a read of the target's
// columns by position. Only the server's "invalid column name" (a target without one of the
// source's columns) leads to that read by position.

#include "TdsDemoCompare.h"
#include "datacompare/CompareAllData.h"
#include "schemacompare/CompareAllView.h"

#include <gtest/gtest.h>

namespace {

// Pairs: the same VALUES lists in both, with b and c in another order in ShopNext, so that by
// name two rows differ and by position none. Trio: ShopNext has no column e; by position its
// rows are Shop's.
const char *kPairsScript = R"sql(USE Shop
GO
CREATE TABLE dbo.Pairs (id int PRIMARY KEY, b varchar(10), c varchar(10))
INSERT INTO dbo.Pairs VALUES (1, 'x', 'y')
INSERT INTO dbo.Pairs VALUES (2, 'p', 'q')
CREATE TABLE dbo.Trio (id int PRIMARY KEY, e varchar(10), f varchar(10))
INSERT INTO dbo.Trio VALUES (1, 'x', 'y')
GO
USE ShopNext
GO
CREATE TABLE dbo.Pairs (id int PRIMARY KEY, c varchar(10), b varchar(10))
INSERT INTO dbo.Pairs VALUES (1, 'x', 'y')
INSERT INTO dbo.Pairs VALUES (2, 'p', 'q')
CREATE TABLE dbo.Trio (id int PRIMARY KEY, f varchar(10), g varchar(10))
INSERT INTO dbo.Trio VALUES (1, 'x', 'y')
)sql";

// The target's read of Pairs with the source's columns (no other table has them).
const QString kTargetPairsRead = QStringLiteral("SELECT [id],[b],[c] FROM");

class TdsTargetReadFails : public dctest::TdsDemoTest {
protected:
    TdsTargetReadFails() : TdsDemoTest(QStringLiteral("tdsreadfails"), QString::fromUtf8(kPairsScript)) {}
    void SetUp() override {
        TdsDemoTest::SetUp();
        // The held read ends when the client gives up on it; the wait is the timeout's length.
        glngCommandTimeout = 2;
    }

    // Compares table `table` of Shop and ShopNext: whether it failed, then the verdict.
    QString run(const QString &table, int method) {
        const CompareRequest rq = dctest::ShopRequest(table, QStringLiteral("id"), CompareMethodOf(method));
        dctest::RecordingHost host;
        dctest::RecordingSink sink;
        const CompareOutcome o = CompareRecords(rq, host, &sink);
        if (o.failed)
            return QStringLiteral("failed: ") + o.errorText.simplified();
        return QStringLiteral("identical %1 diff %2").arg(o.identical).arg(o.diffCount);
    }

    void holdTargetRead() {
        srv.endpoint().holdAtStatement({.containing = kTargetPairsRead, .database = QStringLiteral("ShopNext")});
    }
};

} // namespace

TEST_F(TdsTargetReadFails, AHeldTargetReadFailsTheComparison) {
    for (int method : {0, 1}) {
        SCOPED_TRACE(method == 0 ? "record by record" : "by key");
        EXPECT_EQ(run(QStringLiteral("Pairs"), method).toStdString(), "identical 0 diff 2");
        const int held = srv.endpoint().statementHoldsFired();
        holdTargetRead();
        const QString verdict = run(QStringLiteral("Pairs"), method);
        EXPECT_EQ(srv.endpoint().statementHoldsFired(), held + 1);
        EXPECT_TRUE(verdict.startsWith(QStringLiteral("failed: Error occured while comparing records.")))
            << verdict.toStdString();
        EXPECT_TRUE(verdict.contains(QStringLiteral("Timeout expired"))) << verdict.toStdString();
    }
}

TEST_F(TdsTargetReadFails, ATargetWithoutASourceColumnIsReadByPosition) {
    for (int method : {0, 1}) {
        SCOPED_TRACE(method == 0 ? "record by record" : "by key");
        EXPECT_EQ(run(QStringLiteral("Trio"), method).toStdString(), "identical 1 diff 0");
    }
}

TEST_F(TdsTargetReadFails, AHeldTargetReadLeavesTheTableNotComparedInTheDataOfAllTables) {
    tCompareAllRequest rq;
    rq.sourceDb = QStringLiteral("Shop");
    rq.targetDb = QStringLiteral("ShopNext");
    gblnNoErrMsg = true;
    gstrReportText.clear();
    holdTargetRead();
    QuietCompareAllView view(1); // tables only
    EXPECT_TRUE(CompareAll_Data(view, rq));
    EXPECT_EQ(srv.endpoint().statementHoldsFired(), 1);
    // Pairs is named once, among the tables that could not be compared, with the reason.
    const QStringList pairs = gstrReportText.split(QStringLiteral("\r\n")).filter(QStringLiteral("Pairs"));
    ASSERT_EQ(pairs.size(), 1) << gstrReportText.toStdString();
    EXPECT_TRUE(pairs[0].contains(QStringLiteral("Timeout expired"))) << gstrReportText.toStdString();
    EXPECT_TRUE(gstrReportText.section(QStringLiteral("which could not be compared:"), 1).contains(pairs[0]))
        << gstrReportText.toStdString();
}
