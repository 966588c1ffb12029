// Sessions that write to one database at the same time: a write waits for another session's
// transaction as long as SET LOCK_TIMEOUT allows, a lock that is not granted fails its statement
// only (error 1222), and what a session was told is done stays done. Each session runs on a
// thread of its own, as each connection of the server has one.

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "support/EngineFixture.h"
#include "test_answer_support.h"

using namespace qbl::engine;

namespace {

const char *kScript = R"sql(CREATE DATABASE L
GO
USE L
GO
CREATE TABLE t (id int PRIMARY KEY, v int NOT NULL)
CREATE TABLE log (n int NOT NULL)
CREATE TABLE other (n int NOT NULL)
INSERT INTO t VALUES (1, 0)
GO
)sql";

// The outcome of one batch.
struct Outcome {
    bool ok = false;
    int error = 0;
    qint64 ms = 0;        // how long it ran
    QStringList firstSet; // the rows of its first result set
};

Outcome runOn(Session &s, const char *sql) {
    ExecResult out;
    Error err;
    QElapsedTimer clock;
    clock.start();
    Outcome o;
    o.ok = s.execute(QString::fromUtf8(sql), out, err);
    o.ms = clock.elapsed();
    o.error = o.ok ? 0 : err.number;
    if (!out.resultSets.isEmpty())
        o.firstSet = qbltest::Rows(out.resultSets.first());
    return o;
}

class WriteLocks : public ::testing::Test {
protected:
    void SetUp() override {
        fx = std::make_unique<qbltest::EngineFixture>(QStringLiteral("locks"));
        ASSERT_TRUE(fx->load(QString::fromUtf8(kScript)));
    }
    // Runs sql on a session of its own on another thread; join() the thread for its outcome.
    std::thread runAside(const char *sql, Outcome &outcome) {
        std::shared_ptr<Session> s = fx->connect(QStringLiteral("L"));
        return std::thread([s, sql, &outcome] { outcome = runOn(*s, sql); });
    }
    // Another session holds a transaction that changes t's row for `seconds` and rolls back; once
    // it has begun, returns this test's own session.
    std::unique_ptr<Session> whileRowHeld(const char *seconds, Outcome &holder, std::thread &other) {
        const QString sql = QStringLiteral("BEGIN TRAN UPDATE t SET v = 100 WHERE id = 1 WAITFOR DELAY '00:00:%1' "
                                           "ROLLBACK")
                                .arg(QString::fromLatin1(seconds));
        held = sql.toUtf8();
        other = runAside(held.constData(), holder);
        QThread::msleep(300);
        return fx->connect(QStringLiteral("L"));
    }
    QStringList rows(const char *sql) { return qbltest::Rows(fx->query(QStringLiteral("L"), QString::fromUtf8(sql))); }
    std::unique_ptr<qbltest::EngineFixture> fx;
    QByteArray held; // the holding session's batch
};

// Another session's update waits for the open transaction and lands after its rollback.
TEST_F(WriteLocks, WriterWaitsForOpenTransaction) {
    Outcome a;
    std::thread other;
    auto b = whileRowHeld("01", a, other);
    const Outcome first = runOn(*b, "UPDATE t SET v = v + 1 WHERE id = 1");
    const Outcome second = runOn(*b, "UPDATE t SET v = v + 1 WHERE id = 1");
    other.join();
    EXPECT_TRUE(a.ok) << a.error;
    EXPECT_TRUE(first.ok) << first.error;
    EXPECT_TRUE(second.ok) << second.error;
    EXPECT_GE(first.ms, 400); // it waited for the rollback
    EXPECT_EQ(rows("SELECT v FROM t"), QStringList{QStringLiteral("2")});
}

// A transaction that meets another session's open transaction at its first write waits for it;
// every statement of the batch lands, the ones after the COMMIT too.
TEST_F(WriteLocks, TransactionWaitsAtItsFirstWrite) {
    Outcome a;
    auto b = fx->connect(QStringLiteral("L"));
    std::thread other;
    std::thread starter([&] {
        QThread::msleep(200); // while b waits between its two transactions
        other = runAside("BEGIN TRAN INSERT INTO other VALUES (1) WAITFOR DELAY '00:00:01' COMMIT", a);
    });
    const Outcome batch = runOn(*b, "BEGIN TRAN INSERT INTO log VALUES (1) COMMIT WAITFOR DELAY '00:00:00.500' "
                                    "BEGIN TRAN UPDATE t SET v = v + 1 WHERE id = 1 COMMIT SELECT @@TRANCOUNT "
                                    "INSERT INTO log VALUES (3) INSERT INTO log VALUES (4)");
    starter.join();
    other.join();
    b.reset(); // whatever the session left open goes with it
    EXPECT_TRUE(a.ok) << a.error;
    EXPECT_TRUE(batch.ok) << batch.error;
    EXPECT_EQ(batch.firstSet, QStringList{QStringLiteral("0")});
    EXPECT_EQ(rows("SELECT n FROM log ORDER BY n"), (QStringList{"1", "3", "4"}));
    EXPECT_EQ(rows("SELECT v FROM t"), QStringList{QStringLiteral("1")});
    EXPECT_EQ(rows("SELECT n FROM other"), QStringList{QStringLiteral("1")});
}

