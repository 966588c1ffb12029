// The database gateway: connection strings, parameters, cursor-location lifetime, quiet and
// loud failures, on the embedded engine and (for failures) on the FreeTDS path over loopback.

#include "db/Gateway.h"

#include "platform/MsgBox.h"
#include "state/ErrorReport.h"
#include "support/EngineFixture.h"
#include "support/Harness.h"

#include <QDateTime>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ado;

namespace {

tServer WindowsEntry(const QString &name) {
    tServer s;
    s.strName = name;
    return s;
}

QString FailedText(qint32 number, const QString &description, const QString &cmd) {
    return QStringLiteral("Server connection failed.\n\nRun time error: ") + QString::number(number) +
           QStringLiteral("\n") + description + QStringLiteral("\n\nCommand failed: \n\n") + cmd;
}

class Gateway : public ::testing::Test {
protected:
    void SetUp() override {
        glngCursorLocation = adUseClient;
        glngCacheSize = 5;
        glngCommandTimeout = 30;
        gblnNoErrMsg = false;
        ASSERT_TRUE(
            fx.load(QStringLiteral("CREATE DATABASE Shop\nGO\nUSE Shop\nGO\n"
                                   "CREATE TABLE Items (Id int NOT NULL, Name nvarchar(20) NULL)\nGO\n"
                                   "INSERT INTO Items VALUES (1, N'Nut')\nINSERT INTO Items VALUES (2, NULL)\n")));
        srv = WindowsEntry(fx.serverName());
    }
    void TearDown() override {
        glngCursorLocation = 2;
        gblnNoErrMsg = false;
    }

    qbltest::EngineFixture fx{QStringLiteral("gateway")};
    tServer srv;
    const QString db = QStringLiteral("Shop");
};

} // namespace

TEST(GatewayConnectionString, ExactForms) {
    tServer w = WindowsEntry(QStringLiteral("SRV01"));
    EXPECT_EQ(BuildAdoConnectionString(w, QStringLiteral("Shop"), false),
              QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=SRV01;"
                             "Integrated Security=SSPI"));
    EXPECT_EQ(BuildAdoConnectionString(w, QStringLiteral("Shop"), true),
              QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=SRV01;Initial Catalog=Shop;"
                             "Integrated Security=SSPI"));
    tServer s = w;
    s.blnSQLAuth = true;
    s.strLoginName = QStringLiteral("sa");
    s.strPassword = QStringLiteral("secret");
    EXPECT_EQ(BuildAdoConnectionString(s, QStringLiteral("Shop"), true),
              QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=SRV01;Initial Catalog=Shop;"
                             "Password=secret;User ID=sa"));
    // Values that could add or change attributes are quoted and read back whole.
    s.strPassword = QStringLiteral("x;Integrated Security=SSPI");
    s.strLoginName = QStringLiteral("o'neil");
    s.strName = QStringLiteral("host;Data Source=evil");
    const QString cs = BuildAdoConnectionString(s, QStringLiteral("a=b"), true);
    EXPECT_EQ(cs,
              QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=\"host;Data Source=evil\";"
                             "Initial Catalog=\"a=b\";Password=\"x;Integrated Security=SSPI\";User ID=\"o'neil\""));
    const ConnectionProperties p = ReadConnectionProperties(cs);
    EXPECT_EQ(p.dataSource, s.strName);
    EXPECT_EQ(p.initialCatalog, QStringLiteral("a=b"));
    EXPECT_EQ(p.password, s.strPassword);
    EXPECT_EQ(p.userId, s.strLoginName);
    EXPECT_FALSE(p.integratedSecurity);
}

