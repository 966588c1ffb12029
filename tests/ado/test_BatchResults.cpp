// A batch with several results: NextRecordset, informational messages, the server's severity,
// state and line in ado::Error, and errors deferred past the results that came before them.

#include "ado/Ado.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace ado;

namespace {

class BatchResults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fx.load(QStringLiteral("CREATE DATABASE B\nGO\nUSE B\nGO\n"
                                           "CREATE TABLE T (x int NULL)\nGO\n"
                                           "INSERT INTO T VALUES (1)\nINSERT INTO T VALUES (2)\n")));
    }

    Connection open(int location = adUseClient) {
        Connection cn = Connection::New();
        cn.SetCursorLocation(location);
        cn.Open(QStringLiteral("Provider=SQLOLEDB.1;Data Source=") + fx.serverName() +
                QStringLiteral(";Initial Catalog=B;Integrated Security=SSPI"));
        return cn;
    }

    // The first column name of every result, following NextRecordset to the end.
    static QStringList Walk(Recordset rs) {
        QStringList names;
        for (; !rs.IsNothing(); rs = rs.NextRecordset())
            names << (rs.State() == adStateOpen ? rs.Fields(0).Name() : QStringLiteral("<closed>"));
        return names;
    }

    qbltest::EngineFixture fx{QStringLiteral("batchtest")};
};

} // namespace

TEST_F(BatchResults, NextRecordsetWalksEveryResultWithColumnsInOrder) {
    Connection cn = open();
    Recordset rs = cn.Execute(QStringLiteral("SELECT 1 AS a\nINSERT INTO T VALUES (3)\n"
                                             "SELECT x AS b FROM T WHERE 1 = 0\nSELECT COUNT(*) AS c FROM T"));
    EXPECT_EQ(Walk(rs), (QStringList{"a", "b", "c"}));

    // The first recordset keeps its rows; the later results are handed on only once.
    EXPECT_EQ(rs.Value(0).toLongLong(), 1);
    EXPECT_TRUE(rs.NextRecordset().IsNothing());

    Recordset again = cn.Execute(QStringLiteral("SELECT 1 AS a\nSELECT 2 AS b\nSELECT COUNT(*) AS c FROM T"));
    Recordset second = again.NextRecordset();
    ASSERT_FALSE(second.IsNothing());
    EXPECT_EQ(second.RecordCount(), 1);
    EXPECT_EQ(second.Value(0).toLongLong(), 2);
    Recordset third = second.NextRecordset();
    ASSERT_FALSE(third.IsNothing());
    EXPECT_EQ(third.Value(QStringLiteral("c")).toLongLong(), 3); // the insert of the batch above ran
    EXPECT_TRUE(third.NextRecordset().IsNothing());

    // One result, a command without results, a recordset never opened, a closed one.
    EXPECT_TRUE(cn.Execute(QStringLiteral("SELECT 1 AS a")).NextRecordset().IsNothing());
    EXPECT_TRUE(cn.Execute(QStringLiteral("INSERT INTO T VALUES (4)")).NextRecordset().IsNothing());
    EXPECT_TRUE(Recordset::New().NextRecordset().IsNothing());
    Recordset closed = cn.Execute(QStringLiteral("SELECT 1 AS a\nSELECT 2 AS b"));
    closed.Close();
    EXPECT_TRUE(closed.NextRecordset().IsNothing());
}

TEST_F(BatchResults, RecordsetOpenedFromACommandKeepsTheLaterResults) {
    for (int location : {adUseClient, adUseServer}) {
        SCOPED_TRACE(location);
        Connection cn = open(location);
        Command cmd;
        cmd.ActiveConnection = cn;
        cmd.CommandText = QStringLiteral("SELECT 1 AS a\nSELECT 2 AS b");
        Recordset rs = Recordset::New();
        rs.Open(cmd);
        Recordset next = rs.NextRecordset();
        ASSERT_FALSE(next.IsNothing());
        EXPECT_EQ(next.Fields(0).Name(), QStringLiteral("b"));
        // A later result is bound to the connection exactly as the first one is.
        EXPECT_EQ(next.ActiveConnection().SameAs(cn), rs.ActiveConnection().SameAs(cn));
    }
}

