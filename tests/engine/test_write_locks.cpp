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
CREATE TABLE flag (n int NOT NULL)
CREATE TABLE e1 (a int NOT NULL)
INSERT INTO e1 VALUES (1)
INSERT INTO e1 VALUES (2)
CREATE TABLE e2 (a int NOT NULL)
CREATE TABLE q (n int NOT NULL)
INSERT INTO q VALUES (0) INSERT INTO q VALUES (0) INSERT INTO q VALUES (0) INSERT INTO q VALUES (0)
INSERT INTO q VALUES (0)
CREATE TABLE sink (x int NOT NULL)
CREATE TABLE ident (id int IDENTITY(1, 1) NOT NULL, v int NULL)
INSERT INTO ident (v) VALUES (1)
CREATE TABLE probe (n int NOT NULL)
INSERT INTO probe VALUES (0)
CREATE TABLE big (n int NOT NULL)
DECLARE @n int SET @n = 0
WHILE @n < 1000 BEGIN INSERT INTO big VALUES (@n) SET @n = @n + 1 END
GO
CREATE VIEW ev AS SELECT a FROM e1
GO
CREATE PROCEDURE pw @x int AS INSERT INTO log VALUES (@x) SELECT @x
GO
CREATE PROCEDURE pwait AS WAITFOR DELAY '00:05:00' SELECT 1
GO
)sql";

// The outcome of one batch.
struct Outcome {
    bool ok = false;
    int error = 0;
    qint64 ms = 0;        // how long it ran
    QStringList firstSet; // the rows of its first result set
    int messages = 0;     // PRINT and informational messages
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
    o.messages = int(out.messages.size());
    return o;
}

// Another session's transaction that holds the database's write lock (it has changed a row) until
// release(), which cancels its batch and rolls it back. Made once a third session's write is
// refused for it.
class LockHolder {
public:
    explicit LockHolder(qbltest::EngineFixture &fx)
        : m_session(fx.connect(QStringLiteral("L"))), m_probe(fx.connect(QStringLiteral("L"))) {
        m_thread = std::thread([this] {
            m_outcome = runOn(*m_session, "BEGIN TRAN UPDATE probe SET n = n + 1 WAITFOR DELAY '00:05:00'");
        });
        // (the bound only keeps a broken engine from hanging the test)
        for (int n = 0; n < 6000 && !m_held; ++n) {
            m_held = runOn(*m_probe, "SET LOCK_TIMEOUT 0 UPDATE probe SET n = n").error == 1222;
            if (!m_held)
                QThread::msleep(5);
        }
        EXPECT_TRUE(m_held);
    }
    ~LockHolder() { release(); }
    void release() {
        if (!m_thread.joinable())
            return;
        m_session->setCancelled(true);
        m_thread.join();
        m_session->setCancelled(false);
        EXPECT_EQ(m_outcome.error, -2); // it waited until cancelled
        EXPECT_TRUE(runOn(*m_session, "ROLLBACK").ok);
    }

private:
    std::unique_ptr<Session> m_session, m_probe;
    std::thread m_thread;
    Outcome m_outcome;
    bool m_held = false;
};

