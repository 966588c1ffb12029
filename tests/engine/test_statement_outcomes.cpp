// Outside a transaction of the client's each statement is a transaction of its own: what a
// statement that ended changed stays, whatever a later statement of the batch does (a trigger's
// ROLLBACK, an error under XACT_ABORT, an error that ends the connection, a timeout). Another
// session looks at what stayed.

#include <gtest/gtest.h>

#include "support/EngineFixture.h"
#include "test_answer_support.h"

using namespace qbl::engine;

namespace {

const char *kScript = R"sql(CREATE DATABASE L
GO
USE L
GO
CREATE TABLE a (x int NOT NULL)
CREATE TABLE b (x int NOT NULL)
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
    QStringList rows(const char *sql) { return qbltest::Rows(fx->query(QStringLiteral("L"), QString::fromUtf8(sql))); }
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
        EXPECT_EQ(rows("SELECT COUNT(*) FROM a"), QStringList{c.stayed});
        EXPECT_EQ(rows("SELECT COUNT(*) FROM b"), QStringList{QStringLiteral("0")});
    }
    // the timed-out change did not stay either
    EXPECT_EQ(rows("SELECT MIN(x), MAX(x) FROM a"), QStringList{QStringLiteral("1|2")});
}

} // namespace
