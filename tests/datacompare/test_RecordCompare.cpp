// The record comparison engine: the matching cases of both methods as tables (verdict, counter
// and grid rows with labels, colours and red cells), refused keys, failed counts, Stop, and
// the statement that leaves ignored columns out.

#include "CompareFixture.h"
#include "datacompare/IgnoredColumns.h"

#include <vector>

namespace {

using dctest::CompareTest;
using dctest::RecordingHost;
using dctest::RecordingSink;

struct MatchCase {
    const char *name;
    const char *source; // VALUES rows for T (id int, name nvarchar(20), amt decimal(10,2))
    const char *target;
    int method;
    int sourceStart;
    int targetStart;
    int maxGridRows;
    bool identical;
    qint64 counter;
    QStringList rows;
};

void PrintTo(const MatchCase &c, std::ostream *os) { *os << c.name; }

class Matching : public CompareTest, public ::testing::WithParamInterface<MatchCase> {};

QString Inserts(const char *values) {
    QString sql;
    for (const QString &row : QString::fromUtf8(values).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        sql += QStringLiteral("INSERT INTO T VALUES (") + row + QStringLiteral(")\n");
    return sql;
}

TEST_P(Matching, VerdictCounterAndGrid) {
    const MatchCase &c = GetParam();
    const QString create =
        QStringLiteral("CREATE TABLE T (id int NULL, name nvarchar(20) NULL, amt decimal(10,2) NULL)\n");
    exec(QStringLiteral("Src"), create + Inserts(c.source));
    exec(QStringLiteral("Tgt"), create + Inserts(c.target));
    CompareRequest rq = request(QStringLiteral("T"), QStringLiteral("T"), c.method);
    rq.source.startRecord = c.sourceStart;
    rq.target.startRecord = c.targetStart;
    rq.source.keys[0] = rq.target.keys[0] = QStringLiteral("id");
    rq.maxGridRows = c.maxGridRows;
    RecordingHost host;
    RecordingSink sink;
    const CompareOutcome out = CompareRecords(rq, host, &sink);
    EXPECT_FALSE(out.failed) << out.errorText.toStdString();
    EXPECT_EQ(out.identical, c.identical);
    EXPECT_EQ(out.diffCount, c.counter);
    EXPECT_EQ(sink.rows, c.rows);
    if (rq.source.count + rq.target.count > 0) {
        EXPECT_EQ(sink.header, (QStringList{"id", "name", "amt"}));
        EXPECT_EQ(sink.stats, (QList<qint64>{rq.source.count, rq.target.count, c.counter}));
        EXPECT_TRUE(sink.redraw);
    }
}

const MatchCase kCases[] = {
    {"BothEmpty", "", "", 0, 0, 0, 5000, true, 0, {}},
    {"Identical", "1,'a',1.50;2,NULL,NULL", "1,'a',1.50;2,NULL,NULL", 0, 0, 0, 5000, true, 0, {}},
    {"CaseDiffersAndOnlyThatCellIsRed",
     "1,'a',1.50;2,'b',2",
     "1,'a',1.50;2,'B',2",
     0,
     0,
     0,
     5000,
     false,
     1,
     {"1|2|b*|2.00|C", "1|2|B*|2.00|Y"}},
    {"TrailingBlanksAreEqualAndNotRed",
     "1,'a  ',1",
     "1,'a',2",
     0,
     0,
     0,
     5000,
     false,
     1,
     {"1|1|a  |1.00*|C", "1|1|a|2.00*|Y"}},
    {"NullIsNotTheTextNull",
     "1,NULL,1",
     "1,'Null',1",
     0,
     0,
     0,
     5000,
     false,
     1,
     {"1|1|Null*|1.00|C", "1|1|Null*|1.00|Y"}},
    {"EmptyTargetListsEverySourceRow",
     "1,'a',1;2,'b',2",
     "",
     0,
     0,
     0,
     5000,
     false,
     2,
     {"1|1|a|1.00|G", "2|2|b|2.00|G"}},
    {"LongerTargetListsItsRestFromRecordMPlusOne",
     "1,'a',1",
     "1,'a',1;2,'b',2;3,'c',3",
     0,
     0,
     0,
     5000,
     false,
     2,
     {"2|2|b|2.00|O", "3|3|c|3.00|O"}},
    {"SourceStartThreeAgainstShorterTarget",
     "9,'x',0;9,'x',0;1,'a',1;2,'b',2",
     "1,'a',1;2,'b',2",
     0,
     3,
     0,
     5000,
     true,
     0,
     {}},
    {"StartBeyondLastRowComparesNothingOnThatSide",
     "1,'a',1;2,'b',2",
     "1,'a',1",
     0,
     5,
     0,
     5000,
     false,
     1,
     {"1|1|a|1.00|O"}},
    {"SourceStartLeavesOneSourceRowOver",
     "0,'z',0;0,'z',0;1,'a',1;2,'b',2",
     "1,'a',1",
     0,
     3,
     0,
     5000,
     false,
     1,
     {"4|2|b|2.00|G"}},
    {"OverTheLimitCountsOnAndListsTheFirstPairs",
     "1,'a',1;2,'a',1;3,'a',1;4,'a',1",
     "1,'b',1;2,'b',1;3,'b',1;4,'b',1",
     0,
     0,
     0,
     3,
     false,
     4,
     {"1|1|a*|1.00|C", "1|1|b*|1.00|Y", "2|2|a*|1.00|C", "2|2|b*|1.00|Y", "3|3|a*|1.00|C", "3|3|b*|1.00|Y"}},
    {"BlocksStopAtTheGridLimitAndListedRowsStay",
     "1,'a',1;2,'a',1",
     "1,'b',1;2,'b',1;3,'c',1;4,'c',1;5,'c',1",
     0,
     0,
     0,
     4,
     false,
     5,
     {"1|1|a*|1.00|C", "1|1|b*|1.00|Y", "2|2|a*|1.00|C", "2|2|b*|1.00|Y", "3|3|c|1.00|O", "4|4|c|1.00|O"}},
    {"KeyDuplicatesMatchTheFirstRemainingTargetRow",
     "1,'x',1;1,'y',1",
     "1,'y',1;1,'x',1",
     1,
     0,
     0,
     5000,
     false,
     2,
     {"1|1|x*|1.00|C", "1|1|y*|1.00|Y", "2|1|y*|1.00|C", "2|1|x*|1.00|Y"}},
    {"KeyUnmatchedRowsOnBothSidesWithUnequalCounts",
     "1,'a',1;2,'b',2;3,'c',3;4,'d',4",
     "4,'d',4;2,'B',2;5,'e',5",
     1,
     0,
     0,
     5000,
     false,
     4,
     {"1|1|a|1.00|G", "2|2|b*|2.00|C", "2|2|B*|2.00|Y", "3|3|c|3.00|G", "1|5|e|5.00|O"}},
    {"KeyNullMatchesOnlyNull", "NULL,'a',1", "NULL,'a',1", 1, 0, 0, 5000, true, 0, {}},
    {"KeySameRowsInOtherOrderAreIdentical",
     "1,'a',1;2,'b',2;3,'c',3",
     "3,'c',3;1,'a',1;2,'b',2",
     1,
     0,
     0,
     5000,
     true,
     0,
     {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Matching, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The grid's limit counts differing records, whatever their kind: a pair (two grid rows) is one
// record as a source-only or a target-only row is. With the limit at N the grid lists exactly the
// first N of them, in the order the run finds them, and the counter goes on past it.
struct LimitCase {
    const char *name;
    int method;    // 0 record by record, 1 by key (on id)
    int pairs;     // ids 1..pairs on both sides, their names differing
    int srcOnly;   // ids 101.. on the source only
    int tgtOnly;   // ids 201.. on the target only
    int limit;     // maxGridRows
    int listed[3]; // records expected in the grid: pairs, source-only rows, target-only rows
};

void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }

class GridLimit : public CompareTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(GridLimit, ListsExactlyTheFirstNRecords) {
    const LimitCase &c = GetParam();
    const QString create = QStringLiteral("CREATE TABLE T (id int NULL, name nvarchar(20) NULL)\n");
    QString src = create, tgt = create;
    const auto row = [](int id, const char *name) {
        return QStringLiteral("INSERT INTO T VALUES (%1, '%2')\n").arg(id).arg(QLatin1String(name));
    };
    for (int i = 1; i <= c.pairs; ++i) {
        src += row(i, "s");
        tgt += row(i, "t");
    }
    for (int i = 1; i <= c.srcOnly; ++i)
        src += row(100 + i, "s");
    for (int i = 1; i <= c.tgtOnly; ++i)
        tgt += row(200 + i, "t");
    exec(QStringLiteral("Src"), src);
    exec(QStringLiteral("Tgt"), tgt);
    // By key both through the key index and with both sides merged in key order.
    for (const QString &sort : c.method == 1 ? QStringList{QString(), BuildOrderByClause(QStringLiteral("id"), {}, {})}
                                             : QStringList{QString()}) {
        SCOPED_TRACE(sort.isEmpty() ? "unsorted" : "sorted by the key");
        CompareRequest rq = request(QStringLiteral("T"), QStringLiteral("T"), c.method);
        rq.source.keys[0] = rq.target.keys[0] = QStringLiteral("id");
        rq.source.sortClause = rq.target.sortClause = sort;
        rq.maxGridRows = c.limit;
        RecordingHost host;
        RecordingSink sink;
        const CompareOutcome out = CompareRecords(rq, host, &sink);
        ASSERT_FALSE(out.failed) << out.errorText.toStdString();
        const int pairs = int(sink.rows.filter(QStringLiteral("|C")).size());
        EXPECT_EQ(pairs, int(sink.rows.filter(QStringLiteral("|Y")).size())) << "pairs are listed whole";
        const int listed[3] = {pairs, int(sink.rows.filter(QStringLiteral("|G")).size()),
                               int(sink.rows.filter(QStringLiteral("|O")).size())};
        EXPECT_EQ((std::vector<int>(listed, listed + 3)), (std::vector<int>(c.listed, c.listed + 3)));
        EXPECT_EQ(pairs * 2 + listed[1] + listed[2], int(sink.rows.size()));
        const int differing =
            c.method == 1 ? c.pairs + c.srcOnly + c.tgtOnly : qMax(c.pairs + c.srcOnly, c.pairs + c.tgtOnly);
        EXPECT_EQ(out.diffCount, differing) << "the counter goes on past the limit";
    }
}

const LimitCase kLimitCases[] = {
    {"RecordByRecordPairsOverTen", 0, 12, 0, 0, 10, {10, 0, 0}},
    {"RecordByRecordPairsExactlyTen", 0, 10, 0, 0, 10, {10, 0, 0}},
    {"RecordByRecordPairsOverOne", 0, 12, 0, 0, 1, {1, 0, 0}},
    {"RecordByRecordPairsThenSourceRest", 0, 3, 10, 0, 10, {3, 7, 0}},
    {"RecordByRecordPairsThenTargetRest", 0, 3, 0, 10, 10, {3, 0, 7}},
    {"RecordByRecordTargetRestOverOne", 0, 0, 0, 3, 1, {0, 0, 1}},
    {"ByKeySourceOnlyOverTen", 1, 0, 12, 12, 10, {0, 10, 0}},
    {"ByKeyTargetOnlyOverTen", 1, 0, 0, 12, 10, {0, 0, 10}},
    {"ByKeyMixOverTen", 1, 3, 4, 5, 10, {3, 4, 3}},
    {"ByKeyMixExactlyTen", 1, 3, 4, 3, 10, {3, 4, 3}},
    {"ByKeyPairsOverOne", 1, 2, 2, 2, 1, {1, 0, 0}},
    {"ByKeySourceOnlyOverOne", 1, 0, 2, 2, 1, {0, 1, 0}},
    {"ByKeyTargetOnlyOverOne", 1, 0, 0, 2, 1, {0, 0, 1}},
};

INSTANTIATE_TEST_SUITE_P(Cases, GridLimit, ::testing::ValuesIn(kLimitCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CompareTest, KeyTextNullDoesNotMatchText) {
    exec(QStringLiteral("Src"), QStringLiteral("CREATE TABLE K (k nvarchar(10) NULL, v int NULL)\n"
                                               "INSERT INTO K VALUES (NULL, 1)\n"));
    exec(QStringLiteral("Tgt"), QStringLiteral("CREATE TABLE K (k nvarchar(10) NULL, v int NULL)\n"
                                               "INSERT INTO K VALUES ('Null', 1)\n"));
    CompareRequest rq = request(QStringLiteral("K"), QStringLiteral("K"), 1);
    rq.source.keys[0] = rq.target.keys[0] = QStringLiteral("k");
    RecordingHost host;
    RecordingSink sink;
    const CompareOutcome out = CompareRecords(rq, host, &sink);
    EXPECT_EQ(out.diffCount, 2);
    EXPECT_EQ(sink.rows, (QStringList{"1|Null|1|G", "1|Null|1|O"}));
}

// Keys of other types on each side match by their texts: an int and a varchar, a padded char and
// an nvarchar with a trailing blank; a float shortest text tells 0.3 from 0.1 + 0.2.
TEST_F(CompareTest, KeysOfOtherTypesMatchByTheirTexts) {
    exec(QStringLiteral("Src"), QStringLiteral("CREATE TABLE K (k1 int NULL, k2 char(5) NULL, v float NULL)\n"
                                               "INSERT INTO K VALUES (1, 'ab', 0.1)\n"
                                               "INSERT INTO K VALUES (2, 'ab', 0.3)\n"
                                               "INSERT INTO K VALUES (2, 'ab', 0.3)\n"
                                               "INSERT INTO K VALUES (3, 'x', 1e300)\n"));
    exec(QStringLiteral("Tgt"),
         QStringLiteral("CREATE TABLE K (k1 varchar(10) NULL, k2 nvarchar(5) NULL, v float NULL)\n"
                        "INSERT INTO K VALUES ('2', N'ab', 0.30000000000000004)\n"
                        "INSERT INTO K VALUES ('1', N'ab ', 0.1)\n"
                        "INSERT INTO K VALUES ('2', N'ab', 0.3)\n"
                        "INSERT INTO K VALUES ('4', N'y', NULL)\n"));
    CompareRequest rq = request(QStringLiteral("K"), QStringLiteral("K"), 1);
    rq.source.keys[0] = rq.target.keys[0] = QStringLiteral("k1");
    rq.source.keys[1] = rq.target.keys[1] = QStringLiteral("k2");
    RecordingHost host;
    RecordingSink sink;
    const CompareOutcome out = CompareRecords(rq, host, &sink);
    EXPECT_FALSE(out.failed) << out.errorText.toStdString();
    EXPECT_EQ(out.diffCount, 3);
    EXPECT_EQ(sink.rows,
              (QStringList{"1|2|ab   |0.3*|C", "1|2|ab|0.30000000000000004*|Y", "2|3|x    |1e+300|G", "1|4|y|Null|O"}));
}

TEST_F(CompareTest, TwoKeysMatchOnBothAndQuotesNeedNoEscaping) {
    const QString create = QStringLiteral("CREATE TABLE K (a nvarchar(10) NULL, b int NULL, v int NULL)\n");
    exec(QStringLiteral("Src"), create + QStringLiteral("INSERT INTO K VALUES ('O''Hara', 1, 10)\n"
                                                        "INSERT INTO K VALUES ('O''Hara', 2, 20)\n"));
    exec(QStringLiteral("Tgt"), create + QStringLiteral("INSERT INTO K VALUES ('O''Hara', 2, 21)\n"
                                                        "INSERT INTO K VALUES ('O''Hara', 1, 10)\n"));
    CompareRequest rq = request(QStringLiteral("K"), QStringLiteral("K"), 1);
    rq.source.keys[0] = rq.target.keys[0] = QStringLiteral("a");
    rq.source.keys[1] = rq.target.keys[1] = QStringLiteral("b");
    rq.source.keys[2] = rq.target.keys[2] = QStringLiteral("No Field");
    RecordingHost host;
    RecordingSink sink;
    const CompareOutcome out = CompareRecords(rq, host, &sink);
    EXPECT_EQ(out.diffCount, 1);
    EXPECT_EQ(sink.rows, (QStringList{"1|O'Hara|2|20*|C", "1|O'Hara|2|21*|Y"}));
}

TEST_F(CompareTest, TargetColumnsFewerOrMoreArePairedByPosition) {
    exec(QStringLiteral("Src"), QStringLiteral("CREATE TABLE W (id int, extra nvarchar(5) NULL)\n"
                                               "INSERT INTO W VALUES (1, '  ')\nINSERT INTO W VALUES (2, 'x')\n"
                                               "CREATE TABLE N (id int)\nINSERT INTO N VALUES (1)\n"));
    exec(QStringLiteral("Tgt"), QStringLiteral("CREATE TABLE W (ident int)\nINSERT INTO W VALUES (1)\n"
                                               "INSERT INTO W VALUES (2)\n"
                                               "CREATE TABLE N (id int, more int)\nINSERT INTO N VALUES (1, 5)\n"));
    RecordingHost host;
    RecordingSink fewer;
    const CompareOutcome a = CompareRecords(request(QStringLiteral("W"), QStringLiteral("W")), host, &fewer);
    EXPECT_EQ(a.diffCount, 1) << "a blank source value matches a missing target value";
    EXPECT_EQ(fewer.rows, (QStringList{"1|2|x*|C", "1|2|*|Y"}));
    RecordingSink more;
    const CompareOutcome b = CompareRecords(request(QStringLiteral("N"), QStringLiteral("N")), host, &more);
    EXPECT_TRUE(b.identical) << "extra target columns are not compared";
}

TEST_F(CompareTest, IgnoredColumnsAreLeftOutOfTheStatement) {
    const QString create = QStringLiteral("CREATE TABLE T (id int, stamp datetime NULL, v int)\n");
    exec(QStringLiteral("Src"), create + QStringLiteral("INSERT INTO T VALUES (1, '2001-01-01', 5)\n"));
    exec(QStringLiteral("Tgt"), create + QStringLiteral("INSERT INTO T VALUES (1, '2009-09-09', 5)\n"));
    SaveIgnoredColumns(icmDataComparison, gudtCurServer[0].strName + QStringLiteral(".Src.T"), {"STAMP"}, 1);
    QString prefix;
    EXPECT_EQ(BuildSqlSelectStringWithColumns(gudtCurServer[0], QStringLiteral("Src"), QStringLiteral("T"),
                                              QStringLiteral("[dbo].[T]"), prefix, 0),
              QStringLiteral("SELECT [id],[v] FROM [dbo].[T]"));
    EXPECT_EQ(prefix, QStringLiteral("SELECT [id],[v] FROM "));
    RecordingHost host;
    RecordingSink sink;
    const CompareOutcome out = CompareRecords(request(QStringLiteral("T"), QStringLiteral("T")), host, &sink);
    EXPECT_TRUE(out.identical) << "the target takes the source's column list";
    EXPECT_EQ(sink.header, (QStringList{"id", "v"}));
    EXPECT_EQ(JoinSqlClauses(QStringLiteral("[T]"), QStringLiteral(" ORDER BY [id] "), prefix),
              QStringLiteral("SELECT [id],[v] FROM  [T]  ORDER BY [id] "));
    EXPECT_EQ(JoinSqlClauses(QStringLiteral("[T]"), QString(), QString()), QString());
}

TEST_F(CompareTest, KeyColumnOutsideTheStatementIsRefusedBeforeTheRun) {
    const QString create = QStringLiteral("CREATE TABLE T (id int, v int)\nINSERT INTO T VALUES (1, 1)\n");
    exec(QStringLiteral("Src"), create);
    exec(QStringLiteral("Tgt"), create);
    SaveIgnoredColumns(icmDataComparison, gudtCurServer[0].strName + QStringLiteral(".Src.T"), {"id"}, 1);
    const struct {
        const char *srcKey;
        const char *tgtKey;
        const char *message;
    } cases[] = {
        {"id", "id", "the key column 'id' is not among the compared columns of the source table 'T'"},
        {"v", "nope", "the key column 'nope' is not among the compared columns of the target table 'T'"},
        {"No Field", "v", "no primary key column is chosen for the source table 'T'"},
    };
    for (const auto &c : cases) {
        CompareRequest rq = request(QStringLiteral("T"), QStringLiteral("T"), 1);
        rq.source.keys[0] = QString::fromLatin1(c.srcKey);
        rq.target.keys[0] = QString::fromLatin1(c.tgtKey);
        RecordingHost host;
        RecordingSink sink;
        const CompareOutcome out = CompareRecords(rq, host, &sink);
        EXPECT_TRUE(out.failed) << c.srcKey;
        EXPECT_FALSE(out.identical);
        EXPECT_TRUE(out.errorText.contains(QString::fromLatin1(c.message))) << out.errorText.toStdString();
        EXPECT_TRUE(sink.rows.isEmpty());
    }
}

TEST_F(CompareTest, FailedCountOrStatementEndsWithAnErrorNotADifference) {
    exec(QStringLiteral("Src"), QStringLiteral("CREATE TABLE T (id int)\nINSERT INTO T VALUES (1)\n"));
    CompareRequest rq = request(QStringLiteral("T"), QStringLiteral("Missing"));
    EXPECT_EQ(rq.target.count, -1);
    RecordingHost host;
    CompareOutcome out = CompareRecords(rq, host, nullptr);
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.diffCount, 0);
    EXPECT_EQ(out.errorText, QStringLiteral("Error occured while comparing records.\r\n\r\nThe rows of table "
                                            "'Missing' could not be counted.\r\n"));
    rq.target.count = 1; // a table that disappeared after it was counted
    out = CompareRecords(rq, host, nullptr);
    EXPECT_TRUE(out.failed);
    EXPECT_TRUE(out.errorText.startsWith(QStringLiteral("Error occured while comparing records.\r\n\r\nError ")))
        << out.errorText.toStdString();
}

TEST_F(CompareTest, StopIsSeenWhileOpeningAndDuringLongRunsOfEqualRows) {
    QString rows;
    for (int i = 0; i < 300; ++i)
        rows += QStringLiteral("INSERT INTO T VALUES (%1)\n").arg(i);
    const QString create = QStringLiteral("CREATE TABLE T (id int)\n");
    exec(QStringLiteral("Src"), create + rows);
    exec(QStringLiteral("Tgt"), create + rows);
    for (int method : {0, 1}) {
        for (int stopAt : {1, 3}) {
            CompareRequest rq = request(QStringLiteral("T"), QStringLiteral("T"), method);
            rq.source.keys[0] = rq.target.keys[0] = QStringLiteral("id");
            rq.yieldIntervalMs = 0; // yield at every poll, as a slow run does every 50 ms
            RecordingHost host;
            host.stopAtYield = stopAt;
            const CompareOutcome out = CompareRecords(rq, host, nullptr);
            EXPECT_TRUE(out.stopped) << method << " " << stopAt;
            EXPECT_FALSE(out.identical);
            EXPECT_FALSE(out.failed);
            gblnStop = false;
        }
    }
}

// Values compared without being turned into text must give what their texts give: equal stored
// bytes read as different types, or with different scales, can still have different texts, and
// unequal bytes can have equal texts. Both methods, with the value as the key and beside it
// (where the run by key keeps the target's value as stored and shows it as the record by record
// run does).
TEST_F(CompareTest, ValuesComparedStoredAgreeWithTheirTexts) {
    struct PairCase {
        const char *sourceType, *sourceValue, *targetType, *targetValue;
        bool equal;
    };
    const PairCase cases[] = {
        // Exact numbers by value, whatever their types and scales.
        {"decimal(10,1)", "1.0", "decimal(10,2)", "1.00", true},
        {"decimal(10,2)", "12.50", "decimal(12,4)", "12.5000", true},
        {"money", "3.1000", "decimal(10,2)", "3.10", true},
        {"int", "1", "decimal(5,2)", "1.00", true},
        {"smallmoney", "-2", "smallint", "-2", true},
        {"decimal(10,2)", "12.51", "decimal(12,4)", "12.5100", true},
        {"decimal(10,2)", "12.51", "decimal(12,4)", "12.5001", false},
        {"decimal(38,2)", "123456789012345678901234567890.10", "decimal(38,4)", "123456789012345678901234567890.1000",
         true},
        {"decimal(38,2)", "123456789012345678901234567890.10", "decimal(38,4)", "123456789012345678901234567890.1001",
         false},
        {"decimal(38,0)", "12345678901234567890123", "decimal(38,0)", "12345678901234567890124", false},
        // Floats keep comparing by their texts.
        {"float", "1.5", "decimal(10,2)", "1.50", false},
        {"decimal(10,2)", "1.5", "decimal(10,2)", "1.50", true},
        {"decimal(10,2)", "-0.00", "decimal(10,2)", "0", true},
        {"real", "0.30000001192092896", "float", "0.30000001192092896", false}, // "0.3" against the double
        {"float", "0.1", "float", "0.1", true},
        {"float", "0.1", "float", "0.10000000000000002", false},
        {"int", "5", "bigint", "5", true},
        {"smallint", "300", "int", "300", true},
        {"int", "70000", "int", "-70000", false},
        {"bigint", "-5000000000", "bigint", "-5000000000", true},
        {"bigint", "5000000000", "bigint", "5000000001", false},
        {"int", "1", "bit", "1", false}, // "1" against "True"
        {"nvarchar(10)", "N'ab  '", "nvarchar(10)", "N'ab'", true},
        {"nvarchar(10)", "N'  ab'", "char(6)", "'ab'", true},
        {"nvarchar(10)", "N'Ab'", "nvarchar(10)", "N'ab'", false},
        {"nvarchar(10)", "N'caf\u00e9'", "varchar(10)", "'caf\u00e9'", true},
        {"datetime", "'2006-01-31 13:05'", "smalldatetime", "'2006-01-31 13:05'", true},
        {"varbinary(4)", "0x01FF", "binary(2)", "0x01FF", true},
    };
    int n = 0;
    for (const PairCase &c : cases) {
        const QString table = QStringLiteral("P%1").arg(n++);
        auto create = [&](const char *type, const char *value) {
            return QStringLiteral("CREATE TABLE %1 (v %2 NULL, n int NULL)\nINSERT INTO %1 VALUES (%3, 1)\n")
                .arg(table, QString::fromUtf8(type), QString::fromUtf8(value));
        };
        exec(QStringLiteral("Src"), create(c.sourceType, c.sourceValue));
        exec(QStringLiteral("Tgt"), create(c.targetType, c.targetValue));
        QStringList pairRows[2];
        for (const char *key : {"v", "n"}) {
            for (int method : {0, 1}) {
                CompareRequest rq = request(table, table, method);
                rq.source.keys[0] = rq.target.keys[0] = QString::fromLatin1(key);
                RecordingHost host;
                RecordingSink sink;
                const CompareOutcome out = CompareRecords(rq, host, &sink);
                EXPECT_FALSE(out.failed) << out.errorText.toStdString();
                EXPECT_EQ(out.diffCount, c.equal || method == 0 || *key == 'n' ? (c.equal ? 0 : 1) : 2)
                    << c.sourceType << " " << c.sourceValue << " / " << c.targetType << " " << c.targetValue
                    << " method " << method << " key " << key;
                if (*key == 'n')
                    pairRows[method] = sink.rows;
            }
        }
        // Keyed by the other column, the target's value is kept as stored and shown as its text.
        EXPECT_EQ(pairRows[1], pairRows[0]) << c.sourceType << " / " << c.targetType;
    }
}

// Table T of Src and Tgt compared by position and by key, keyed and sorted on column `key`: each
// method counts `differences` and lists the grid rows `expected`.
class KeyedOnOneColumn : public CompareTest {
protected:
    void ExpectBothMethods(const QString &key, qint64 differences, const QStringList &expected) {
        for (int method : {0, 1}) {
            CompareRequest rq = request(QStringLiteral("T"), QStringLiteral("T"), method);
            rq.source.keys[0] = rq.target.keys[0] = key;
            rq.source.sortClause = rq.target.sortClause = BuildOrderByClause(key, {}, {});
            RecordingHost host;
            RecordingSink sink;
            const CompareOutcome out = CompareRecords(rq, host, &sink);
            EXPECT_FALSE(out.failed) << out.errorText.toStdString();
            EXPECT_EQ(out.diffCount, differences) << "method " << method;
            EXPECT_EQ(sink.rows, expected) << "method " << method;
        }
    }
};

// A table whose exact-number columns changed type or scale: equal values match as keys and are
// not marked, in both methods; each side shows its own texts and only the real difference is red.
TEST_F(KeyedOnOneColumn, ExactNumbersOfOtherScalesMatchByValueAndKeepTheirTexts) {
    exec(QStringLiteral("Src"),
         QStringLiteral("CREATE TABLE T (id int NULL, amt decimal(10,2) NULL, m money NULL, note nvarchar(5) NULL)\n"
                        "INSERT INTO T VALUES (1, 12.50, 3.1, 'a')\nINSERT INTO T VALUES (2, 7, 1, 'b')\n"));
    exec(QStringLiteral("Tgt"),
         QStringLiteral("CREATE TABLE T (id decimal(5,2) NULL, amt decimal(12,4) NULL, m decimal(10,2) NULL, "
                        "note nvarchar(5) NULL)\n"
                        "INSERT INTO T VALUES (2.00, 7, 1, 'B')\nINSERT INTO T VALUES (1.00, 12.5, 3.10, 'a')\n"));
    const QStringList expected{"1|2|7.00|1.0000|b*|C", "1|2.00|7.0000|1.00|B*|Y"};
    ExpectBothMethods(QStringLiteral("id"), 1, expected);
}

// Rows sorted by a money column pair in the order of their values, long values too (more digits
// than a double holds, negative beside positive), by position and by key.
TEST_F(KeyedOnOneColumn, RowsSortedByMoneyPairInTheOrderOfTheirValues) {
    const QString create = QStringLiteral("CREATE TABLE T (m money NULL, note nvarchar(5) NULL)\n");
    exec(QStringLiteral("Src"), create + QStringLiteral("INSERT INTO T VALUES (100000000000.0001, 'a')\n"
                                                        "INSERT INTO T VALUES (5, 'b')\n"
                                                        "INSERT INTO T VALUES (-100000000000.0001, 'c')\n"
                                                        "INSERT INTO T VALUES (99999999999.9999, 'd')\n"));
    exec(QStringLiteral("Tgt"), create + QStringLiteral("INSERT INTO T VALUES (-100000000000.0001, 'C')\n"
                                                        "INSERT INTO T VALUES (99999999999.9999, 'd')\n"
                                                        "INSERT INTO T VALUES (5, 'B')\n"
                                                        "INSERT INTO T VALUES (100000000000.0001, 'A')\n"));
    const QStringList expected{
        "1|-100000000000.0001|c*|C", "1|-100000000000.0001|C*|Y", "2|5.0000|b*|C", "2|5.0000|B*|Y",
        "3|100000000000.0001|a*|C",  "3|100000000000.0001|A*|Y"};
    ExpectBothMethods(QStringLiteral("m"), 3, expected);
}

// Key columns are named as the server matches names: a stored "CODE" finds the column Code.
TEST_F(CompareTest, KeyNamesMatchColumnsWithoutRegardToCase) {
    const QString create = QStringLiteral("CREATE TABLE T (Code int, v nvarchar(5))\n");
    exec(QStringLiteral("Src"),
         create + QStringLiteral("INSERT INTO T VALUES (1, 'a')\nINSERT INTO T VALUES (2, 'b')\n"));
    exec(QStringLiteral("Tgt"),
         create + QStringLiteral("INSERT INTO T VALUES (2, 'b')\nINSERT INTO T VALUES (1, 'x')\n"));
    for (const char *sort : {"", "CODE"}) {
        CompareRequest rq = request(QStringLiteral("T"), QStringLiteral("T"), 1);
        rq.source.keys[0] = QStringLiteral("CODE");
        rq.target.keys[0] = QStringLiteral("code");
        rq.source.sortClause = rq.target.sortClause = BuildOrderByClause(QString::fromLatin1(sort), {}, {});
        RecordingHost host;
        RecordingSink sink;
        const CompareOutcome out = CompareRecords(rq, host, &sink);
        EXPECT_FALSE(out.failed) << out.errorText.toStdString();
        EXPECT_EQ(sink.rows, (QStringList{"1|1|a*|C", "1|1|x*|Y"})) << sort;
    }
}

TEST_F(CompareTest, UntrackedRunFillsNoGridAndBothEmptyTablesOpenNothing) {
    exec(QStringLiteral("Src"), QStringLiteral("CREATE TABLE T (id int)\nINSERT INTO T VALUES (1)\n"));
    exec(QStringLiteral("Tgt"), QStringLiteral("CREATE TABLE T (id int)\nINSERT INTO T VALUES (2)\n"));
    CompareRequest rq = request(QStringLiteral("T"), QStringLiteral("T"));
    rq.tracked = false;
    RecordingHost host;
    RecordingSink sink;
    const CompareOutcome out = CompareRecords(rq, host, &sink);
    EXPECT_EQ(out.diffCount, 1);
    EXPECT_TRUE(sink.rows.isEmpty());
    EXPECT_TRUE(sink.header.isEmpty());
    EXPECT_EQ(host.steps, (QList<int>{3, 4, 5}));

    rq.source.count = rq.target.count = 0;
    RecordingHost idle;
    EXPECT_TRUE(CompareRecords(rq, idle, &sink).identical);
    EXPECT_TRUE(idle.steps.isEmpty());
}

} // namespace
