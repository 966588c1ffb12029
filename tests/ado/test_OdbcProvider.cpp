// The ODBC provider against the SQLite ODBC driver: types, Null, long text read in pieces,
// wide characters, parameters, errors and the one-statement-at-a-time rule.

#include "OdbcSqlite.h"
#include "ado/Ado.h"
#include "support/Harness.h"

#include <QDateTime>
#include <QDir>
#include <gtest/gtest.h>

using namespace ado;

namespace {

// Each test gets a client-side connection to a SQLite database file under the test home, and the
// file name holds a space. When the driver cannot be registered, GTEST_SKIP in SetUp skips the
// test body.
class OdbcProvider : public ::testing::Test {
protected:
    void SetUp() override {
        if (adotest::RegisterSqliteOdbcDriver().isEmpty())
            GTEST_SKIP() << "SQLite ODBC driver not installed";
        path = qbltest::TestHome() + QStringLiteral("/odbc test.db");
        cn = Connection::New();
        // Later checks such as RecordCount() == 3 use this client-side location; the server-side
        // test closes the connection and reopens it with adUseServer.
        cn.SetCursorLocation(adUseClient);
        cn.Open(adotest::SqliteConnectionString(path));
    }

    // Runs a statement and throws away any recordset it returns; used for table creation and
    // inserts.
    void exec(const QString &sql) { cn.Execute(sql); }

    QString path;
    Connection cn;
};

} // namespace

// Three rows: every type filled in, every column NULL, and edge values (a negative integer, zero,
// an empty string, an empty blob, and the bit 0).
TEST_F(OdbcProvider, TypesAndNull) {
    exec(QStringLiteral("CREATE TABLE t (i INTEGER, r DOUBLE, s VARCHAR(20), b BLOB, d TIMESTAMP, n NUMERIC(10,2), "
                        "bit BIT)"));
    exec(QStringLiteral("INSERT INTO t VALUES (42, 2.5, 'abc', x'01ff', '2006-01-31 13:05:07', 12.50, 1)"));
    exec(QStringLiteral("INSERT INTO t VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL)"));
    exec(QStringLiteral("INSERT INTO t VALUES (-7, 0, '', x'', NULL, NULL, 0)"));
    Recordset rs = cn.Execute(QStringLiteral("SELECT i, r, s, b, d, n, bit FROM t ORDER BY rowid"));
    ASSERT_EQ(rs.State(), adStateOpen);
    EXPECT_EQ(rs.RecordCount(), 3);
    EXPECT_EQ(rs.Fields(0).Name(), QStringLiteral("i"));
    // Looking up "I" finds the column "i", so field lookup by name ignores case.
    EXPECT_EQ(rs.Fields(QStringLiteral("I")).Type(), adInteger);
    EXPECT_EQ(rs.Fields(1).Type(), adDouble);
    EXPECT_EQ(rs.Fields(4).Type(), adDBTimeStamp);
    // The SQLite integer comes back as a qint64, not an int, so the QVariant must be built from
    // qint64 to compare equal.
    EXPECT_EQ(rs.Value(0), QVariant(qint64(42)));
    EXPECT_EQ(rs.Value(1).toDouble(), 2.5);
    EXPECT_EQ(rs.Value(2), QVariant(QStringLiteral("abc")));
    EXPECT_EQ(rs.Value(3).toByteArray(), QByteArray("\x01\xff", 2));
    EXPECT_EQ(ValueText(rs.Value(4)), QStringLiteral("2006-01-31 13:05:07"));
    // NUMERIC(10,2) is checked only as the double 12.5, not as a decimal with scale.
    EXPECT_EQ(rs.Value(5).toDouble(), 12.5);
    rs.MoveNext();
    for (int c = 0; c < rs.FieldCount(); ++c)
        EXPECT_TRUE(IsNull(rs.Value(c))) << c;
    rs.MoveNext();
    EXPECT_EQ(rs.Value(0).toLongLong(), -7);
    EXPECT_FALSE(IsNull(rs.Value(2))); // an empty text is no Null
    EXPECT_EQ(rs.Value(2).toString(), QString());
}

// The text is 30000 pieces of five UTF-16 units (150000), then a surrogate pair and " end" (6
// more), 150006 in all. That is long enough that the provider must read it in several pieces.
TEST_F(OdbcProvider, LongWideTextComesBackWholeThroughParameters) {
    exec(QStringLiteral("CREATE TABLE t (k INTEGER, s TEXT)"));
    QString big;
    for (int i = 0; i < 30000; ++i)
        big += QStringLiteral("Ωж€x") + QChar(u'0' + i % 10);
    big += QString::fromUtf8("😀 end"); // a character outside the basic plane at the end
    Command cmd;
    cmd.ActiveConnection = cn;
    cmd.CommandText = QStringLiteral("INSERT INTO t (k, s) VALUES (?, ?)");
    // The return-value parameter comes first, ahead of the two placeholders.
    cmd.Parameters().Append(Command::CreateParameter(QStringLiteral("Return"), adInteger, adParamReturnValue, 0, 0));
    cmd.Parameters().Append(Command::CreateParameter(QStringLiteral("k"), adInteger, adParamInput, 0, 7));
    // The size is given in UTF-16 units, the length of big.
    cmd.Parameters().Append(Command::CreateParameter(QStringLiteral("s"), adVarWChar, adParamInput, big.size(), big));
    long long affected = 0;
    cmd.Execute(&affected);
    EXPECT_EQ(affected, 1);
    EXPECT_EQ(cmd.Parameters().Item(QStringLiteral("Return")).Value.toInt(), 0); // a text command leaves it
    Recordset rs = cn.Execute(QStringLiteral("SELECT s, k FROM t"));
    ASSERT_FALSE(rs.Eof());
    const QString back = rs.Value(0).toString();
    EXPECT_EQ(back.size(), big.size());
    // Compared with == inside EXPECT_TRUE, so a failure does not print both 150006-unit strings.
    EXPECT_TRUE(back == big);
    EXPECT_EQ(rs.Value(1).toLongLong(), 7);
    // Wide characters in the command text itself.
    exec(QStringLiteral("INSERT INTO t VALUES (8, 'Grüße Ωmega')"));
    rs = cn.Execute(QStringLiteral("SELECT k FROM t WHERE s = 'Grüße Ωmega'"));
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Value(0).toLongLong(), 8);
}