TEST_F(BatchResults, ErrorsCarryTheServersSeverityStateAndLine) {
    Connection cn = open();
    struct Case {
        const char *sql;
        int native;
        qint32 number;
        int line;
    };
    const Case cases[] = {
        {"SELECT * FROM Nope", 208, adErrInvalidObjectName, 1},
        {"SELECT 1 AS a\n\nSELECT zz FROM T", 207, adErrCommandFailed, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            cn.Execute(QString::fromUtf8(c.sql));
            ADD_FAILURE() << "no error";
        } catch (const Error &e) {
            EXPECT_EQ(e.nativeError, c.native);
            EXPECT_EQ(e.number, c.number);
            EXPECT_EQ(e.severity, 16);
            EXPECT_EQ(e.state, 1);
            EXPECT_EQ(e.line, c.line);
        }
    }

    // A failed login is reported with the server's severity 14.
    ASSERT_EQ(cn.Execute(QStringLiteral("EXEC sp_addlogin 'batch_user', 'Batch#Pass1'")).State(), adStateClosed);
    Connection bad = Connection::New();
    try {
        bad.Open(QStringLiteral("Provider=SQLOLEDB.1;Data Source=") + fx.serverName() +
                 QStringLiteral(";Password=wrong;User ID=batch_user"));
        ADD_FAILURE() << "opened";
    } catch (const Error &e) {
        EXPECT_EQ(e.number, adErrGeneral);
        EXPECT_EQ(e.nativeError, 18456);
        EXPECT_EQ(e.severity, 14);
        EXPECT_FALSE(e.description.contains(QLatin1String("wrong")));
    }
}

TEST_F(BatchResults, DeferredErrorComesAfterTheResultsBeforeIt) {
    const QString batch = QStringLiteral("SELECT 1 AS a\nSELECT 2 AS b\nSELECT * FROM Nope\nSELECT 3 AS never");

    // Off (the default): Execute raises and the results before the failure are dropped.
    Connection plain = open();
    EXPECT_FALSE(plain.DeferBatchErrors());
    try {
        plain.Execute(batch);
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.nativeError, 208);
    }

    // On: the results come first, then the error, raised once with its line.
    Connection cn = open();
    cn.SetDeferBatchErrors(true);
    Recordset rs = cn.Execute(batch);
    ASSERT_EQ(rs.State(), adStateOpen);
    EXPECT_EQ(rs.Fields(0).Name(), QStringLiteral("a"));
    Recordset b = rs.NextRecordset();
    ASSERT_FALSE(b.IsNothing());
    EXPECT_EQ(b.Fields(0).Name(), QStringLiteral("b"));
    try {
        b.NextRecordset();
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.number, adErrInvalidObjectName);
        EXPECT_EQ(e.nativeError, 208);
        EXPECT_EQ(e.line, 3);
    }
    EXPECT_TRUE(b.NextRecordset().IsNothing());

    // A failure before any result is raised by Execute either way; the connection stays usable.
    try {
        cn.Execute(QStringLiteral("INSERT INTO T VALUES (9)\nSELECT * FROM Nope"));
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.nativeError, 208);
    }
    EXPECT_EQ(cn.Execute(QStringLiteral("SELECT COUNT(*) AS n FROM T")).Value(0).toLongLong(), 3);
}

TEST_F(BatchResults, InfoMessagesOfTheLastCommand) {
    Connection cn = open();
    EXPECT_EQ(cn.InfoMessages(), QStringList());
    Recordset rs = cn.Execute(QStringLiteral("PRINT 'one'\nSELECT 1 AS a\nPRINT 'two'"));
    EXPECT_EQ(rs.State(), adStateOpen);
    EXPECT_EQ(cn.InfoMessages(), (QStringList{"one", "two"}));

    // Kept when the command fails; replaced by the next command.
    try {
        cn.Execute(QStringLiteral("PRINT 'before'\nSELECT * FROM Nope"));
        ADD_FAILURE() << "no error";
    } catch (const Error &) {
    }
    EXPECT_EQ(cn.InfoMessages(), QStringList{"before"});
    cn.Execute(QStringLiteral("SELECT 1 AS a"));
    EXPECT_EQ(cn.InfoMessages(), QStringList());
}
