// The embedded provider: "embedded:NAME" reaches an engine instance; typed rows, errors mapped to
// ADO numbers, procedures with a RETURN value and output parameters.

#include "ado/Ado.h"
#include "support/EngineFixture.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace ado;

namespace {

class EmbeddedProvider : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fx.load(QStringLiteral(
            "CREATE DATABASE Shop\nGO\nUSE Shop\nGO\n"
            "CREATE TABLE Orders (Id int NOT NULL PRIMARY KEY, Customer nvarchar(40) NULL, Amount decimal(10,2) NULL,"
            " Placed datetime NULL, Paid bit NULL)\nGO\n"
            "INSERT INTO Orders VALUES (1, N'Ann', 12.50, '2006-01-31 13:05:07', 1)\n"
            "INSERT INTO Orders VALUES (2, NULL, NULL, NULL, NULL)\n")));
    }

    Connection open(const QString &database = QStringLiteral("Shop"), int location = adUseClient) {
        Connection cn = Connection::New();
        cn.SetCursorLocation(location);
        cn.Open(QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=") + fx.serverName() +
                QStringLiteral(";Initial Catalog=") + database + QStringLiteral(";Integrated Security=SSPI"));
        return cn;
    }

    static qint32 ErrorOf(const std::function<void()> &f) {
        try {
            f();
        } catch (const Error &e) {
            return e.number;
        }
        return 0;
    }

    qbltest::EngineFixture fx{QStringLiteral("adotest")};
};

} // namespace

TEST_F(EmbeddedProvider, ReadsTypedRowsWithNull) {
    Connection cn = open();
    Recordset rs = cn.Execute(QStringLiteral("SELECT Id, Customer, Amount, Placed, Paid FROM Orders ORDER BY Id"));
    ASSERT_EQ(rs.State(), adStateOpen);
    EXPECT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.Fields(0).Type(), adInteger);
    EXPECT_EQ(rs.Fields(QStringLiteral("customer")).Type(), adVarWChar);
    EXPECT_EQ(rs.Fields(1).DefinedSize(), 40);
    EXPECT_EQ(rs.Fields(2).Type(), adNumeric);
    EXPECT_EQ(rs.Fields(3).Type(), adDBTimeStamp);
    EXPECT_EQ(rs.Fields(4).Type(), adBoolean);
    EXPECT_EQ(rs.Value(0).toLongLong(), 1);
    EXPECT_EQ(rs.Value(1).toString(), QStringLiteral("Ann"));
    EXPECT_EQ(ValueText(rs.Value(2)), QStringLiteral("12.50"));
    EXPECT_EQ(ValueText(rs.Value(3)), QStringLiteral("2006-01-31 13:05:07"));
    EXPECT_EQ(ValueText(rs.Value(4)), QStringLiteral("True"));
    rs.MoveNext();
    for (int c = 1; c < 5; ++c)
        EXPECT_TRUE(IsNull(rs.Value(c))) << c;
    EXPECT_EQ(cn.DefaultDatabase().toLower(), QStringLiteral("shop"));
}

TEST_F(EmbeddedProvider, MapsServerErrorsToAdoNumbers) {
    Connection cn = open();
    struct Case {
        const char *sql;
        qint32 number;
    };
    const Case cases[] = {
        {"SELECT * FROM NoSuchTable", adErrInvalidObjectName},
        {"SELECT NoSuchColumn FROM Orders", adErrCommandFailed},
        {"SELEC 1", adErrCommandFailed},
    };
    for (const Case &c : cases) {
        try {
            cn.Execute(QString::fromUtf8(c.sql));
            ADD_FAILURE() << "no error for " << c.sql;
        } catch (const Error &e) {
            EXPECT_EQ(e.number, c.number) << c.sql << ": " << e.description.toStdString();
            EXPECT_FALSE(e.description.isEmpty());
            EXPECT_NE(e.nativeError, 0);
        }
    }
    try {
        cn.Execute(QStringLiteral("SELECT * FROM NoSuchTable"));
    } catch (const Error &e) {
        EXPECT_TRUE(e.description.contains(QStringLiteral("NoSuchTable"))) << e.description.toStdString();
    }
    EXPECT_EQ(ErrorOf([&] { open(QStringLiteral("NoSuchDb")); }), adErrGeneral);
    EXPECT_EQ(ErrorOf([&] {
                  Connection c = Connection::New();
                  c.Open(QStringLiteral("Data Source=embedded:nosuchinstance;Integrated Security=SSPI"));
              }),
              adErrGeneral);
}

