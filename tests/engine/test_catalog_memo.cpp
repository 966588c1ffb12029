// A connection remembers the definitions it read (columns, names, defaults, constraints) between
// statements: every change of the catalog must be seen by the next statement, whichever way it
// came (ALTER, DROP and CREATE, sp_rename, a trigger, another connection) and also when it is
// undone (a rolled back transaction, a batch that fails to compile). INSERT binds the numbers
// of its values so that repeated statements share one prepared statement: the values stored
// must stay those the numbers read as.

#include <gtest/gtest.h>

#include "support/EngineFixture.h"

using namespace qbl::engine;
using qbltest::EngineFixture;
using qbltest::Rows;

namespace {

const char *kSetUp = "CREATE DATABASE Memo\nGO\nUSE Memo\nGO\n"
                     "CREATE TABLE T (a int NOT NULL PRIMARY KEY, b int NULL CONSTRAINT DF_T_b DEFAULT (5), "
                     "c int NULL)\nGO\n";

class CatalogMemo : public ::testing::Test {
protected:
    void SetUp() override {
        fx = std::make_unique<EngineFixture>(QStringLiteral("memo"), VersionMode::Sql2005Sp2);
        ASSERT_TRUE(fx->load(QString::fromUtf8(kSetUp)));
        s = fx->connect(QStringLiteral("Memo"));
        ASSERT_TRUE(s);
    }
    // Runs the batches of a script on session `on`; the error of the first failing one, or a
    // default Error (number 0) when all ran.
    static Error run(Session &on, const QString &script) {
        for (const ScriptBatch &b : splitScript(script)) {
            ExecResult out;
            Error err;
            if (!on.execute(b.text, out, err))
                return err;
        }
        return Error();
    }
    QStringList rows(const QString &sql) {
        ExecResult out;
        Error err;
        EXPECT_TRUE(s->execute(sql, out, err)) << qPrintable(err.message);
        return out.resultSets.isEmpty() ? QStringList() : Rows(out.resultSets.last());
    }
    std::unique_ptr<EngineFixture> fx;
    std::unique_ptr<Session> s;
};

struct Change {
    const char *name;
    const char *change;   // script run on the same connection between the two INSERTs
    const char *insert;   // the second INSERT
    int error;            // its error number, 0 when it must succeed
    const char *query;    // what shows its effect
    const char *expected; // the rows of query, "/"-separated
};

const Change kChanges[] = {
    {"column added", "ALTER TABLE T ADD d int NULL", "INSERT INTO T (a, d) VALUES (2, 7)", 0,
     "SELECT d FROM T WHERE a = 2", "7"},
    {"column dropped", "ALTER TABLE T DROP COLUMN c", "INSERT INTO T (a, c) VALUES (2, 7)", 207, "SELECT a FROM T",
     "1"},
    {"column renamed", "EXEC sp_rename 'T.c', 'cc', 'COLUMN'", "INSERT INTO T (a, cc) VALUES (2, 7)", 0,
     "SELECT cc FROM T WHERE a = 2", "7"},
    {"default dropped", "ALTER TABLE T DROP CONSTRAINT DF_T_b", "INSERT INTO T (a) VALUES (2)", 0,
     "SELECT b FROM T WHERE a = 2", "NULL"},
    {"default replaced",
     "ALTER TABLE T DROP CONSTRAINT DF_T_b\nGO\nALTER TABLE T ADD CONSTRAINT DF_T_b2 DEFAULT (42) "
     "FOR b",
     "INSERT INTO T (a) VALUES (2)", 0, "SELECT b FROM T WHERE a = 2", "42"},
    {"check added", "ALTER TABLE T ADD CONSTRAINT CK_T_c CHECK (c < 10)", "INSERT INTO T (a, c) VALUES (2, 50)", 547,
     "SELECT a FROM T", "1"},
    {"foreign key added",
     "CREATE TABLE P (id int NOT NULL PRIMARY KEY)\nGO\n"
     "ALTER TABLE T ADD CONSTRAINT FK_T_P FOREIGN KEY (c) REFERENCES P (id)",
     "INSERT INTO T (a, c) VALUES (2, 3)", 547, "SELECT a FROM T", "1"},
    {"trigger created",
     "CREATE TABLE Log (a int NULL)\nGO\nCREATE TRIGGER trT ON T AFTER INSERT AS INSERT INTO Log SELECT a FROM "
     "inserted",
     "INSERT INTO T (a) VALUES (2)", 0, "SELECT a FROM Log", "2"},
    {"table dropped and made again", "DROP TABLE T\nGO\nCREATE TABLE T (a int NOT NULL, z nvarchar(5) NULL)",
     "INSERT INTO T (a, z) VALUES (2, 'x')", 0, "SELECT a, z FROM T", "2|x"},
    {"column added in a transaction rolled back",
     "BEGIN TRAN\nALTER TABLE T ADD d int NULL\nINSERT INTO T (a, d) VALUES (3, 1)\nROLLBACK",
     "INSERT INTO T (a, d) VALUES (2, 7)", 207, "SELECT a FROM T", "1"},
};

TEST_F(CatalogMemo, TheNextInsertSeesEveryChangeOfTheCatalog) {
    for (const Change &c : kChanges) {
        SCOPED_TRACE(c.name);
        SetUp();                                                                      // a fresh instance per case
        ASSERT_EQ(run(*s, QStringLiteral("INSERT INTO T (a) VALUES (1)")).number, 0); // fills the memo
        const Error changed = run(*s, QString::fromUtf8(c.change));
        ASSERT_EQ(changed.number, 0) << qPrintable(changed.message);
        const Error inserted = run(*s, QString::fromUtf8(c.insert));
        EXPECT_EQ(inserted.number, c.error) << qPrintable(inserted.message);
        EXPECT_EQ(rows(QString::fromUtf8(c.query)).join(u'/'), QString::fromUtf8(c.expected));
    }
}

TEST_F(CatalogMemo, AChangeUndoneWithAFailedBatchIsForgotten) {
    ASSERT_EQ(run(*s, QStringLiteral("INSERT INTO T (a) VALUES (1)")).number, 0);
    // the syntax error stops the batch and undoes what ran of it, the new column included
    const Error failed = run(*s, QStringLiteral("ALTER TABLE T ADD d int NULL\nINSERT INTO T (a, d) VALUES (3, 1)\n"
                                                "SELECT * FROM T WHERE"));
    ASSERT_NE(failed.number, 0);
    EXPECT_EQ(run(*s, QStringLiteral("INSERT INTO T (a, d) VALUES (2, 7)")).number, 207);
    EXPECT_EQ(rows(QStringLiteral("SELECT a FROM T")), QStringList{QStringLiteral("1")});
}

TEST_F(CatalogMemo, AChangeByAnotherConnectionIsSeen) {
    ASSERT_EQ(run(*s, QStringLiteral("INSERT INTO T (a) VALUES (1)")).number, 0);
    std::unique_ptr<Session> other = fx->connect(QStringLiteral("Memo"));
    ASSERT_TRUE(other);
    ASSERT_EQ(run(*other, QStringLiteral("ALTER TABLE T ADD d int NULL\nGO\n"
                                         "ALTER TABLE T ADD CONSTRAINT CK_T_d CHECK (d > 0)"))
                  .number,
              0);
    EXPECT_EQ(run(*s, QStringLiteral("INSERT INTO T (a, d) VALUES (2, 7)")).number, 0);
    EXPECT_EQ(run(*s, QStringLiteral("INSERT INTO T (a, d) VALUES (3, -7)")).number, 547);
    EXPECT_EQ(rows(QStringLiteral("SELECT a, d FROM T ORDER BY a")),
              (QStringList{QStringLiteral("1|NULL"), QStringLiteral("2|7")}));
}

// Whether a result column may hold NULL follows its table column through ALTER COLUMN, made on the
// same connection or on another.
TEST_F(CatalogMemo, AResultColumnsNullabilityFollowsItsTable) {
    const auto nullable = [this]() {
        ExecResult out;
        Error err;
        QString flags;
        EXPECT_TRUE(s->execute(QStringLiteral("SELECT a, b, c FROM T"), out, err)) << qPrintable(err.message);
        for (const ColumnInfo &c : out.resultSets.value(0).columns)
            flags += c.nullable ? u'Y' : u'N';
        return flags;
    };
    EXPECT_EQ(nullable(), QStringLiteral("NYY"));
    ASSERT_EQ(run(*s, QStringLiteral("ALTER TABLE T ALTER COLUMN b int NOT NULL")).number, 0);
    EXPECT_EQ(nullable(), QStringLiteral("NNY"));
    std::unique_ptr<Session> other = fx->connect(QStringLiteral("Memo"));
    ASSERT_TRUE(other);
    ASSERT_EQ(run(*other, QStringLiteral("ALTER TABLE T ALTER COLUMN c int NOT NULL")).number, 0);
    EXPECT_EQ(nullable(), QStringLiteral("NNN"));
    ASSERT_EQ(run(*s, QStringLiteral("ALTER TABLE T ALTER COLUMN b int NULL")).number, 0);
    EXPECT_EQ(nullable(), QStringLiteral("NYN"));
}

// Each number is stored as the same SELECT reads it, and fails the same way where it does not fit.
TEST_F(CatalogMemo, InsertedNumbersAreStoredAsTheyRead) {
    struct Number {
        const char *literal;
        const char *type;
    };
    const Number numbers[] = {{"5", "int"},
                              {"-5", "int"},
                              {"0005", "int"},
                              {"2147483647", "int"},
                              {"2147483648", "int"},
                              {"9223372036854775807", "bigint"},
                              {"1.5", "float"},
                              {"1.", "float"},
                              {"1e3", "float"},
                              {"100000000000000000000", "float"},
                              {".5", "decimal(5, 2)"},
                              {"12345678901234567.25", "decimal(30, 2)"},
                              {"$12.50", "money"},
                              {"-$12.5", "money"},
                              {"3 * 2 + 1", "int"}};
    for (const Number &n : numbers) {
        const QString literal = QString::fromUtf8(n.literal), type = QString::fromUtf8(n.type);
        SCOPED_TRACE(qPrintable(literal + QLatin1Char(' ') + type));
        ASSERT_EQ(run(*s, QStringLiteral("IF OBJECT_ID('N') IS NOT NULL DROP TABLE N\nGO\n"
                                         "CREATE TABLE N (k int NOT NULL, v %1 NULL)")
                              .arg(type))
                      .number,
                  0);
        ExecResult read;
        Error readErr;
        const bool readOk = s->execute(QStringLiteral("SELECT CAST(%1 AS %2)").arg(literal, type), read, readErr);
        // twice, so that the second runs on the statement the first prepared
        for (int k = 1; k <= 2; ++k) {
            const Error stored = run(*s, QStringLiteral("INSERT INTO N VALUES (%1, %2)").arg(k).arg(literal));
            EXPECT_EQ(stored.number, readErr.number) << qPrintable(stored.message);
        }
        if (readOk) {
            EXPECT_EQ(rows(QStringLiteral("SELECT v FROM N")),
                      (QStringList{Rows(read.resultSets.value(0)).value(0), Rows(read.resultSets.value(0)).value(0)}));
        }
    }
}

TEST_F(CatalogMemo, AnOrdinalInAQueryAmongTheValuesStaysAPosition) {
    ASSERT_EQ(run(*s, QStringLiteral("INSERT INTO T (a, b) VALUES (1, (SELECT TOP 1 x FROM (SELECT 1 AS x, 9 AS y "
                                     "UNION ALL SELECT 2, 8) q ORDER BY 1 DESC))"))
                  .number,
              0);
    EXPECT_EQ(rows(QStringLiteral("SELECT b FROM T")), QStringList{QStringLiteral("2")});
}

} // namespace
