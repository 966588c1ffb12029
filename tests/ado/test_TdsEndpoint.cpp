// The ODBC provider through FreeTDS against the TDS test endpoint: login, errors and reads as a
// user meets them with a real SQL Server, next to the same on the embedded provider; with a
// plain login and with the login-only encryption that a 2005 server asks for by default; logins
// to a 2000 server; connection values that hold what the driver's connection string is made of.

#include "ado/Ado.h"
#include "support/tds/TdsServer.h"
#include "support/tds/WorkingFolder.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace ado;
using qbltest::tds::TdsServer;

namespace {

// A login the server refuses: the error number and level it answers with.
struct RefusedLogin {
    const char *database;
    QString password;
    int native;
    int level;
};

class TdsEndpoint : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!qbltest::tds::FreeTdsInstalled())
            GTEST_SKIP() << "FreeTDS ODBC driver not installed";
        ASSERT_TRUE(
            srv.engine().load(QStringLiteral("CREATE DATABASE Shop\nGO\nUSE Shop\nGO\n"
                                             "CREATE TABLE t (id int PRIMARY KEY, s nvarchar(20))\n"
                                             "INSERT INTO t VALUES (1, N'one')\nINSERT INTO t VALUES (2, NULL)")));
        ASSERT_TRUE(srv.start()) << srv.endpoint().lastError().toStdString();
    }

    // The same connection string on the embedded provider.
    QString embedded(const QString &database, const QString &password) {
        QString s = srv.connectionString(database, password);
        return s.replace(srv.serverName(), srv.engine().serverName());
    }

    // The error an open raises ("" description when it opens).
    static Error OpenError(const QString &connectionString) {
        Connection cn = Connection::New();
        try {
            cn.Open(connectionString);
        } catch (const Error &e) {
            return e;
        }
        return Error(0, QString());
    }

    bool encrypted() const { return GetParam(); }

    TdsServer srv{QStringLiteral("tds"), qbl::engine::VersionMode::Sql2005Sp2, GetParam()};
};

} // namespace

TEST_P(TdsEndpoint, ConnectsAndReads) {
    Connection cn = Connection::New();
    cn.SetCursorLocation(adUseClient);
    cn.Open(srv.connectionString(QStringLiteral("Shop")));
    Recordset rs = cn.Execute(QStringLiteral("SELECT id, s FROM t ORDER BY id"));
    ASSERT_EQ(rs.State(), adStateOpen);
    EXPECT_EQ(rs.Value(QStringLiteral("id")).toLongLong(), 1);
    EXPECT_EQ(rs.Value(QStringLiteral("s")).toString(), QStringLiteral("one"));
    rs.MoveNext();
    EXPECT_TRUE(IsNull(rs.Value(QStringLiteral("s"))));
    EXPECT_EQ(srv.endpoint().logins(), 1);
    EXPECT_EQ(srv.endpoint().encryptedLogins(), encrypted() ? 1 : 0) << srv.endpoint().lastError().toStdString();
    // after a login inside TLS the connection speaks plain TDS again, for a second statement too
    Recordset again = cn.Execute(QStringLiteral("SELECT COUNT(*) FROM t"));
    EXPECT_EQ(again.Value(0).toLongLong(), 2);
}

TEST_P(TdsEndpoint, RefusedLoginsFailAsOnTheEmbeddedProvider) {
    const RefusedLogin cases[] = {
        {"Shop", QStringLiteral("wrong"), 18456, 14},
        {"Shop", QString(""), 18456, 14},
        {"NoSuchDb", TdsServer::password(), 4060, 11},
    };
    for (const RefusedLogin &c : cases) {
        SCOPED_TRACE(c.database + (" / " + c.password.toStdString()));
        const Error odbc = OpenError(srv.connectionString(QString::fromUtf8(c.database), c.password));
        const Error local = OpenError(embedded(QString::fromUtf8(c.database), c.password));
        EXPECT_EQ(odbc.nativeError, c.native);
        EXPECT_EQ(odbc.severity, c.level);
        EXPECT_EQ(local.severity, c.level);
        EXPECT_EQ(odbc.number, adErrGeneral);
        EXPECT_EQ(odbc.number, local.number);
        EXPECT_EQ(odbc.nativeError, local.nativeError);
        EXPECT_EQ(odbc.description.toStdString(), local.description.toStdString());
        EXPECT_FALSE(odbc.description.contains(TdsServer::password()));
    }
    EXPECT_EQ(srv.endpoint().logins(), 0);
    EXPECT_EQ(srv.endpoint().encryptedLogins(), encrypted() ? 3 : 0) << srv.endpoint().lastError().toStdString();
}

