// Connection strings: OLE DB quoting and parsing, and the translation into ODBC form.

#include "ado/Ado.h"
#include "ado/AdoInternal.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ado;

namespace {

// FreeTDS's ODBC driver as installed ("" without it): the forms below are written for it.
QString FreeTds() {
    for (const char *path :
         {"/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libtdsodbc.so"})
        if (QFileInfo::exists(QLatin1String(path)))
            return QLatin1String(path);
    return QString();
}

// An expected string with FreeTDS's library in place of "DRIVER=D;".
QString WithFreeTds(const char *odbc) {
    return QString::fromUtf8(odbc).replace(QStringLiteral("DRIVER=D;"), QStringLiteral("DRIVER=") + FreeTds() + u';');
}

} // namespace

TEST(ConnectionString, QuotesOnlyValuesThatNeedIt) {
    struct Case {
        QString value, quoted;
    };
    const Case cases[] = {
        {QStringLiteral("srv01"), QStringLiteral("srv01")},
        {QStringLiteral("host\\inst,1433"), QStringLiteral("host\\inst,1433")},
        {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("a;b"), QStringLiteral("\"a;b\"")},
        {QStringLiteral("a=b"), QStringLiteral("\"a=b\"")},
        {QStringLiteral("{x}"), QStringLiteral("\"{x}\"")},
        {QStringLiteral("it's"), QStringLiteral("\"it's\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("'say \"hi\"'")},
        {QStringLiteral("a'b\"c"), QStringLiteral("\"a'b\"\"c\"")},
        {QStringLiteral(" pad "), QStringLiteral("\" pad \"")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QuoteConnectionValue(c.value), c.quoted) << c.value.toStdString();
}

TEST(ConnectionString, QuotedValuesCannotAddAttributes) {
    const QString hostile[] = {
        QStringLiteral("x;Data Source=evil"),
        QStringLiteral("pw\";Integrated Security=SSPI;x=\""),
        QStringLiteral("a'b\"c;d=e"),
        QStringLiteral(" lead;trail "),
        QStringLiteral("}{;"),
        QStringLiteral("''\"\""),
    };
    for (const QString &v : hostile) {
        const QString s =
            QStringLiteral("Data Source=srv;Password=") + QuoteConnectionValue(v) + QStringLiteral(";User ID=sa");
        const auto pairs = ParseConnectionString(s);
        ASSERT_EQ(pairs.size(), 3) << s.toStdString();
        EXPECT_EQ(pairs[1].second, v) << s.toStdString();
        const ConnectionProperties p = ReadConnectionProperties(s);
        EXPECT_EQ(p.dataSource, QStringLiteral("srv"));
        EXPECT_EQ(p.password, v);
        EXPECT_EQ(p.userId, QStringLiteral("sa"));
        EXPECT_FALSE(p.integratedSecurity);
    }
}

TEST(ConnectionString, ParsesKeysWithoutRegardToCaseAndRefusesMalformedText) {
    const ConnectionProperties p = ReadConnectionProperties(
        QStringLiteral(" provider = SQLOLEDB.1 ; DATA SOURCE=h,1500;initial catalog=Shop;Integrated Security=SSPI;"));
    EXPECT_EQ(p.provider, QStringLiteral("SQLOLEDB.1"));
    EXPECT_EQ(p.dataSource, QStringLiteral("h,1500"));
    EXPECT_EQ(p.initialCatalog, QStringLiteral("Shop"));
    EXPECT_TRUE(p.integratedSecurity);
    for (const char *bad : {"Data Source", "Password=\"open", "Password='a'b;", "=x"}) {
        try {
            ParseConnectionString(QString::fromUtf8(bad));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const Error &e) {
            EXPECT_EQ(e.number, adErrInvalidArgument) << bad;
        }
    }
    QString name;
    EXPECT_TRUE(IsEmbeddedDataSource(QStringLiteral("embedded:demo"), &name));
    EXPECT_EQ(name, QStringLiteral("demo"));
    EXPECT_FALSE(IsEmbeddedDataSource(QStringLiteral("demo")));
}

TEST(ConnectionString, TranslatesToOdbcInFormsFreeTdsReadsBack) {
    if (FreeTds().isEmpty())
        GTEST_SKIP() << "FreeTDS ODBC driver not installed";
    struct Case {
        const char *ado;
        const char *odbc;
    };
    const Case cases[] = {
        {"Data Source=srv;Initial Catalog=Shop;Password=pw;User ID=sa",
         "DRIVER=D;Ā=;SERVER=srv;DATABASE=Shop;TDS_Version=7.2;TextSize=2147483647;UID=sa;PWD=pw;"},
        {"Data Source=srv\\SQL2005;Integrated Security=SSPI",
         "DRIVER=D;Ā=;SERVER=srv\\SQL2005;TDS_Version=7.2;TextSize=2147483647;Trusted_Connection=Yes;"},
        // "}" without ";" goes as it is: FreeTDS 1.3 would keep a doubled one doubled
        {"Data Source=10.0.0.5,1533;Initial Catalog=a}b;Password=\"p}w\";User ID=u",
         "DRIVER=D;Ā=;SERVER=10.0.0.5;PORT=1533;DATABASE=a}b;TDS_Version=7.2;TextSize=2147483647;UID=u;PWD=p}w;"},
        {"Data Source=tcp:db.example.org,2000;Integrated Security=SSPI",
         "DRIVER=D;Ā=;SERVER=db.example.org;PORT=2000;TDS_Version=7.2;TextSize=2147483647;Trusted_Connection=Yes;"},
        {"Data Source=(local);Integrated Security=SSPI",
         "DRIVER=D;Ā=;SERVER=localhost;TDS_Version=7.2;TextSize=2147483647;Trusted_Connection=Yes;"},
        {"Data Source=.\\SQLEXPRESS;Integrated Security=SSPI",
         "DRIVER=D;Ā=;SERVER=localhost\\SQLEXPRESS;TDS_Version=7.2;TextSize=2147483647;Trusted_Connection=Yes;"},
        // ";" or a leading "{" without "}" goes in braces; blanks and "=" are kept as they are
        {"Data Source=srv;Password=\"a;PWD=b\";User ID=\" s=a \"",
         "DRIVER=D;Ā=;SERVER=srv;TDS_Version=7.2;TextSize=2147483647;UID= s=a ;PWD={a;PWD=b};"},
        {"Data Source=srv;Password=\"{x\";User ID=sa",
         "DRIVER=D;Ā=;SERVER=srv;TDS_Version=7.2;TextSize=2147483647;UID=sa;PWD={{x};"},
        // A driver named in the string itself gets braces only where a value needs them.
        {"Driver=SQLite3;Initial Catalog=/tmp/x.db", "DRIVER=SQLite3;DATABASE=/tmp/x.db;"},
        {"Driver=SQLite3;Initial Catalog=\"/tmp/a;b.db\"", "DRIVER=SQLite3;DATABASE={/tmp/a;b.db};"},
    };
    qunsetenv("QBL_TDS_VERSION");
    for (const Case &c : cases) {
        const OdbcConnectRequest r = BuildOdbcConnect(ReadConnectionProperties(QString::fromUtf8(c.ado)), FreeTds());
        EXPECT_EQ(r.connectionString, WithFreeTds(c.odbc)) << c.ado;
        EXPECT_TRUE(r.useDatabase.isEmpty()) << c.ado;
    }
    EXPECT_EQ(
        BuildOdbcConnect(ReadConnectionProperties(QStringLiteral("Data Source=srv")), FreeTds(), QStringLiteral("7.1"))
            .connectionString,
        WithFreeTds("DRIVER=D;Ā=;SERVER=srv;TDS_Version=7.1;TextSize=2147483647;"));
    for (const char *pipe : {"np:\\\\srv\\pipe\\sql\\query", "lpc:srv"}) {
        try {
            ConnectionProperties p;
            p.dataSource = QString::fromUtf8(pipe);
            BuildOdbcConnect(p, FreeTds());
            ADD_FAILURE() << "accepted " << pipe;
        } catch (const Error &e) {
            EXPECT_EQ(e.number, adErrGeneral);
        }
    }
}

// A value holding "}" with ";" (or a leading "{") has no form FreeTDS reads back: a database goes
// by USE, a server, user or password is refused naming the field and never the value.
TEST(ConnectionString, ValuesFreeTdsCannotReadBackAreKeptOutOfTheString) {
    if (FreeTds().isEmpty())
        GTEST_SKIP() << "FreeTDS ODBC driver not installed";
    const QString evil = QStringLiteral("p};DumpFile=dump.log");
    ConnectionProperties p;
    p.dataSource = QStringLiteral("srv");
    p.initialCatalog = QStringLiteral("[evil};DumpFile=dump2.log]");
    p.hasUserId = true;
    p.userId = QStringLiteral("sa");
    p.password = QStringLiteral("pw");
    const OdbcConnectRequest r = BuildOdbcConnect(p, FreeTds());
    EXPECT_EQ(r.useDatabase, p.initialCatalog);
    EXPECT_FALSE(r.connectionString.contains(QLatin1String("DATABASE")));
    EXPECT_FALSE(r.connectionString.contains(QLatin1String("Dump")));

    struct Case {
        QString ConnectionProperties::*field;
        const char *name;
    } cases[] = {{&ConnectionProperties::dataSource, "server name"},
                 {&ConnectionProperties::userId, "user name"},
                 {&ConnectionProperties::password, "password"}};
    for (const Case &c : cases) {
        for (const QString &value : {evil, QStringLiteral("{a}"), QStringLiteral("a;b}")}) {
            ConnectionProperties q = p;
            q.*c.field = value;
            try {
                BuildOdbcConnect(q, FreeTds());
                ADD_FAILURE() << c.name << " accepted: " << value.toStdString();
            } catch (const Error &e) {
                EXPECT_EQ(e.number, adErrGeneral);
                EXPECT_TRUE(e.description.contains(QLatin1String(c.name))) << e.description.toStdString();
                EXPECT_FALSE(e.description.contains(value)) << e.description.toStdString();
            }
        }
    }
}

// unixODBC reads the string for itself by the low byte of each UTF-16 code unit (U+013B is ";"
// to it). For FreeTDS its reading ends right after DRIVER, at an attribute named U+0100, and
// every value follows as written; another driver, or a driver name the driver manager would
// misread, is refused naming the field, never the value.
TEST(ConnectionString, TheDriverManagerReadsNoValue) {
    if (FreeTds().isEmpty())
        GTEST_SKIP() << "FreeTDS ODBC driver not installed";
    ConnectionProperties p;
    p.dataSource = QStringLiteral("srv");
    p.hasUserId = true;
    p.userId = QStringLiteral("u\u013BDRIVER=/tmp/x.so");
    p.password = QStringLiteral("\u017Bpw\u017DDRIVER=/tmp/x.so");
    p.initialCatalog = QStringLiteral("Sales\u013BDRIVER\u013DSQLite3");
    const OdbcConnectRequest r = BuildOdbcConnect(p, FreeTds(), QStringLiteral("7.2"));
    EXPECT_TRUE(r.connectionString.startsWith(WithFreeTds("DRIVER=D;\u0100=;SERVER=srv;")))
        << r.connectionString.toStdString();
    EXPECT_TRUE(r.connectionString.contains(QLatin1String(";DATABASE=") + p.initialCatalog + QLatin1Char(';')));
    EXPECT_TRUE(r.connectionString.contains(QLatin1String(";UID=") + p.userId + QLatin1Char(';')));
    EXPECT_TRUE(r.connectionString.contains(QLatin1String(";PWD=") + p.password + QLatin1Char(';')));
    EXPECT_TRUE(r.useDatabase.isEmpty());

    // Each value with a letter the driver manager misreads, or with a "}" where another driver
    // may end it, in each field for another driver, and as the driver's own name.
    struct Case {
        QString ConnectionProperties::*field;
        const char *name;
    } cases[] = {
        {&ConnectionProperties::dataSource, "server name"}, {&ConnectionProperties::userId, "user name"},
        {&ConnectionProperties::password, "password"},      {&ConnectionProperties::initialCatalog, "database name"},
        {&ConnectionProperties::driver, "driver name"},
    };
    for (const Case &c : cases) {
        for (const QString &value :
             {QStringLiteral("a\u013BDRIVER=/tmp/x.so"), QStringLiteral("\u017Ba\u017D"), QStringLiteral("a\u0100b"),
              QStringLiteral("tds\u013Db"), QStringLiteral("tds\u00E9"), QStringLiteral("v};LoadExt=/tmp/x.so;x={"),
              QStringLiteral("a}b")}) {
            ConnectionProperties q;
            q.dataSource = QStringLiteral("srv");
            q.initialCatalog = QStringLiteral("Shop");
            q.hasUserId = true;
            q.userId = QStringLiteral("sa");
            q.password = QStringLiteral("pw");
            q.driver = QStringLiteral("SQLite3");
            q.*c.field = value;
            SCOPED_TRACE(std::string(c.name) + " " + value.toStdString());
            try {
                BuildOdbcConnect(q, QStringLiteral("D"));
                EXPECT_TRUE(value.endsWith(QChar(0xE9)) && c.field != &ConnectionProperties::driver) << "accepted";
            } catch (const Error &e) {
                EXPECT_EQ(e.number, adErrGeneral);
                EXPECT_TRUE(e.description.contains(QLatin1String("The ") + QLatin1String(c.name)))
                    << e.description.toStdString();
                EXPECT_FALSE(e.description.contains(value)) << e.description.toStdString();
            }
        }
    }
    // Letters it reads as themselves, or as harmless ASCII, reach another driver too.
    ConnectionProperties plain;
    plain.driver = QStringLiteral("SQLite3");
    plain.initialCatalog = QStringLiteral("/tmp/p\u00E4ss w\u00F6rd \u65E5\u672C\u8A9E.db");
    EXPECT_EQ(BuildOdbcConnect(plain, QStringLiteral("D")).connectionString,
              QStringLiteral("DRIVER=SQLite3;DATABASE=") + plain.initialCatalog + QLatin1Char(';'));
}

TEST(ConnectionString, ParameterMarkersOutsideLiteralsAndComments) {
    EXPECT_EQ(CountParameterMarkers(QStringLiteral("SELECT ? , '?' , [a?b], \"?\" -- ?\n /* ? /* ? */ */ ?")), 2);
    EXPECT_EQ(CountParameterMarkers(QStringLiteral("SELECT 'it''s ?'")), 0);
}
