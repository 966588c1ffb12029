// Faults on the SQL Server path (ODBC, FreeTDS, the TDS endpoint): a server that closes the
// connection in the middle of a result, a statement that outlives the command timeout (the
// endpoint holds its answer until the client cancels, so it does whatever the machine's speed; a
// cancelled statement's open work is undone), and a long read stopped half-way (the endpoint
// pauses its answer until the cancel, likewise). Each ends by itself, with the error the embedded
// provider gives where it has one, and leaves no read-ahead thread behind.

#include "ado/Ado.h"
#include "ado/ForwardCursor.h"
#include "support/tds/TdsServer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ado;
using qbltest::tds::TdsServer;

namespace {

class TdsFaults : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qbltest::tds::FreeTdsInstalled())
            GTEST_SKIP() << "FreeTDS ODBC driver not installed";
        // 20,000 rows of about 100 bytes: answers of a few megabytes.
        ASSERT_TRUE(srv.engine().load(QStringLiteral(
            "CREATE DATABASE Big\nGO\nUSE Big\nGO\nCREATE TABLE d (n int NOT NULL)\n"
            "INSERT INTO d VALUES (0) INSERT INTO d VALUES (1) INSERT INTO d VALUES (2) INSERT INTO d VALUES (3) "
            "INSERT INTO d VALUES (4) INSERT INTO d VALUES (5) INSERT INTO d VALUES (6) INSERT INTO d VALUES (7) "
            "INSERT INTO d VALUES (8) INSERT INTO d VALUES (9)\nGO\n"
            "CREATE TABLE Rows (id int NOT NULL PRIMARY KEY, pad varchar(100) NULL)\nGO\n"
            "INSERT INTO Rows SELECT a.n + 10 * b.n + 100 * c.n + 1000 * e.n + 10000 * f.n, REPLICATE('x', 90) "
            "FROM d a, d b, d c, d e, d f WHERE f.n < 2")));
        ASSERT_TRUE(srv.start()) << srv.endpoint().lastError().toStdString();
        embedded = QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1;Initial Catalog=Big;Integrated Security=SSPI")
                       .arg(srv.engine().serverName());
    }

    // The error a command raises on a fresh connection with that command timeout; `opened` runs
    // once the connection is open, just before the command.
    static Error CommandError(const QString &connectionString, const QString &sql, int timeout,
                              const std::function<void()> &opened = {}) {
        Connection cn = Connection::New();
        cn.SetCursorLocation(adUseClient);
        cn.Open(connectionString);
        cn.SetCommandTimeout(timeout);
        if (opened)
            opened();
        try {
            cn.Execute(sql);
        } catch (const Error &e) {
            return e;
        }
        return Error(0, QString());
    }

    TdsServer srv{QStringLiteral("tdsfaults")};
    QString embedded;
};

} // namespace

TEST_F(TdsFaults, ServerClosingMidResultFailsTheCommand) {
    srv.endpoint().cutNextAnswerAfter(100000);
    const Error e =
        CommandError(srv.connectionString(QStringLiteral("Big")), QStringLiteral("SELECT * FROM Rows ORDER BY id"), 30);
    EXPECT_NE(e.number, 0) << "a cut answer read as a whole result";
    EXPECT_NE(e.number, adErrTimeout) << "the cut was waited out until the command timeout";
    EXPECT_FALSE(e.description.isEmpty());
    // The server itself goes on: a new connection reads everything.
    Connection cn = Connection::New();
    cn.SetCursorLocation(adUseClient);
    cn.Open(srv.connectionString(QStringLiteral("Big")));
    EXPECT_EQ(cn.Execute(QStringLiteral("SELECT * FROM Rows")).RecordCount(), 20000);
}

TEST_F(TdsFaults, ServerClosingMidResultFailsTheForwardCursor) {
    Connection cn = Connection::New();
    cn.Open(srv.connectionString(QStringLiteral("Big")));
    srv.endpoint().cutNextAnswerAfter(100000);
    ForwardCursor cur;
    cur.SetReadAhead(true);
    qint64 rows = 0;
    try {
        cur.Open(QStringLiteral("SELECT * FROM Rows ORDER BY id"), cn);
        while (cur.MoveNext() && rows < 100000)
            ++rows;
        ADD_FAILURE() << "read " << rows << " rows of a cut answer without an error";
    } catch (const Error &e) {
        EXPECT_FALSE(e.description.isEmpty());
    }
    EXPECT_LT(rows, 20000);
    cur.Close();
    EXPECT_EQ(ReadAheadThreadCount(), 0);
}