// A failed statement reports the server's number, severity (level), line and message as on the
// embedded provider. FreeTDS's driver passes no message state, so only its absence is checked: the
// state is never the severity in disguise.
TEST_P(TdsEndpoint, ErrorsCarryTheServersLevelAndLine) {
    const char *batches[] = {
        "SELECT * FROM NoSuchTable",
        "SELECT 1 AS a\n\nSELECT zz FROM t",
        "RAISERROR('custom failure', 14, 3)",
        "SELECT 1\nRAISERROR('low but failing', 11, 1)",
    };
    Connection odbc = Connection::New();
    odbc.Open(srv.connectionString(QStringLiteral("Shop")));
    Connection local = Connection::New();
    local.Open(embedded(QStringLiteral("Shop"), TdsServer::password()));
    for (const char *sql : batches) {
        SCOPED_TRACE(sql);
        auto failure = [&](Connection &cn) {
            try {
                cn.Execute(QString::fromUtf8(sql));
            } catch (const Error &e) {
                return e;
            }
            return Error(0, QStringLiteral("<no error>"));
        };
        const Error got = failure(odbc);
        const Error want = failure(local);
        ASSERT_NE(want.nativeError, 0) << want.description.toStdString();
        EXPECT_EQ(got.nativeError, want.nativeError);
        EXPECT_EQ(got.number, want.number);
        EXPECT_EQ(got.severity, want.severity);
        EXPECT_EQ(got.line, want.line);
        EXPECT_EQ(got.description.toStdString(), want.description.toStdString());
        EXPECT_TRUE(got.state == want.state || got.state == 1) << got.state;
    }
}

INSTANTIATE_TEST_SUITE_P(Logins, TdsEndpoint, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return i.param ? std::string("LoginEncryption") : std::string("Plain");
                         });

namespace {

// A server and a working folder for the values that must stay values: every file FreeTDS could
// be talked into writing (a relative DumpFile) would appear in the folder.
class TdsConnectValues : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qbltest::tds::FreeTdsInstalled())
            GTEST_SKIP() << "FreeTDS ODBC driver not installed";
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(srv.start()) << srv.endpoint().lastError().toStdString();
    }

    // The value between `open` and `close`, each `close` inside doubled: "..." for a connection
    // string, '...' for a literal, [...] for a name.
    static QString enclosed(const QString &v, QChar open, QChar close) {
        QString q = v;
        q.replace(close, QString(2, close));
        return open + q + close;
    }
    static QString quoted(const QString &v) { return enclosed(v, QLatin1Char('"'), QLatin1Char('"')); }

    qbltest::tds::WorkingFolder work;
    TdsServer srv;
};

} // namespace

