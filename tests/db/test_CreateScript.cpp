// CREATE scripts: every object of the test database and of the demo is scripted, its script run
// (dropping and re-creating the object) and scripted again, which must give the same script; the
// header, the wrapping into EXEC, the default-constraint statement and renaming as golden texts.

#include "CatalogFixture.h"
#include "FeatureTable.h"
#include "db/CreateScript.h"
#include "db/ModuleText.h"
#include "db/ObjectTypes.h"
#include "db/SchemaLookups.h"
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
    QString text; // a procedure's, function's, view's or trigger's stored text
};

bool HasStoredText(int type) {
    return type == otProcedure || type == otFunction || type == otView || type == otTrigger;
}

// The text the catalog holds for a module, as stored.
QString StoredText(qbltest::EngineFixture &fx, const QString &db, int id) {
    QString text;
    for (const QString &piece : qbltest::FirstColumn(
             fx.query(db, QStringLiteral("SELECT text FROM syscomments WHERE id = %1 ORDER BY colid").arg(id))))
        text += piece;
    return text;
}

// The text a module's script writes: its stored text without blanks and line breaks at its ends.
QString ScriptedText(qbltest::EngineFixture &fx, const QString &db, int id) { return StoredText(fx, db, id).trimmed(); }

// The text of a module made by its script, as stored: the script's text, followed only by the line
// break that ends its last line before a GO line (the batch's own, left out here).
QString RebuiltText(qbltest::EngineFixture &fx, const QString &db, int id) {
    QString text = StoredText(fx, db, id);
    if (text.endsWith(QStringLiteral("\r\n")))
        text.chop(2);
    else if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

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
            if (HasStoredText(s.type))
                s.text = ScriptedText(m_fx, m_db, s.id);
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
        // A table's script brings it back empty, and a trusted key of another table comes back
        // checked against it: the rows go first, as they would be gone after the scripts.
        for (const auto &row :
             m_fx.query(m_db, QStringLiteral("SELECT id, name FROM sysobjects WHERE xtype = 'U'")).rows) {
            qbl::engine::Error error;
            const QString table = QualifiedObjectName(m_srv, m_db, row[1].toString(), otTable, row[0].toInt());
            EXPECT_TRUE(m_fx.tryExec(m_db, QStringLiteral("DELETE FROM ") + table, &error))
                << table.toStdString() << " " << error.message.toStdString();
        }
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
            if (HasStoredText(s.type)) {
                EXPECT_EQ(RebuiltText(m_fx, m_db, id), s.text);
            }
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
    const QString name = QStringLiteral("[dbo].[Orders]");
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
                                 "CREATE NONCLUSTERED INDEX [IX_Orders_Cust] ON ") +
                  name + QStringLiteral(" ([CustomerID], [OrderDate])\r\nALTER TABLE ") + name +
                  QStringLiteral(" ADD CONSTRAINT [DF_Orders_Amount] DEFAULT ") +
                  (v9() ? QStringLiteral("((0))") : QStringLiteral("(0)")) + QStringLiteral(" FOR [Amount]\r\n") +
                  QStringLiteral("ALTER TABLE ") + name +
                  QStringLiteral(" ADD CONSTRAINT [FK_Orders_Customers]\r\nFOREIGN KEY ([CustomerID])\r\n"
                                 "REFERENCES ") +
                  QStringLiteral("[dbo].[Customers] ([CustomerID])"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Script Date: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\*"))
                    .match(script)
                    .hasMatch());

    // Without a clustered key the last column line loses its comma; a nonclustered key follows the
    // table; headerless gives the core alone.
    const QString plain = GetSqlCreateStatement(srv, srv.strName, db, QStringLiteral("NcPk"), otTable, 0,
                                                QStringLiteral(","), QString(), QString(), true, drop);
    EXPECT_EQ(plain, QStringLiteral("CREATE TABLE [NcPk] (\r\n[k] [int] NOT NULL \r\n)\r\n"
                                    "ALTER TABLE [NcPk] ADD CONSTRAINT [PK_NcPk] PRIMARY KEY NONCLUSTERED ([k])"));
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
    const QString s = QStringLiteral("[dbo].");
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
    // the text alone: stored as it is, without blanks or line breaks around it
    EXPECT_EQ(script, QStringLiteral("CREATE PROCEDURE [Ord Neu] AS\n-- Ord reads Orders\nSELECT 'Ord' AS x, "
                                     "[OrderID] FROM [Orders] -- [Ord]\nEXEC [Ord Neu]"));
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

namespace {

QString Literal(const QString &name) { return QString(name).replace(u'\'', QStringLiteral("''")); }

// The catalog of a table as sorted lines (see TableCatalogReads). A module's text as its script
// writes it may gain blanks and line breaks at its ends.
QStringList TableCatalog(qbltest::EngineFixture &fx, const QString &db, const QString &table, bool v9) {
    QStringList lines;
    for (const CatalogRead &read : TableCatalogReads(Literal(table), v9))
        for (const QString &row : qbltest::Rows(fx.query(db, read.sql))) {
            QStringList cells = row.split(u'|');
            for (QString &cell : cells)
                cell = cell.trimmed();
            lines << read.what + u'|' + cells.join(u'|');
        }
    lines.sort();
    return lines;
}

// Scripts an object (by id) as the main window does and runs the script on the engine.
bool ScriptAndRun(qbltest::EngineFixture &fx, tServer &srv, const QString &db, const QString &name, int type, int id,
                  QString *scriptOut = nullptr) {
    QString drop;
    const QString script = GetSqlCreateStatement(srv, srv.strName, db, name, type, id, QStringLiteral(","), QString(),
                                                 QString(), false, drop);
    if (scriptOut)
        *scriptOut = script;
    const bool ran = !script.isEmpty() && fx.load(script, db);
    EXPECT_TRUE(ran) << script.toStdString() << "\n" << fx.lastError().message.toStdString();
    return ran;
}

// A table with every kind of part a table script has to rebuild.
const char *kWholeTable = R"sql(CREATE TABLE [Codes] ([code] [char] (3) NOT NULL PRIMARY KEY)
GO
INSERT INTO [Codes] ([code]) VALUES ('ALF')
INSERT INTO [Codes] ([code]) VALUES ('BON')
GO
CREATE TABLE [Parent] (
    [pid] [int] NOT NULL CONSTRAINT [PK_Parent] PRIMARY KEY NONCLUSTERED,
    [code] [char] (3) NOT NULL,
    [qty] [int] NULL CONSTRAINT [CK_Parent_qty] CHECK ([qty] >= 0),
    [note] [varchar] (20) NULL CONSTRAINT [DF_Parent_note] DEFAULT ('x'),
    [up] [int] NULL CONSTRAINT [FK_Parent_Self] REFERENCES [Parent] ([pid]),
    CONSTRAINT [UQ_Parent_code] UNIQUE CLUSTERED ([code]),
    CONSTRAINT [UQ_Parent_qty] UNIQUE ([qty], [note]),
    CONSTRAINT [CK_Parent_both] CHECK ([qty] < 1000 OR [note] IS NULL),
    CONSTRAINT [FK_Parent_Codes] FOREIGN KEY ([code]) REFERENCES [Codes] ([code]) ON UPDATE CASCADE
)
GO
CREATE UNIQUE INDEX [IX_Parent_note] ON [Parent] ([note], [pid])
GO
CREATE INDEX [IX_Parent_qty] ON [Parent] ([qty])
GO
CREATE TABLE [Child] ([cid] [int] NOT NULL, [pid] [int] NULL CONSTRAINT [FK_Child_Parent] REFERENCES [Parent] ([pid])
    ON DELETE CASCADE)
GO
CREATE TRIGGER [trParent] ON [Parent] FOR UPDATE AS SET NOCOUNT ON
GO
CREATE TRIGGER [trParent2] ON [Parent] FOR DELETE AS SET NOCOUNT ON
GO
INSERT INTO [Parent] ([pid], [code], [qty]) VALUES (1, 'ALF', 5)
)sql";

