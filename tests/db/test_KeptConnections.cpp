// The connections a run keeps: the gateway's reads share one connection per database, each in
// its own database; a read that fails, a command that may change the session and a connection
// moved to another database are never the next read's; everything is closed when the run ends.
// On the embedded engine (the SQL Server path counts its logins in tests/schemacompare).

#include "db/KeptConnections.h"

#include "db/Gateway.h"
#include "support/EngineFixture.h"
#include "support/Harness.h"

#include <gtest/gtest.h>

using namespace ado;

namespace {

class KeptConnections : public ::testing::Test {
protected:
    void SetUp() override {
        // server-side cursors: a read's recordset names the connection it was read on
        glngCursorLocation = adUseServer;
        gblnNoErrMsg = true;
        ASSERT_TRUE(fx.load(QStringLiteral("CREATE DATABASE Shop\nGO\nCREATE DATABASE Depot\nGO\nUSE Shop\nGO\n"
                                           "CREATE TABLE Items (Id int NOT NULL)\nINSERT INTO Items VALUES (1)")));
        srv.strName = fx.serverName();
    }
    void TearDown() override {
        glngCursorLocation = 2;
        gblnNoErrMsg = false;
    }

    // A read of the current database's name through the gateway: the name, and the connection
    // it was read on.
    struct Read {
        QString database;
        Connection connection;
    };
    Read read(const QString &database, const QString &sql = QStringLiteral("SELECT DB_NAME() AS db")) {
        Recordset rs;
        Read r;
        if (ExecAdoCmdRSText(srv, sql, rs, database) == -1 || rs.State() != adStateOpen)
            return r;
        r.database = rs.Value(0).toString();
        r.connection = rs.ActiveConnection();
        return r;
    }

    qbltest::EngineFixture fx{QStringLiteral("kept")};
    tServer srv;
};

} // namespace

TEST_F(KeptConnections, ReadsShareOneConnectionPerDatabaseUntilTheRunEnds) {
    {
        tKeptConnections kept;
        const Read shop = read(QStringLiteral("Shop"));
        const Read depot = read(QStringLiteral("Depot"));
        ASSERT_EQ(shop.database, QStringLiteral("Shop"));
        ASSERT_EQ(depot.database, QStringLiteral("Depot"));
        EXPECT_FALSE(shop.connection.SameAs(depot.connection));
        for (int i = 0; i < 3; ++i) {
            const Read again = read(QStringLiteral("Shop"));
            EXPECT_EQ(again.database, QStringLiteral("Shop"));
            EXPECT_TRUE(again.connection.SameAs(shop.connection));
            EXPECT_TRUE(read(QStringLiteral("Depot")).connection.SameAs(depot.connection));
        }
        // the run's own connection to a database is the same one
        Connection run;
        ASSERT_TRUE(ADO_Connection_Open(run, srv, QStringLiteral("Shop")));
        EXPECT_TRUE(run.SameAs(shop.connection));
        EXPECT_EQ(OpenConnectionCount(), 2);
    }
    EXPECT_EQ(OpenConnectionCount(), 0);
    // without a run every read has its own
    EXPECT_FALSE(read(QStringLiteral("Shop")).connection.SameAs(read(QStringLiteral("Shop")).connection));
}

TEST_F(KeptConnections, AFailedReadRetiresItsConnection) {
    tKeptConnections kept;
    const Read first = read(QStringLiteral("Shop"));
    ASSERT_FALSE(first.connection.IsNothing());
    EXPECT_TRUE(read(QStringLiteral("Shop"), QStringLiteral("SELECT * FROM NoSuchTable")).database.isEmpty());
    EXPECT_EQ(first.connection.State(), adStateClosed);
    const Read next = read(QStringLiteral("Shop"));
    EXPECT_EQ(next.database, QStringLiteral("Shop"));
    EXPECT_FALSE(next.connection.SameAs(first.connection));

    // a run's own connection that a failure retired is replaced by the next command on it
    Connection run;
    ASSERT_TRUE(ADO_Connection_Open(run, srv, QStringLiteral("Shop")));
    Recordset rs;
    EXPECT_EQ(ExecAdoCmdRSConn(run, srv, adCmdText, QStringLiteral("SELECT * FROM NoSuchTable"), rs), -1);
    EXPECT_EQ(run.State(), adStateClosed);
    EXPECT_EQ(ExecAdoCmdRSConn(run, srv, adCmdText, QStringLiteral("SELECT DB_NAME()"), rs), 0);
    EXPECT_EQ(rs.Value(0).toString(), QStringLiteral("Shop"));
    EXPECT_TRUE(read(QStringLiteral("Shop")).connection.SameAs(run));
}

