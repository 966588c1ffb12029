// The analyser's counting core: distinct values and their counts, ordering by count, the rows to
// read, the column statement, and reading a real column through the embedded engine.

#include "saved/modDataAnalyze.h"
#include "state/Globals.h"
#include "support/EngineFixture.h"
#include "support/Harness.h"

#include <gtest/gtest.h>

namespace {

class FakeRows : public RowSource {
public:
    explicit FakeRows(QStringList values) : m_values(std::move(values)) {}
    int FieldCount() const override { return 1; }
    QString FieldName(int) const override { return "c"; }
    bool Next() override { return ++m_at < m_values.size(); }
    QString FieldText(int) const override { return m_values.at(m_at); }

private:
    QStringList m_values;
    qsizetype m_at = -1;
};

QStringList Summary(const QVector<tDbObject> &values) {
    QStringList out;
    for (const tDbObject &v : values)
        out << QStringLiteral("%1=%2#%3").arg(v.strName).arg(v.lngCount).arg(v.lngId);
    return out;
}

TEST(modDataAnalyze, CountsExactValuesInFirstAppearanceOrder) {
    FakeRows rows({"b", "Null", "a", "B", "a ", "Null", "a", "b"});
    ValueCounter counter;
    EXPECT_EQ(CountColumnValues(rows, 100, counter, nullptr), 8);
    EXPECT_EQ(Summary(counter.Values()), (QStringList{"b=2#0", "Null=2#1", "a=2#2", "B=1#3", "a =1#4"}));
    EXPECT_EQ(counter.UpperBound(), 4);
    counter.Clear();
    EXPECT_EQ(counter.UpperBound(), -1);
}

TEST(modDataAnalyze, OrdersByCountKeepingFirstAppearanceAmongEquals) {
    FakeRows rows({"x", "y", "y", "z", "z", "z", "w"});
    ValueCounter counter;
    CountColumnValues(rows, 7, counter, nullptr);
    EXPECT_EQ(Summary(OrderByCount(counter.Values(), true)), (QStringList{"z=3#2", "y=2#1", "x=1#0", "w=1#3"}));
    EXPECT_EQ(Summary(OrderByCount(counter.Values(), false)), (QStringList{"x=1#0", "w=1#3", "y=2#1", "z=3#2"}));
    EXPECT_EQ(Summary(OrderByCount(counter.Values(), false, 2)), (QStringList{"x=1#0", "w=1#3"}));
    EXPECT_EQ(Summary(OrderByCount(counter.Values(), true, 10)).size(), 4);
}

// More than 32,767 distinct values still give the right most frequent ones.
TEST(modDataAnalyze, ManyDistinctValuesOrderCorrectly) {
    QStringList values;
    for (int i = 0; i < 40000; ++i)
        values << QString::number(i);
    values << "39999"
           << "39999"
           << "20000";
    FakeRows rows(values);
    ValueCounter counter;
    CountColumnValues(rows, values.size(), counter, nullptr);
    const QVector<tDbObject> ordered = OrderByCount(counter.Values(), true);
    ASSERT_EQ(ordered.size(), 40000);
    EXPECT_EQ(Summary(ordered.mid(0, 2)), (QStringList{"39999=3#39999", "20000=2#20000"}));
}

// A text counts as one value however it is handed over (string, UTF-8, Latin-1 or not), and
// texts that differ in any character, also beyond Latin-1 or in a lone surrogate, stay apart.
TEST(modDataAnalyze, CountsOneValuePerTextWhateverItsForm) {
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("x");
    ValueCounter counter;
    counter.Add(QStringLiteral("caf\u00e9"));
    counter.AddUtf8("caf\xC3\xA9");
    counter.AddUtf8("\xE4\xB8\xAD");
    counter.Add(QStringLiteral("\u4e2d"));
    counter.Add(lone);
    counter.Add(QString(QChar(0xD801)) + QStringLiteral("x"));
    counter.Add(lone);
    counter.AddUtf8("plain");
    counter.Add(QStringLiteral("plain"));
    counter.Add(QString());
    counter.AddUtf8("");
    counter.AddUtf8("\xC3"); // cut short: read as U+FFFD
    counter.Add(QString(QChar(0xFFFD)));
    EXPECT_EQ(Summary(counter.Values()),
              (QStringList{QStringLiteral("caf\u00e9=2#0"), QStringLiteral("\u4e2d=2#1"), lone + QStringLiteral("=2#2"),
                           QString(QChar(0xD801)) + QStringLiteral("x=1#3"), "plain=2#4", "=2#5",
                           QString(QChar(0xFFFD)) + QStringLiteral("=2#6")}));
    // Ordered() gives what ordering the whole table gives, the same ties included.
    for (bool most : {true, false})
        for (int limit : {-1, 0, 3, 10})
            EXPECT_EQ(Summary(counter.Ordered(most, limit)), Summary(OrderByCount(counter.Values(), most, limit)))
                << most << limit;
    // The memory kept by Clear() serves the next column from scratch.
    counter.Clear();
    counter.AddUtf8("plain");
    EXPECT_EQ(Summary(counter.Values()), QStringList{"plain=1#0"});
}

TEST(modDataAnalyze, ReadsOnlyTheRowsAskedAndStopsBeforeARow) {
    ValueCounter counter;
    FakeRows rows({"a", "b", "c", "d"});
    EXPECT_EQ(CountColumnValues(rows, 2, counter, nullptr), 2);
    EXPECT_EQ(counter.UpperBound(), 1);

    counter.Clear();
    FakeRows again({"a", "b", "c", "d"});
    EXPECT_EQ(CountColumnValues(again, 4, counter, [](int r) { return r < 3; }), 2);
    EXPECT_EQ(Summary(counter.Values()), (QStringList{"a=1#0", "b=1#1"}));
}

TEST(modDataAnalyze, RecordsToAnalyze) {
    const struct {
        const char *text;
        int expected;
    } cases[] = {{"1", 1},    {"1,000", 1000}, {" 250 ", 250}, {"4999", 4999}, {"5000", 5000},       {"6000", 5000},
                 {"0", 5000}, {"-3", 5000},    {"abc", 5000},  {"", 5000},     {"99999999999", 5000}};
    for (const auto &c : cases)
        EXPECT_EQ(RecordsToAnalyze(c.text, 5000), c.expected) << c.text;
}

TEST(modDataAnalyze, ColumnStatement) {
    EXPECT_EQ(AnalyzeColumnSql("Name", "[dbo].[T]", 1, 10), "SELECT TOP 1 [Name] FROM [dbo].[T]");
    EXPECT_EQ(AnalyzeColumnSql("a]b", "[T]", 10, 10), "SELECT [a]]b] FROM [T]");
    EXPECT_EQ(AnalyzeColumnSql("n", "[T]", 1000, 2000), "SELECT TOP 1000 [n] FROM [T]");
}

// The statement runs on the engine: TOP, a bracket in the column name, NULL shown as "Null".
TEST(modDataAnalyze, CountsARealColumn) {
    qbltest::EngineFixture fx("an");
    ASSERT_TRUE(fx.load("CREATE DATABASE D\nGO\nUSE D\nGO\nCREATE TABLE T ([we]]ird] nvarchar(10) NULL)\nGO\n"
                        "INSERT INTO T VALUES (N'x')\nINSERT INTO T VALUES (NULL)\nINSERT INTO T VALUES (N'Null')\n"
                        "INSERT INTO T VALUES (N'x')\n"));
    tServer server;
    server.strName = fx.serverName();
    for (const auto &[n, expected] : {std::pair{1, QStringList{"x=1#0"}}, {4, {"x=2#0", "Null=2#1"}}}) {
        auto rows = OpenRowSource(server, "D", AnalyzeColumnSql("we]ird", "[dbo].[T]", n, 4));
        ASSERT_TRUE(rows);
        ValueCounter counter;
        CountColumnValues(*rows, n, counter, nullptr);
        EXPECT_EQ(Summary(counter.Values()), expected) << n;
    }
}

} // namespace
