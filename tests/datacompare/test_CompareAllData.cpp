// The compare-all run of table data: the report of differing, one-sided and identical tables,
// a stopped pair listed as stopped, the closing sentences, and a run through the real data
// comparison of each pair.

#include "CompareFixture.h"
#include "datacompare/CompareAllData.h"
#include "datacompare/TableCompSettings.h"
#include "support/Harness.h"
#include "support/OwnerNamesakes.h"
#include "util/modRegistry.h"

namespace {

using dctest::CompareTest;

class QuietView : public CompareAllView {
public:
    bool IsTypeTicked(int index) const override { return index == 0; }
    void PrepareProgress() override {}
    void SetRunning(bool on) override { running = on; }
    void SetProgressLine(int, const QString &caption) override { lines << caption; }
    void SetCurrentName(const QString &) override {}
    void SetElapsed(const QString &) override {}
    void Yield() override {}
    void Finish() override { finished = true; }
    bool running = false;
    bool finished = false;
    QStringList lines;
};

class CompareAllDataTest : public CompareTest {
protected:
    QString header() const {
        return QStringLiteral("Comparison of databases\r\n\r\nSource database ") + gudtCurServer[0].strName +
               QStringLiteral(".Src\r\nTarget database ") + gudtCurServer[1].strName +
               QStringLiteral(".Tgt\r\n\r\nComparison of data in tables\r\n");
    }
    QString run(const DataPairComparer &comparer, bool *ok = nullptr) {
        tCompareAllRequest rq;
        rq.sourceDb = QStringLiteral("Src");
        rq.targetDb = QStringLiteral("Tgt");
        gstrReportText.clear();
        QuietView view;
        const bool result = CompareAll_Data(view, rq, comparer);
        EXPECT_TRUE(view.finished);
        EXPECT_FALSE(view.running);
        if (ok)
            *ok = result;
        return gstrReportText;
    }
};

} // namespace

