// The data comparison over the SQL Server path (ODBC, FreeTDS, the TDS endpoint) finds what it
// finds on the embedded provider: the demo tables of Shop against ShopNext, and a table of every
// column type, by key and record by record, with the same verdicts, counts and grid rows; the
// comparison of the data of all tables writes the same report, and a table list the server cuts
// short compares nothing.

#include "CompareFixture.h"
#include "datacompare/CompareAllData.h"
#include "datacompare/TableRowCount.h"
#include "state/RunOutcome.h"
#include "support/tds/TdsServerEntries.h"

#include <QDir>
#include <gtest/gtest.h>

using qbltest::tds::TdsServer;

namespace {

const char *kTypesScript = R"sql(CREATE DATABASE TypesA
GO
CREATE DATABASE TypesB
GO
USE TypesA
GO
CREATE TABLE AllTypes (
    k int NOT NULL PRIMARY KEY, c_tinyint tinyint NULL, c_bigint bigint NULL, c_bit bit NULL,
    c_decimal decimal(38, 10) NULL, c_money money NULL, c_smallmoney smallmoney NULL, c_float float NULL,
    c_real real NULL, c_datetime datetime NULL, c_smalldatetime smalldatetime NULL, c_char char(10) NULL,
    c_varchar varchar(8000) NULL, c_nchar nchar(10) NULL, c_nvarchar nvarchar(4000) NULL, c_text text NULL,
    c_ntext ntext NULL, c_image image NULL, c_binary binary(8) NULL, c_varbinary varbinary(8000) NULL,
    c_guid uniqueidentifier NULL, c_vmax varchar(max) NULL, c_nmax nvarchar(max) NULL
)
GO
INSERT INTO AllTypes VALUES (1, 7, 5000000000, 1, 12345.6789012345, 19.99, -3.5, 2.5, 0.25,
    '2006-01-31 13:05:07.123', '2006-01-31 13:05', 'abc', 'Grüße €', N'xyz', N'Ωμέγα 😀', 'some text',
    N'ntext ☃', 0x0102, 0x01FF, 0xCAFE, '6F9619FF-8B86-D011-B42D-00C04FC964FF', 'max', N'max ☃')
INSERT INTO AllTypes (k) VALUES (2)
INSERT INTO AllTypes VALUES (3, 255, -9223372036854775808, 0, -9999999999999999999999999999.9999999999,
    -922337203685477.5808, 214748.3647, -1.79E+308, 3.40E+38, '1753-01-01', '2079-06-06 23:59', '', '', N'',
    N'', '', N'', 0x, 0x0000000000000000, 0x, '00000000-0000-0000-0000-000000000000', '', N'')
INSERT INTO AllTypes (k, c_varchar) VALUES (4, REPLICATE('v', 8000))
GO
USE TypesB
GO
SELECT * INTO AllTypes FROM TypesA.dbo.AllTypes
GO
UPDATE AllTypes SET c_money = 20.00, c_nvarchar = N'Ωμέγα 😁', c_datetime = '2006-01-31 13:05:07.127' WHERE k = 1
UPDATE AllTypes SET c_guid = 'FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF' WHERE k = 3
UPDATE AllTypes SET c_varchar = REPLICATE('v', 7999) + 'w' WHERE k = 4
DELETE FROM AllTypes WHERE k = 2
INSERT INTO AllTypes (k, c_bit) VALUES (5, 1)
)sql";

class TdsDataCompare : public dctest::CompareTest {
protected:
    void SetUp() override {
        if (!qbltest::tds::FreeTdsInstalled())
            GTEST_SKIP() << "FreeTDS ODBC driver not installed";
        dctest::CompareTest::SetUp();
        std::string why;
        const std::optional<qbltest::tds::ServerEntries> entries =
            qbltest::tds::StartDemo(srv, &why, QString::fromUtf8(kTypesScript));
        ASSERT_TRUE(entries) << why;
        embedded = entries->embedded;
        odbc = entries->odbc;
    }

    struct Run {
        const char *sourceDb, *targetDb, *table, *key;
        int method;
    };

    // One run on `server`: the outcome, the statistics and every grid row, as text.
    QString run(tServer &server, const Run &r) {
        gudtCurServer[0] = server;
        gudtCurServer[1] = server;
        CompareRequest rq;
        rq.source.server = &gudtCurServer[0];
        rq.target.server = &gudtCurServer[1];
        rq.source.database = QString::fromUtf8(r.sourceDb);
        rq.target.database = QString::fromUtf8(r.targetDb);
        rq.source.table = rq.target.table = QString::fromUtf8(r.table);
        rq.source.qualifiedName = rq.target.qualifiedName = QStringLiteral("[dbo].[%1]").arg(rq.source.table);
        for (CompareSide *side : {&rq.source, &rq.target}) {
            side->count = CountTableRows(*side->server, side->database, side->qualifiedName).count;
            side->keys[0] = QString::fromUtf8(r.key);
            side->sortClause = QStringLiteral(" ORDER BY [%1] ").arg(side->keys[0]);
        }
        rq.method = CompareMethodOf(r.method);
        rq.tracked = true;
        dctest::RecordingHost host;
        dctest::RecordingSink sink;
        const CompareOutcome o = CompareRecords(rq, host, &sink);
        return QStringLiteral("identical %1 diff %2 failed %3 %4\nstats %5\n%6\n%7")
            .arg(o.identical)
            .arg(o.diffCount)
            .arg(o.failed)
            .arg(o.errorText)
            .arg(QString::number(sink.stats.value(0)) + QLatin1Char('/') + QString::number(sink.stats.value(1)) +
                 QLatin1Char('/') + QString::number(sink.stats.value(2)))
            .arg(sink.header.join(QLatin1Char('|')), sink.rows.join(QLatin1Char('\n')));
    }