// What a command may leave on its session (a SET, a temporary table, a transaction) is never
// seen by the reads after it: such a command runs on a connection of its own, or (on the run's
// connection) retires it.
TEST_F(KeptConnections, NoSessionStateReachesTheNextRead) {
    tKeptConnections kept;
    const Read shop = read(QStringLiteral("Shop"));
    Read own = read(QStringLiteral("Shop"), QStringLiteral("SELECT Id INTO #seen FROM Items\n"
                                                           "SELECT DB_NAME() FROM #seen"));
    EXPECT_EQ(own.database, QStringLiteral("Shop"));
    EXPECT_FALSE(own.connection.SameAs(shop.connection));
    const QString tempTable = QStringLiteral("SELECT OBJECT_ID('tempdb..#seen') AS id");
    EXPECT_FALSE(IsNull(own.connection.Execute(tempTable).Value(0))) << "the temporary table is where it was made";
    Recordset rs;
    EXPECT_EQ(ExecAdoCmdRSText(srv, tempTable, rs, QStringLiteral("Shop")), 0);
    EXPECT_TRUE(rs.ActiveConnection().SameAs(shop.connection));
    EXPECT_TRUE(IsNull(rs.Value(0))) << rs.Value(0).toString().toStdString();

    Connection run;
    ASSERT_TRUE(ADO_Connection_Open(run, srv, QStringLiteral("Shop")));
    EXPECT_EQ(ExecAdoCmdRSConn(run, srv, adCmdText, QStringLiteral("BEGIN TRAN\nSELECT 1"), rs), 0);
    EXPECT_EQ(run.State(), adStateClosed);
    EXPECT_EQ(ExecAdoCmdRSText(srv, QStringLiteral("SELECT @@TRANCOUNT"), rs, QStringLiteral("Shop")), 0);
    EXPECT_EQ(rs.Value(0).toInt(), 0);
}

// A kept connection moved to another database (by a command run on it directly) is not handed
// out for its first one again.
TEST_F(KeptConnections, EachReadRunsInItsOwnDatabase) {
    tKeptConnections kept;
    Connection cn = kept.Take(srv, QStringLiteral("Shop"), adUseServer);
    cn.Execute(QStringLiteral("USE Depot"));
    const Read shop = read(QStringLiteral("Shop"));
    EXPECT_EQ(shop.database, QStringLiteral("Shop"));
    EXPECT_FALSE(shop.connection.SameAs(cn));
    EXPECT_EQ(read(QStringLiteral("Depot")).database, QStringLiteral("Depot"));
}

// A connection held by one use (rows streamed) is the run's, lent: while it is held the run's
// reads of that database take another; given back whole it is the run's again, given back after a
// failure (or with another opened meanwhile) it is closed; a held connection of no run is closed.
TEST_F(KeptConnections, AHeldConnectionIsLentAndGivenBack) {
    {
        tKeptConnections kept;
        const Read shop = read(QStringLiteral("Shop"));
        tHeldConnection held;
        held.Open(srv, QStringLiteral("Shop"), 30);
        EXPECT_TRUE(held.connection().SameAs(shop.connection)) << "no second login for the rows";
        const Read meanwhile = read(QStringLiteral("Shop"));
        EXPECT_EQ(meanwhile.database, QStringLiteral("Shop"));
        EXPECT_FALSE(meanwhile.connection.SameAs(shop.connection)) << "a read ran on the held connection";
        held.End(true); // the run has one to Shop already: this one closes
        EXPECT_EQ(shop.connection.State(), adStateClosed);
        EXPECT_TRUE(read(QStringLiteral("Shop")).connection.SameAs(meanwhile.connection));

        held.Open(srv, QStringLiteral("Shop"), 30);
        const Connection lent = held.connection();
        held.End(true); // given back whole: the run's again
        EXPECT_TRUE(read(QStringLiteral("Shop")).connection.SameAs(lent));
        held.Open(srv, QStringLiteral("Shop"), 30);
        held.End(false); // after a failure: closed, the next read logs in anew
        EXPECT_EQ(lent.State(), adStateClosed);
        const Read next = read(QStringLiteral("Shop"));
        EXPECT_EQ(next.database, QStringLiteral("Shop"));
        EXPECT_FALSE(next.connection.SameAs(lent));
    }
    EXPECT_EQ(OpenConnectionCount(), 0);
    tHeldConnection own;
    own.Open(srv, QStringLiteral("Depot"), 30);
    EXPECT_EQ(own.connection().State(), adStateOpen);
    own.End(true);
    EXPECT_EQ(OpenConnectionCount(), 0);
}

TEST(SessionNeutral, TellsTheCommandsThatMayChangeTheSession) {
    struct Case {
        const char *text;
        bool neutral;
    } cases[] = {
        {"SELECT name FROM sysobjects WHERE xtype = 'U'", true},
        {"SELECT 'SET ANSI_NULLS OFF' AS t -- USE master", true},
        {"SELECT [set], \"use\" FROM t /* BEGIN TRAN */", true},
        {"SELECT o.name FROM sysobjects o JOIN syscomments c ON c.id = o.id", true},
        {"SET NOCOUNT ON SELECT 1", false},
        {"set dateformat dmy", false},
        {"USE master", false},
        {"BEGIN TRANSACTION", false},
        {"begin tran x", false},
        {"SELECT * INTO #t FROM sysobjects", false},
        {"SELECT * FROM [#t]", false},
        {"SELECT * FROM \"#t\"", false},
        {"DECLARE c CURSOR GLOBAL FOR SELECT 1", false},
        {"EXECUTE AS USER = 'x'", false},
        {"EXEC sp_helptext 'p'", true},
        {"EXEC sp_setapprole 'r', 'p'", false},
        {"SETUSER 'x'", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SessionNeutral(adCmdText, QString::fromUtf8(c.text)), c.neutral) << c.text;
    EXPECT_TRUE(SessionNeutral(adCmdStoredProc, QStringLiteral("sp_helpindex")));
}