TEST_F(CompareAllDataTest, ReportListsDifferingOneSidedAndIdenticalTables) {
    exec(QStringLiteral("Src"),
         QStringLiteral("CREATE TABLE A (id int)\nCREATE TABLE B (id int)\nCREATE TABLE C (id int)\n"
                        "CREATE TABLE E (id int)\n"));
    exec(QStringLiteral("Tgt"),
         QStringLiteral("CREATE TABLE A (id int)\nCREATE TABLE B (id int)\nCREATE TABLE D (id int)\n"
                        "CREATE TABLE E (id int)\n"));
    QStringList compared;
    bool ok = false;
    const QString report = run(
        [&compared](const QString &, const QString &, const QString &table, int sourceId, int targetId) {
            compared << table;
            EXPECT_GT(sourceId, 0);
            EXPECT_GT(targetId, 0);
            DataPairOutcome o;
            o.identical = table == QLatin1String("A");
            o.diffCount = table == QLatin1String("B") ? 2 : 0;
            o.stopped = table == QLatin1String("E");
            return o;
        },
        &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(compared, (QStringList{"A", "B", "E"}));
    EXPECT_EQ(report, header() + QStringLiteral("\r\nThere are 4 tables in Source database.\r\nThere are 4 tables in "
                                                "Target database.\r\n\r\n"
                                                "List of tables which differ:\r\n\tB - 2 different record(s)\r\n"
                                                "\tE - comparison stopped by the user\r\n\t(2 tables)\r\n"
                                                "List of tables which exist in Source database but not in Target "
                                                "database:\r\n\tC\r\n\t(1 table)\r\n"
                                                "List of tables which exist in Target database but not in Source "
                                                "database:\r\n\tD\r\n\t(1 table)\r\n"
                                                "One table [A] has identical data in both databases."));
}

// A pair that could not be compared is no difference: it is listed and counted apart, with why.
TEST_F(CompareAllDataTest, PairsThatCouldNotBeComparedAreListedApart) {
    exec(QStringLiteral("Src"),
         QStringLiteral("CREATE TABLE A (id int)\nCREATE TABLE B (id int)\nCREATE TABLE K5 (id int)\n"));
    exec(QStringLiteral("Tgt"),
         QStringLiteral("CREATE TABLE A (id int)\nCREATE TABLE B (id int)\nCREATE TABLE K5 (id int)\n"));
    const struct {
        const char *name;
        bool bDiffers;
        const char *expected;
    } cases[] = {
        {"failed only", false,
         "List of tables which could not be compared:\r\n\tK5 - The rows of table 'K5' could not be counted.\r\n"
         "\t(1 table)\r\nAll 2 remaining tables have identical data:\r\n\tA\r\n\tB"},
        {"failed and differing", true,
         "List of tables which differ:\r\n\tB - 3 different record(s)\r\n\t(1 table)\r\n"
         "List of tables which could not be compared:\r\n\tK5 - The rows of table 'K5' could not be counted.\r\n"
         "\t(1 table)\r\nOne table [A] has identical data in both databases."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString report = run([&c](const QString &, const QString &, const QString &table, int, int) {
            DataPairOutcome o;
            o.identical = table == QLatin1String("A") || (table == QLatin1String("B") && !c.bDiffers);
            o.diffCount = table == QLatin1String("B") && c.bDiffers ? 3 : 0;
            o.failed = table == QLatin1String("K5");
            o.reason = o.failed ? QStringLiteral("The rows of table 'K5' could not be counted.") : QString();
            return o;
        });
        EXPECT_EQ(report, header() +
                              QStringLiteral("\r\nThere are 3 tables in Source database.\r\nThere are 3 tables "
                                             "in Target database.\r\n\r\n") +
                              QString::fromLatin1(c.expected));
    }
}

TEST_F(CompareAllDataTest, ClosingSentences) {
    auto same = [](const QString &, const QString &, const QString &, int, int) {
        DataPairOutcome o;
        o.identical = true;
        return o;
    };
    EXPECT_EQ(run(same), header() + QStringLiteral("\r\nThere are no tables in Source database.\r\nThere are no "
                                                   "tables in Target database.\r\n"));
    exec(QStringLiteral("Src"), QStringLiteral("CREATE TABLE A (id int)\n"));
    EXPECT_EQ(run(same), header() + QStringLiteral("\r\nThere is 1 table in Source database.\r\nThere are no tables in "
                                                   "Target database.\r\n\r\n"));
    exec(QStringLiteral("Tgt"), QStringLiteral("CREATE TABLE A (id int)\n"));
    EXPECT_EQ(run(same), header() + QStringLiteral("\r\nThere is 1 table in Source database.\r\nThere is 1 table in "
                                                   "Target database.\r\n\r\nData in all tables in both databases is "
                                                   "identical."));
}

TEST_F(CompareAllDataTest, EachPairRunsTheSilentDataComparison) {
    SetValueLong(HKEY_CURRENT_USER, QStringLiteral("Software\\QBL\\Comparisons"), QStringLiteral("ShowDataCompOpt"), 1);
    exec(QStringLiteral("Src"),
         QStringLiteral("CREATE TABLE A (id int)\nINSERT INTO A VALUES (1)\n"
                        "CREATE TABLE B (id int)\nINSERT INTO B VALUES (1)\nINSERT INTO B VALUES (2)\n"));
    exec(QStringLiteral("Tgt"), QStringLiteral("CREATE TABLE A (id int)\nINSERT INTO A VALUES (1)\n"
                                               "CREATE TABLE B (id int)\nINSERT INTO B VALUES (1)\n"));
    const QString report = run(DataPairComparer());
    EXPECT_TRUE(report.endsWith(QStringLiteral("List of tables which differ:\r\n\tB - 1 different record(s)\r\n\t(1 "
                                               "table)\r\nOne table [A] has identical data in both databases.")))
        << report.toStdString();
    EXPECT_TRUE(qbltest::ShownMsgBoxes().isEmpty());
}

// On 2000, two owners' namesakes are two tables: each is paired with its own partner (by the ids
// handed to the comparison) and the data comparison reads the rows of that very pair (names
// qualified as the program's start-up has them): own.T differs, dbo.T is identical, and the report
// names a repeated name with its owner.
TEST_F(CompareAllDataTest, NamesakesOfTwoOwnersArePairedWithTheirOwn) {
    fx = std::make_unique<qbltest::EngineFixture>(QStringLiteral("dc2000"), qbl::engine::VersionMode::Sql2000);
    ASSERT_TRUE(qbltest::LoadOwnerNamesakes(*fx));
    for (tServer &s : gudtCurServer) {
        s.strName = fx->serverName();
        s.strVersion = QStringLiteral("8.00.2039");
        s.lngNumVersion = 8;
    }
    gblnSchemaSupport = true;
    const QString report = run(DataPairComparer()); // the data comparison of each pair
    EXPECT_TRUE(report.endsWith(QStringLiteral("List of tables which differ:\r\n\town.T - 1 different record(s)\r\n"
                                               "\t(1 table)\r\nOne table [dbo.T] has identical data in both "
                                               "databases.")))
        << report.toStdString();
}