TEST(GatewayParameters, TypesSizesAndNullRules) {
    struct Case {
        QVariant value;
        int direction;
        const char *prefix;
        int type;
        long size;
        bool sentNull;
    };
    const QDateTime when(QDate(2006, 1, 31), QTime(13, 5, 7));
    const Case cases[] = {
        {QString(QLatin1String("")), adParamInput, "str", adVarWChar, 1, false},
        {QStringLiteral("abc"), adParamInput, "str", adVarWChar, 3, false},
        {QString(10, QLatin1Char('x')), adParamInputOutput, "str", adVarWChar, 255, false},
        {QString(300, QLatin1Char('x')), adParamInputOutput, "str", adVarWChar, 300, false},
        {QString(10, QLatin1Char('x')), adParamOutput, "str", adVarWChar, 255, false},
        {QVariant(int(7)), adParamInput, "lng", adInteger, 0, false},
        {QVariant(int(-1)), adParamInput, "lng", adInteger, 0, true},
        {QVariant(qint64(-1)), adParamInput, "lng", adInteger, 0, true},
        {QVariant(2.5), adParamInput, "dbl", adDouble, 0, false},
        {QVariant(-1.0), adParamInputOutput, "dbl", adDouble, 0, true},
        {QVariant(false), adParamInput, "bln", adBoolean, 0, false},
        {QVariant(when), adParamInput, "dtm", adDate, 0, false},
        {QVariant(), adParamInput, "dtm", adDate, 0, true},
        {QVariant(QMetaType::fromType<int>()), adParamInput, "dtm", adDate, 0, true},
    };
    for (const Case &c : cases) {
        Command cmd;
        const QString name = AddAdoParameter(cmd, &c.value, c.direction);
        const std::string label = c.value.toString().left(12).toStdString() + " / " + std::to_string(c.direction);
        ASSERT_EQ(cmd.Parameters().Count(), 1) << label;
        const Parameter &p = cmd.Parameters().Item(0);
        EXPECT_EQ(p.Name, name) << label;
        EXPECT_TRUE(name.startsWith(QLatin1String(c.prefix))) << label << " " << name.toStdString();
        EXPECT_EQ(p.Type, c.type) << label;
        EXPECT_EQ(p.Size, c.size) << label;
        EXPECT_EQ(p.Direction, c.direction) << label;
        EXPECT_EQ(IsNull(p.Value), c.sentNull) << label;
        if (!c.sentNull) {
            EXPECT_EQ(ValueText(p.Value), ValueText(c.value)) << label;
        }
    }
    // A missing value adds nothing.
    Command cmd;
    EXPECT_EQ(AddAdoParameter(cmd, nullptr, adParamInputOutput), QString());
    EXPECT_EQ(cmd.Parameters().Count(), 0);
    // Names stay unique within one command.
    QSet<QString> names;
    const QVariant v(1);
    for (int i = 0; i < 200; ++i)
        names.insert(AddAdoParameter(cmd, &v, adParamInput));
    EXPECT_EQ(names.size(), 200);
}

TEST(GatewayParameters, UnsupportedTypesAreRefusedWithTheirName) {
    struct Case {
        QVariant value;
        const char *typeName;
    };
    const Case cases[] = {
        {QVariant::fromValue(short(3)), "Integer"},
        {QVariant::fromValue(1.5f), "Single"},
        {QVariant::fromValue(qint64(1) << 40), "LongLong"},
    };
    for (const Case &c : cases) {
        qbltest::ExpectMsgBox(QStringLiteral("Data Type ") + QLatin1String(c.typeName) +
                                  QStringLiteral(" not currently handled"),
                              vbOK, QString(), vbCritical);
        Command cmd;
        bool refused = false;
        EXPECT_EQ(AddAdoParameter(cmd, &c.value, adParamInput, &refused), QString());
        EXPECT_TRUE(refused);
        EXPECT_EQ(cmd.Parameters().Count(), 0);
    }
}

TEST_F(Gateway, EmptyCommandTextIsABareConnectionTest) {
    Recordset rs;
    EXPECT_EQ(ExecAdoCmdRS(srv, adCmdText, QString(), rs, db), 0);
    EXPECT_TRUE(rs.IsNothing()); // untouched
    EXPECT_EQ(OpenConnectionCount(), 0);
    glngCursorLocation = adUseServer;
    EXPECT_EQ(ExecAdoCmdRS(srv, adCmdText, QString(), rs, QStringLiteral("NoSuchDb")), 0); // no catalog named
    EXPECT_EQ(OpenConnectionCount(), 0);                                                   // ends with the call
}