// Each of server, database, user and password, holding what could end a value or start an
// attribute in the driver's connection string, or a letter that unixODBC (which reads a UTF-16
// string by the low byte of each code unit) takes for ";", "{", "}", "=" or the end: the open
// works (the server holds such a login and database) or is refused before anything is sent,
// naming the field; no file ever appears, neither one FreeTDS could be talked into writing (a
// relative DumpFile) nor the mark of a library loaded by its name ($LIB in a value).
TEST_F(TdsConnectValues, AValueNeverBecomesAConnectionAttribute) {
    struct Value {
        const char *text;
        bool passable; // a user or password the driver can be given exactly
    } values[] = {
        {"a}b", true},
        {"}", true},
        {"x;y", true},
        {"{x", true},
        {"a=b", true},
        {" pad ", true},
        {"p};DumpFile=dump1.log", false},
        {"[evil};DumpFile=dump2.log]", false},
        {"pw\u013BDRIVER=$LIB", true},        // Ļ: ";"
        {"\u017Bpw\u017DDRIVER=$LIB", true},  // Ż...Ž: "{...}"
        {"a;b\u017D\u013BDRIVER=$LIB", true}, // Ž ends the braces the ";" asks for
        {"pw\u013BDRIVER\u013D$LIB", true},   // Ľ: "="
        {"pw\u0100\u013BDRIVER=$LIB", true},  // Ā: the end of the string
        {"pässwörd", true},
        {"日本語", true},
    };
    int n = 0;
    for (const Value &v : values) {
        const QString value =
            QString::fromUtf8(v.text).replace(QLatin1String("$LIB"), qbltest::tds::LoadMarkerLibrary());
        SCOPED_TRACE("value <" + value.toStdString() + ">");
        const QString user = QStringLiteral("u%1").arg(++n);
        ASSERT_TRUE(srv.engine().load(QStringLiteral("CREATE DATABASE %1\nGO\nEXEC sp_addlogin %2, %3\nGO\n"
                                                     "EXEC sp_addlogin %3, 'pw'")
                                          .arg(enclosed(value, QLatin1Char('['), QLatin1Char(']')),
                                               enclosed(user, QLatin1Char('\''), QLatin1Char('\'')),
                                               enclosed(value, QLatin1Char('\''), QLatin1Char('\'')))))
            << srv.engine().lastError().message.toStdString();
        const QString base = QStringLiteral("Provider=SQLOLEDB.1;Data Source=") + srv.serverName();
        // The server named with an instance and the port: the driver goes to the port.
        const QString instanceServer =
            QStringLiteral("127.0.0.1\\X") + value + QLatin1Char(',') + QString::number(srv.endpoint().port());
        struct Open {
            const char *field;
            QString connectionString;
            bool opens;
            QString database;
        } opens[] = {
            {"password", base + QStringLiteral(";User ID=%1;Password=%2").arg(user, quoted(value)), v.passable,
             QStringLiteral("master")},
            {"user name", base + QStringLiteral(";User ID=%1;Password=pw").arg(quoted(value)), v.passable,
             QStringLiteral("master")},
            {"database",
             base + QStringLiteral(";Initial Catalog=%1;User ID=%2;Password=%3")
                        .arg(quoted(value), TdsServer::login(), quoted(TdsServer::password())),
             true, value},
            {"server name",
             QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1;User ID=sa;Password=pw")
                 .arg(quoted(srv.serverName().replace(QLatin1Char(','), value + QLatin1Char(',')))),
             false, QString()},
            {"server name",
             QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1;User ID=%2;Password=%3")
                 .arg(quoted(instanceServer), TdsServer::login(), quoted(TdsServer::password())),
             v.passable, QStringLiteral("master")},
        };
        for (const Open &o : opens) {
            SCOPED_TRACE(o.field);
            Connection cn = Connection::New();
            cn.SetConnectionTimeout(5);
            try {
                cn.Open(o.connectionString);
                EXPECT_TRUE(o.opens) << "opened";
                Recordset rs = cn.Execute(QStringLiteral("SELECT DB_NAME()"));
                EXPECT_EQ(rs.Value(0).toString().toStdString(), o.database.toStdString());
            } catch (const Error &e) {
                EXPECT_FALSE(o.opens) << e.description.toStdString();
                EXPECT_EQ(e.number, adErrGeneral);
                if (QLatin1String(o.field) != QLatin1String("server name"))
                    EXPECT_FALSE(e.description.contains(value)) << e.description.toStdString();
                if (v.passable)
                    EXPECT_TRUE(e.description.startsWith(QLatin1String("Cannot connect to SQL Server")))
                        << e.description.toStdString();
                else
                    EXPECT_TRUE(e.description.contains(QLatin1String("The ") + QLatin1String(o.field) +
                                                       QLatin1String(" cannot be passed")))
                        << e.description.toStdString();
            }
            EXPECT_EQ(work.files().toStdString(), "");
            QFile::remove(QStringLiteral("odbc-library-loaded")); // each open on its own
        }
    }
}

