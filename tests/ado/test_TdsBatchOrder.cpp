// Every result and error of a batch in the server's order, through both providers: the ODBC
// provider over FreeTDS against the TDS test endpoint (which answers in SQL Server's token order)
// and the embedded provider, with deferred batch errors and without.

#include "ado/Ado.h"
#include "support/tds/TdsServer.h"

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace ado;
using qbltest::tds::TdsServer;

namespace {

class TdsBatchOrder : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qbltest::tds::FreeTdsInstalled())
            GTEST_SKIP() << "FreeTDS ODBC driver not installed";
        ASSERT_TRUE(srv.engine().load(QStringLiteral("CREATE DATABASE Ord\nGO\nUSE Ord\nGO\n"
                                                     "CREATE TABLE T (x int NULL)\nGO\n"
                                                     "CREATE PROCEDURE pErr AS\nSELECT 1 AS a\n"
                                                     "SELECT 1/0 AS b\nSELECT 2 AS c\nRETURN 5\n")));
        ASSERT_TRUE(srv.start()) << srv.endpoint().lastError().toStdString();
    }

    Connection open(bool tds, bool defer) {
        QString s = srv.connectionString(QStringLiteral("Ord"));
        if (!tds)
            s.replace(srv.serverName(), srv.engine().serverName());
        Connection cn = Connection::New();
        cn.SetCursorLocation(adUseClient);
        cn.SetDeferBatchErrors(defer);
        cn.Open(s);
        return cn;
    }

    // Each result as "name=first value" (or "<closed>"), each error as "Msg N line L", in order.
    static QStringList Walk(Recordset rs) {
        QStringList seen;
        while (!rs.IsNothing()) {
            seen << (rs.State() == adStateOpen ? rs.Fields(0).Name() + QLatin1Char('=') + rs.Value(0).toString()
                                               : QStringLiteral("<closed>"));
            for (;;) {
                try {
                    rs = rs.NextRecordset();
                    break;
                } catch (const Error &e) {
                    seen << Msg(e);
                }
            }
        }
        return seen;
    }
    static QString Msg(const Error &e) { return QStringLiteral("Msg %1 line %2").arg(e.nativeError).arg(e.line); }

    static QStringList Run(Connection &cn, const QString &sql) {
        try {
            return Walk(cn.Execute(sql));
        } catch (const Error &e) {
            return {QStringLiteral("raised ") + Msg(e)};
        }
    }

    TdsServer srv{QStringLiteral("tdsorder")};
};

} // namespace

TEST_F(TdsBatchOrder, DeferredErrorsComeInTheirPlaceAndTheBatchGoesOn) {
    struct Case {
        const char *sql;
        QStringList expected;
        QStringList overOdbc = {}; // where unixODBC gives less; empty: the same
    };
    const Case cases[] = {
        {"SELECT 2 AS a\nSELECT 1/0 AS b\nSELECT 3 AS c", {"a=2", "Msg 8134 line 2", "c=3"}},
        // unixODBC's driver manager answers SQLMoreResults after a failed SQLExecDirect with
        // SQL_NO_DATA without asking the driver: what follows a failed first statement is lost
        {"SELECT 1/0 AS b\nSELECT 3 AS c", {"<closed>", "Msg 8134 line 1", "c=3"}, {"raised Msg 8134 line 1"}},
        {"SELECT 2 AS a\nSELECT 1/0 AS b\nINSERT INTO T VALUES (1)\nSELECT 1/0 AS b\nSELECT COUNT(*) AS c FROM T",
         {"a=2", "Msg 8134 line 2", "Msg 8134 line 4", "c=1"}},
        // an error that ends the batch comes last; nothing after it runs
        {"SELECT 2 AS a\nSELECT 1/0 AS b\nSELECT * FROM Nope\nSELECT 3 AS never",
         {"a=2", "Msg 8134 line 2", "Msg 208 line 3"}},
        // a lone error is raised by Execute
        {"SELECT 1/0 AS b", {"raised Msg 8134 line 1"}},
    };
    for (bool tds : {false, true}) {
        SCOPED_TRACE(tds ? "ODBC over TDS" : "embedded");
        Connection cn = open(tds, true);
        cn.Execute(QStringLiteral("DELETE FROM T"));
        for (const Case &c : cases) {
            SCOPED_TRACE(c.sql);
            EXPECT_EQ(Run(cn, QString::fromUtf8(c.sql)), tds && !c.overOdbc.isEmpty() ? c.overOdbc : c.expected);
        }
        // the connection serves on
        EXPECT_EQ(cn.Execute(QStringLiteral("SELECT 7")).Value(0).toLongLong(), 7);
    }
}

TEST_F(TdsBatchOrder, WithoutDeferringTheFirstErrorFailsTheCommand) {
    for (bool tds : {false, true}) {
        SCOPED_TRACE(tds ? "ODBC over TDS" : "embedded");
        Connection cn = open(tds, false);
        cn.Execute(QStringLiteral("DELETE FROM T"));
        EXPECT_EQ(Run(cn, QStringLiteral("SELECT 2 AS a\nSELECT 1/0 AS b\nINSERT INTO T VALUES (1)\n"
                                         "SELECT * FROM Nope")),
                  QStringList{"raised Msg 8134 line 2"});
        // the statements after the failed one ran, as on the server
        EXPECT_EQ(cn.Execute(QStringLiteral("SELECT COUNT(*) FROM T")).Value(0).toLongLong(), 1);
    }
}

TEST_F(TdsBatchOrder, ProcedureCallKeepsItsResultsErrorsAndReturnValue) {
    for (bool tds : {false, true}) {
        SCOPED_TRACE(tds ? "ODBC over TDS (RPC)" : "embedded");
        Connection cn = open(tds, true);
        Command cmd;
        cmd.ActiveConnection = cn;
        cmd.CommandType = adCmdStoredProc;
        cmd.CommandText = QStringLiteral("pErr");
        cmd.Parameters().Append(Command::CreateParameter(QStringLiteral("Return"), adInteger, adParamReturnValue, 0));
        EXPECT_EQ(Walk(cmd.Execute()), (QStringList{"a=1", "Msg 8134 line 3", "c=2"}));
        EXPECT_EQ(cmd.Parameters().Item(0).Value.toInt(), 5);
    }
}