TEST_F(EmbeddedProvider, StatementsWithoutRowsLeaveTheRecordsetClosed) {
    Connection cn = open();
    long long affected = 0;
    Recordset rs = cn.Execute(QStringLiteral("INSERT INTO Orders (Id) VALUES (3)"), &affected);
    EXPECT_EQ(rs.State(), adStateClosed);
    EXPECT_EQ(affected, 1);
    rs = cn.Execute(QStringLiteral("SELECT Id FROM Orders WHERE Id = 99"));
    EXPECT_EQ(rs.State(), adStateOpen);
    EXPECT_TRUE(rs.Bof() && rs.Eof());
}

TEST_F(EmbeddedProvider, ProcedureReturnValueAndOutputParameters) {
    qbl::engine::registerNativeProcedure(
        fx.instance(), QStringLiteral("Shop"), QStringLiteral("usp_twice"),
        [](qbl::engine::Session &, QVector<qbl::engine::Parameter> &params, qbl::engine::ExecResult &out,
           int &returnValue, qbl::engine::Error &) {
            // Input text, in/out number: doubles the number, returns the text's length.
            returnValue = int(params.value(0).value.toString().size());
            if (params.size() > 1)
                params[1].value = params[1].value.toLongLong() * 2;
            qbl::engine::ResultSet rs;
            rs.columns.append({QStringLiteral("echo"), QStringLiteral("nvarchar"), 80, 0, 0, true});
            rs.rows.append({params.value(0).value});
            out.resultSets.append(rs);
            return true;
        });
    Connection cn = open();
    Command cmd;
    cmd.ActiveConnection = cn;
    cmd.CommandText = QStringLiteral("usp_twice");
    cmd.CommandType = adCmdStoredProc;
    cmd.Parameters().Append(Command::CreateParameter(QStringLiteral("Return"), adInteger, adParamReturnValue, 0, 0));
    cmd.Parameters().Append(
        Command::CreateParameter(QStringLiteral("s"), adVarWChar, adParamInput, 5, QStringLiteral("hello")));
    cmd.Parameters().Append(Command::CreateParameter(QStringLiteral("n"), adInteger, adParamInputOutput, 0, 21));
    Recordset rs = Recordset::New();
    rs.Open(cmd);
    ASSERT_EQ(rs.State(), adStateOpen);
    EXPECT_EQ(rs.Value(0).toString(), QStringLiteral("hello"));
    EXPECT_EQ(cmd.Parameters().Item(QStringLiteral("return")).Value.toInt(), 5);
    EXPECT_EQ(cmd.Parameters().Item(QStringLiteral("n")).Value.toLongLong(), 42);
}

TEST_F(EmbeddedProvider, ServerSideRecordsetHoldsItsConnection) {
    const int before = OpenConnectionCount();
    Recordset rs;
    {
        Connection cn = open(QStringLiteral("Shop"), adUseServer);
        rs = cn.Execute(QStringLiteral("SELECT Id FROM Orders"));
        EXPECT_EQ(OpenConnectionCount(), before + 1);
    }
    EXPECT_EQ(OpenConnectionCount(), before + 1); // the recordset keeps it
    EXPECT_EQ(rs.ActiveConnection().State(), adStateOpen);
    rs.Close();
    EXPECT_EQ(OpenConnectionCount(), before);
}