// A SQL Server 2000 answers a 7.2 login in 7.1 and keeps the socket open after refusing one: the
// refusal arrives as the server's error, not as a login timeout (the only bound here).
TEST(TdsSql2000, RefusedLoginsReportTheServersError) {
    if (!qbltest::tds::FreeTdsInstalled())
        GTEST_SKIP() << "FreeTDS ODBC driver not installed";
    qunsetenv("QBL_TDS_VERSION");
    TdsServer srv(QStringLiteral("tds2000"), qbl::engine::VersionMode::Sql2000);
    ASSERT_TRUE(srv.engine().load(QStringLiteral("CREATE DATABASE Shop\nGO\nUSE Shop\nGO\n"
                                                 "CREATE TABLE t (id int PRIMARY KEY, s text)\n"
                                                 "INSERT INTO t VALUES (1, 'one')")));
    ASSERT_TRUE(srv.start()) << srv.endpoint().lastError().toStdString();
    const RefusedLogin cases[] = {
        {"Shop", QStringLiteral("wrong"), 18456, 14},
        {"NoSuchDb", TdsServer::password(), 4060, 11},
    };
    for (const RefusedLogin &c : cases) {
        SCOPED_TRACE(c.database);
        Connection cn = Connection::New();
        try {
            cn.Open(srv.connectionString(QString::fromUtf8(c.database), c.password));
            ADD_FAILURE() << "opened";
        } catch (const Error &e) {
            EXPECT_EQ(e.nativeError, c.native) << e.description.toStdString();
            EXPECT_EQ(e.severity, c.level);
            EXPECT_FALSE(e.description.contains(QLatin1String("Timeout"))) << e.description.toStdString();
        }
    }
    Connection cn = Connection::New();
    cn.Open(srv.connectionString(QStringLiteral("Shop")));
    Recordset rs = cn.Execute(QStringLiteral("SELECT s FROM t"));
    EXPECT_EQ(rs.Value(0).toString(), QStringLiteral("one"));
    EXPECT_EQ(srv.endpoint().logins(), 1);
}

// A server sends at most TEXTSIZE bytes of a long value, 4,096 unless the client sets it: every
// connection sets the largest, so 1 MB of text, ntext, image and varchar(max) arrives whole.
TEST(TdsTextSize, LongValuesArriveWhole) {
    if (!qbltest::tds::FreeTdsInstalled())
        GTEST_SKIP() << "FreeTDS ODBC driver not installed";
    TdsServer srv;
    ASSERT_TRUE(srv.engine().load(
        QStringLiteral("CREATE DATABASE Shop\nGO\nUSE Shop\nGO\n"
                       "CREATE TABLE big (t text, n ntext, i image, v varchar(max))\n"
                       "DECLARE @s varchar(max)\nSET @s = REPLICATE(CAST('abcdefgh' AS varchar(max)), 131072)\n"
                       "INSERT INTO big VALUES (@s, @s, CAST(@s AS varbinary(max)), @s)")))
        << srv.engine().lastError().message.toStdString();
    ASSERT_TRUE(srv.start()) << srv.endpoint().lastError().toStdString();
    Connection cn = Connection::New();
    cn.Open(srv.connectionString(QStringLiteral("Shop")));
    Recordset rs = cn.Execute(QStringLiteral("SELECT t, n, i, v FROM big"));
    const QString whole = QStringLiteral("abcdefgh").repeated(131072);
    EXPECT_EQ(rs.Value(QStringLiteral("t")).toString().size(), whole.size());
    EXPECT_EQ(rs.Value(QStringLiteral("n")).toString().size(), whole.size());
    EXPECT_EQ(rs.Value(QStringLiteral("i")).toByteArray().size(), whole.size());
    EXPECT_EQ(rs.Value(QStringLiteral("v")).toString().size(), whole.size());
    EXPECT_TRUE(rs.Value(QStringLiteral("n")).toString() == whole);
    EXPECT_TRUE(rs.Value(QStringLiteral("i")).toByteArray() == whole.toLatin1());
}