TEST_F(Gateway, TextCommandReturnsZeroAndAClientSideRecordsetThatOutlivesTheConnection) {
    Recordset rs;
    qint32 errNumber = 77;
    QString errDescription = QStringLiteral("kept");
    EXPECT_EQ(ExecAdoCmdRS(srv, adCmdText, QStringLiteral("SELECT Id, Name FROM Items ORDER BY Id"), rs, db, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, &errNumber, &errDescription),
              0);
    EXPECT_EQ(errNumber, 77); // written only on failure
    EXPECT_EQ(errDescription, QStringLiteral("kept"));
    EXPECT_EQ(OpenConnectionCount(), 0);
    ASSERT_EQ(rs.State(), adStateOpen);
    EXPECT_TRUE(rs.ActiveConnection().IsNothing());
    EXPECT_EQ(rs.MarshalOptions(), adMarshalModifiedOnly);
    EXPECT_EQ(rs.CursorLocation(), adUseClient);
    EXPECT_EQ(rs.RecordCount(), 2);
    rs.MoveLast();
    EXPECT_TRUE(IsNull(rs.Value(QStringLiteral("name"))));
    rs.Delete(); // a detached recordset takes deletions that go nowhere
    EXPECT_EQ(rs.RecordCount(), 1);
    Recordset again;
    ExecAdoCmdRS(srv, adCmdText, QStringLiteral("SELECT Id FROM Items"), again, db);
    EXPECT_EQ(again.RecordCount(), 2);
    // Statements without rows leave a closed recordset.
    Recordset none;
    EXPECT_EQ(ExecAdoCmdRS(srv, adCmdText, QStringLiteral("INSERT INTO Items VALUES (3, N'Bolt')"), none, db), 0);
    EXPECT_FALSE(none.IsNothing());
    EXPECT_EQ(none.State(), adStateClosed);
}

TEST_F(Gateway, ServerSideRecordsetKeepsItsConnectionUntilReleased) {
    glngCursorLocation = adUseServer;
    glngCacheSize = 50;
    Recordset rs;
    EXPECT_EQ(ExecAdoCmdRS(srv, adCmdText, QStringLiteral("SELECT Id FROM Items"), rs, db), 0);
    EXPECT_EQ(OpenConnectionCount(), 1);
    EXPECT_EQ(rs.CacheSize(), 50);
    EXPECT_EQ(rs.CursorLocation(), adUseServer);
    EXPECT_EQ(rs.ActiveConnection().State(), adStateOpen);
    Recordset copy = rs;
    rs.Release();
    EXPECT_EQ(OpenConnectionCount(), 1); // still referenced
    copy.Release();
    EXPECT_EQ(OpenConnectionCount(), 0);
    // Closing ends it as well.
    ExecAdoCmdRS(srv, adCmdText, QStringLiteral("SELECT Id FROM Items"), rs, db);
    EXPECT_EQ(OpenConnectionCount(), 1);
    rs.Close();
    EXPECT_EQ(OpenConnectionCount(), 0);
}

TEST_F(Gateway, QuietFailureFillsTheOutArgumentsAndShowsNothing) {
    gblnNoErrMsg = true;
    Recordset rs;
    qint32 errNumber = 0;
    QString errDescription;
    EXPECT_EQ(ExecAdoCmdRS(srv, adCmdText, QStringLiteral("SELECT COUNT(*) AS RecsCount FROM Orders"), rs, db, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, &errNumber, &errDescription),
              -1);
    EXPECT_EQ(errNumber, adErrInvalidObjectName);
    EXPECT_TRUE(errDescription.contains(QStringLiteral("Orders"))) << errDescription.toStdString();
    EXPECT_FALSE(rs.IsNothing()); // a failure when opening leaves a closed recordset
    EXPECT_EQ(rs.State(), adStateClosed);
    EXPECT_EQ(OpenConnectionCount(), 0);
    EXPECT_TRUE(gblnNoErrMsg);
    EXPECT_TRUE(qbltest::ShownMsgBoxes().isEmpty());
}

TEST_F(Gateway, LoudFailureShowsOneMessageWithTheCommand) {
    const QString sql = QStringLiteral("SELECT Nope FROM Items");
    gblnNoErrMsg = true;
    Recordset rs;
    qint32 number = 0;
    QString description;
    ExecAdoCmdRS(srv, adCmdText, sql, rs, db, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &number,
                 &description);
    EXPECT_EQ(number, adErrCommandFailed);
    tAdoCommand command;
    command.text = sql;
    command.database = db;
    const tAdoResult quiet = RunAdoCommand(srv, command, rs);
    EXPECT_EQ(quiet.value, -1);
    EXPECT_EQ(quiet.errNumber, adErrCommandFailed);
    EXPECT_EQ(quiet.errDescription, description);
    gblnNoErrMsg = false;
    qbltest::ExpectMsgBox(FailedText(number, description, sql), vbOK, QStringLiteral("Quorbel"), vbExclamation);
    EXPECT_EQ(ExecAdoCmdRS(srv, adCmdText, sql, rs, db), -1);
    EXPECT_EQ(qbltest::ShownMsgBoxes().size(), 1);
}

