// The FreeTDS path against loopback only: a closed port fails with the refusal (not after the
// login timeout), a listener that never answers runs into the login timeout. Both end by
// themselves; which of the two ended each is told by the error, not by how long it took.

#include "ado/Ado.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace ado;

namespace {

bool FreeTdsInstalled() {
    return QFileInfo::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so")) ||
           !qEnvironmentVariableIsEmpty("QBL_ODBC_DRIVER");
}

} // namespace

TEST(FreeTds, ClosedPortFailsFastWithConnectionError) {
    if (!FreeTdsInstalled())
        GTEST_SKIP() << "FreeTDS ODBC driver not installed";
    Connection cn = Connection::New();
    try {
        cn.Open(QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=127.0.0.1,1;"
                               "Initial Catalog=master;Password=\"pw;x\";User ID=sa"));
        FAIL() << "opened";
    } catch (const Error &e) {
        EXPECT_EQ(e.number, adErrGeneral);
        // told in the program's words, not the driver's (which name another vendor's server)
        EXPECT_EQ(e.description.toStdString(), "Cannot connect to SQL Server '127.0.0.1,1': the server does not "
                                               "exist, cannot be reached or refused the connection.");
        EXPECT_NE(e.sqlState, QStringLiteral("HYT00"))
            << "waited for the login timeout: " << e.description.toStdString();
        EXPECT_FALSE(e.description.contains(QStringLiteral("pw;x")));
    }
    EXPECT_EQ(cn.State(), adStateClosed);
}

TEST(FreeTds, SilentListenerHitsTheLoginTimeout) {
    if (!FreeTdsInstalled())
        GTEST_SKIP() << "FreeTDS ODBC driver not installed";
    // The kernel completes the TCP handshake for a listening socket; nobody ever answers.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    Connection cn = Connection::New();
    cn.SetConnectionTimeout(2);
    QElapsedTimer t;
    t.start();
    try {
        cn.Open(QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;Initial Catalog=master;"
                               "Password=pw;User ID=sa")
                    .arg(server.serverPort()));
        FAIL() << "opened";
    } catch (const Error &e) {
        EXPECT_EQ(e.number, adErrGeneral);
        EXPECT_EQ(e.description.toStdString(),
                  QStringLiteral("Cannot connect to SQL Server '127.0.0.1,%1': it did not answer the login within 2 "
                                 "seconds.")
                      .arg(server.serverPort())
                      .toStdString());
    }
    // It did wait for the server (a lower bound only: a busy machine can make the wait longer,
    // never shorter).
    EXPECT_GE(t.elapsed(), 1500);
}

TEST(FreeTds, IntegratedSecurityFailureSaysWhatIsNeeded) {
    if (!FreeTdsInstalled())
        GTEST_SKIP() << "FreeTDS ODBC driver not installed";
    Connection cn = Connection::New();
    try {
        cn.Open(QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,1;Integrated Security=SSPI"));
        FAIL() << "opened";
    } catch (const Error &e) {
        EXPECT_EQ(e.number, adErrGeneral);
        EXPECT_TRUE(e.description.contains(QStringLiteral("Kerberos"))) << e.description.toStdString();
    }
}

TEST(FreeTds, NamedPipesAreRefused) {
    Connection cn = Connection::New();
    try {
        cn.Open(
            QStringLiteral("Provider=SQLOLEDB.1;Data Source=np:\\\\host\\pipe\\sql\\query;Integrated Security=SSPI"));
        FAIL() << "opened";
    } catch (const Error &e) {
        EXPECT_EQ(e.number, adErrGeneral);
        EXPECT_TRUE(e.description.contains(QStringLiteral("not supported")));
    }
}

// Runs only when QBL_TEST_SERVER holds an ADO connection string of a real SQL Server.
TEST(FreeTdsLive, TypesNullAndErrorsFromARealServer) {
    const QString live = qEnvironmentVariable("QBL_TEST_SERVER");
    if (live.isEmpty())
        GTEST_SKIP() << "QBL_TEST_SERVER not set";
    Connection cn = Connection::New();
    cn.SetCursorLocation(adUseClient);
    cn.Open(live);
    Recordset rs = cn.Execute(QStringLiteral(
        "SELECT CAST(42 AS int) AS i, CAST(N'Grüße Ω' AS nvarchar(20)) AS s, CAST(12.5 AS decimal(10,2)) AS d, "
        "CAST('2006-01-31 13:05:07' AS datetime) AS t, CAST(1 AS bit) AS b, CAST(0x01FF AS varbinary(4)) AS v, "
        "CAST(NULL AS int) AS n, REPLICATE(CAST(N'x' AS nvarchar(max)), 20000) AS big, "
        "serverproperty('ProductVersion') AS ServerVer"));
    ASSERT_EQ(rs.State(), adStateOpen);
    EXPECT_EQ(rs.Value(QStringLiteral("i")).toLongLong(), 42);
    EXPECT_EQ(rs.Value(QStringLiteral("s")).toString(), QStringLiteral("Grüße Ω"));
    EXPECT_EQ(ValueText(rs.Value(QStringLiteral("d"))), QStringLiteral("12.50"));
    EXPECT_EQ(ValueText(rs.Value(QStringLiteral("t"))), QStringLiteral("2006-01-31 13:05:07"));
    EXPECT_EQ(ValueText(rs.Value(QStringLiteral("b"))), QStringLiteral("True"));
    EXPECT_EQ(ValueText(rs.Value(QStringLiteral("v"))), QStringLiteral("0x01FF"));
    EXPECT_TRUE(IsNull(rs.Value(QStringLiteral("n"))));
    EXPECT_EQ(rs.Value(QStringLiteral("big")).toString().size(), 20000);
    EXPECT_FALSE(ValueText(rs.Value(QStringLiteral("ServerVer"))).isEmpty());
    try {
        cn.Execute(QStringLiteral("SELECT * FROM NoSuchTable_qbl"));
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.number, adErrInvalidObjectName);
        EXPECT_EQ(e.nativeError, 208);
    }
}