// Both parameters carry a null QVariant, one typed int and one typed date; both must arrive as SQL
// NULL. An INSERT gives no result set, so the returned recordset is closed.
TEST_F(OdbcProvider, NullParameterAndNoResultLeavesRecordsetClosed) {
    exec(QStringLiteral("CREATE TABLE t (a INTEGER, d TIMESTAMP)"));
    Command cmd;
    cmd.ActiveConnection = cn;
    cmd.CommandText = QStringLiteral("INSERT INTO t VALUES (?, ?)");
    cmd.Parameters().Append(Command::CreateParameter(QStringLiteral("a"), adInteger, adParamInput, 0, QVariant()));
    cmd.Parameters().Append(Command::CreateParameter(QStringLiteral("d"), adDate, adParamInput, 0, QVariant()));
    Recordset none = cmd.Execute();
    EXPECT_EQ(none.State(), adStateClosed);
    Recordset rs = cn.Execute(QStringLiteral("SELECT a, d FROM t"));
    EXPECT_TRUE(IsNull(rs.Value(0)));
    EXPECT_TRUE(IsNull(rs.Value(1)));
    // A select without rows is open and at both ends.
    rs = cn.Execute(QStringLiteral("SELECT a FROM t WHERE a = 1"));
    EXPECT_EQ(rs.State(), adStateOpen);
    EXPECT_TRUE(rs.Bof() && rs.Eof());
}

// A missing table and a syntax error both map to adErrCommandFailed. The description keeps the
// driver's text naming the table.
TEST_F(OdbcProvider, ErrorsCarryNumberAndServerText) {
    try {
        cn.Execute(QStringLiteral("SELECT * FROM missing_table"));
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.number, adErrCommandFailed);
        EXPECT_TRUE(e.description.contains(QStringLiteral("missing_table"))) << e.description.toStdString();
        EXPECT_FALSE(e.description.startsWith(QLatin1Char('['))); // driver prefixes removed
    }
    try {
        cn.Execute(QStringLiteral("SELEC 1"));
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.number, adErrCommandFailed);
    }
    // The connection is still usable after an error.
    Recordset rs = cn.Execute(QStringLiteral("SELECT 1 AS one"));
    // The column is named "one" and looked up as "ONE", so name lookup ignores case here too.
    EXPECT_EQ(rs.Value(QStringLiteral("ONE")).toLongLong(), 1);
}

TEST_F(OdbcProvider, SeveralRecordsetsStayReadableOnOneConnection) {
    // Open() without arguments opens again with the connection string from SetUp.
    cn.Close();
    cn.SetCursorLocation(adUseServer);
    cn.Open();
    exec(QStringLiteral("CREATE TABLE t (a INTEGER)"));
    exec(QStringLiteral("INSERT INTO t VALUES (1)"));
    exec(QStringLiteral("INSERT INTO t VALUES (2)"));
    // The count is taken after the inserts, while only cn holds the connection.
    const int before = OpenConnectionCount();
    Recordset first = cn.Execute(QStringLiteral("SELECT a FROM t ORDER BY a"));
    Recordset second = cn.Execute(QStringLiteral("SELECT a FROM t ORDER BY a DESC"));
    EXPECT_EQ(first.Value(0).toLongLong(), 1);
    EXPECT_EQ(second.Value(0).toLongLong(), 2);
    first.MoveNext();
    EXPECT_EQ(first.Value(0).toLongLong(), 2);
    // A server-side recordset keeps its connection alive after the caller's reference goes.
    EXPECT_TRUE(first.ActiveConnection().SameAs(cn));
    // After cn is released, first and second still hold the connection, so the count does not
    // change.
    cn.Release();
    EXPECT_EQ(OpenConnectionCount(), before);
    // Closing first leaves second still holding the connection.
    first.Close();
    EXPECT_EQ(OpenConnectionCount(), before);
    second.Release();
    // Releasing second drops the last holder, and the connection closes, one fewer than before.
    EXPECT_EQ(OpenConnectionCount(), before - 1);
}

// An unknown driver name fails with adErrGeneral. The password from the connection string must not
// appear in the message. The connection stays closed and leaves no open connection behind.
TEST(OdbcConnect, UnknownDriverFailsWithGeneralError) {
    if (adotest::RegisterSqliteOdbcDriver().isEmpty())
        GTEST_SKIP() << "SQLite ODBC driver not installed";
    Connection cn = Connection::New();
    try {
        cn.Open(QStringLiteral("Provider=MSDASQL;Driver=NoSuchDriver;Password=s3cret;User ID=sa"));
        FAIL() << "opened";
    } catch (const Error &e) {
        EXPECT_EQ(e.number, adErrGeneral);
        EXPECT_FALSE(e.description.contains(QStringLiteral("s3cret")));
    }
    EXPECT_EQ(cn.State(), adStateClosed);
    EXPECT_EQ(OpenConnectionCount(), 0);
}