class WriteLocks : public ::testing::Test {
protected:
    void SetUp() override {
        fx = std::make_unique<qbltest::EngineFixture>(QStringLiteral("locks"));
        ASSERT_TRUE(fx->load(QString::fromUtf8(kScript)));
    }
    // Runs sql on a session of its own on another thread; join() the thread for its outcome.
    // `ended`, when given, is set once the batch has ended.
    std::thread runAside(const char *sql, Outcome &outcome, std::atomic<bool> *ended = nullptr) {
        std::shared_ptr<Session> s = fx->connect(QStringLiteral("L"));
        return std::thread([s, sql, &outcome, ended] {
            outcome = runOn(*s, sql);
            if (ended)
                *ended = true;
        });
    }
    // Another session holds a transaction that changes t's row for `seconds` and rolls back; once
    // it holds the database's lock, returns this test's own session.
    std::unique_ptr<Session> whileRowHeld(const char *seconds, Outcome &holder, std::thread &other) {
        const QString sql = QStringLiteral("BEGIN TRAN UPDATE t SET v = 100 WHERE id = 1 WAITFOR DELAY '00:00:%1' "
                                           "ROLLBACK")
                                .arg(QString::fromLatin1(seconds));
        held = sql.toUtf8();
        std::unique_ptr<Session> own = fx->connect(QStringLiteral("L"));
        const std::unique_ptr<Session> probe = fx->connect(QStringLiteral("L"));
        heldEnded = false;
        other = runAside(held.constData(), holder, &heldEnded);
        EXPECT_TRUE(untilLockHeld(*probe, heldEnded)) << "the other session never held its lock";
        return own;
    }
    // Waits until another session holds the database's write lock, told by a write of `probe`'s
    // that LOCK_TIMEOUT 0 refuses (one let in is rolled back); false when `holderEnded` first.
    static bool untilLockHeld(Session &probe, const std::atomic<bool> &holderEnded) {
        runOn(probe, "SET LOCK_TIMEOUT 0");
        while (!holderEnded) {
            if (runOn(probe, "BEGIN TRAN INSERT INTO flag VALUES (0) ROLLBACK").error == 1222)
                return true;
            QThread::msleep(2);
        }
        return false;
    }
    QStringList rows(const char *sql) { return qbltest::Rows(fx->query(QStringLiteral("L"), QString::fromUtf8(sql))); }
    std::unique_ptr<qbltest::EngineFixture> fx;
    QByteArray held; // the holding session's batch
    std::atomic<bool> heldEnded{false};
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

// Statements that change the catalog, and the system procedures that write, wait for another
// session's transaction as a data change does: under LOCK_TIMEOUT 0 each fails with 1222 and
// leaves nothing changed, never another error nor a success that changed nothing; with time to
// wait each does its work once the other transaction ends.
TEST_F(WriteLocks, CatalogChangesWaitForTheLock) {
    const char *changes[] = {"CREATE TABLE n1 (a int)",
                             "CREATE VIEW v1 AS SELECT 1 AS a",
                             "CREATE PROCEDURE p1 AS SELECT 1",
                             "SELECT * INTO n2 FROM e1",
                             "ALTER TABLE e1 ADD b int",
                             "ALTER TABLE e1 ALTER COLUMN a bigint NOT NULL",
                             "CREATE INDEX ix ON e1 (a)",
                             "DROP VIEW ev",
                             "DROP TABLE e2",
                             "EXEC sp_rename 'e1.a', 'aa', 'COLUMN'",
                             "TRUNCATE TABLE e1",
                             "GRANT SELECT ON e1 TO public",
                             "EXEC sp_rename 'e1', 'e1x'"};
    const char *state =
        "SELECT (SELECT COUNT(*) FROM sysobjects WHERE name IN ('n1', 'v1', 'p1', 'n2', 'e1x', 'ev', "
        "'e2')), (SELECT COUNT(*) FROM e1), (SELECT COUNT(*) FROM syscolumns WHERE id = OBJECT_ID('e1')), "
        "COL_NAME(OBJECT_ID('e1'), 1), (SELECT COUNT(*) FROM sysindexes WHERE name = 'ix'), "
        "(SELECT COUNT(*) FROM sysprotects)";
    const QStringList before = rows(state);
    ASSERT_EQ(before, QStringList{QStringLiteral("2|2|1|a|0|0")});
    {
        Outcome a;
        std::thread other;
        auto b = whileRowHeld("03", a, other);
        ASSERT_TRUE(runOn(*b, "SET LOCK_TIMEOUT 0").ok);
        for (const char *change : changes)
            EXPECT_EQ(runOn(*b, change).error, 1222) << change;
        other.join();
        EXPECT_TRUE(a.ok) << a.error;
    }
    EXPECT_EQ(rows(state), before);
    Outcome a;
    std::thread other;
    auto b = whileRowHeld("01", a, other);
    for (const char *change : changes) {
        const Outcome o = runOn(*b, change);
        EXPECT_TRUE(o.ok) << change << ": " << o.error;
    }
    other.join();
    EXPECT_TRUE(a.ok) << a.error;
    EXPECT_EQ(rows("SELECT (SELECT COUNT(*) FROM sysobjects WHERE name IN ('n1', 'v1', 'p1', 'n2', 'e1x', 'ev', "
                   "'e2')), (SELECT COUNT(*) FROM e1x), COL_NAME(OBJECT_ID('e1x'), 1), COL_NAME(OBJECT_ID('e1x'), 2), "
                   "(SELECT COUNT(*) FROM sysindexes WHERE name = 'ix'), (SELECT COUNT(*) FROM sysprotects)"),
              QStringList{QStringLiteral("5|0|aa|b|1|1")});
}

// A transaction that wrote a #temporary table or a table variable before it meets another
// session's lock waits for it as any other does, and its COMMIT or ROLLBACK takes the local
// write with the rest.
TEST_F(WriteLocks, TransactionThatWroteALocalTableWaits) {
    struct Case {
        const char *batch;
        const char *v;     // t's value after
        const char *local; // rows of the local table at the end of the batch
    } cases[] = {
        {"CREATE TABLE #x (a int) BEGIN TRAN INSERT #x VALUES (1) UPDATE t SET v = v + 1 WHERE id = 1 COMMIT "
         "SELECT COUNT(*) FROM #x",
         "1", "1"},
        {"CREATE TABLE #x (a int) BEGIN TRAN INSERT #x VALUES (1) UPDATE t SET v = v + 1 WHERE id = 1 ROLLBACK "
         "SELECT COUNT(*) FROM #x",
         "1", "0"},
        {"DECLARE @x TABLE (a int) BEGIN TRAN INSERT @x VALUES (1) UPDATE t SET v = v + 1 WHERE id = 1 COMMIT "
         "SELECT COUNT(*) FROM @x",
         "2", "1"},
        {"BEGIN TRAN SELECT v INTO #y FROM t UPDATE t SET v = v + 1 WHERE id = 1 COMMIT SELECT COUNT(*) FROM #y", "3",
         "1"},
        // the #table written in every form a statement may take
        {"CREATE TABLE #x (a int) INSERT #x VALUES (1) BEGIN TRAN UPDATE x SET a = 2 FROM #x x "
         "UPDATE t SET v = v + 1 WHERE id = 1 COMMIT SELECT COUNT(*) FROM #x WHERE a = 2",
         "4", "1"},
        {"CREATE TABLE #x (a int) INSERT #x VALUES (1) BEGIN TRAN DELETE x FROM #x x "
         "UPDATE t SET v = v + 1 WHERE id = 1 COMMIT SELECT COUNT(*) FROM #x",
         "5", "0"},
        {"CREATE TABLE #x (a int) INSERT #x VALUES (1) BEGIN TRAN UPDATE TOP (1) #x SET a = 2 "
         "UPDATE t SET v = v + 1 WHERE id = 1 COMMIT SELECT COUNT(*) FROM #x WHERE a = 2",
         "6", "1"},
        {"CREATE TABLE #x (a int) INSERT #x VALUES (1) BEGIN TRAN DELETE TOP (1) FROM #x "
         "UPDATE t SET v = v + 1 WHERE id = 1 COMMIT SELECT COUNT(*) FROM #x",
         "7", "0"},
        {"CREATE TABLE #x (a int) INSERT #x VALUES (1) BEGIN TRAN CREATE INDEX ix ON #x (a) "
         "UPDATE t SET v = v + 1 WHERE id = 1 COMMIT SELECT COUNT(*) FROM #x",
         "8", "1"},
        {"CREATE TABLE #x (a int) INSERT #x VALUES (1) BEGIN TRAN ;WITH c AS (SELECT 2 AS a) INSERT INTO #x SELECT a "
         "FROM c UPDATE t SET v = v + 1 WHERE id = 1 COMMIT SELECT COUNT(*) FROM #x",
         "9", "2"},
    };
    for (const Case &c : cases) {
        Outcome a;
        std::thread other;
        auto b = whileRowHeld("01", a, other);
        const Outcome o = runOn(*b, c.batch);
        other.join();
        EXPECT_TRUE(a.ok) << a.error;
        EXPECT_TRUE(o.ok) << c.batch << ": " << o.error;
        EXPECT_EQ(o.firstSet, QStringList{QString::fromLatin1(c.local)}) << c.batch;
        EXPECT_EQ(rows("SELECT v FROM t"), QStringList{QString::fromLatin1(c.v)}) << c.batch;
    }
}

// Outside a transaction of the client's each statement commits when it ends: while the batch
// that ran it goes on, another session sees its change and writes without waiting.
TEST_F(WriteLocks, StatementCommitsAtItsEnd) {
    std::atomic<bool> ended{false};
    Outcome a;
    std::shared_ptr<Session> writer = fx->connect(QStringLiteral("L"));
    std::thread other([&] {
        a = runOn(*writer, "UPDATE t SET v = v + 100 WHERE id = 1 INSERT INTO flag VALUES (1) "
                           "WAITFOR DELAY '00:00:04'");
        ended = true;
    });
    auto b = fx->connect(QStringLiteral("L"));
    Outcome seen;
    while (!ended && seen.firstSet != QStringList{QStringLiteral("1")}) {
        seen = runOn(*b, "SELECT COUNT(*) FROM flag");
        QThread::msleep(10);
    }
    const Outcome value = runOn(*b, "SELECT v FROM t");
    const Outcome write = runOn(*b, "SET LOCK_TIMEOUT 0 UPDATE t SET v = v + 1 WHERE id = 1 SELECT v FROM t");
    const bool duringTheBatch = !ended;
    other.join();
    EXPECT_TRUE(a.ok) << a.error;
    EXPECT_TRUE(duringTheBatch); // what follows was seen while the writer's batch still ran
    EXPECT_EQ(seen.firstSet, QStringList{QStringLiteral("1")});
    EXPECT_EQ(value.firstSet, QStringList{QStringLiteral("100")});
    EXPECT_TRUE(write.ok) << write.error;
    EXPECT_EQ(write.firstSet, QStringList{QStringLiteral("101")});
}

// Outside a transaction of the client's a statement that changed data or the catalog commits
// when it ends, also where no WAITFOR follows: while the same batch runs on (a loop that waits
// without WAITFOR), another session writes without waiting and reads the change.
TEST_F(WriteLocks, ChangeCommitsBeforeTheBatchRunsOn) {
    ASSERT_TRUE(fx->tryExec(QStringLiteral("L"), QStringLiteral("INSERT INTO t VALUES (2, 0)")));
    const char *spin = " DECLARE @at datetime SET @at = GETDATE() WHILE DATEDIFF(ms, @at, GETDATE()) < 1500 "
                       "SET @at = @at";
    struct Case {
        const char *change; // what the batch does before it spins
        const char *read;   // what the other session reads meanwhile
        const char *seen;
    } cases[] = {
        {"UPDATE t SET v = v + 100 WHERE id = 2", "SELECT v FROM t WHERE id = 2", "100"},
        {"CREATE TABLE made (a int)", "SELECT COUNT(*) FROM sysobjects WHERE name = 'made'", "1"},
        {"DECLARE @n int SET @n = 0 WHILE @n < 1 BEGIN UPDATE t SET v = v + 100 WHERE id = 2 SET @n = @n + 1 END",
         "SELECT v FROM t WHERE id = 2", "200"},
        // changes one right after the other commit together, but before the batch runs on
        {"INSERT INTO t VALUES (3, 5) UPDATE t SET v = v + 100 WHERE id = 2 DELETE FROM t WHERE id = 3",
         "SELECT COUNT(*), SUM(v) FROM t WHERE id >= 2", "1|300"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        const QByteArray batch = QByteArray(c.change) + spin;
        std::atomic<bool> ended{false};
        Outcome a;
        auto b = fx->connect(QStringLiteral("L"));
        std::thread other = runAside(batch.constData(), a, &ended);
        const QStringList seen{QString::fromLatin1(c.seen)};
        while (!ended && runOn(*b, c.read).firstSet != seen)
            QThread::msleep(2);
        const Outcome write = runOn(*b, "SET LOCK_TIMEOUT 0 UPDATE t SET v = v + 1 WHERE id = 1");
        const Outcome read = runOn(*b, c.read);
        const bool duringTheBatch = !ended;
        other.join();
        EXPECT_TRUE(a.ok) << a.error;
        EXPECT_TRUE(duringTheBatch);
        EXPECT_TRUE(write.ok) << write.error;
        EXPECT_LT(write.ms, 300);
        EXPECT_EQ(read.firstSet, seen);
    }
    EXPECT_EQ(rows("SELECT v FROM t ORDER BY id"), (QStringList{"4", "300"}));
}

// A long run of single-row INSERTs commits as it goes, a few milliseconds apart: another session
// sees part of the rows while the batch still runs, never all of them held back to its end.
TEST_F(WriteLocks, LongRunOfChangesCommitsAsItGoes) {
    const int kRows = 3000;
    QByteArray batch;
    for (int k = 0; k < kRows; ++k)
        batch += QByteArray("INSERT INTO log VALUES (") + QByteArray::number(k) + ")\n";
    std::atomic<bool> ended{false};
    Outcome a;
    std::thread other = runAside(batch.constData(), a, &ended);
    auto b = fx->connect(QStringLiteral("L"));
    bool sawPart = false;
    while (!ended && !sawPart) {
        const Outcome read = runOn(*b, "SET LOCK_TIMEOUT 0 SELECT COUNT(*) FROM log");
        const int n = read.firstSet.value(0).toInt();
        sawPart = n > 0 && n < kRows;
    }
    other.join();
    EXPECT_TRUE(a.ok) << a.error;
    EXPECT_TRUE(sawPart);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM log"), QStringList{QString::number(kRows)});
}

// Each statement of a batch reads what was committed before it began (READ COMMITTED), rows and
// catalog alike, in a transaction of the client's that has written nothing too: a loop waiting
// for another session's commit sees it.
TEST_F(WriteLocks, LoopSeesAnotherSessionsCommit) {
    const char *loop = "DECLARE @i int SET @i = 0 "
                       "WHILE (NOT EXISTS (SELECT * FROM flag) OR OBJECT_ID('made') IS NULL) AND @i < 200 "
                       "BEGIN WAITFOR DELAY '00:00:00.050' SET @i = @i + 1 END "
                       "SELECT CASE WHEN @i < 200 THEN 'seen' ELSE 'not seen' END";
    for (const char *wrap : {"%1", "BEGIN TRAN %1 COMMIT"}) {
        SCOPED_TRACE(wrap);
        const QByteArray sql = QString::fromLatin1(wrap).arg(QString::fromLatin1(loop)).toUtf8();
        Outcome looped;
        std::thread other = runAside(sql.constData(), looped);
        QThread::msleep(300);
        EXPECT_TRUE(fx->tryExec(QStringLiteral("L"), QStringLiteral("CREATE TABLE made (a int) INSERT INTO flag "
                                                                    "VALUES (1)")));
        other.join();
        EXPECT_TRUE(looped.ok) << looped.error;
        EXPECT_EQ(looped.firstSet, QStringList{QStringLiteral("seen")});
        EXPECT_TRUE(fx->tryExec(QStringLiteral("L"), QStringLiteral("DROP TABLE made DELETE FROM flag")));
    }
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

// A statement that meets another session's lock waits for it and then runs once: what it does
// outside the tables (variables, messages, the rows a procedure it runs inserts) is never done
// twice, and it fails only where nothing of it stayed.
TEST_F(WriteLocks, StatementThatWaitedRunsOnce) {
    struct Case {
        const char *batch;
        const char *firstSet; // its first result set
        int messages;
        const char *check; // what stayed, read afterwards
        const char *stayed;
    } cases[] = {
        {"DECLARE @n int SET @n = 0 UPDATE q SET @n = n = @n + 1 SELECT @n", "5", 0, "SELECT MIN(n), MAX(n) FROM q",
         "1|5"},
        {"INSERT INTO sink (x) EXEC pw 8 SELECT @@ERROR, (SELECT COUNT(*) FROM sink)", "0|1", 0,
         "SELECT (SELECT COUNT(*) FROM sink), (SELECT COUNT(*) FROM log)", "1|1"},
        {"EXEC sp_rename 'e1.a', 'aa', 'COLUMN'", "", 1, "SELECT COL_NAME(OBJECT_ID('e1'), 1)", "aa"},
        {"DBCC CHECKIDENT ('ident', RESEED, 10)", "", 2, "SELECT IDENT_CURRENT('ident')", "10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.batch);
        LockHolder holder(*fx);
        Outcome o;
        std::thread batch = runAside(c.batch, o);
        QThread::msleep(300); // (time to meet the lock; were it not met, the case would prove less)
        holder.release();
        batch.join();
        EXPECT_TRUE(o.ok) << o.error;
        EXPECT_EQ(o.firstSet.join(u';'), QString::fromLatin1(c.firstSet));
        EXPECT_EQ(o.messages, c.messages);
        EXPECT_EQ(rows(c.check), QStringList{QString::fromLatin1(c.stayed)});
    }
    EXPECT_EQ(rows("SELECT @@ERROR"), QStringList{QStringLiteral("0")});
}

// A finished statement's change is seen by other sessions while the next statement of its batch
// still runs, whatever that statement is; a cancel that stops the next one undoes that one only.
TEST_F(WriteLocks, FinishedChangeIsSeenWhileTheNextStatementRuns) {
    const char *next[] = {
        "UPDATE t SET v = v + (SELECT COUNT(*) FROM big b1, big b2, big b3, big b4)",
        "INSERT INTO sink (x) EXEC pwait",
    };
    for (const char *statement : next) {
        SCOPED_TRACE(statement);
        const QByteArray batch = QByteArray("INSERT INTO log VALUES (7)\n") + statement;
        std::shared_ptr<Session> a = fx->connect(QStringLiteral("L"));
        std::atomic<bool> ended{false};
        Outcome ran;
        std::thread other([&] {
            ran = runOn(*a, batch.constData());
            ended = true;
        });
        auto b = fx->connect(QStringLiteral("L"));
        bool seen = false;
        // (the bound only ends the wait when the row never shows)
        for (int n = 0; n < 1500 && !ended && !seen; ++n) {
            seen = runOn(*b, "SELECT COUNT(*) FROM log WHERE n = 7").firstSet == QStringList{QStringLiteral("1")};
            if (!seen)
                QThread::msleep(10);
        }
        const bool duringTheBatch = !ended;
        a->setCancelled(true);
        other.join();
        EXPECT_TRUE(seen);
        EXPECT_TRUE(duringTheBatch);
        EXPECT_EQ(ran.error, -2); // stopped by the cancel
        EXPECT_EQ(rows("SELECT (SELECT COUNT(*) FROM log WHERE n = 7), (SELECT v FROM t), (SELECT COUNT(*) FROM sink)"),
                  QStringList{QStringLiteral("1|0|0")});
        ASSERT_TRUE(fx->tryExec(QStringLiteral("L"), QStringLiteral("DELETE FROM log")));
    }
}

// A read that asks for a lock it keeps (UPDLOCK, HOLDLOCK, XLOCK, TABLOCKX), and any read in a
// transaction at REPEATABLE READ or SERIALIZABLE, holds the database's write lock to the end of its
// transaction: two sessions that each read a value and write it back increased both count.
TEST_F(WriteLocks, LocksAReadAsksForAreHeld) {
    struct Case {
        const char *setting;
        const char *hint;
    } cases[] = {
        {"", "WITH (UPDLOCK, HOLDLOCK)"},
        {"", "WITH (UPDLOCK)"},
        {"", "WITH (XLOCK)"},
        {"", "WITH (TABLOCKX)"},
        {"", "WITH (HOLDLOCK)"},
        {"", "(UPDLOCK, HOLDLOCK)"}, // the older form, without WITH
        {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE ", ""},
        {"SET TRANSACTION ISOLATION LEVEL REPEATABLE READ ", ""},
    };
    int expected = 0;
    for (const Case &c : cases) {
        const QByteArray batch = QByteArray(c.setting) + "BEGIN TRAN DECLARE @v int SELECT @v = v FROM t " + c.hint +
                                 " WHERE id = 1 WAITFOR DELAY '00:00:00.300' UPDATE t SET v = @v + 1 WHERE id = 1 "
                                 "COMMIT SELECT @@TRANCOUNT";
        SCOPED_TRACE(batch.constData());
        Outcome first, second;
        std::thread one = runAside(batch.constData(), first);
        QThread::msleep(50);
        std::thread two = runAside(batch.constData(), second);
        one.join();
        two.join();
        expected += 2;
        EXPECT_TRUE(first.ok) << first.error;
        EXPECT_TRUE(second.ok) << second.error;
        EXPECT_EQ(first.firstSet, QStringList{QStringLiteral("0")});
        EXPECT_EQ(rows("SELECT v FROM t"), QStringList{QString::number(expected)});
    }
    // a read without such a hint, under READ COMMITTED, takes no lock: a writer goes on meanwhile
    Outcome reader;
    std::thread one = runAside("BEGIN TRAN SELECT v FROM t WAITFOR DELAY '00:00:02' COMMIT", reader);
    auto b = fx->connect(QStringLiteral("L"));
    QThread::msleep(100);
    EXPECT_TRUE(runOn(*b, "SET LOCK_TIMEOUT 0 UPDATE t SET v = v + 1 WHERE id = 1").ok);
    one.join();
}

} // namespace