TEST_F(Gateway, UnsupportedValueEndsTheCallWithOneMessage) {
    qbltest::ExpectMsgBox(QStringLiteral("Data Type Integer not currently handled"), vbOK, QString(), vbCritical);
    Recordset rs;
    QVariant small = QVariant::fromValue(short(1));
    EXPECT_EQ(ExecAdoCmdRS(srv, adCmdText, QStringLiteral("SELECT Id FROM Items"), rs, db, nullptr, &small), -1);
    EXPECT_EQ(OpenConnectionCount(), 0);
    EXPECT_EQ(qbltest::ShownMsgBoxes().size(), 1);
}

TEST_F(Gateway, StoredProcedureReturnValueAndInOutValues) {
    qbl::engine::registerNativeProcedure(
        fx.instance(), db, QStringLiteral("usp_calc"),
        [](qbl::engine::Session &, QVector<qbl::engine::Parameter> &params, qbl::engine::ExecResult &out,
           int &returnValue, qbl::engine::Error &) {
            // (input text, in/out int, in/out text, in/out date-or-null): returns 3 and changes the in/outs.
            returnValue = 3;
            EXPECT_EQ(params.size(), 4);
            if (params.size() == 4) {
                params[1].value = params[1].value.toLongLong() + 1;
                params[2].value = params[0].value.toString() + params[2].value.toString();
                params[3].value = params[3].value.isNull() ? QVariant(QStringLiteral("was null")) : QVariant();
            }
            qbl::engine::ResultSet rs;
            rs.columns.append({QStringLiteral("ok"), QStringLiteral("int"), 4, 10, 0, false});
            rs.rows.append({QVariant(qint64(1))});
            out.resultSets.append(rs);
            return true;
        });
    const QVariantList inputs = {QStringLiteral("ab")};
    QVariant n(41), s(QStringLiteral("cd")), d;
    Recordset rs;
    EXPECT_EQ(ExecAdoCmdRS(srv, adCmdStoredProc, QStringLiteral("usp_calc"), rs, db, &inputs, &n, &s, &d), 3);
    EXPECT_EQ(n.toLongLong(), 42);
    EXPECT_EQ(s.toString(), QStringLiteral("abcd"));
    EXPECT_EQ(d.toString(), QStringLiteral("was null"));
    ASSERT_EQ(rs.State(), adStateOpen);
    EXPECT_EQ(rs.Value(0).toLongLong(), 1);
    // ExecAdoCmd gives the same without a recordset.
    n = 1;
    s = QStringLiteral("x");
    d = QVariant();
    EXPECT_EQ(ExecAdoCmd(srv, adCmdStoredProc, QStringLiteral("usp_calc"), db, &inputs, &n, &s, &d), 3);
    EXPECT_EQ(n.toLongLong(), 2);
    EXPECT_EQ(s.toString(), QStringLiteral("abx"));
    // The call as a struct: the in/out values come back in the result, in the order sent.
    tAdoCommand command;
    command.cmdType = adCmdStoredProc;
    command.text = QStringLiteral("usp_calc");
    command.database = db;
    command.inputValues = inputs;
    command.inOutValues = {QVariant(9), QVariant(QStringLiteral("y")), QVariant(QStringLiteral("z"))};
    Recordset rs2;
    const tAdoResult result = RunAdoCommand(srv, command, rs2);
    EXPECT_EQ(result.value, 3);
    ASSERT_EQ(result.inOutValues.size(), 3);
    EXPECT_EQ(result.inOutValues[0].toLongLong(), 10);
    EXPECT_EQ(result.inOutValues[1].toString(), QStringLiteral("aby"));
    EXPECT_TRUE(result.inOutValues[2].isNull());
}