// A transaction that read before another session committed a change writes on the newer rows,
// as a transaction that holds no read locks does on the server.
TEST_F(WriteLocks, WriteAfterAnotherCommitSeesIt) {
    Outcome a;
    auto b = fx->connect(QStringLiteral("L"));
    std::thread starter([&] {
        QThread::msleep(200);
        std::thread other = runAside("UPDATE t SET v = v + 10 WHERE id = 1", a);
        other.join();
    });
    const Outcome batch = runOn(*b, "BEGIN TRAN SELECT v FROM t WAITFOR DELAY '00:00:00.600' "
                                    "UPDATE t SET v = v + 1 WHERE id = 1 COMMIT SELECT @@TRANCOUNT");
    starter.join();
    EXPECT_TRUE(a.ok) << a.error;
    EXPECT_TRUE(batch.ok) << batch.error;
    EXPECT_EQ(batch.firstSet, QStringList{QStringLiteral("0")});
    EXPECT_EQ(rows("SELECT v FROM t"), QStringList{QStringLiteral("11")});
}

// SET LOCK_TIMEOUT bounds the wait: 1222 after about that long ends the statement only and
// leaves the transaction open; under XACT_ABORT ON it ends the batch and rolls back.
TEST_F(WriteLocks, LockTimeout) {
    Outcome a;
    std::thread other;
    auto b = whileRowHeld("02", a, other);
    const Outcome now = runOn(*b, "SET LOCK_TIMEOUT 0 UPDATE t SET v = v + 1 WHERE id = 1 SELECT @@TRANCOUNT");
    EXPECT_EQ(now.error, 1222);
    EXPECT_LT(now.ms, 300);
    EXPECT_EQ(now.firstSet, QStringList{QStringLiteral("0")});
    const Outcome bounded = runOn(*b, "SET LOCK_TIMEOUT 500 BEGIN TRAN INSERT INTO log VALUES (1) "
                                      "UPDATE t SET v = v + 1 WHERE id = 1 SELECT @@TRANCOUNT");
    EXPECT_EQ(bounded.error, 1222);
    EXPECT_GE(bounded.ms, 450);
    EXPECT_LT(bounded.ms, 1300);
    EXPECT_EQ(bounded.firstSet, QStringList{QStringLiteral("1")});
    EXPECT_EQ(runOn(*b, "ROLLBACK SELECT @@TRANCOUNT").firstSet, QStringList{QStringLiteral("0")});
    const Outcome aborting = runOn(*b, "SET XACT_ABORT ON SET LOCK_TIMEOUT 0 BEGIN TRAN "
                                       "UPDATE t SET v = v + 1 WHERE id = 1 SELECT 'went on'");
    EXPECT_EQ(aborting.error, 1222);
    EXPECT_TRUE(aborting.firstSet.isEmpty());
    EXPECT_EQ(runOn(*b, "SELECT @@TRANCOUNT").firstSet, QStringList{QStringLiteral("0")});
    other.join();
    EXPECT_TRUE(a.ok) << a.error;
    EXPECT_EQ(rows("SELECT v FROM t"), QStringList{QStringLiteral("0")});
    EXPECT_TRUE(rows("SELECT n FROM log").isEmpty());
}

// A writer of short transactions beside another that inserts into another table (each of its
// sessions writing its log back into the file as it closes): every transaction reported done is
// there afterwards.
TEST_F(WriteLocks, ReportedTransactionsStay) {
    constexpr int kTransactions = 300;
    std::atomic<int> inserted{0};
    std::atomic<bool> stop{false};
    std::thread inserter([&] {
        for (int n = 0; !stop && n < 2000; ++n) {
            auto s = fx->connect(QStringLiteral("L"));
            for (int k = 0; k < 5; ++k)
                if (runOn(*s, "INSERT INTO other VALUES (1)").ok)
                    ++inserted;
        }
    });
    auto b = fx->connect(QStringLiteral("L"));
    int reported = 0;
    QStringList errors;
    for (int n = 0; n < kTransactions; ++n) {
        const Outcome o = runOn(*b, "BEGIN TRAN INSERT INTO log VALUES (1) UPDATE t SET v = v + 1 COMMIT");
        if (o.ok)
            ++reported;
        else
            errors << QString::number(o.error);
    }
    stop = true;
    inserter.join();
    b.reset();
    EXPECT_EQ(reported, kTransactions) << errors.join(u',').toStdString();
    EXPECT_EQ(rows("SELECT COUNT(*) FROM log"), QStringList{QString::number(reported)});
    EXPECT_EQ(rows("SELECT v FROM t"), QStringList{QString::number(reported)});
    EXPECT_EQ(rows("SELECT COUNT(*) FROM other"), QStringList{QString::number(inserted)});
    EXPECT_GT(inserted, 0);
}

} // namespace