// Names that would end a comment, a literal or a bracketed name if written as they are.
const char *kHostileNames = R"sql(CREATE TABLE [Victim] ([v] [int] NULL)
GO
INSERT INTO [Victim] ([v]) VALUES (1)
GO
CREATE TABLE [x*/ DROP TABLE Victim /*] (
    [c'--] [int] NOT NULL CONSTRAINT [PK_]]*/] PRIMARY KEY NONCLUSTERED,
    []]d[] [varchar] (10) NULL CONSTRAINT [DF_/*] DEFAULT ('it''s */'),
    [e
f] [int] NULL CONSTRAINT [CK_'x'] CHECK ([e
f] > 0),
    CONSTRAINT [UQ_--] UNIQUE CLUSTERED ([]]d[])
)
GO
CREATE INDEX [IX_
line] ON [x*/ DROP TABLE Victim /*] ([e
f])
GO
CREATE TABLE [[y]] ; DROP TABLE Victim --] (
    [k] [int] NOT NULL CONSTRAINT [pk_[y]]] PRIMARY KEY CLUSTERED,
    [ref] [int] NULL CONSTRAINT [FK_'); DROP TABLE Victim --] REFERENCES [x*/ DROP TABLE Victim /*] ([c'--])
)
GO
CREATE TABLE [a.b] ([n] [int] NULL CONSTRAINT [CK_a.b] CHECK ([n] <> 0))
GO
CREATE TRIGGER [tr]]x] ON [x*/ DROP TABLE Victim /*] FOR INSERT AS SET NOCOUNT ON
GO
)sql";

} // namespace

// Dropping a table drops its keys, constraints, indexes and triggers with it: the script puts
// every one of them back, and the other tables' foreign keys that reference it.
TEST_P(CreateScript, TableScriptRebuildsTheTableWhole) {
    ASSERT_TRUE(fx->load(QString::fromUtf8(kWholeTable), db)) << fx->lastError().message.toStdString();
    const QStringList parent = TableCatalog(*fx, db, QStringLiteral("Parent"), v9());
    const QStringList child = TableCatalog(*fx, db, QStringLiteral("Child"), v9());
    ASSERT_GE(parent.size(), 25);
    QString script;
    ASSERT_TRUE(
        ScriptAndRun(*fx, srv, db, QStringLiteral("Parent"), otTable, objectId(QStringLiteral("Parent")), &script));
    EXPECT_EQ(TableCatalog(*fx, db, QStringLiteral("Parent"), v9()), parent);
    EXPECT_EQ(TableCatalog(*fx, db, QStringLiteral("Child"), v9()), child);
    // The keys work again: a second pid 7 and a code that is no customer are refused.
    EXPECT_TRUE(fx->tryExec(db, QStringLiteral("INSERT INTO [Parent] ([pid], [code]) VALUES (7, 'ALF')")));
    EXPECT_FALSE(fx->tryExec(db, QStringLiteral("INSERT INTO [Parent] ([pid], [code]) VALUES (7, 'BON')")));
    EXPECT_FALSE(fx->tryExec(db, QStringLiteral("INSERT INTO [Parent] ([pid], [code]) VALUES (8, 'ZZZ')")));
    // The script runs again on what it made, and the referencing key goes before the drop.
    ASSERT_TRUE(fx->load(script, db)) << fx->lastError().message.toStdString();
    EXPECT_EQ(TableCatalog(*fx, db, QStringLiteral("Parent"), v9()), parent);
    // The foreign keys come back with their actions.
    EXPECT_TRUE(script.contains(QStringLiteral("REFERENCES [dbo].[Codes] ([code]) ON UPDATE CASCADE")) ||
                script.contains(QStringLiteral("REFERENCES [Codes] ([code]) ON UPDATE CASCADE")))
        << script.toStdString();
    EXPECT_TRUE(script.contains(QStringLiteral("([pid]) ON DELETE CASCADE"))) << script.toStdString();
    const qsizetype dropChildKey = script.indexOf(QStringLiteral("DROP CONSTRAINT [FK_Child_Parent]"));
    EXPECT_GT(dropChildKey, 0);
    EXPECT_LT(dropChildKey, script.indexOf(QStringLiteral("DROP Table")));
}

namespace {

// The reference lines of other tables' keys to Item: a fresh database has none of them.
QStringList WithoutOtherTablesKeys(const QStringList &catalog) {
    QStringList kept;
    for (const QString &line : catalog)
        if (!((line.startsWith(QStringLiteral("reference|")) || line.startsWith(QStringLiteral("action|"))) &&
              line.section(u'|', 2, 2) != u"Item"))
            kept << line;
    return kept;
}

} // namespace

// A table with every part a script must carry comes back identical from its script, in place
// (the tables whose keys reference it keep those keys, each as trusted and enabled as it was)
// and in a database that has only the table it references.
TEST_P(CreateScript, EveryPartOfATableComesBackInPlaceAndInAFreshDatabase) {
    ASSERT_TRUE(fx->load(FeatureTableScript(v9()), db)) << fx->lastError().message.toStdString();
    const QStringList before = TableCatalog(*fx, db, QStringLiteral("Item"), v9());
    // The catalog holds what the script has to carry, in the server's form.
    const QString total = v9() ? QStringLiteral("|([Qty]*[Price]+(0))") : QStringLiteral("|([Qty] * [Price] + 0)");
    EXPECT_EQ(before.filter(QStringLiteral("column|Total|")).value(0).right(total.size()), total)
        << before.join(u'\n').toStdString();
    EXPECT_EQ(before.filter(QRegularExpression(QStringLiteral("^column\\|rg\\|.*\\|0\\|1\\|NULL$"))).size(), 1)
        << before.join(u'\n').toStdString();
    EXPECT_TRUE(before.contains(QStringLiteral("table|1|1")));
    EXPECT_TRUE(before.contains(QStringLiteral("index|IX_Item_Created|nonclustered|0|1|Created|1")));
    EXPECT_TRUE(before.contains(QStringLiteral("index|PK_Item|clustered|2050|2|part|1")));
    EXPECT_TRUE(before.contains(QStringLiteral("reference|FK_Note_Item|Note|Item|0|0|1|0|2|1|3|2|0|0")))
        << before.join(u'\n').toStdString();
    EXPECT_TRUE(before.contains(QStringLiteral("reference|FK_Memo_Item|Memo|Item|0|0|1|1|2|1|3|2|0|0")));
    EXPECT_TRUE(before.contains(QStringLiteral("object|CK_Item_Price|C|1|0|1|([Price] >= 0)")) ||
                before.contains(QStringLiteral("object|CK_Item_Price|C|1|0|1|([Price]>=(0))")));
    // ... a column's own collation and CHECKs, NOT FOR REPLICATION, index options, a disabled trigger
    for (const char *part :
         {"collation|label|Latin1_General_CS_AS|0", "collation|id|NULL|1", "constraint|CK_Item_pp|9|16|1",
          "constraint|CK_Item_code|3|16|0", "constraint|CK_Item_Qty|0|32|0", "constraint|FK_Item_Self|0|32|1",
          "indexoption|PK_Item|90|0", "indexoption|IX_Item_label|60|1", "trigger|trItemOff|1", "trigger|trItem|0",
          "object|CK_Item_pp|C|1|0|1|([parent_part] >= 0)", "object|CK_Item_code|C|1|1|1|([code] <> 'ZZZ')"})
        EXPECT_TRUE(before.contains(QString::fromUtf8(part)) ||
                    before.contains(QString::fromUtf8(part)
                                        .replace(QStringLiteral(" >= 0"), QStringLiteral(">=(0)"))
                                        .replace(QStringLiteral(" <> "), QStringLiteral("<>"))))
            << part << "\n"
            << before.join(u'\n').toStdString();
    EXPECT_TRUE(before.contains(v9() ? QStringLiteral("indexoption|UQ_Item_rg|70|1")
                                     : QStringLiteral("indexoption|UQ_Item_rg|70|0")));
    if (v9()) {
        // PERSISTED NOT NULL: the column allows no NULL (the column read's sixth cell)
        EXPECT_EQ(before.filter(QStringLiteral("column|Net|")).value(0).section(u'|', 6, 6), QStringLiteral("0"))
            << before.join(u'\n').toStdString();
        EXPECT_EQ(before.filter(QStringLiteral("column|Total|")).value(0).section(u'|', 6, 6), QStringLiteral("1"));
        EXPECT_TRUE(before.contains(QStringLiteral("check|CK_Item_pp|0|1|9|1")));
        EXPECT_TRUE(before.contains(QStringLiteral("sysindex|IX_Item_label|60|1")));
        EXPECT_TRUE(before.contains(QStringLiteral("syscolumn|label|Latin1_General_CS_AS")));
        EXPECT_TRUE(before.contains(QStringLiteral("systrigger|trItemOff|1")));
        EXPECT_TRUE(before.contains(QStringLiteral("replication|FK_Item_Self|1")));
        EXPECT_TRUE(before.contains(QStringLiteral("identity|id|1|1|1")));
        EXPECT_TRUE(before.contains(QStringLiteral("computed|Total|([Qty]*[Price]+(0))|1")));
        EXPECT_TRUE(before.contains(QStringLiteral("included|IX_Item_Created|Price|3|0|0|1")));
        EXPECT_TRUE(before.contains(QStringLiteral("action|FK_Item_Codes|Item|2|1|0|0")));
        EXPECT_TRUE(before.contains(QStringLiteral("action|FK_Line_Item|Line|3|2|0|0")));
    }
    QString script;
    ASSERT_TRUE(ScriptAndRun(*fx, srv, db, QStringLiteral("Item"), otTable, objectId(QStringLiteral("Item")), &script));
    // Options in the form each version writes them (2000 keys take FILLFACTOR alone); a column's
    // CHECK in its column's line; the disabled trigger disabled again after it.
    const QStringList forms =
        v9() ? QStringList{"([id], [part] DESC) WITH (FILLFACTOR = 90)\r\n",
                           "([rg]) WITH (IGNORE_DUP_KEY = ON, FILLFACTOR = 70)\r\n",
                           "([label], [id]) WITH (IGNORE_DUP_KEY = ON, FILLFACTOR = 60)\r\n"}
             : QStringList{"([id], [part] DESC) WITH FILLFACTOR = 90\r\n", "([rg]) WITH FILLFACTOR = 70\r\n",
                           "([label], [id]) WITH IGNORE_DUP_KEY, FILLFACTOR = 60\r\n"};
    for (const QString &form : forms + QStringList{"\r\n[code] [char] (3) NULL CONSTRAINT [CK_Item_code] CHECK (",
                                                   "\r\n[label] [varchar] (20) COLLATE Latin1_General_CS_AS NULL,\r\n",
                                                   "Item] DISABLE TRIGGER [trItemOff]"})
        EXPECT_TRUE(script.contains(form)) << form.toStdString() << "\n" << script.toStdString();
    if (v9()) {
        EXPECT_TRUE(
            script.contains(QRegularExpression(QStringLiteral("\\[Net\\] AS \\(.*\\) PERSISTED NOT NULL,\r\n"))))
            << script.toStdString();
        EXPECT_TRUE(script.contains(QRegularExpression(QStringLiteral("\\[Total\\] AS \\(.*\\) PERSISTED,\r\n"))));
    }
    EXPECT_EQ(TableCatalog(*fx, db, QStringLiteral("Item"), v9()), before) << script.toStdString();
    // ... and again on what it made.
    ASSERT_TRUE(fx->load(script, db)) << fx->lastError().message.toStdString();
    EXPECT_EQ(TableCatalog(*fx, db, QStringLiteral("Item"), v9()), before);
    // The actions work: a code deleted sets the item's code to NULL (2005) or deletes the item.
    ASSERT_TRUE(fx->tryExec(db, QStringLiteral("INSERT INTO [Codes] ([code]) VALUES ('ALF')")));
    ASSERT_TRUE(fx->tryExec(db, QStringLiteral("INSERT INTO [Item] ([part], [code], [Price]) VALUES (1, 'ALF', 2)")));
    ASSERT_TRUE(fx->tryExec(db, QStringLiteral("DELETE FROM [Codes] WHERE [code] = 'ALF'")));
    EXPECT_EQ(qbltest::Rows(fx->query(db, QStringLiteral("SELECT COUNT(*) FROM [Item] WHERE [code] IS NULL"))),
              QStringList{v9() ? "1" : "0"});

    // A fresh database with only the referenced table: the script runs whole, without the
    // other tables' keys.
    ASSERT_TRUE(fx->load(QStringLiteral("CREATE DATABASE [Fresh]")));
    ASSERT_TRUE(fx->load(QStringLiteral("CREATE TABLE [Codes] ([code] [char] (3) NOT NULL PRIMARY KEY)"),
                         QStringLiteral("Fresh")));
    QString fresh = script;
    fresh.replace(QStringLiteral("USE [Shop]"), QStringLiteral("USE [Fresh]"));
    ASSERT_TRUE(fx->load(fresh, QStringLiteral("Fresh"))) << fx->lastError().message.toStdString();
    EXPECT_EQ(TableCatalog(*fx, QStringLiteral("Fresh"), QStringLiteral("Item"), v9()), WithoutOtherTablesKeys(before));
}

// A trusted key of another table comes back checked: when that table's rows no longer match,
// the script stops there with the server's error instead of leaving a key that does not hold.
TEST_P(CreateScript, TrustedReferencingKeyIsCheckedWhenAdded) {
    ASSERT_TRUE(fx->load(FeatureTableScript(v9()), db)) << fx->lastError().message.toStdString();
    ASSERT_TRUE(fx->tryExec(db, QStringLiteral("INSERT INTO [Item] ([part], [Price]) VALUES (1, 2)")));
    ASSERT_TRUE(fx->tryExec(db, QStringLiteral("INSERT INTO [Line] ([lid], [id], [part]) VALUES (1, 1, 1)")));
    QString drop;
    const QString script =
        GetSqlCreateStatement(srv, srv.strName, db, QStringLiteral("Item"), otTable, objectId(QStringLiteral("Item")),
                              QStringLiteral(","), QString(), QString(), false, drop);
    EXPECT_TRUE(script.contains(QStringLiteral("[Line] WITH CHECK ADD CONSTRAINT [FK_Line_Item]")));
    EXPECT_TRUE(script.contains(QStringLiteral("[Note] WITH NOCHECK ADD CONSTRAINT [FK_Note_Item]")));
    EXPECT_TRUE(script.contains(QStringLiteral("[Memo] NOCHECK CONSTRAINT [FK_Memo_Item]")));
    qbl::engine::Error error;
    for (const qbl::engine::ScriptBatch &batch : qbl::engine::splitScript(script))
        if (!fx->tryExec(db, batch.text, &error))
            break;
    EXPECT_EQ(error.number, 547);
    EXPECT_TRUE(error.message.contains(QStringLiteral("FK_Line_Item"))) << error.message.toStdString();
}

// Dropping a view drops its INSTEAD OF triggers: its script puts them back, a disabled one
// disabled again (2005's DISABLE TRIGGER ... ON: ALTER TABLE takes no view; on 2000 a view's
// trigger cannot be disabled), in place, again on what it made and in a fresh database.
TEST_P(CreateScript, ViewScriptBringsItsTriggersBack) {
    ASSERT_TRUE(exec(QStringLiteral("CREATE VIEW [vLog] AS SELECT [LogID], [Msg] FROM [Log]")));
    ASSERT_TRUE(exec(QStringLiteral("CREATE TRIGGER [trvLog] ON [vLog] INSTEAD OF INSERT AS "
                                    "INSERT INTO [Log] ([Msg]) SELECT [Msg] FROM inserted")));
    ASSERT_TRUE(exec(QStringLiteral("CREATE TRIGGER [trvLogOff] ON [vLog] INSTEAD OF DELETE AS SET NOCOUNT ON")));
    struct View {
        QString name, qualified, disabled;
    };
    QList<View> views{{QStringLiteral("vLog"), QStringLiteral("[vLog]"), QString()}};
    if (v9()) {
        ASSERT_TRUE(exec(QStringLiteral("DISABLE TRIGGER [trvLogOff] ON [vLog]")));
        ASSERT_TRUE(exec(QStringLiteral("CREATE VIEW [Sales].[vReg] AS SELECT [RegionID] FROM [Sales].[Regions]")));
        ASSERT_TRUE(exec(QStringLiteral("CREATE TRIGGER [Sales].[trvReg] ON [Sales].[vReg] INSTEAD OF UPDATE AS "
                                        "SET NOCOUNT ON")));
        ASSERT_TRUE(exec(QStringLiteral("DISABLE TRIGGER [Sales].[trvReg] ON [Sales].[vReg]")));
        views = {{QStringLiteral("vLog"), QStringLiteral("[dbo].[vLog]"),
                  QStringLiteral("DISABLE TRIGGER [dbo].[trvLogOff] ON [dbo].[vLog]")},
                 {QStringLiteral("vReg"), QStringLiteral("[Sales].[vReg]"),
                  QStringLiteral("DISABLE TRIGGER [Sales].[trvReg] ON [Sales].[vReg]")}};
    } else {
        ASSERT_FALSE(exec(QStringLiteral("ALTER TABLE [vLog] DISABLE TRIGGER [trvLogOff]")));
    }
    // A fresh database with the tables the views read.
    ASSERT_TRUE(fx->load(QStringLiteral("CREATE DATABASE [Fresh]")));
    QString tables = QStringLiteral("CREATE TABLE [Log] ([LogID] [int] IDENTITY NOT NULL, [Msg] [varchar] (200) NULL)");
    if (v9())
        tables += QStringLiteral("\nGO\nCREATE SCHEMA [Sales]\nGO\nCREATE TABLE [Sales].[Regions] ([RegionID] [int])");
    ASSERT_TRUE(fx->load(tables, QStringLiteral("Fresh")));
    for (const View &view : views) {
        SCOPED_TRACE(view.qualified.toStdString());
        const QStringList before = TableCatalog(*fx, db, view.qualified, v9());
        // the view's triggers, and which are disabled
        const QStringList triggers = before.filter(QRegularExpression(QStringLiteral("^trigger\\|")));
        ASSERT_EQ(triggers.size(), view.name == u"vLog" ? 2 : 1);
        EXPECT_EQ(triggers.filter(QRegularExpression(QStringLiteral("\\|1$"))).size(), view.disabled.isEmpty() ? 0 : 1)
            << before.join(u'\n').toStdString();
        const QString text = ScriptedText(*fx, db, objectId(view.qualified));
        QString script;
        ASSERT_TRUE(ScriptAndRun(*fx, srv, db, view.name, otView, objectId(view.qualified), &script));
        // the view's text is stored as it was, without blanks or line breaks around it
        EXPECT_EQ(RebuiltText(*fx, db, objectId(view.qualified)), text);
        if (view.disabled.isEmpty())
            EXPECT_FALSE(script.contains(QStringLiteral("DISABLE"))) << script.toStdString();
        else
            EXPECT_TRUE(script.contains(QStringLiteral("\r\nGO\r\n") + view.disabled)) << script.toStdString();
        EXPECT_EQ(TableCatalog(*fx, db, view.qualified, v9()), before) << script.toStdString();
        ASSERT_TRUE(fx->load(script, db)) << fx->lastError().message.toStdString();
        EXPECT_EQ(TableCatalog(*fx, db, view.qualified, v9()), before);
        ASSERT_TRUE(fx->load(QString(script).replace(QStringLiteral("USE [Shop]"), QStringLiteral("USE [Fresh]")),
                             QStringLiteral("Fresh")))
            << fx->lastError().message.toStdString();
        EXPECT_EQ(TableCatalog(*fx, QStringLiteral("Fresh"), view.qualified, v9()), before);
        const int freshId =
            qbltest::FirstColumn(fx->query(QStringLiteral("Fresh"), QStringLiteral("SELECT object_id('") +
                                                                        Literal(view.qualified) + QStringLiteral("')")))
                .value(0)
                .toInt();
        EXPECT_EQ(RebuiltText(*fx, QStringLiteral("Fresh"), freshId), text);
    }
    EXPECT_TRUE(fx->tryExec(db, QStringLiteral("INSERT INTO [vLog] ([Msg]) VALUES ('through the view')")));
}

// A trigger scripted on its own comes back as it was: a disabled one disabled again (a table's on
// both versions, a view's on 2005, in its schema), an enabled one with no DISABLE at all.
TEST_P(CreateScript, TriggerScriptedAloneKeepsItsState) {
    ASSERT_TRUE(exec(QStringLiteral("ALTER TABLE [Customers] DISABLE TRIGGER [trCustomers]")));
    struct Trigger {
        QString name, qualified, disable; // disable: "" for an enabled trigger
    };
    QList<Trigger> triggers{{QStringLiteral("trCustomers"), QStringLiteral("[trCustomers]"),
                             QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER [trCustomers]").arg("[dbo].[Customers]")}};
    if (v9()) {
        ASSERT_TRUE(exec(QStringLiteral("CREATE VIEW [Sales].[vReg] AS SELECT [RegionID] FROM [Sales].[Regions]")));
        ASSERT_TRUE(exec(QStringLiteral("CREATE TRIGGER [Sales].[trvReg] ON [Sales].[vReg] INSTEAD OF UPDATE AS "
                                        "SET NOCOUNT ON")));
        ASSERT_TRUE(exec(QStringLiteral("DISABLE TRIGGER [Sales].[trvReg] ON [Sales].[vReg]")));
        triggers << Trigger{QStringLiteral("trvReg"), QStringLiteral("[Sales].[trvReg]"),
                            QStringLiteral("DISABLE TRIGGER [Sales].[trvReg] ON [Sales].[vReg]")};
        triggers << Trigger{QStringLiteral("trAudit"), QStringLiteral("[Sales].[trAudit]"), QString()};
    }
    for (const Trigger &t : triggers) {
        SCOPED_TRACE(t.qualified.toStdString());
        const QString disabled = QStringLiteral("SELECT OBJECTPROPERTY(OBJECT_ID('%1'), 'ExecIsTriggerDisabled')")
                                     .arg(QString(t.qualified).replace(u'\'', QStringLiteral("''")));
        const QStringList before = qbltest::Rows(fx->query(db, disabled));
        ASSERT_EQ(before, QStringList{t.disable.isEmpty() ? "0" : "1"});
        const QString text = ScriptedText(*fx, db, objectId(t.qualified));
        QString script;
        ASSERT_TRUE(ScriptAndRun(*fx, srv, db, t.name, otTrigger, objectId(t.qualified), &script));
        EXPECT_EQ(RebuiltText(*fx, db, objectId(t.qualified)), text);
        if (t.disable.isEmpty())
            EXPECT_FALSE(script.contains(QStringLiteral("DISABLE"))) << script.toStdString();
        else
            EXPECT_TRUE(script.contains(QStringLiteral("\r\nGO\r\n") + t.disable)) << script.toStdString();
        EXPECT_EQ(qbltest::Rows(fx->query(db, disabled)), before) << script.toStdString();
    }
}

// No name from the server can end the header's comment, a literal or a bracketed name: every
// script of the hostile objects runs, rebuilds its object and touches nothing else.
TEST_P(CreateScript, HostileNamesCannotBreakOutOfTheScript) {
    ASSERT_TRUE(fx->load(QString::fromUtf8(kHostileNames), db)) << fx->lastError().message.toStdString();
    const QStringList tables{QStringLiteral("x*/ DROP TABLE Victim /*"), QStringLiteral("[y] ; DROP TABLE Victim --"),
                             QStringLiteral("a.b")};
    QList<QStringList> before;
    for (const QString &t : tables)
        before << TableCatalog(*fx, db, t, v9());
    const QString victim = QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE xtype = 'U'");
    const QStringList tableCount = qbltest::Rows(fx->query(db, victim));
    ErrorReportRecorder recorder;
    for (const QString &t : tables)
        ASSERT_TRUE(ScriptAndRun(*fx, srv, db, t, otTable, objectId(u'[' + QString(t).replace(u']', "]]") + u']')));
    const auto others =
        fx->query(db, QStringLiteral("SELECT name, id, xtype FROM sysobjects WHERE xtype IN "
                                     "('F', 'TR') AND name <> 'FK_Orders_Customers' AND name <> "
                                     "'FK_Ship_Lines' AND name NOT IN ('trCustomers', 'trAudit') ORDER BY id"));
    ASSERT_EQ(others.rows.size(), 2);
    for (const auto &row : others.rows) {
        SCOPED_TRACE(row[0].toString().toStdString());
        ASSERT_TRUE(ScriptAndRun(*fx, srv, db, row[0].toString(),
                                 row[2].toString().trimmed() == u"F" ? otRelationship : otTrigger, row[1].toInt()));
    }
    ASSERT_TRUE(ScriptAndRun(*fx, srv, db, QStringLiteral("pk_[y]"), otConstraint,
                             objectId(QStringLiteral("[[y]] ; DROP TABLE Victim --]"))));
    for (int i = 0; i < tables.size(); ++i)
        EXPECT_EQ(TableCatalog(*fx, db, tables[i], v9()), before[i]) << tables[i].toStdString();
    EXPECT_EQ(qbltest::Rows(fx->query(db, QStringLiteral("SELECT [v] FROM [Victim]"))), QStringList{"1"});
    EXPECT_EQ(qbltest::Rows(fx->query(db, victim)), tableCount);
    EXPECT_TRUE(recorder.reports().isEmpty());
    EXPECT_TRUE(qbltest::ShownMsgBoxes().isEmpty()) << qbltest::ShownMsgBoxes().join(u'\n').toStdString();
}

// A line that reads GO inside a name would cut the script wherever it is split into batches: no
// script is built for such an object.
TEST_P(CreateScript, NameHoldingAGoLineIsNotScripted) {
    ASSERT_TRUE(exec(QStringLiteral("CREATE TABLE [g\nGO\nDROP TABLE Orders\nGO\n] ([n] [int] NULL)")));
    QString drop = QStringLiteral("old");
    qbltest::ExpectMsgBox(QStringLiteral("Cannot build SQL CREATE statement - a name or text of the object holds a "
                                         "line that reads GO, at which the script would be cut."),
                          vbOK, QStringLiteral("Error"), vbExclamation);
    EXPECT_EQ(GetSqlCreateStatement(srv, srv.strName, db, QStringLiteral("g"), otTable,
                                    objectId(QStringLiteral("[g\nGO\nDROP TABLE Orders\nGO\n]")), QStringLiteral(","),
                                    QString(), QString(), false, drop),
              QString());
    EXPECT_EQ(drop, QString());
}

namespace {

// The script of an object by id; the drop statement starts as "old" so that a refusal shows it
// cleared.
struct Attempt {
    QString script;
    QString drop = QStringLiteral("old");
};

Attempt ScriptOf(tServer &srv, const QString &db, const QString &name, int type, int id) {
    Attempt a;
    a.script = GetSqlCreateStatement(srv, srv.strName, db, name, type, id, QStringLiteral(","), QString(), QString(),
                                     false, a.drop);
    return a;
}

const QString kGoRefusal = QStringLiteral("Cannot build SQL CREATE statement - a name or text of the object holds a "
                                          "line that reads GO, at which the script would be cut.");

} // namespace

// T-SQL does not reserve GO: a module's code can hold a line that reads GO (here a table alias),
// and a script split into batches would be cut there, running the rest on its own. Such a
// procedure, view or trigger, and a table with such a trigger, get no script; the database keeps
// everything.
TEST_P(CreateScript, GoLineInAModulesCodeGivesNoScript) {
    ASSERT_TRUE(exec(QStringLiteral("CREATE TABLE [Victim] ([v] [int] NULL)")));
    ASSERT_TRUE(exec(QStringLiteral("INSERT INTO [Victim] ([v]) VALUES (1)")));
    ASSERT_TRUE(exec(QStringLiteral("CREATE TABLE [GoTab] ([a] [int] NULL)")));
    const QString cut = QStringLiteral("\nIF @@NESTLEVEL = 0 DROP TABLE dbo.Victim");
    const struct {
        QString name;
        int type;
        QString create;
        QString scripted{}; // another object whose script holds the text
        int scriptedType = 0;
    } cases[] = {
        {QStringLiteral("OrderCount"), otProcedure,
         QStringLiteral("CREATE PROCEDURE dbo.OrderCount AS\nSELECT COUNT(*) AS n FROM dbo.Orders\nGO") + cut},
        {QStringLiteral("OrderCount2"), otProcedure,
         QStringLiteral("CREATE PROCEDURE dbo.OrderCount2 AS\r\nSELECT COUNT(*) AS n FROM dbo.Orders\r\n  go  \r") +
             cut},
        {QStringLiteral("OrderCount3"), otProcedure,
         QStringLiteral("CREATE PROCEDURE dbo.OrderCount3 AS\nSELECT COUNT(*) AS n FROM dbo.Orders\nGo -- alias") +
             cut},
        {QStringLiteral("vGo"), otView, QStringLiteral("CREATE VIEW dbo.vGo AS SELECT [v] FROM dbo.Victim\nGO")},
        {QStringLiteral("trGo"), otTrigger,
         QStringLiteral(
             "CREATE TRIGGER dbo.trGo ON dbo.GoTab FOR INSERT AS\nSELECT COUNT(*) AS n FROM dbo.Orders\nGO") +
             cut,
         QStringLiteral("GoTab"), otTable},
    };
    const QString victim = QStringLiteral("SELECT [v] FROM [dbo].[Victim]");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_TRUE(exec(c.create)) << fx->lastError().message.toStdString();
        if (c.type == otProcedure) { // run, the module drops nothing
            ASSERT_TRUE(exec(QStringLiteral("EXEC dbo.") + c.name));
            ASSERT_EQ(qbltest::Rows(fx->query(db, victim)), QStringList{"1"});
        }
        QList<QPair<QString, int>> scripted{{c.name, c.type}};
        if (!c.scripted.isEmpty())
            scripted << qMakePair(c.scripted, c.scriptedType);
        for (const auto &[name, type] : scripted) {
            SCOPED_TRACE(name.toStdString());
            const int id = objectId(QStringLiteral("[dbo].[") + name + u']');
            qbltest::ExpectMsgBox(kGoRefusal, vbOK, QStringLiteral("Error"), vbExclamation);
            const Attempt a = ScriptOf(srv, db, name, type, id);
            EXPECT_EQ(a.script, QString());
            EXPECT_EQ(a.drop, QString());
            if (!a.script.isEmpty())
                fx->load(a.script, db);
            EXPECT_EQ(qbltest::Rows(fx->query(db, victim)), QStringList{"1"}) << a.script.toStdString();
            EXPECT_EQ(objectId(QStringLiteral("[dbo].[") + name + u']'), id) << "dropped and made anew";
        }
    }
}

// The stored text keeps the name an object was made under; sp_rename changes only the catalog.
// The script of a renamed procedure, function or view makes it again under its own name, beside
// the namesake of its old name where there is one, which stays as it was; in place and in a fresh
// database.
TEST_P(CreateScript, RenamedModuleIsMadeAgainUnderItsOwnName) {
    ASSERT_TRUE(fx->load(QStringLiteral("CREATE DATABASE [Fresh]")));
    const struct {
        int type;
        QString oldName, newName, create, probe;
        bool namesake; // a new object takes the old name
    } cases[] = {
        {otProcedure, QStringLiteral("CountOrders"), QStringLiteral("CountOrders_v1"),
         QStringLiteral("CREATE PROCEDURE dbo.CountOrders AS SELECT '%1' AS made"), QStringLiteral("EXEC [dbo].[%1]"),
         true},
        {otProcedure, QStringLiteral("ListOrders"), QStringLiteral("ListOrders_v1"),
         QStringLiteral("CREATE PROCEDURE ListOrders AS SELECT '%1' AS made"), QStringLiteral("EXEC [dbo].[%1]"),
         false},
        {otFunction, QStringLiteral("fMade"), QStringLiteral("fMade_v1"),
         QStringLiteral("CREATE FUNCTION [dbo].[fMade] () RETURNS varchar(10) AS BEGIN RETURN '%1' END"),
         QStringLiteral("SELECT [dbo].[%1]()"), true},
        {otView, QStringLiteral("vMade"), QStringLiteral("vMade_v1"),
         QStringLiteral("CREATE VIEW /* made */ [dbo] . vMade AS SELECT '%1' AS made"),
         QStringLiteral("SELECT made FROM [dbo].[%1]"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.newName.toStdString());
        const QString oldQualified = QStringLiteral("[dbo].[") + c.oldName + u']';
        const QString newQualified = QStringLiteral("[dbo].[") + c.newName + u']';
        ASSERT_TRUE(exec(c.create.arg(QStringLiteral("renamed"))));
        ASSERT_TRUE(exec(QStringLiteral("EXEC sp_rename '%1', '%2'").arg(c.oldName, c.newName)));
        if (c.namesake) {
            ASSERT_TRUE(exec(c.create.arg(QStringLiteral("namesake"))));
        }
        const int oldId = objectId(oldQualified);
        const int newId = objectId(newQualified);
        ASSERT_GT(newId, 0);
        ErrorReportRecorder recorder;
        QString script;
        EXPECT_TRUE(ScriptAndRun(*fx, srv, db, c.newName, c.type, newId, &script));
        EXPECT_NE(objectId(newQualified), newId) << "not made anew";
        EXPECT_EQ(qbltest::Rows(fx->query(db, c.probe.arg(c.newName))), QStringList{"renamed"}) << script.toStdString();
        EXPECT_EQ(objectId(oldQualified), oldId) << script.toStdString();
        if (c.namesake) {
            EXPECT_EQ(qbltest::Rows(fx->query(db, c.probe.arg(c.oldName))), QStringList{"namesake"});
        }
        // scripted again, it reads the same
        QString drop;
        EXPECT_EQ(WithoutDate(GetSqlCreateStatement(srv, srv.strName, db, c.newName, c.type, objectId(newQualified),
                                                    QStringLiteral(","), QString(), QString(), false, drop)),
                  WithoutDate(script));
        ASSERT_TRUE(fx->load(QString(script).replace(QStringLiteral("USE [Shop]"), QStringLiteral("USE [Fresh]")),
                             QStringLiteral("Fresh")))
            << fx->lastError().message.toStdString();
        EXPECT_EQ(qbltest::Rows(fx->query(QStringLiteral("Fresh"), c.probe.arg(c.newName))), QStringList{"renamed"});
        EXPECT_EQ(qbltest::Rows(
                      fx->query(QStringLiteral("Fresh"),
                                QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE name = '%1'").arg(c.oldName))),
                  QStringList{"0"});
        EXPECT_TRUE(recorder.reports().isEmpty());
        EXPECT_TRUE(qbltest::ShownMsgBoxes().isEmpty()) << qbltest::ShownMsgBoxes().join(u'\n').toStdString();
    }
}

// A module changed by ALTER keeps its text with CREATE in the ALTER's place: its script makes it
// again as altered, and scripted again it reads the same.
TEST_P(CreateScript, AlteredModuleRoundTripsThroughItsScript) {
    const struct {
        int type;
        QString name, create, alter, probe, answer;
    } cases[] = {
        {otProcedure, QStringLiteral("CountMade"), QStringLiteral("CREATE PROCEDURE CountMade AS SELECT 1"),
         QStringLiteral("-- the second form\nALTER PROCEDURE CountMade @n int = 2 AS SELECT @n * 10"),
         QStringLiteral("EXEC [dbo].[CountMade]"), QStringLiteral("20")},
        {otFunction, QStringLiteral("fMade"),
         QStringLiteral("CREATE FUNCTION fMade () RETURNS int AS BEGIN RETURN 1 END"),
         QStringLiteral("alter function dbo.fMade () RETURNS int AS BEGIN RETURN 3 END"),
         QStringLiteral("SELECT [dbo].[fMade]()"), QStringLiteral("3")},
        {otView, QStringLiteral("vMade"), QStringLiteral("CREATE VIEW vMade AS SELECT 1 AS made"),
         QStringLiteral("/* altered */ ALTER VIEW vMade AS SELECT 4 AS made"),
         QStringLiteral("SELECT made FROM [dbo].[vMade]"), QStringLiteral("4")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_TRUE(exec(c.create));
        ASSERT_TRUE(exec(c.alter));
        const int id = objectId(QStringLiteral("[dbo].[") + c.name + u']');
        ASSERT_GT(id, 0);
        ErrorReportRecorder recorder;
        QString script;
        EXPECT_TRUE(ScriptAndRun(*fx, srv, db, c.name, c.type, id, &script));
        EXPECT_NE(objectId(QStringLiteral("[dbo].[") + c.name + u']'), id) << "not made anew";
        EXPECT_EQ(qbltest::Rows(fx->query(db, c.probe)), QStringList{c.answer}) << script.toStdString();
        QString drop;
        EXPECT_EQ(WithoutDate(GetSqlCreateStatement(srv, srv.strName, db, c.name, c.type,
                                                    objectId(QStringLiteral("[dbo].[") + c.name + u']'),
                                                    QStringLiteral(","), QString(), QString(), false, drop)),
                  WithoutDate(script));
        EXPECT_TRUE(recorder.reports().isEmpty());
        EXPECT_TRUE(qbltest::ShownMsgBoxes().isEmpty()) << qbltest::ShownMsgBoxes().join(u'\n').toStdString();
    }
}

// A trigger's text names the table it was made on; after that table is renamed and a new table
// takes its old name, the scripts of the renamed table and of the trigger put the trigger back on
// the renamed table, and the new table keeps none; in place and in a fresh database.
TEST_P(CreateScript, TriggerOfARenamedTableComesBackOnIt) {
    ASSERT_TRUE(
        fx->load(QStringLiteral("CREATE TABLE [Audit] ([n] [int] NULL)\nGO\n"
                                "CREATE TABLE [Old] ([a] [int] NULL)\nGO\n"
                                "CREATE TRIGGER [trOld] ON dbo.Old FOR INSERT AS DELETE FROM [dbo].[Audit]\nGO\n"
                                "EXEC sp_rename 'Old', 'Current'\nGO\n"
                                "CREATE TABLE [dbo].[Old] ([a] [int] NULL)\nGO\n"
                                "CREATE DATABASE [Fresh]\nGO\nUSE [Fresh]\nGO\n"
                                "CREATE TABLE [Audit] ([n] [int] NULL)\nGO\n"
                                "CREATE TABLE [Old] ([a] [int] NULL)"),
                 db))
        << fx->lastError().message.toStdString();
    // where the trigger sits, and what an insert into each table leaves in Audit
    const auto state = [&](const QString &database) {
        const QString audit = QStringLiteral("SELECT COUNT(*) FROM [dbo].[Audit]");
        QStringList seen = qbltest::Rows(
            fx->query(database, QStringLiteral("SELECT OBJECT_NAME(parent_obj) FROM sysobjects WHERE name = 'trOld'")));
        EXPECT_TRUE(fx->tryExec(database, QStringLiteral("INSERT INTO [dbo].[Audit] ([n]) VALUES (1)")));
        EXPECT_TRUE(fx->tryExec(database, QStringLiteral("INSERT INTO [dbo].[Old] ([a]) VALUES (1)")));
        seen << QStringLiteral("after Old: ") + qbltest::Rows(fx->query(database, audit)).join(u',');
        EXPECT_TRUE(fx->tryExec(database, QStringLiteral("INSERT INTO [dbo].[Current] ([a]) VALUES (1)")));
        seen << QStringLiteral("after Current: ") + qbltest::Rows(fx->query(database, audit)).join(u',');
        return seen;
    };
    const QStringList expected{QStringLiteral("Current"), QStringLiteral("after Old: 1"),
                               QStringLiteral("after Current: 0")};
    ASSERT_EQ(state(db), expected);
    for (const auto &[name, type] :
         {qMakePair(QStringLiteral("Current"), int(otTable)), qMakePair(QStringLiteral("trOld"), int(otTrigger))}) {
        SCOPED_TRACE(name.toStdString());
        QString script;
        ASSERT_TRUE(ScriptAndRun(*fx, srv, db, name, type, objectId(QStringLiteral("[dbo].[") + name + u']'), &script));
        EXPECT_EQ(state(db), expected) << script.toStdString();
        if (type == otTable) {
            ASSERT_TRUE(fx->load(QString(script).replace(QStringLiteral("USE [Shop]"), QStringLiteral("USE [Fresh]")),
                                 QStringLiteral("Fresh")))
                << fx->lastError().message.toStdString();
            EXPECT_EQ(state(QStringLiteral("Fresh")), expected) << script.toStdString();
        }
    }
}

// A constraint of the list (a clustered key) is scripted as the statement that adds it to its
// table; other tables' keys that reference it are dropped first and added again.
TEST_P(CreateScript, ConstraintIsScriptedAsItsKey) {
    QString drop;
    const QString s = QStringLiteral("[dbo].");
    const QString script =
        GetSqlCreateStatement(srv, srv.strName, db, QStringLiteral("PK_Lines"), otConstraint,
                              objectId(QStringLiteral("Lines")), QStringLiteral(","), QString(), QString(), true, drop);
    EXPECT_EQ(script,
              QStringLiteral("\r\nALTER TABLE ") + s +
                  QStringLiteral("[Lines] ADD CONSTRAINT [PK_Lines] PRIMARY KEY CLUSTERED ([OrderID], "
                                 "[LineNo]) \r\n\r\nIF EXISTS (SELECT * FROM dbo.sysobjects\r\n"
                                 "WHERE id = object_id('") +
                  s + QStringLiteral("[Ship]') AND OBJECTPROPERTY(id, 'IsTable') = 1)\r\nBEGIN\r\nALTER TABLE ") + s +
                  QStringLiteral("[Ship] WITH CHECK ADD CONSTRAINT [FK_Ship_Lines]\r\nFOREIGN KEY ([OrderID], "
                                 "[LineNo])\r\nREFERENCES ") +
                  s + QStringLiteral("[Lines] ([OrderID], [LineNo])\r\nEND"));
    EXPECT_TRUE(drop.startsWith(QStringLiteral("IF EXISTS"))) << drop.toStdString();
    EXPECT_TRUE(drop.endsWith(QStringLiteral("WHERE id = object_id('") + s +
                              QStringLiteral("[Lines]') AND name = 'PK_Lines')\r\nALTER TABLE ") + s +
                              QStringLiteral("[Lines] DROP CONSTRAINT [PK_Lines]")))
        << drop.toStdString();
    const QStringList lines = TableCatalog(*fx, db, QStringLiteral("Lines"), v9());
    ASSERT_TRUE(
        ScriptAndRun(*fx, srv, db, QStringLiteral("PK_Lines"), otConstraint, objectId(QStringLiteral("Lines"))));
    EXPECT_EQ(TableCatalog(*fx, db, QStringLiteral("Lines"), v9()), lines);
    // A clustered index named pk... that is no constraint stays an index.
    ASSERT_TRUE(exec(QStringLiteral("CREATE TABLE [Pk2] ([a] [int] NULL)")));
    ASSERT_TRUE(exec(QStringLiteral("CREATE CLUSTERED INDEX [pkish] ON [Pk2] ([a])")));
    QString indexScript;
    ASSERT_TRUE(ScriptAndRun(*fx, srv, db, QStringLiteral("pkish"), otConstraint, objectId(QStringLiteral("Pk2")),
                             &indexScript));
    EXPECT_TRUE(
        indexScript.contains(QStringLiteral("CREATE CLUSTERED INDEX [pkish] ON ") + s + QStringLiteral("[Pk2] ([a])")))
        << indexScript.toStdString();
}

// Every name a script writes is the scripted object's, found by its id, with its owner: the
// scripts of one owner's table, key, trigger and view rebuild those and leave the namesakes of the
// other owner, and their rows, alone; in place and in a fresh database.
TEST_P(CreateScript, ScriptsNameTheObjectOfTheirIdWithItsOwner) {
    ASSERT_TRUE(fx->load(NamesakesScript(), db)) << fx->lastError().message.toStdString();
    const QString rows = QStringLiteral("SELECT COUNT(*) FROM [dbo].[T] WHERE [a] = 42");
    for (const QString &owner : {QStringLiteral("own"), QStringLiteral("dbo")}) {
        SCOPED_TRACE(owner.toStdString());
        const QString other = owner == u"own" ? QStringLiteral("dbo") : QStringLiteral("own");
        if (owner == u"dbo") { // own's table came back empty from its script
            ASSERT_TRUE(exec(QStringLiteral("INSERT INTO [own].[T] ([x]) VALUES (7)")));
        }
        const QString table = u'[' + owner + QStringLiteral("].[T]");
        const QStringList mine = TableCatalog(*fx, db, table, v9());
        const QStringList theirs = TableCatalog(*fx, db, u'[' + other + QStringLiteral("].[T]"), v9());
        const QStringList otherRows =
            qbltest::Rows(fx->query(db, QStringLiteral("SELECT COUNT(*) FROM [") + other + QStringLiteral("].[T]")));
        ASSERT_EQ(otherRows, QStringList{"1"});
        const struct {
            QString name;
            int type;
        } objects[] = {{QStringLiteral("T"), otTable},
                       {QStringLiteral("FK_T"), otRelationship},
                       {QStringLiteral("trT"), otTrigger},
                       {QStringLiteral("V"), otView}};
        // the other owner's objects: none is dropped and made anew
        const auto idsOf = [&](const QString &of) {
            QList<int> ids;
            for (const auto &object : objects)
                ids << objectId(u'[' + of + QStringLiteral("].[") + object.name + u']');
            return ids;
        };
        const QList<int> otherIds = idsOf(other);
        ASSERT_FALSE(otherIds.contains(0));
        for (const auto &object : objects) {
            SCOPED_TRACE(object.name.toStdString());
            const QString qualified = u'[' + owner + QStringLiteral("].[") + object.name + u']';
            QString script;
            ASSERT_TRUE(ScriptAndRun(*fx, srv, db, object.name, object.type, objectId(qualified), &script));
            EXPECT_TRUE(script.contains(QStringLiteral(" ") + qualified + QStringLiteral("      ---- Script Date")))
                << script.toStdString();
            // every table and view the script names is this owner's
            for (const QString &named : {QStringLiteral("T"), QStringLiteral("V")})
                EXPECT_EQ(script.count(u'[' + named + u']'),
                          script.count(u'[' + owner + QStringLiteral("].[") + named + u']'))
                    << script.toStdString();
            EXPECT_EQ(idsOf(other), otherIds);
            EXPECT_EQ(TableCatalog(*fx, db, table, v9()), mine) << script.toStdString();
            EXPECT_EQ(TableCatalog(*fx, db, u'[' + other + QStringLiteral("].[T]"), v9()), theirs);
            EXPECT_EQ(qbltest::Rows(
                          fx->query(db, QStringLiteral("SELECT COUNT(*) FROM [") + other + QStringLiteral("].[T]"))),
                      otherRows);
        }
    }
    // A fresh database with the owner and the other owner's table: own's table script makes own's.
    ASSERT_TRUE(fx->load(QStringLiteral("CREATE DATABASE [Fresh]\nGO\nUSE [Fresh]\nGO\nEXEC sp_adduser N'l', N'own'\n"
                                        "GO\nCREATE TABLE [dbo].[T] ([a] [int] NOT NULL, [r] [int] NULL)\nGO\n"
                                        "INSERT INTO [dbo].[T] ([a]) VALUES (42)")));
    const QStringList own = TableCatalog(*fx, db, QStringLiteral("[own].[T]"), v9());
    QString drop;
    const QString script =
        GetSqlCreateStatement(srv, srv.strName, db, QStringLiteral("T"), otTable, objectId(QStringLiteral("[own].[T]")),
                              QStringLiteral(","), QString(), QString(), false, drop);
    ASSERT_TRUE(fx->load(QString(script).replace(QStringLiteral("USE [Shop]"), QStringLiteral("USE [Fresh]")),
                         QStringLiteral("Fresh")))
        << script.toStdString() << "\n"
        << fx->lastError().message.toStdString();
    EXPECT_EQ(TableCatalog(*fx, QStringLiteral("Fresh"), QStringLiteral("[own].[T]"), v9()), own);
    EXPECT_EQ(qbltest::Rows(fx->query(QStringLiteral("Fresh"), rows)), QStringList{"1"});
}

// A view's indexes come back as they were, each written as a table's index is: in place, again on
// what the script made, and in a fresh database.
TEST_P(CreateScript, ViewIndexesComeBackAsTheyWere) {
    ASSERT_TRUE(fx->load(IndexedViewsScript(v9()), db)) << fx->lastError().message.toStdString();
    ASSERT_TRUE(fx->load(QStringLiteral("CREATE DATABASE [Fresh]\nGO\nUSE [Fresh]\nGO\n"
                                        "CREATE TABLE [vt] ([k] [int] NOT NULL, [v] [int] NOT NULL, [w] [varchar] (10) "
                                        "NULL)")));
    for (const QString &view : {QStringLiteral("[dbo].[vIdx]"), QStringLiteral("[dbo].[a]].[b]")}) {
        SCOPED_TRACE(view.toStdString());
        const QStringList before = TableCatalog(*fx, db, view, v9());
        ASSERT_GE(before.filter(QRegularExpression(QStringLiteral("^index\\|"))).size(), 2)
            << before.join(u'\n').toStdString();
        const QString name = view.mid(7, view.size() - 8).replace(QStringLiteral("]]"), QStringLiteral("]"));
        QString script;
        ASSERT_TRUE(ScriptAndRun(*fx, srv, db, name, otView, objectId(view), &script));
        if (view.contains(QStringLiteral("vIdx"))) {
            EXPECT_TRUE(
                script.contains(QStringLiteral("EXEC('CREATE UNIQUE CLUSTERED INDEX [cix] ON ' + @Database + "
                                               "'.[dbo].[vIdx] ([k] DESC) WITH ") +
                                (v9() ? QStringLiteral("(FILLFACTOR = 80)") : QStringLiteral("FILLFACTOR = 80"))))
                << script.toStdString();
        }
        EXPECT_EQ(TableCatalog(*fx, db, view, v9()), before) << script.toStdString();
        ASSERT_TRUE(fx->load(script, db)) << fx->lastError().message.toStdString();
        EXPECT_EQ(TableCatalog(*fx, db, view, v9()), before);
        const QString fresh = QString(script)
                                  .replace(QStringLiteral("USE [Shop]"), QStringLiteral("USE [Fresh]"))
                                  .replace(QStringLiteral("N'[Shop]'"), QStringLiteral("N'[Fresh]'"));
        ASSERT_TRUE(fx->load(fresh, QStringLiteral("Fresh"))) << fx->lastError().message.toStdString();
        EXPECT_EQ(TableCatalog(*fx, QStringLiteral("Fresh"), view, v9()), before);
    }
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
        // A line comment ends at its line end, CR or LF alike.
        {"-- created\rcreate proc p as select 1", 11},
        {"-- created\ncreate proc p as select 1", 11},
        {"", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FindCreateKeyword(QString::fromUtf8(c.text)), c.at) << c.text;
}

TEST(SqlText, TextInABlockCommentCannotEndOrNestIt) {
    const struct {
        const char *text;
        const char *shown;
    } cases[] = {
        {"[x*/ DROP TABLE v /*]", "[x* / DROP TABLE v / *]"},
        {"a/*/b", "a/ * /b"},
        {"a**//b", "a** //b"},
        {"line\r\nbreak\rx\ny", "line  break x y"},
        {"plain [a]].[b]", "plain [a]].[b]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InBlockComment(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
}

TEST(SqlText, GoLineInsideNamesLiteralsOrComments) {
    const struct {
        const char *text;
        bool hides;
    } cases[] = {
        {"CREATE TABLE [a\nGO\nb] (x int)", true}, {"SELECT 'x\r\n go \r\ny'", true}, {"/* a\rGo\rb */", true},
        {"SELECT 1\r\nGO\r\nSELECT 2", false},     {"[a\nGOT\nb] 'GO'", false},       {"[a\nGO] [GO\nb]", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HidesBatchSeparator(QString::fromUtf8(c.text)), c.hides) << c.text;
}

// A batch splitter reads GO in any case with blanks around it, a repeat count and a -- comment
// after it; nothing else on its line. Any such line of a text counts, code or not.
TEST(SqlText, BatchSeparatorLines) {
    const struct {
        const char *line;
        int repeat;
    } lines[] = {
        {"GO", 1},  {"  go\t", 1}, {"Go -- alias", 1}, {"GO--", 1}, {"GO 3", 3}, {"go 0", 1},  {"GO\r", 1}, {"GOT", 0},
        {"GO2", 0}, {"GO;", 0},    {"GO /* c */", 0},  {"x GO", 0}, {"G O", 0},  {"-- GO", 0}, {"", 0},
    };
    for (const auto &l : lines)
        EXPECT_EQ(BatchSeparatorRepeat(QString::fromUtf8(l.line)), l.repeat) << l.line;
    const struct {
        const char *text;
        bool holds;
    } texts[] = {
        {"SELECT 1 FROM t\nGO\nSELECT 2", true},
        {"SELECT 1 FROM t\r\n  go  \r\nSELECT 2", true},
        {"SELECT 1 FROM t\rGo\rSELECT 2", true}, // a lone CR ends a line too
        {"CREATE VIEW v AS SELECT 1 AS a FROM t\nGO", true},
        {"/* a\nGO\nb */ SELECT 1", true},
        {"SELECT 1 FROM t GO\nSELECT 2", false},
        {"[a\nGO] [GO\nb]", false},
    };
    for (const auto &t : texts)
        EXPECT_EQ(HasBatchSeparatorLine(QString::fromUtf8(t.text)), t.holds) << t.text;
}

// The head of a module's CREATE statement: its kind, the name it creates and a trigger's table,
// each where it stands in the text.
TEST(SqlText, CreateHeadNamesAndWhereTheyStand) {
    const struct {
        const char *text;
        const char *kind; // "" when no head is found
        const char *name; // the parts joined by "|", then the text the name spans
        const char *table;
    } cases[] = {
        {"CREATE PROCEDURE dbo.GetOrders AS SELECT 1", "PROCEDURE", "dbo|GetOrders dbo.GetOrders", ""},
        {"-- note\r\ncreate proc [my]]p];2 as select 1", "PROC", "my]p [my]]p]", ""},
        {"CREATE VIEW /* x */ [dbo] . \"v w\" AS SELECT 1", "VIEW", "dbo|v w [dbo] . \"v w\"", ""},
        {"CREATE VIEW Shop..v AS SELECT 1", "VIEW", "Shop||v Shop..v", ""},
        {"CREATE FUNCTION f(@a int) RETURNS int AS BEGIN RETURN @a END", "FUNCTION", "f f", ""},
        {"CREATE TRIGGER trOld ON dbo.Old FOR INSERT AS SET NOCOUNT ON", "TRIGGER", "trOld trOld", "dbo|Old dbo.Old"},
        {"CREATE TRIGGER [s].[t]\nON\n[s]\n.\n[u] AFTER UPDATE AS RETURN", "TRIGGER", "s|t [s].[t]", "s|u [s]\n.\n[u]"},
        {"CREATE TRIGGER t FOR INSERT AS RETURN", "", "", ""},
        {"CREATE TABLE t (a int)", "", "", ""},
        {"CREATE PROCEDURE dbo. @p int AS SELECT 1", "", "", ""},
        {"CREATE PROCEDURE @p AS SELECT 1", "", "", ""},
        {"CREATE PROCEDURE a.b.c.d.e AS SELECT 1", "", "", ""},
        {"SELECT 1", "", "", ""},
        {"", "", "", ""},
    };
    const auto shown = [](const QString &text, const NameInText &name) {
        return name.parts.isEmpty() ? QString()
                                    : name.parts.join(u'|') + u' ' + text.mid(name.start, name.end - name.start);
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const CreateHead head = ReadCreateHead(text);
        EXPECT_EQ(head.found ? head.kind : QString(), QString::fromUtf8(c.kind)) << c.text;
        if (!head.found)
            continue;
        EXPECT_EQ(shown(text, head.name), QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(shown(text, head.table), QString::fromUtf8(c.table)) << c.text;
    }
}

// A stored text is written to create its module under the catalog's owner and name (a trigger on
// its table) wherever it names another object; where it cannot be, or a line of it would cut the
// script, it goes into no script.
TEST(ModuleText, TextCreatesTheModuleItStandsFor) {
    const ModuleIdentity proc{.typeCode = otProcedure, .owner = "dbo", .name = "GetOrders_v1"};
    const ModuleIdentity ownProc{.typeCode = otProcedure, .owner = "own", .name = "p"};
    const ModuleIdentity trigger{
        .typeCode = otTrigger, .owner = "dbo", .name = "trOld", .tableOwner = "dbo", .table = "Current"};
    ModuleIdentity schemaTrigger{.typeCode = otTrigger,
                                 .owner = "Sales",
                                 .name = "tr",
                                 .tableOwner = "Sales",
                                 .table = "T",
                                 .triggerTakesTableSchema = true};
    const QString noHead = "the stored text of [dbo].[GetOrders_v1] does not begin with its CREATE statement, so a "
                           "script would drop it without making it again.";
    const struct {
        const char *what;
        ModuleIdentity identity;
        QString stored, text, refusal;
    } cases[] = {
        {"its own name, kept as written", proc, "CREATE PROCEDURE dbo.GetOrders_v1 AS SELECT 1",
         "CREATE PROCEDURE dbo.GetOrders_v1 AS SELECT 1", ""},
        {"no owner stands for dbo", proc, "create proc [GetOrders_v1] as select 1",
         "create proc [GetOrders_v1] as select 1", ""},
        {"the old name", proc, "CREATE PROCEDURE dbo.GetOrders AS\r\nSELECT 'GetOrders'",
         "CREATE PROCEDURE [dbo].[GetOrders_v1] AS\r\nSELECT 'GetOrders'", ""},
        {"the name in another case", proc, "CREATE PROCEDURE getorders_v1 AS SELECT 1",
         "CREATE PROCEDURE [dbo].[GetOrders_v1] AS SELECT 1", ""},
        {"another owner's object, named without owner", ownProc, "CREATE PROCEDURE p AS SELECT 1",
         "CREATE PROCEDURE [own].[p] AS SELECT 1", ""},
        {"a trigger on its table's old name", trigger, "CREATE TRIGGER trOld ON dbo.Old FOR INSERT AS SET NOCOUNT ON",
         "CREATE TRIGGER trOld ON [dbo].[Current] FOR INSERT AS SET NOCOUNT ON", ""},
        {"a renamed trigger on a renamed table", trigger, "CREATE TRIGGER [x] ON [Old] FOR INSERT AS RETURN",
         "CREATE TRIGGER [dbo].[trOld] ON [dbo].[Current] FOR INSERT AS RETURN", ""},
        {"2005: a trigger without schema is its table's", schemaTrigger,
         "CREATE TRIGGER tr ON Sales.T FOR INSERT AS RETURN", "CREATE TRIGGER tr ON Sales.T FOR INSERT AS RETURN", ""},
        {"2005: on a table without schema", schemaTrigger, "CREATE TRIGGER tr ON T FOR INSERT AS RETURN",
         "CREATE TRIGGER tr ON [Sales].[T] FOR INSERT AS RETURN", ""},
        {"no text (encrypted)", proc, "", "", noHead},
        {"a text of another kind", proc, "CREATE VIEW GetOrders_v1 AS SELECT 1", "", noHead},
        {"a line reading GO", proc, "CREATE PROCEDURE GetOrders_v1 AS SELECT 1 FROM t\nGO", "", GoLineRefusal()},
        {"a line reading GO, the name written anew", proc, "CREATE PROCEDURE p AS\n/*\nGO\n*/ SELECT 1", "",
         GoLineRefusal()},
    };
    for (const auto &c : cases) {
        const ScriptableText out = TextForScript(c.stored, c.identity);
        EXPECT_EQ(out.text, c.text) << c.what;
        EXPECT_EQ(out.refusal, c.refusal) << c.what;
    }
    // On 2000 a trigger named without owner is dbo's.
    schemaTrigger.triggerTakesTableSchema = false;
    EXPECT_EQ(TextForScript("CREATE TRIGGER tr ON Sales.T FOR INSERT AS RETURN", schemaTrigger).text,
              "CREATE TRIGGER [Sales].[tr] ON Sales.T FOR INSERT AS RETURN");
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