TEST_F(Gateway, ExecAdoCmdRunsScriptsAndReportsFailuresToTheErrorReporter) {
    EXPECT_EQ(ExecAdoCmd(srv, adCmdText, QStringLiteral("CREATE TABLE Extra (a int)"), db), 0);
    Recordset rs;
    EXPECT_EQ(ExecAdoCmdRS(srv, adCmdText, QStringLiteral("SELECT a FROM Extra"), rs, db), 0);
    ErrorReportRecorder recorder;
    gblnNoErrMsg = true; // not consulted here
    EXPECT_EQ(ExecAdoCmd(srv, adCmdText, QStringLiteral("DROP TABLE NoSuchTable"), db), -1);
    ASSERT_EQ(recorder.reports().size(), 1);
    EXPECT_EQ(recorder.reports()[0].strModuleName, QStringLiteral("mdlData"));
    EXPECT_EQ(recorder.reports()[0].strProcName, QStringLiteral("ExecAdoCmd"));
    EXPECT_EQ(recorder.reports()[0].strExtraDesc, QString());
    EXPECT_NE(recorder.reports()[0].lngErrNum, 0);
    EXPECT_EQ(OpenConnectionCount(), 0);
}

TEST_F(Gateway, CompareAllConnectionServesSeveralCommands) {
    Connection cn;
    ASSERT_TRUE(ADO_Connection_Open(cn, srv, db));
    EXPECT_EQ(cn.CursorLocation(), adUseClient);
    Recordset first, second;
    EXPECT_EQ(ExecAdoCmdRSConn(cn, srv, adCmdText, QStringLiteral("SELECT Id FROM Items ORDER BY Id"), first), 0);
    EXPECT_EQ(ExecAdoCmdRSConn(cn, srv, adCmdText, QStringLiteral("SELECT Name FROM Items ORDER BY Id"), second), 0);
    EXPECT_EQ(first.Value(0).toLongLong(), 1);
    EXPECT_EQ(second.Value(0).toString(), QStringLiteral("Nut"));
    EXPECT_EQ(cn.State(), adStateOpen); // never closed by the call
    gblnNoErrMsg = true;
    EXPECT_EQ(ExecAdoCmdRSConn(cn, srv, adCmdText, QStringLiteral("SELECT * FROM Missing"), first), -1);
    EXPECT_EQ(first.State(), adStateClosed);
    EXPECT_EQ(cn.State(), adStateOpen); // a failed command leaves the connection to its owner
    cn.Close();
    gblnNoErrMsg = false;
    qbltest::ExpectMsgBox(
        FailedText(adErrInvalidConnection, DefaultDescription(adErrInvalidConnection), QStringLiteral("SELECT 1")),
        vbOK, QString(), vbExclamation);
    EXPECT_EQ(ExecAdoCmdRSConn(cn, srv, adCmdText, QStringLiteral("SELECT 1"), first), -1);
}

TEST_F(Gateway, ConnectionOpenFailureGoesToTheErrorReporter) {
    ErrorReportRecorder recorder;
    Connection cn;
    EXPECT_FALSE(ADO_Connection_Open(cn, srv, QStringLiteral("NoSuchDb")));
    ASSERT_EQ(recorder.reports().size(), 1);
    EXPECT_EQ(recorder.reports()[0].strModuleName, QStringLiteral("mdlData"));
    EXPECT_EQ(recorder.reports()[0].strProcName, QStringLiteral("ADO_Connection_Open"));
    EXPECT_EQ(recorder.reports()[0].lngErrNum, adErrGeneral);
    EXPECT_EQ(cn.State(), adStateClosed);
}