TEST_F(TdsFaults, StatementOutlivingTheCommandTimeoutEndsWithTheTimeoutError) {
    // Over ODBC the answer comes only after a cancel: a client that waited for the statement
    // instead would get it (after the endpoint's limit) and no error.
    const QString sql = QStringLiteral("WAITFOR DELAY '00:00:04'");
    const Error odbc = CommandError(srv.connectionString(QStringLiteral("Big")), sql, 1,
                                    [this] { srv.endpoint().holdNextAnswerUntilCancel(); });
    const Error local = CommandError(embedded, sql, 1);
    EXPECT_EQ(local.number, adErrTimeout);
    EXPECT_EQ(odbc.number, local.number);
    EXPECT_EQ(odbc.description.toStdString(), local.description.toStdString());
    EXPECT_GE(srv.endpoint().attentions(), 1);
}

TEST_F(TdsFaults, ConnectionServesOnAfterATimeout) {
    Connection cn = Connection::New();
    cn.SetCursorLocation(adUseClient);
    cn.Open(srv.connectionString(QStringLiteral("Big")));
    cn.SetCommandTimeout(1);
    srv.endpoint().holdNextAnswerUntilCancel();
    EXPECT_THROW(cn.Execute(QStringLiteral("SELECT 1")), Error);
    cn.SetCommandTimeout(30);
    Recordset rs = cn.Execute(QStringLiteral("SELECT COUNT(*) AS n FROM Rows"));
    EXPECT_EQ(rs.Value(0).toLongLong(), 20000);
}

TEST_F(TdsFaults, CancelStopsTheStatementAndRollsBackItsOpenWork) {
    // The command timeout cancels each batch while it waits (an ATTENTION over TDS); the wait
    // would outlast the test by far, so only a cancel that stops it lets the count come back.
    struct Case {
        const char *sql;
        qint64 rows;
    };
    const Case cases[] = {
        // under XACT_ABORT the cancel rolls the open transaction back
        {"SET XACT_ABORT ON\nBEGIN TRAN\nINSERT INTO Work VALUES (1)\nWAITFOR DELAY '00:05:00'\n"
         "INSERT INTO Work VALUES (2)\nCOMMIT",
         0},
        // what ran before the cancelled statement stays; nothing after it runs
        {"INSERT INTO Work VALUES (1)\nWAITFOR DELAY '00:05:00'\nINSERT INTO Work VALUES (2)", 1},
    };
    Connection setup = Connection::New();
    setup.Open(embedded);
    setup.Execute(QStringLiteral("CREATE TABLE Work (n int NOT NULL)"));
    for (bool tds : {false, true}) {
        SCOPED_TRACE(tds ? "ODBC over TDS" : "embedded");
        for (const Case &c : cases) {
            SCOPED_TRACE(c.sql);
            setup.Execute(QStringLiteral("DELETE FROM Work"));
            Connection cn = Connection::New();
            cn.SetCursorLocation(adUseClient);
            cn.Open(tds ? srv.connectionString(QStringLiteral("Big")) : embedded);
            cn.SetCommandTimeout(1);
            try {
                cn.Execute(QString::fromUtf8(c.sql));
                ADD_FAILURE() << "not cancelled";
            } catch (const Error &e) {
                EXPECT_EQ(e.number, adErrTimeout);
            }
            // The next command on the connection runs once the cancelled batch has ended.
            cn.SetCommandTimeout(0);
            EXPECT_EQ(cn.Execute(QStringLiteral("SELECT COUNT(*) FROM Work")).Value(0).toLongLong(), c.rows);
            EXPECT_EQ(cn.Execute(QStringLiteral("SELECT @@TRANCOUNT")).Value(0).toLongLong(), 0);
        }
    }
    EXPECT_GE(srv.endpoint().attentions(), 2);
}

TEST_F(TdsFaults, StopDuringALongReadEndsTheReadAheadThread) {
    Connection cn = Connection::New();
    cn.Open(srv.connectionString(QStringLiteral("Big")));
    // The endpoint sends about half of the 2 MB answer, far more than the cursor reads ahead, and
    // the rest only after a cancel: the read is under way however fast the machine is.
    srv.endpoint().pauseNextAnswerAfter(1000000);
    {
        ForwardCursor cur;
        cur.SetReadAhead(true);
        cur.Open(QStringLiteral("SELECT id, pad FROM Rows ORDER BY id"), cn);
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE(cur.MoveNext());
        EXPECT_EQ(ReadAheadThreadCount(), 1);
        const int attentionsBefore = srv.endpoint().attentions();
        cur.Close();
        EXPECT_GT(srv.endpoint().attentions(), attentionsBefore) << "the rest of the answer was read, not cancelled";
    }
    EXPECT_EQ(ReadAheadThreadCount(), 0);
    // The connection is usable again once the cursor is gone.
    ForwardCursor again;
    again.Open(QStringLiteral("SELECT COUNT(*) FROM Rows"), cn);
    ASSERT_TRUE(again.MoveNext());
    EXPECT_EQ(again.Value(0).toLongLong(), 20000);
}
