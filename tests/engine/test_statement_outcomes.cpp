// Outside a transaction of the client's each statement is a transaction of its own: what a
// statement that ended changed stays, whatever a later statement of the batch does (a trigger's
// ROLLBACK, an error under XACT_ABORT, an error that ends the connection, a timeout), and a
// statement that fails changes nothing. Another session looks at what stayed.

#include <gtest/gtest.h>

#include "support/EngineFixture.h"
#include "test_answer_support.h"

using namespace qbl::engine;

namespace {

const char *kScript = R"sql(CREATE DATABASE XDB
GO
USE XDB
GO
CREATE TABLE arch (a int NOT NULL, b int NOT NULL)
CREATE TABLE x (a int NOT NULL, b int NOT NULL)
INSERT INTO x VALUES (5, 5)
GO
CREATE DATABASE L
GO
USE L
GO
CREATE TABLE a (x int NOT NULL)
CREATE TABLE b (x int NOT NULL)
CREATE TABLE t2 (a int NOT NULL PRIMARY KEY, b int NOT NULL)
CREATE TABLE big (n int NOT NULL)
DECLARE @n int SET @n = 0
WHILE @n < 1000 BEGIN INSERT INTO big VALUES (@n) SET @n = @n + 1 END
GO
CREATE TRIGGER tb ON b FOR INSERT AS ROLLBACK TRANSACTION
GO
)sql";

class StatementOutcomes : public ::testing::Test {
protected:
    void SetUp() override {
        fx = std::make_unique<qbltest::EngineFixture>(QStringLiteral("outcomes"));
        ASSERT_TRUE(fx->load(QString::fromUtf8(kScript)));
    }
    // Runs sql on a session of its own; the number of the error that ended it, 0 when none did.
    int runAlone(const QString &sql, int timeoutSeconds = 0) {
        std::unique_ptr<Session> s = fx->connect(QStringLiteral("L"));
        s->setCommandTimeout(timeoutSeconds);
        ExecResult out;
        Error err;
        return s->execute(sql, out, err) ? 0 : err.number;
    }
    // What another session sees.
    QStringList rows(const char *database, const char *sql) {
        return qbltest::Rows(fx->query(QString::fromLatin1(database), QString::fromUtf8(sql)));
    }
    std::unique_ptr<qbltest::EngineFixture> fx;
};

// The rows the statements before a failing one inserted into a stay, however the later one fails.
TEST_F(StatementOutcomes, FinishedStatementOutlivesALaterFailure) {
    QString thousands;
    for (int k = 0; k < 2000; ++k)
        thousands += QStringLiteral("INSERT INTO a VALUES (%1)\n").arg(k);
    struct Case {
        QString batch;
        int error;      // what ends the batch
        int timeout;    // the command timeout, seconds (0: none)
        QString stayed; // rows of a afterwards
    } cases[] = {
        // the trigger on b rolls back: only its own statement goes
        {QStringLiteral("INSERT INTO a VALUES (1)\nINSERT INTO b VALUES (1)"), 3609, 0, QStringLiteral("1")},
        {thousands + QStringLiteral("INSERT INTO b VALUES (1)"), 3609, 0, QStringLiteral("2000")},
        {QStringLiteral("SET XACT_ABORT ON INSERT INTO a VALUES (1) INSERT INTO a VALUES ('x')"), 245, 0,
         QStringLiteral("1")},
        {QStringLiteral("INSERT INTO a VALUES (1) RAISERROR('ends the connection', 20, 1) WITH LOG"), 50000, 0,
         QStringLiteral("1")},
        // a change that runs into the command timeout is stopped and undone, what went before stays
        {QStringLiteral("INSERT INTO a VALUES (1) INSERT INTO a VALUES (2)\n"
                        "UPDATE a SET x = x + (SELECT COUNT(*) FROM big b1, big b2, big b3, big b4)"),
         -2, 1, QStringLiteral("2")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.batch.left(120).toStdString());
        ASSERT_TRUE(fx->tryExec(QStringLiteral("L"), QStringLiteral("DELETE FROM a")));
        EXPECT_EQ(runAlone(c.batch, c.timeout), c.error);
        EXPECT_EQ(rows("L", "SELECT COUNT(*) FROM a"), QStringList{c.stayed});
        EXPECT_EQ(rows("L", "SELECT COUNT(*) FROM b"), QStringList{QStringLiteral("0")});
    }
    // the timed-out change did not stay either
    EXPECT_EQ(rows("L", "SELECT MIN(x), MAX(x) FROM a"), QStringList{QStringLiteral("1|2")});
}