TEST(GatewayFreeTds, ClosedPortFailsQuicklyWithTheGatewayMessage) {
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so")))
        GTEST_SKIP() << "FreeTDS ODBC driver not installed";
    glngCursorLocation = adUseClient;
    tServer s;
    s.strName = QStringLiteral("127.0.0.1,1");
    s.blnSQLAuth = true;
    s.strLoginName = QStringLiteral("sa");
    s.strPassword = QStringLiteral("Pa;ss=word");
    const QString sql = QStringLiteral("select 1");
    Recordset rs;
    qint32 number = 0;
    QString description;
    gblnNoErrMsg = true;
    EXPECT_EQ(ExecAdoCmdRS(s, adCmdText, sql, rs, QStringLiteral("master"), nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, &number, &description),
              -1);
    EXPECT_EQ(number, adErrGeneral);
    EXPECT_FALSE(description.startsWith(QStringLiteral("Timeout expired")))
        << "refused at once, not after the login timeout: " << description.toStdString();
    EXPECT_FALSE(description.contains(QStringLiteral("Pa;ss")));
    EXPECT_TRUE(rs.IsNothing()); // a connection failure leaves the argument as it was
    gblnNoErrMsg = false;
    qbltest::ExpectMsgBox(FailedText(number, description, sql), vbOK, QString(), vbExclamation);
    EXPECT_EQ(ExecAdoCmdRS(s, adCmdText, sql, rs, QStringLiteral("master")), -1);
}

// Runs only when QBL_TEST_SERVER holds an ADO connection string of a real SQL Server.
TEST(GatewayLive, RealServerAnswersThroughTheGateway) {
    const QString live = qEnvironmentVariable("QBL_TEST_SERVER");
    if (live.isEmpty())
        GTEST_SKIP() << "QBL_TEST_SERVER not set";
    const ConnectionProperties p = ReadConnectionProperties(live);
    tServer s;
    s.strName = p.dataSource;
    s.blnSQLAuth = !(p.integratedSecurity || p.trustedConnection);
    s.strLoginName = p.userId;
    s.strPassword = p.password;
    glngCursorLocation = adUseClient;
    Recordset rs;
    EXPECT_EQ(ExecAdoCmdRS(s, adCmdText, QString(), rs, QString()), 0);
    EXPECT_EQ(ExecAdoCmdRS(s, adCmdText, QStringLiteral("SELECT serverproperty('ProductVersion') AS ServerVer"), rs,
                           QStringLiteral("Master")),
              0);
    ASSERT_EQ(rs.State(), adStateOpen);
    EXPECT_FALSE(ValueText(rs.Value(QStringLiteral("ServerVer"))).isEmpty());
    EXPECT_EQ(ExecAdoCmdRS(s, adCmdText, QStringLiteral("SELECT name FROM sysdatabases ORDER BY name"), rs,
                           QStringLiteral("master")),
              0);
    EXPECT_GE(rs.RecordCount(), 1);
    qint32 number = 0;
    QString description;
    gblnNoErrMsg = true;
    EXPECT_EQ(ExecAdoCmdRS(s, adCmdText, QStringLiteral("SELECT COUNT(*) FROM NoSuchTable_qbl"), rs,
                           QStringLiteral("master"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &number,
                           &description),
              -1);
    gblnNoErrMsg = false;
    EXPECT_EQ(number, adErrInvalidObjectName) << description.toStdString();
}

TEST_F(Gateway, CommandTimeoutEndsALongQuery) {
    QString fill = QStringLiteral("CREATE TABLE N (v int)\n");
    for (int i = 0; i < 60; ++i)
        fill += QStringLiteral("INSERT INTO N VALUES (%1)\n").arg(i);
    ASSERT_EQ(ExecAdoCmd(srv, adCmdText, fill, db), 0);
    glngCommandTimeout = 1;
    gblnNoErrMsg = true;
    Recordset rs;
    qint32 number = 0;
    QString description;
    EXPECT_EQ(ExecAdoCmdRS(srv, adCmdText, QStringLiteral("SELECT COUNT(*) FROM N a, N b, N c, N d, N e"), rs, db,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &number, &description),
              -1);
    EXPECT_EQ(number, adErrTimeout) << description.toStdString();
    glngCommandTimeout = 30;
}

TEST_F(Gateway, SqlAuthenticationIsNeverTurnedIntoWindowsAuthentication) {
    gblnNoErrMsg = true;
    for (const QString &login : {QString(), QStringLiteral("nobody")}) {
        tServer s = srv;
        s.blnSQLAuth = true;
        s.strLoginName = login;
        s.strPassword = QString();
        Recordset rs;
        qint32 number = 0;
        QString description;
        EXPECT_EQ(ExecAdoCmdRS(s, adCmdText, QStringLiteral("SELECT Id FROM Items"), rs, db, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, &number, &description),
                  -1)
            << login.toStdString();
        EXPECT_EQ(number, adErrGeneral) << description.toStdString();
    }
}