    TdsServer srv{QStringLiteral("tdsdata")};
    tServer embedded, odbc;
};

} // namespace

TEST_F(TdsDataCompare, RunsMatchTheEmbeddedRuns) {
    const Run runs[] = {
        {"Shop", "ShopNext", "Orders", "OrderID", 0},       {"Shop", "ShopNext", "Orders", "OrderID", 1},
        {"ShopNext", "Shop", "Orders", "OrderID", 1},       {"Shop", "ShopNext", "Customers", "CustomerID", 0},
        {"Shop", "ShopNext", "Customers", "CustomerID", 1}, {"Shop", "ShopNext", "Products", "ProductID", 1},
        {"TypesA", "TypesB", "AllTypes", "k", 0},           {"TypesA", "TypesB", "AllTypes", "k", 1},
        {"TypesA", "TypesA", "AllTypes", "k", 1},
    };
    for (const Run &r : runs) {
        SCOPED_TRACE(std::string(r.sourceDb) + " " + r.table + " method " + std::to_string(r.method));
        const QString expected = run(embedded, r);
        ASSERT_TRUE(expected.startsWith(QStringLiteral("identical"))) << expected.toStdString();
        EXPECT_FALSE(expected.contains(QStringLiteral("failed 1"))) << expected.toStdString();
        EXPECT_EQ(run(odbc, r).toStdString(), expected.toStdString());
    }
    // the table of every type differs in the rows changed above, and only there
    const QString types = run(odbc, runs[7]);
    EXPECT_TRUE(types.startsWith(QStringLiteral("identical 0 diff 5 "))) << types.toStdString();
    EXPECT_TRUE(run(odbc, runs[8]).startsWith(QStringLiteral("identical 1 diff 0 ")));
}

TEST_F(TdsDataCompare, CompareAllOfDataWritesTheEmbeddedRunsReport) {
    QStringList reports;
    for (tServer *server : {&embedded, &odbc}) {
        gudtCurServer[0] = gudtCurServer[1] = *server;
        tCompareAllRequest rq;
        rq.sourceDb = QStringLiteral("Shop");
        rq.targetDb = QStringLiteral("ShopNext");
        gstrReportText.clear();
        QuietCompareAllView view(1); // tables only
        EXPECT_TRUE(CompareAll_Data(view, rq));
        reports << gstrReportText.replace(server->strName, QStringLiteral("SERVER"));
    }
    EXPECT_TRUE(reports[0].contains(QStringLiteral("List of tables which differ:"))) << reports[0].toStdString();
    EXPECT_FALSE(reports[0].contains(QStringLiteral("failed"))) << reports[0].toStdString();
    EXPECT_EQ(reports[1].toStdString(), reports[0].toStdString());
}

// A table list the server cuts short is no answer: the report says the tables were not compared
// and why, never "no tables" or a one-sided list, and the run is a failure.
TEST_F(TdsDataCompare, CompareAllOfDataWithACutTableListComparesNothing) {
    gblnNoErrMsg = true;
    gudtCurServer[0] = gudtCurServer[1] = odbc;
    for (const char *side : {"Source", "Target"}) {
        SCOPED_TRACE(side);
        ResetRunOutcome();
        srv.endpoint().cutAtStatement({.containing = QStringLiteral("IsUserTable"),
                                       .database = QString::fromLatin1(*side == 'S' ? "Shop" : "ShopNext")});
        tCompareAllRequest rq;
        rq.sourceDb = QStringLiteral("Shop");
        rq.targetDb = QStringLiteral("ShopNext");
        gstrReportText.clear();
        QuietCompareAllView view(1);
        bool compared = false;
        EXPECT_TRUE(CompareAll_Data(view, rq, [&](const QString &, const QString &, const QString &, int, int) {
            compared = true;
            return DataPairOutcome{.identical = true};
        }));
        const QString expected = QStringLiteral("The tables were not compared: the list of tables in the ") +
                                 QString::fromLatin1(side) + QStringLiteral(" database could not be read (");
        EXPECT_TRUE(gstrReportText.contains(expected)) << gstrReportText.toStdString();
        EXPECT_FALSE(gstrReportText.contains(QStringLiteral("There are"))) << gstrReportText.toStdString();
        EXPECT_FALSE(gstrReportText.contains(QStringLiteral("exist in"))) << gstrReportText.toStdString();
        EXPECT_FALSE(gstrReportText.contains(QStringLiteral("identical"))) << gstrReportText.toStdString();
        EXPECT_FALSE(compared);
        EXPECT_EQ(RunExitCodeOf(CurrentRunOutcome()), kRunFailed);
        EXPECT_TRUE(CurrentRunOutcome().firstProblem.startsWith(expected));
    }
}
