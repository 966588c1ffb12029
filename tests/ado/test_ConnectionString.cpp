// Connection strings: OLE DB quoting and parsing, and the translation into ODBC form.

#include "ado/Ado.h"
#include "ado/AdoInternal.h"

#include <gtest/gtest.h>

using namespace ado;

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

TEST(ConnectionString, TranslatesToOdbcWithEveryValueInBraces) {
    struct Case {
        const char *ado;
        const char *odbc;
    };
    const Case cases[] = {
        {"Data Source=srv;Initial Catalog=Shop;Password=pw;User ID=sa",
         "DRIVER={D};SERVER={srv};DATABASE={Shop};TDS_Version={7.2};UID={sa};PWD={pw};"},
        {"Data Source=srv\\SQL2005;Integrated Security=SSPI",
         "DRIVER={D};SERVER={srv\\SQL2005};TDS_Version={7.2};Trusted_Connection={Yes};"},
        {"Data Source=10.0.0.5,1533;Initial Catalog=a}b;Password=\"p}w\";User ID=u",
         "DRIVER={D};SERVER={10.0.0.5};PORT={1533};DATABASE={a}}b};TDS_Version={7.2};UID={u};PWD={p}}w};"},
        {"Data Source=tcp:db.example.org,2000;Integrated Security=SSPI",
         "DRIVER={D};SERVER={db.example.org};PORT={2000};TDS_Version={7.2};Trusted_Connection={Yes};"},
        {"Data Source=(local);Integrated Security=SSPI",
         "DRIVER={D};SERVER={localhost};TDS_Version={7.2};Trusted_Connection={Yes};"},
        {"Data Source=.\\SQLEXPRESS;Integrated Security=SSPI",
         "DRIVER={D};SERVER={localhost\\SQLEXPRESS};TDS_Version={7.2};Trusted_Connection={Yes};"},
        {"Data Source=srv;Password=\"a;PWD=b\";User ID=sa",
         "DRIVER={D};SERVER={srv};TDS_Version={7.2};UID={sa};PWD={a;PWD=b};"},
        // A driver named in the string itself gets braces only where a value needs them.
        {"Driver=SQLite3;Initial Catalog=/tmp/x.db", "DRIVER=SQLite3;DATABASE=/tmp/x.db;"},
        {"Driver=SQLite3;Initial Catalog=\"/tmp/a;b.db\"", "DRIVER=SQLite3;DATABASE={/tmp/a;b.db};"},
    };
    qunsetenv("QBL_TDS_VERSION");
    for (const Case &c : cases) {
        EXPECT_EQ(BuildOdbcConnectionString(ReadConnectionProperties(QString::fromUtf8(c.ado)), QStringLiteral("D")),
                  QString::fromUtf8(c.odbc))
            << c.ado;
    }
    for (const char *pipe : {"np:\\\\srv\\pipe\\sql\\query", "lpc:srv"}) {
        try {
            ConnectionProperties p;
            p.dataSource = QString::fromUtf8(pipe);
            BuildOdbcConnectionString(p, QStringLiteral("D"));
            ADD_FAILURE() << "accepted " << pipe;
        } catch (const Error &e) {
            EXPECT_EQ(e.number, adErrGeneral);
        }
    }
}

TEST(ConnectionString, ParameterMarkersOutsideLiteralsAndComments) {
    EXPECT_EQ(CountParameterMarkers(QStringLiteral("SELECT ? , '?' , [a?b], \"?\" -- ?\n /* ? /* ? */ */ ?")), 2);
    EXPECT_EQ(CountParameterMarkers(QStringLiteral("SELECT 'it''s ?'")), 0);
}
