// CREATE scripts: every object of the test database and of the demo is scripted, its script run
// (dropping and re-creating the object) and scripted again, which must give the same script; the
// header, the wrapping into EXEC, the default-constraint statement and renaming as golden texts.

#include "CatalogFixture.h"
#include "db/CreateScript.h"
#include "db/ObjectTypes.h"
#include "db/SqlText.h"
#include "platform/MsgBox.h"
#include "state/ErrorReport.h"
#include "support/Harness.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace cattest;

namespace {

int TypeOfXtype(const QString &xtype) {
    const QString x = xtype.trimmed();
    if (x == u"U")
        return otTable;
    if (x == u"P")
        return otProcedure;
    if (x == u"FN" || x == u"IF" || x == u"TF")
        return otFunction;
    if (x == u"V")
        return otView;
    if (x == u"TR")
        return otTrigger;
    if (x == u"F")
        return otRelationship;
    return 0;
}

// The script date changes between two runs; everything else must not.
QString WithoutDate(const QString &script) {
    static const QRegularExpression date(QStringLiteral("Script Date: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
    return QString(script).replace(date, QStringLiteral("Script Date: <date>"));
}

struct Scripted {
    QString name;
    int type = 0;
    int id = 0;
    QString qualified; // from the script's object line
    QString script;
    QString drop;
};

// Scripts every user object of the database and round-trips each through its script on the
// engine: the script must run where the object exists (dropping and re-creating it), and the new
// object must script as before.
class RoundTrip {
public:
    RoundTrip(qbltest::EngineFixture &fx, tServer &srv, const QString &db) : m_fx(fx), m_srv(srv), m_db(db) {}

    void scriptAll() {
        const auto rs = m_fx.query(m_db, QStringLiteral("SELECT name, id, xtype FROM sysobjects WHERE xtype IN "
                                                        "('U', 'P', 'FN', 'IF', 'TF', 'V', 'TR', 'F') ORDER BY id"));
        for (const auto &row : rs.rows) {
            Scripted s{row[0].toString(), TypeOfXtype(row[2].toString()), row[1].toInt()};
            s.script = GetSqlCreateStatement(m_srv, m_srv.strName, m_db, s.name, s.type, s.id, QStringLiteral(","),
                                             QString(), QString(), false, s.drop);
            static const QRegularExpression objectLine(
                QStringLiteral("/\\*\\*\\*\\*\\*\\* Object: \\w+ (.*)      ---- "));
            s.qualified = objectLine.match(s.script).captured(1);
            m_objects << s;
        }
    }

    // Runs every script in an order in which each object exists when its script runs.
    void run() {
        for (int type : {otView, otFunction, otProcedure, otTrigger, otRelationship})
            runType(type);
        // A referenced table cannot be dropped: its foreign keys go first and come back after.
        for (const Scripted &s : m_objects)
            if (s.type == otRelationship)
                exec(s.drop, s);
        runType(otTable);
        for (int type : {otRelationship, otTrigger})
            runType(type, false);
    }

    // Scripts every object again (by its new id) and compares.
    void compare() {
        for (const Scripted &s : m_objects) {
            SCOPED_TRACE(s.qualified.toStdString());
            const int id = idOf(s);
            ASSERT_GT(id, 0) << "gone after its script ran";
            QString drop;
            const QString again = GetSqlCreateStatement(m_srv, m_srv.strName, m_db, s.name, s.type, id,
                                                        QStringLiteral(","), QString(), QString(), false, drop);
            EXPECT_EQ(WithoutDate(again), WithoutDate(s.script));
            EXPECT_EQ(drop, s.drop);
        }
    }

    const QList<Scripted> &objects() const { return m_objects; }

private:
    void runType(int type, bool mustExist = true) {
        for (Scripted &s : m_objects) {
            if (s.type != type)
                continue;
            SCOPED_TRACE(s.qualified.toStdString());
            const int before = idOf(s);
            if (mustExist)
                EXPECT_GT(before, 0);
            exec(s.script, s);
            const int after = idOf(s);
            EXPECT_GT(after, 0);
            EXPECT_NE(after, before) << "not re-created";
        }
    }

    void exec(const QString &script, const Scripted &s) {
        EXPECT_TRUE(m_fx.load(QString(script).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), m_db))
            << s.qualified.toStdString() << "\n"
            << script.toStdString() << "\n"
            << m_fx.lastError().message.toStdString();
    }

    int idOf(const Scripted &s) {
        const auto rs =
            m_fx.query(m_db, QStringLiteral("SELECT object_id(N'") +
                                 QString(s.qualified).replace(u'\'', QStringLiteral("''")) + QStringLiteral("')"));
        return rs.rows.isEmpty() ? 0 : rs.rows.first().value(0).toInt();
    }

    qbltest::EngineFixture &m_fx;
    tServer &m_srv;
    QString m_db;
    QList<Scripted> m_objects;
};

// On 2005 RTM the first lookup of a schema by id fails (no OBJECT_SCHEMA_NAME) with a message and
// lowers the entry's version for good; the tests start from that state.
void AsAfterFirstSchemaLookup(tServer &srv, Mode mode) {
    if (mode == Mode::Sql2005Rtm)
        srv.lngNumVersion = 8;
}

class CreateScript : public CatalogTest {
protected:
    void SetUp() override {
        CatalogTest::SetUp();
        AsAfterFirstSchemaLookup(srv, GetParam());
    }
};

} // namespace

TEST_P(CreateScript, EveryObjectRoundTripsThroughItsScript) {
    // An indexed view (in its own schema on 2005) joins the fixture's objects.
    ASSERT_TRUE(
        exec(QStringLiteral("CREATE VIEW [vCust] AS SELECT [CustomerID], [CompanyName] FROM [dbo].[Customers]")));
    ASSERT_TRUE(exec(QStringLiteral("CREATE UNIQUE CLUSTERED INDEX [IXv_Cust] ON [vCust] ([CustomerID])")));
    ASSERT_TRUE(exec(QStringLiteral("CREATE INDEX [IXv_Name] ON [vCust] ([CompanyName], [CustomerID])")));
    if (v9()) {
        ASSERT_TRUE(exec(QStringLiteral("CREATE VIEW [Sales].[vRegions] AS SELECT [RegionID] FROM [Sales].[Regions]")));
        ASSERT_TRUE(exec(QStringLiteral("CREATE UNIQUE CLUSTERED INDEX [IXv_Reg] ON [Sales].[vRegions] ([RegionID])")));
    }
    ErrorReportRecorder recorder;
    RoundTrip trip(*fx, srv, db);
    trip.scriptAll();
    ASSERT_GE(trip.objects().size(), v9() ? 24 : 20);
    trip.run();
    trip.compare();
    EXPECT_TRUE(recorder.reports().isEmpty());
    EXPECT_TRUE(qbltest::ShownMsgBoxes().isEmpty()) << qbltest::ShownMsgBoxes().join(u'\n').toStdString();
    // What the re-created objects kept besides their script: defaults, keys over all columns, data.
    EXPECT_EQ(qbltest::Rows(fx->query(db, QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE xtype = 'D'"))),
              QStringList{"2"});
    EXPECT_FALSE(
        fx->tryExec(db, QStringLiteral("INSERT INTO [Ship] ([ShipID], [OrderID], [LineNo]) VALUES (1, 1, 9)")));
    EXPECT_TRUE(fx->tryExec(db, QStringLiteral("INSERT INTO [Orders] ([CustomerID]) VALUES (NULL)")));
    EXPECT_EQ(qbltest::Rows(fx->query(db, QStringLiteral("SELECT [Amount] FROM [Orders]"))), QStringList{"0.00"});
}

TEST_P(CreateScript, TableScriptReadsAsTheHeaderAndCoreSay) {
    QString drop;
    const QString script = GetSqlCreateStatement(srv, srv.strName, db, QStringLiteral("Orders"), otTable,
                                                 objectId(QStringLiteral("dbo.Orders")), QStringLiteral(","), QString(),
                                                 QString(), false, drop);
    const QString name = v9() ? QStringLiteral("[dbo].[Orders]") : QStringLiteral("[Orders]");
    const QString expectedDrop = QStringLiteral("IF EXISTS (SELECT * FROM dbo.sysobjects\r\nWHERE id = object_id('") +
                                 name + QStringLiteral("') AND OBJECTPROPERTY(id, 'IsTable') = 1)\r\nDROP Table ") +
                                 name;
    EXPECT_EQ(drop, expectedDrop);
    EXPECT_EQ(WithoutDate(script),
              QStringLiteral("USE [Shop]\r\nGO\r\n/****** Object: Table ") + name +
                  QStringLiteral("      ---- Script Date: <date> ******/\r\nSET ANSI_NULLS ON\r\nGO\r\n"
                                 "SET QUOTED_IDENTIFIER ON\r\nGO\r\n") +
                  expectedDrop + QStringLiteral("\r\nGO\r\nCREATE TABLE ") + name +
                  QStringLiteral(" (\r\n"
                                 "[OrderID] [int] IDENTITY(1,1) NOT NULL,\r\n"
                                 "[CustomerID] [nchar] (5) NULL,\r\n"
                                 "[OrderDate] [datetime] NULL,\r\n"
                                 "[Amount] [decimal](18,2) NOT NULL,\r\n"
                                 "[Price] [money] NULL,\r\n"
                                 "[Ratio] [numeric](9,4) NULL,\r\n"
                                 "[Code] [char] (3) NULL,\r\n"
                                 "[Blob] [varbinary] (16) NULL,\r\n"
                                 "[Hash] [binary] (8) NULL,\r\n"
                                 "[Status] [varchar] (10) NULL,\r\n\r\n"
                                 "CONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED ([OrderID])\r\n \r\n)\r\n"
                                 "ALTER TABLE ") +
                  name + QStringLiteral(" ADD CONSTRAINT [DF_Orders_Amount] DEFAULT ") +
                  (v9() ? QStringLiteral("((0))") : QStringLiteral("(0)")) + QStringLiteral(" FOR [Amount]"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Script Date: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\*"))
                    .match(script)
                    .hasMatch());

    // Without a key the last column line loses its comma; headerless gives the core alone.
    const QString plain = GetSqlCreateStatement(srv, srv.strName, db, QStringLiteral("NcPk"), otTable, 0,
                                                QStringLiteral(","), QString(), QString(), true, drop);
    EXPECT_EQ(plain, QStringLiteral("CREATE TABLE ") + (v9() ? QStringLiteral("[NcPk]") : QStringLiteral("[NcPk]")) +
                         QStringLiteral(" (\r\n[k] [int] NOT NULL \r\n)"));
}

TEST_P(CreateScript, SchemaOfATableByIdAndARelationshipOverAllColumns) {
    QString drop;
    if (v9()) {
        const QString script = GetSqlCreateStatement(srv, srv.strName, db, QStringLiteral("Orders"), otTable,
                                                     objectId(QStringLiteral("Sales.Orders")), QString(), QString(),
                                                     QString(), false, drop);
        EXPECT_TRUE(script.contains(QStringLiteral("Object: Table [Sales].[Orders]      ----")));
        EXPECT_TRUE(drop.endsWith(QStringLiteral("DROP Table [Sales].[Orders]")));
        EXPECT_TRUE(script.contains(QStringLiteral("[OrderID] [int] IDENTITY(10,2) NOT NULL"))) << script.toStdString();
    }
    const QString fk =
        GetSqlCreateStatement(srv, srv.strName, db, QStringLiteral("FK_Ship_Lines"), otRelationship,
                              objectId(QStringLiteral("FK_Ship_Lines")), QString(), QString(), QString(), true, drop);
    const QString s = v9() ? QStringLiteral("[dbo].") : QString();
    EXPECT_EQ(fk, QStringLiteral("\r\nALTER TABLE ") + s +
                      QStringLiteral("[Ship] ADD CONSTRAINT [FK_Ship_Lines]\r\n"
                                     "FOREIGN KEY ([OrderID], [LineNo])\r\n"
                                     "REFERENCES ") +
                      s + QStringLiteral("[Lines] ([OrderID], [LineNo]) \r\n"));
    EXPECT_EQ(drop, QStringLiteral("IF EXISTS (SELECT * FROM dbo.sysobjects\r\nWHERE id = object_id('") + s +
                        QStringLiteral("[FK_Ship_Lines]') AND OBJECTPROPERTY(id, 'IsForeignKey') = 1)\r\n"
                                       "ALTER TABLE ") +
                        s + QStringLiteral("[Ship] DROP CONSTRAINT [FK_Ship_Lines]"));
}

// The server knows no property IsRelationship: the test of a relationship asks for IsForeignKey.
TEST_P(CreateScript, UnknownObjectPropertyIsNull) {
    EXPECT_EQ(qbltest::Rows(
                  fx->query(db, QStringLiteral("SELECT OBJECTPROPERTY(object_id('FK_Ship_Lines'), 'IsRelationship'), "
                                               "OBJECTPROPERTY(object_id('FK_Ship_Lines'), 'IsForeignKey')"))),
              QStringList{"NULL|1"});
}

TEST_P(CreateScript, RenameTouchesWholeIdentifiersOnly) {
    ASSERT_TRUE(exec(QStringLiteral("CREATE PROCEDURE [Ord] AS\n-- Ord reads Orders\nSELECT 'Ord' AS x, [OrderID] "
                                    "FROM [Orders] -- [Ord]\nEXEC Ord")));
    QString drop;
    const QString script = GetSqlCreateStatement(srv, srv.strName, db, QStringLiteral("Ord"), otProcedure, 0, QString(),
                                                 QStringLiteral("Ord Neu"), QString(), true, drop);
    EXPECT_EQ(script, QStringLiteral("\r\nCREATE PROCEDURE [Ord Neu] AS\n-- Ord reads Orders\nSELECT 'Ord' AS x, "
                                     "[OrderID] FROM [Orders] -- [Ord]\nEXEC [Ord Neu] \r\n"));
    EXPECT_TRUE(drop.endsWith(QStringLiteral("DROP Procedure [Ord Neu]"))) << drop.toStdString();
    // The renamed script runs beside the original.
    ASSERT_TRUE(fx->load(script, db));
    EXPECT_GT(objectId(QStringLiteral("[Ord Neu]")), 0);
    EXPECT_GT(objectId(QStringLiteral("Ord")), 0);
}

TEST_P(CreateScript, WrongParametersGiveTheMessageAndNothing) {
    QString drop;
    qbltest::ExpectMsgBox(QStringLiteral("Cannot build SQL CREATE statement - wrong parameters passed"), vbOK,
                          QStringLiteral("Error"), vbExclamation);
    EXPECT_EQ(GetSqlCreateStatement(srv, srv.strName, db, QStringLiteral("Orders"), 0, 0, QString(), QString(),
                                    QString(), false, drop),
              QString());
}

TEST_P(CreateScript, DefaultConstraintsAsOneStatement) {
    EXPECT_EQ(GetTableConstraints(srv, QStringLiteral("Log"), db),
              QStringLiteral("EXEC('ALTER TABLE ' + @Database + '.[dbo].[Log] WITH NOCHECK ADD\r\n"
                             "CONSTRAINT [DF_Log_Msg] DEFAULT ('''') FOR [Msg]')\r\n"
                             "IF @@ERROR <> 0 SET @ErrorVal = @@ERROR\r\n\r\n"));
    ASSERT_TRUE(exec(QStringLiteral("ALTER TABLE [Customers] ADD CONSTRAINT [DF_Cust_Name] DEFAULT ('N/A') FOR "
                                    "[CompanyName]")));
    EXPECT_TRUE(GetTableConstraints(srv, QStringLiteral("Customers"), db)
                    .contains(QStringLiteral("CONSTRAINT [DF_Cust_Name] DEFAULT (''N/A'') FOR [CompanyName]')")));
    EXPECT_EQ(GetTableConstraints(srv, QStringLiteral("Plain"), db), QString());
}

TEST_P(CreateScript, SqlExecuteRunsTheWrappedTextInTheDatabase) {
    const QString text = QStringLiteral("/* created by hand, don't create twice */\r\n"
                                        "CREATE PROCEDURE [Say] AS SELECT 'it''s' AS [said]");
    QString cut = text;
    EXPECT_EQ(WrapInExecUse(cut, QStringLiteral("Shop")),
              QStringLiteral("EXEC ('USE [Shop] EXEC (''CREATE PROCEDURE [Say] AS SELECT ''''it''''''''s'''' AS "
                             "[said]'')')"));
    EXPECT_EQ(cut, QStringLiteral("CREATE PROCEDURE [Say] AS SELECT 'it''s' AS [said]"));
    QString again = cut;
    EXPECT_EQ(
        WrapInExecUse(again, QString()),
        QStringLiteral("EXEC ('USE ' + @Database + ' EXEC (''CREATE PROCEDURE [Say] AS SELECT ''''it''''''''s'''' "
                       "AS [said]'')')\r\nIF @@ERROR <> 0 SET @ErrorVal = @@ERROR\r\n\r\n"));
    EXPECT_TRUE(SQL_Execute(srv, db, text));
    EXPECT_EQ(qbltest::Rows(fx->query(db, QStringLiteral("EXEC [Say]"))), QStringList{"it's"});

    qbltest::ExpectMsgBox(QStringLiteral("Error occured - aborting."), vbOK);
    ErrorReportRecorder recorder;
    EXPECT_FALSE(SQL_Execute(srv, db, text)); // it exists now
    EXPECT_EQ(recorder.reports().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Versions, CreateScript, ::testing::Values(Mode::Sql2000, Mode::Sql2005Rtm, Mode::Sql2005Sp2),
                         ModeName);

TEST(SqlText, CreateKeywordOutsideCommentsLiteralsAndNames) {
    const struct {
        const char *text;
        int at;
    } cases[] = {
        {"CREATE VIEW v AS SELECT 1", 0},
        {"-- created 2006\r\ncreate proc p as select 1", 17},
        {"/* outer /* created */ still comment create */ Create view v", 47},
        {"SET x = 'create' CREATE TABLE t (a int)", 17},
        {"SELECT [create], \"create\", createdAt, N'create' FROM t", -1},
        {"x_create CREATE", 9},
        {"", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FindCreateKeyword(QString::fromUtf8(c.text)), c.at) << c.text;
}

TEST(SqlText, RenameReplacesWholeIdentifiersInTheirQuoting) {
    const struct {
        const char *text;
        const char *oldName;
        const char *newName;
        const char *result;
    } cases[] = {
        {"CREATE VIEW [dbo].[v] AS SELECT v.a FROM v2 v", "v", "w", "CREATE VIEW [dbo].[w] AS SELECT w.a FROM v2 w"},
        {"ON Orders -- Orders\r\n'Orders' OrdersX [Orders] \"Orders\"", "Orders", "O]x",
         "ON [O]]x] -- Orders\r\n'Orders' OrdersX [O]]x] \"O]x\""},
        {"[a]]b] ab", "a]b", "c", "[c] ab"},
        {"@p p", "p", "q", "@p q"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            RenameIdentifier(QString::fromUtf8(c.text), QString::fromUtf8(c.oldName), QString::fromUtf8(c.newName)),
            QString::fromUtf8(c.result))
            << c.text;
}

// The demo databases round-trip as well (they need schemas: SQL Server 2005).
class DemoCreateScript : public ::testing::TestWithParam<Mode> {};

TEST_P(DemoCreateScript, EveryDemoObjectRoundTrips) {
    qbltest::EngineFixture fx(QStringLiteral("demoscript"), GetParam());
    for (const char *file : {"Shop.sql", "ShopNext.sql"})
        ASSERT_TRUE(
            fx.loadFile(QDir(QStringLiteral(QBL_SOURCE_DIR "/resources/demo")).filePath(QString::fromUtf8(file))));
    tServer srv;
    srv.strName = fx.serverName();
    srv.strVersion = GetParam() == Mode::Sql2005Rtm ? QStringLiteral("9.00.1399.06") : QStringLiteral("9.00.3042.00");
    srv.lngNumVersion = 9;
    AsAfterFirstSchemaLookup(srv, GetParam());
    gblnSchemaSupport = true;
    gblnNoErrMsg = false;
    glngCursorLocation = 3;
    ErrorReportRecorder recorder;
    for (const QString db : {QStringLiteral("Shop"), QStringLiteral("ShopNext")}) {
        SCOPED_TRACE(db.toStdString());
        RoundTrip trip(fx, srv, db);
        trip.scriptAll();
        QSet<int> types;
        for (const Scripted &s : trip.objects())
            types << s.type;
        EXPECT_EQ(types.size(), db == u"Shop" ? 5 : 6); // Shop has no trigger
        trip.run();
        trip.compare();
    }
    EXPECT_TRUE(recorder.reports().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Versions, DemoCreateScript, ::testing::Values(Mode::Sql2005Rtm, Mode::Sql2005Sp2), ModeName);