// A statement that fails changes nothing, also where it reaches another database for the first
// time in its session.
TEST_F(StatementOutcomes, FailedStatementChangesNothing) {
    struct Case {
        const char *batch;
        int error;
    } cases[] = {
        {"DELETE FROM t2 OUTPUT deleted.a, deleted.b INTO XDB.dbo.arch WHERE a <= 2", 40517},
        {"UPDATE t2 SET b = b + 1 OUTPUT inserted.a, inserted.b INTO XDB.dbo.arch", 40517},
        {"INSERT t2 SELECT a + 10, b FROM XDB.dbo.x UNION ALL SELECT 1, 1", 2627},
        {"INSERT t2 EXEC('USE XDB SELECT 9, 9 UNION ALL SELECT 1, 1')", 40517},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.batch);
        ASSERT_TRUE(fx->tryExec(QStringLiteral("L"), QStringLiteral("DELETE FROM t2 INSERT INTO t2 VALUES (1, 1) "
                                                                    "INSERT INTO t2 VALUES (2, 2) "
                                                                    "INSERT INTO t2 VALUES (3, 3)")));
        ASSERT_TRUE(fx->tryExec(QStringLiteral("XDB"), QStringLiteral("DELETE FROM arch")));
        EXPECT_EQ(runAlone(QString::fromUtf8(c.batch)), c.error);
        EXPECT_EQ(rows("L", "SELECT COUNT(*), SUM(a), SUM(b) FROM t2"), QStringList{QStringLiteral("3|6|6")});
        EXPECT_EQ(rows("XDB", "SELECT COUNT(*) FROM arch"), QStringList{QStringLiteral("0")});
    }
}

// SQLite rolls back the whole transaction of a write it stops. When a timeout stops a write in
// the client's transaction, the session no longer reports a transaction that kept what it did:
// @@TRANCOUNT is 0, COMMIT fails, and what the statements after it do commits as they end.
TEST_F(StatementOutcomes, TransactionAStoppedWriteTookIsSaidToBeOver) {
    ASSERT_TRUE(fx->tryExec(QStringLiteral("L"), QStringLiteral("DELETE FROM a")));
    std::unique_ptr<Session> s = fx->connect(QStringLiteral("L"));
    const auto run = [&](const QString &sql, QStringList *rowsRead = nullptr) {
        ExecResult out;
        Error err;
        const bool ok = s->execute(sql, out, err);
        if (ok && rowsRead)
            *rowsRead = qbltest::Rows(out.resultSets.value(0));
        return ok ? 0 : err.number;
    };
    ASSERT_EQ(run(QStringLiteral("BEGIN TRAN INSERT INTO a VALUES (1)")), 0);
    s->setCommandTimeout(1);
    EXPECT_EQ(run(QStringLiteral("UPDATE a SET x = x + (SELECT COUNT(*) FROM big b1, big b2, big b3, big b4)")), -2);
    s->setCommandTimeout(0);
    QStringList state;
    ASSERT_EQ(run(QStringLiteral("SELECT @@TRANCOUNT, (SELECT COUNT(*) FROM a)"), &state), 0);
    EXPECT_EQ(state, QStringList{QStringLiteral("0|0")}); // no transaction, and nothing of it
    EXPECT_EQ(run(QStringLiteral("INSERT INTO a VALUES (2)")), 0);
    EXPECT_EQ(rows("L", "SELECT COUNT(*), MIN(x) FROM a"), QStringList{QStringLiteral("1|2")}); // committed
    EXPECT_EQ(run(QStringLiteral("COMMIT")), 3902);
}

} // namespace
