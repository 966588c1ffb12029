// Stored procedures called through the gateway as the program calls them (a command of type
// stored procedure: the RETURN value, input values and in/out values) over the SQL Server path
// (ODBC, FreeTDS, which sends them as RPC, the TDS endpoint) give what they give on the embedded
// provider, failures included.

#include "ado/Ado.h"
#include "db/Gateway.h"
#include "state/Globals.h"
#include "support/SavedGlobals.h"
#include "support/tds/TdsServerEntries.h"

#include <QDateTime>
#include <gtest/gtest.h>

using qbltest::tds::TdsServer;

namespace {

const char *kProcedures = R"sql(CREATE DATABASE Procs
GO
USE Procs
GO
CREATE TABLE Log (n int NOT NULL, s varchar(255) NULL)
GO
CREATE PROCEDURE usp_calc @txt varchar(10), @n int OUTPUT, @s varchar(255) OUTPUT, @d datetime OUTPUT
AS
SET @n = @n + 1
SET @s = @txt + @s
SET @d = CASE WHEN @d IS NULL THEN '2006-01-31 13:05:07.123' ELSE NULL END
INSERT INTO Log VALUES (@n, @s)
SELECT COUNT(*) AS logged, MAX(s) AS last FROM Log
RETURN 3
GO
CREATE PROCEDURE usp_fail @n int
AS
SELECT @n AS n
SELECT * FROM NoSuchTable
RETURN 1
GO
)sql";

class TdsGatewayProcedures : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qbltest::tds::FreeTdsInstalled())
            GTEST_SKIP() << "FreeTDS ODBC driver not installed";
        glngCursorLocation = ado::adUseClient;
        gblnNoErrMsg = true;
        ASSERT_TRUE(srv.engine().load(QString::fromUtf8(kProcedures)));
        ASSERT_TRUE(srv.start()) << srv.endpoint().lastError().toStdString();
        const qbltest::tds::ServerEntries entries = qbltest::tds::EntriesOf(srv, QStringLiteral("9.00.3042.00"));
        embedded = entries.embedded;
        odbc = entries.odbc;
    }

    // Every value one call gives back, as text.
    static QString Call(tServer &server, QVariant n, QVariant s, QVariant d) {
        const QVariantList inputs = {QStringLiteral("ab")};
        ado::Recordset rs;
        const int rc = ExecAdoCmdRS(server, ado::adCmdStoredProc, QStringLiteral("usp_calc"), rs,
                                    QStringLiteral("Procs"), &inputs, &n, &s, &d);
        QString out = QStringLiteral("return %1 n %2 s %3 d %4")
                          .arg(rc)
                          .arg(ado::ValueText(n), ado::ValueText(s),
                               d.isNull() ? QStringLiteral("NULL")
                                          : d.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
        for (; rs.State() == ado::adStateOpen && !rs.Eof(); rs.MoveNext())
            out += QStringLiteral(" row %1|%2").arg(ado::ValueText(rs.Value(0)), ado::ValueText(rs.Value(1)));
        return out;
    }

    qbltest::SavedGlobals saved;
    TdsServer srv{QStringLiteral("tdsprocs")};
    tServer embedded, odbc;
};

} // namespace

TEST_F(TdsGatewayProcedures, ReturnValueInputsAndInOutValuesAsOnTheEmbeddedProvider) {
    const QString first = Call(embedded, 41, QStringLiteral("cd"), QVariant());
    EXPECT_EQ(first.toStdString(), "return 3 n 42 s abcd d 2006-01-31 13:05:07.123 row 1|abcd");
    EXPECT_EQ(Call(odbc, 41, QStringLiteral("cd"), QVariant()).toStdString(),
              "return 3 n 42 s abcd d 2006-01-31 13:05:07.123 row 2|abcd");
    const QDateTime when(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    EXPECT_EQ(Call(embedded, 0, QStringLiteral("x"), when).toStdString(), "return 3 n 1 s abx d NULL row 3|abx");
    EXPECT_EQ(Call(odbc, 0, QStringLiteral("x"), when).toStdString(), "return 3 n 1 s abx d NULL row 4|abx");

    // ExecAdoCmd runs the same call without a recordset.
    for (tServer *server : {&embedded, &odbc}) {
        const QVariantList inputs = {QStringLiteral("q")};
        QVariant n(9), s(QStringLiteral("r")), d;
        EXPECT_EQ(ExecAdoCmd(*server, ado::adCmdStoredProc, QStringLiteral("usp_calc"), QStringLiteral("Procs"),
                             &inputs, &n, &s, &d),
                  3);
        EXPECT_EQ(n.toLongLong(), 10);
        EXPECT_EQ(s.toString(), QStringLiteral("qr"));
    }
}

TEST_F(TdsGatewayProcedures, FailingProcedureFailsAlikeOnBothProviders) {
    QStringList seen;
    for (tServer *server : {&embedded, &odbc}) {
        const QVariantList inputs = {7};
        ado::Recordset rs;
        qint32 number = 0;
        QString description;
        const int rc =
            ExecAdoCmdRS(*server, ado::adCmdStoredProc, QStringLiteral("usp_fail"), rs, QStringLiteral("Procs"),
                         &inputs, nullptr, nullptr, nullptr, nullptr, nullptr, &number, &description);
        seen << QStringLiteral("%1 %2 %3").arg(rc).arg(number).arg(description);
    }
    EXPECT_EQ(seen.value(0).toStdString(), "-1 -2147217865 Invalid object name 'NoSuchTable'.");
    EXPECT_EQ(seen.value(1).toStdString(), seen.value(0).toStdString());
}
