// Object lists and object scripts as data, and the foreign-key and key texts.

#include "CatalogFixture.h"
#include "ado/Recordset.h"
#include "db/CatalogQuery.h"
#include "db/Gateway.h"
#include "db/ObjectLists.h"
#include "db/ObjectTypes.h"
#include "db/Owners.h"
#include "db/SchemaLookups.h"
#include "db/TableScript.h"
#include "platform/MsgBox.h"
#include "state/ErrorReport.h"
#include "support/Harness.h"

#include <QDateTime>

using namespace cattest;

TEST(BuildObjSQLString, FormA) {
    EXPECT_EQ(BuildObjSQLString(10, true, QString(), QString()),
              QStringLiteral("select name, refdate, id from sysobjects where OBJECTPROPERTY(id, N'IsProcedure') = 1 "
                             "and xtype <> 'S'  order by name"));
    EXPECT_EQ(BuildObjSQLString(50, false, QStringLiteral("O'Neil"), QString()),
              QStringLiteral("select name, refdate, id from sysobjects where OBJECTPROPERTY(id, N'IsUserTable') = 1 "
                             "and name = 'O''Neil'  order by name"));
    EXPECT_EQ(
        BuildObjSQLString(20, true, QString(), QStringLiteral("LIKE 'ab%'")),
        QStringLiteral("select name, refdate, id from sysobjects where (OBJECTPROPERTY(id, N'IsInlineFunction') = 1 "
                       "or OBJECTPROPERTY(id, N'IsScalarFunction') = 1  or OBJECTPROPERTY(id, N'IsTableFunction') = 1)"
                       " and xtype <> 'S'  and [name] LIKE 'ab%' order by name"));
    EXPECT_TRUE(
        BuildObjSQLString(30, false, QString(), QString()).contains(QStringLiteral("N'IsView') = 1 order by name")));
    EXPECT_TRUE(BuildObjSQLString(40, false, QString(), QString()).contains(QStringLiteral("N'IsTrigger') = 1")));
}

TEST(BuildObjSQLString, FormsBAndCIgnoreNameAndCondition) {
    const QString b = BuildObjSQLString(60, true, QStringLiteral("x"), QStringLiteral("LIKE 'a%'"));
    EXPECT_TRUE(b.startsWith(
        QStringLiteral("SELECT so.name AS name, so.refdate AS refdate, so.id AS id FROM sysreferences sr ")));
    EXPECT_TRUE(b.endsWith(QStringLiteral("scr.colid = sr.rkey1 ORDER BY so.name")));
    const QString c = BuildObjSQLString(80, true, QStringLiteral("x"), QStringLiteral("LIKE 'a%'"));
    EXPECT_TRUE(
        c.startsWith(QStringLiteral("SELECT DISTINCT si.name as [name], so2.refdate AS refdate, so2.id AS id  FROM ")));
    EXPECT_TRUE(c.contains(QStringLiteral("WHERE si.indid = 1 AND  si.name LIKE 'pk%' AND ")));
    EXPECT_FALSE(c.contains(QStringLiteral("'a%'")));
}

TEST(BuildObjSQLString, UnknownTypeShowsItsMessage) {
    qbltest::ExpectMsgBox(QStringLiteral("BuildObjSQLString, wrong object type passed"), vbOK,
                          QStringLiteral("Quorbel"), vbOKOnly);
    EXPECT_EQ(BuildObjSQLString(70, true, QString(), QString()),
              QStringLiteral("select name, refdate, id from sysobjects where  and xtype <> 'S'  order by name"));
}

TEST(ObjectArrays, ConvertRecordset) {
    QVector<tDbObject> records{{QStringLiteral("stale"), {}, 1, 0, {}}};
    int count = 5;
    ado::Recordset nothing;
    EXPECT_TRUE(ConvertRecordsetToTwoStrArray(nothing, records, count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(records.isEmpty());

    QVector<ado::ColumnInfo> cols(3);
    cols[0].name = QStringLiteral("name");
    cols[1].name = QStringLiteral("refdate");
    cols[2].name = QStringLiteral("id");
    ado::Recordset empty = ado::Recordset::FromData(cols, {});
    EXPECT_TRUE(ConvertRecordsetToTwoStrArray(empty, records, count));
    EXPECT_EQ(count, 0);

    ado::Recordset rs = ado::Recordset::FromData(
        cols, {{QStringLiteral("a"), QDateTime(QDate(2006, 8, 25), QTime(0, 0)), qint64(7)},
               {QStringLiteral("b"), QDateTime(QDate(2006, 8, 26), QTime(10, 30, 5)), qint64(9)}});
    EXPECT_TRUE(ConvertRecordsetToTwoStrArray(rs, records, count));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(records[1].strName, QStringLiteral("b"));
    EXPECT_EQ(records[0].strRefDate, QStringLiteral("8/25/06"));
    EXPECT_EQ(records[1].strRefDate, QStringLiteral("8/26/06 10:30:05 AM"));
    EXPECT_EQ(records[1].lngId, 9);
    EXPECT_TRUE(rs.Eof());

    ado::Recordset closed = ado::Recordset::New();
    EXPECT_FALSE(ConvertRecordsetToTwoStrArray(closed, records, count)); // 3704: silent

    ErrorReportRecorder recorder;
    ado::Recordset withNull = ado::Recordset::FromData(cols, {{QVariant(), QVariant(), qint64(1)}});
    EXPECT_FALSE(ConvertRecordsetToTwoStrArray(withNull, records, count));
    ASSERT_EQ(recorder.reports().size(), 1);
    EXPECT_EQ(recorder.reports().first().strModuleName, QStringLiteral("modArrays"));
}

namespace {

class ObjectLists : public CatalogTest {
protected:
    static QStringList Names(const QVector<tDbObject> &rows) {
        QStringList l;
        for (const tDbObject &row : rows)
            l << row.strName;
        return l;
    }
    // A text with its line breaks as the script pane shows them.
    static QString Unix(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }
    // The row of that name in rows (a default row when there is none).
    static tDbObject Row(const QVector<tDbObject> &rows, const QString &name) {
        for (const tDbObject &row : rows)
            if (row.strName == name)
                return row;
        return tDbObject();
    }
};

} // namespace

TEST_P(ObjectLists, TablesWithRepeatedNamesAcrossSchemas) {
    const QVector<tDbObject> rows = ReadObjectList(srv, otTable, db, QString());
    if (v9())
        EXPECT_EQ(Names(rows), (QStringList{"Customers", "Lines", "Log", "NcPk", "Odd]Name's ü x", "dbo.Orders",
                                            "Sales.Orders", "Plain", "Regions", "Ship"}));
    else
        EXPECT_EQ(Names(rows),
                  (QStringList{"Customers", "Lines", "Log", "NcPk", "Odd]Name's ü x", "Orders", "Plain", "Ship"}));
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows[0].lngId, objectId(QStringLiteral("Customers")));
    EXPECT_FALSE(rows[1].strRefDate.isEmpty());
    if (v9()) {
        EXPECT_EQ(Row(rows, QStringLiteral("Sales.Orders")).lngId, objectId(QStringLiteral("Sales.Orders")));
    }
}

TEST_P(ObjectLists, SynonymsAreInNoList) {
    if (!v9())
        GTEST_SKIP() << "synonyms exist from version 9 on";
    ASSERT_TRUE(exec(QStringLiteral("CREATE SYNONYM dbo.Clients FOR dbo.Customers")));
    ASSERT_TRUE(exec(QStringLiteral("CREATE SYNONYM dbo.abSynonym FOR dbo.abScalar")));
    for (const int type : {otTable, otView, otProcedure, otFunction, otTrigger})
        for (const tDbObject &row : ReadObjectList(srv, type, db, QString()))
            EXPECT_FALSE(row.strName.contains(QStringLiteral("Clients")) || row.strName == u"abSynonym")
                << "type " << type << ": " << row.strName.toStdString();
    EXPECT_EQ(Names(ReadObjectList(srv, otFunction, db, QStringLiteral("LIKE 'ab%'"))),
              (QStringList{"abInline", "abScalar", "abTable"}));
}

TEST_P(ObjectLists, FunctionSearchKeepsAllThreeKinds) {
    EXPECT_EQ(Names(ReadObjectList(srv, otFunction, db, QStringLiteral("LIKE 'ab%'"))),
              (QStringList{"abInline", "abScalar", "abTable"}));
    EXPECT_EQ(Names(ReadObjectList(srv, otFunction, db, QString())),
              (QStringList{"abInline", "abScalar", "abTable", "xyScalar"}));
    EXPECT_TRUE(ReadObjectList(srv, otView, db, QStringLiteral("LIKE 'zz%'")).isEmpty());
}

TEST_P(ObjectLists, RelationshipsAndConstraints) {
    const QVector<tDbObject> keys = ReadObjectList(srv, otRelationship, db, QString());
    EXPECT_EQ(Names(keys), (QStringList{"FK_Orders_Customers", "FK_Ship_Lines"}));
    ASSERT_FALSE(keys.isEmpty());
    EXPECT_EQ(Unix(ReadObjectScript(srv, otRelationship, db, keys[0].strName, keys[0].lngId, true)),
              QStringLiteral("TABLE Orders\nCONSTRAINT [FK_Orders_Customers]\nFOREIGN KEY [CustomerID]\n"
                             "REFERENCES [Customers] [CustomerID]"));
    const QVector<tDbObject> pks = ReadObjectList(srv, otConstraint, db, QString());
    QStringList expected{"PK_Customers", "PK_Lines", "PK_Odd]'s", "PK_Orders"};
    if (v9())
        expected.append(QStringLiteral("PK_SalesOrders"));
    EXPECT_EQ(Names(pks), expected);
    EXPECT_EQ(Row(pks, QStringLiteral("PK_Orders")).lngId, objectId(QStringLiteral("Orders"))); // the table's id
    EXPECT_EQ(Unix(ReadObjectScript(srv, otConstraint, db, QStringLiteral("PK_Orders"), 0, true)),
              Unix(GetConstraintText(srv, QStringLiteral("PK_Orders"), db)));
}

// A list query that fails makes no list: it raises, so that no caller takes it for "none".
TEST_P(ObjectLists, UnknownTypeGivesBothMessagesAndNoList) {
    const QString bad =
        QStringLiteral("select name, refdate, id from sysobjects where  and xtype <> 'S'  order by name");
    qbltest::ExpectMsgBox(QStringLiteral("BuildObjSQLString, wrong object type passed"), vbOK);
    qbltest::ExpectMsgBox(ExpectedGatewayFailure(srv, db, bad), vbOK, QString(), vbExclamation);
    EXPECT_THROW(ReadObjectList(srv, otIndex, db, QString()), tCatalogReadFailed);
    qbltest::ExpectMsgBox(QStringLiteral("SHOULDN't HAPPEN"), vbOK);
    EXPECT_EQ(ReadObjectScript(srv, otIndex, db, QStringLiteral("Log"), 5, false), QString());
}

TEST_P(ObjectLists, ScriptByType) {
    EXPECT_EQ(Unix(ReadObjectScript(srv, otTable, db, QStringLiteral("Log"), objectId(QStringLiteral("Log")), true)),
              QStringLiteral("[LogID] [int] IDENTITY(100,5) NOT NULL\n[Msg] [varchar] (200) NULL\n\n"
                             "CLUSTERED INDEX [CIX_Log] ([LogID])\n"));
    // By id: the columns and their identity come from the id, whatever the name.
    EXPECT_TRUE(Unix(ReadObjectScript(srv, otTable, db, QStringLiteral("Plain"), objectId(QStringLiteral("Log")), true))
                    .startsWith(QStringLiteral("[LogID] [int] IDENTITY(100,5) NOT NULL\n[Msg]")));
    EXPECT_EQ(Unix(ReadObjectScript(srv, otProcedure, db, QStringLiteral("abProc"), 0, false)),
              QStringLiteral("CREATE PROCEDURE [abProc]\nAS\nRETURN 0"));
    EXPECT_EQ(ReadObjectScript(srv, otProcedure, db, QStringLiteral("Nope"), 0, false), QString());
}

TEST_P(ObjectLists, FetchErrorIsRaised) {
    const QString sql = QStringLiteral("SELECT text FROM syscomments sc INNER JOIN sysobjects so ON sc.id = so.id "
                                       "WHERE so.name = 'abProc' ORDER BY sc.colid");
    qbltest::ExpectMsgBox(ExpectedGatewayFailure(srv, QStringLiteral("NoSuchDb"), sql), vbOK, QString(), vbExclamation);
    EXPECT_ANY_THROW(ReadObjectScript(srv, otProcedure, QStringLiteral("NoSuchDb"), QStringLiteral("abProc"), 0, true));
}

TEST_P(ObjectLists, RepeatedNamesReadTheirOwnScripts) {
    if (!v9())
        GTEST_SKIP() << "repeated names are qualified from version 9 on";
    const QVector<tDbObject> procs = ReadObjectList(srv, otProcedure, db, QString());
    const tDbObject sales = Row(procs, QStringLiteral("Sales.GetOrders"));
    ASSERT_GE(sales.lngId, 1);
    EXPECT_EQ(sales.strOwner, QStringLiteral("Sales"));
    EXPECT_GE(Row(procs, QStringLiteral("dbo.GetOrders")).lngId, 1);
    EXPECT_EQ(Unix(ReadObjectScript(srv, otProcedure, db, sales.strName, sales.lngId, true)),
              QStringLiteral("CREATE PROCEDURE [Sales].[GetOrders]\nAS\nSELECT [OrderID] FROM [Sales].[Orders]"));

    const tDbObject orders = Row(ReadObjectList(srv, otTable, db, QString()), QStringLiteral("Sales.Orders"));
    EXPECT_EQ(Unix(ReadObjectScript(srv, otTable, db, orders.strName, orders.lngId, true)),
              QStringLiteral("[OrderID] [int] IDENTITY(10,2) NOT NULL\n[Region] [nvarchar] (20) NULL\n\n"
                             "CONSTRAINT [PK_SalesOrders] PRIMARY KEY CLUSTERED ([OrderID])\n"));
}

TEST_P(ObjectLists, QualifyDuplicateNames) {
    if (!v9())
        GTEST_SKIP() << "schemas exist from version 9 on";
    QVector<tDbObject> records{{QStringLiteral("Orders"), {}, objectId(QStringLiteral("dbo.Orders")), 0, {}},
                               {QStringLiteral("Orders"), {}, objectId(QStringLiteral("Sales.Orders")), 0, {}},
                               {QStringLiteral("Products"), {}, 1, 0, {}}};
    QualifyDuplicateNames(srv, otTable, db, records, 3);
    EXPECT_EQ(records[0].strName, QStringLiteral("dbo.Orders"));
    EXPECT_EQ(records[1].strName, QStringLiteral("Sales.Orders"));
    EXPECT_EQ(records[1].strOwner, QStringLiteral("Sales"));
    EXPECT_EQ(records[2].strName, QStringLiteral("Products"));
    EXPECT_EQ(records[2].strOwner, QString());
}

TEST_P(ObjectLists, KeyTexts) {
    EXPECT_EQ(Lines(GetForeignKeyText(srv, QStringLiteral("FK_Orders_Customers"), db)),
              (QStringList{"TABLE Orders", "CONSTRAINT [FK_Orders_Customers]", "FOREIGN KEY [CustomerID]",
                           "REFERENCES [Customers] [CustomerID]"}));
    // Two column pairs: the first pair only.
    EXPECT_EQ(Lines(GetForeignKeyText(srv, QStringLiteral("FK_Ship_Lines"), db)),
              (QStringList{"TABLE Ship", "CONSTRAINT [FK_Ship_Lines]", "FOREIGN KEY [OrderID]",
                           "REFERENCES [Lines] [OrderID]"}));
    EXPECT_EQ(GetForeignKeyText(srv, QStringLiteral("Nope"), db), QString());
    EXPECT_EQ(GetForeignKeyTextById(srv, objectId(QStringLiteral("FK_Ship_Lines")), db),
              GetForeignKeyText(srv, QStringLiteral("FK_Ship_Lines"), db));

    EXPECT_EQ(GetConstraintText(srv, QStringLiteral("PK_Orders"), db),
              QStringLiteral(
                  "CONSTRAINT [PK_Orders] \r\nPRIMARY KEY CLUSTERED \r\nON COLUMN [OrderID]\r\nON TABLE [Orders]"));
    EXPECT_EQ(
        GetConstraintText(srv, QStringLiteral("PK_Odd]'s"), db),
        QStringLiteral(
            "CONSTRAINT [PK_Odd]]'s] \r\nPRIMARY KEY CLUSTERED \r\nON COLUMN [a]]b]\r\nON TABLE [Odd]]Name's ü x]"));
    EXPECT_TRUE(GetConstraintText(srv, QStringLiteral("PK_Lines"), db).contains(QStringLiteral("ON COLUMN [OrderID]")));
    EXPECT_EQ(GetConstraintText(srv, QStringLiteral("PK_NcPk"), db), QString()); // not clustered
    EXPECT_EQ(GetConstraintText(srv, QStringLiteral("Nope"), db), QString());
}

TEST_P(ObjectLists, NamesWithQuotesBracketsBlanksAndUmlautsInEveryQuery) {
    ASSERT_TRUE(exec(QStringLiteral("CREATE TABLE [Kind ü'x]]] ([a]]b] [int] NULL, CONSTRAINT [FK_Odd]]'s ü] "
                                    "FOREIGN KEY ([a]]b]) REFERENCES [Odd]]Name's ü x] ([a]]b]))")));
    ASSERT_TRUE(exec(QStringLiteral("CREATE PROCEDURE [Pröc ]]x's] AS RETURN 1")));
    const QString proc = QStringLiteral("Pröc ]x's");
    EXPECT_EQ(GetObjectText(srv, proc, db, otProcedure), QStringLiteral("CREATE PROCEDURE [Pröc ]]x's] AS RETURN 1"));
    EXPECT_EQ(GetSchemaForObject(srv, db, proc, otProcedure), QStringLiteral("dbo"));
    EXPECT_EQ(GetOwner(srv, db, proc, otProcedure), QStringLiteral("dbo"));
    EXPECT_EQ(GetExtendedObjectName(srv, db, proc, otProcedure, 0), QStringLiteral("[Pröc ]]x's]"));
    EXPECT_EQ(Lines(GetForeignKeyText(srv, QStringLiteral("FK_Odd]'s ü"), db)),
              (QStringList{"TABLE Kind ü'x]", "CONSTRAINT [FK_Odd]]'s ü]", "FOREIGN KEY [a]]b]",
                           "REFERENCES [Odd]]Name's ü x] [a]]b]"}));
    // The list query with a name, as the compare-all run sends it.
    ado::Recordset rs;
    ASSERT_NE(ExecAdoCmdRSText(srv, BuildObjSQLString(otTable, true, QStringLiteral("Kind ü'x]"), QString()), rs, db),
              -1);
    QVector<tDbObject> records;
    int count = 0;
    ASSERT_TRUE(ConvertRecordsetToTwoStrArray(rs, records, count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(records[0].strName, QStringLiteral("Kind ü'x]"));
    // A typed search text goes into LIKE with its quotes doubled.
    const QVector<tDbObject> found = ReadObjectList(srv, otProcedure, db, QStringLiteral("LIKE 'Pröc ]x''%'"));
    EXPECT_EQ(Names(found), QStringList{proc});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(ReadObjectScript(srv, otProcedure, db, found[0].strName, found[0].lngId, true),
              QStringLiteral("CREATE PROCEDURE [Pröc ]]x's] AS RETURN 1"));
    QString table = QStringLiteral("Kind ü'x]");
    EXPECT_EQ(GetNumberOfRecordsInTable(srv, table, db), 0);
}

TEST_P(ObjectLists, KeyTextFailures) {
    const QString fkSql = QStringLiteral(
        "SELECT so.name AS foreignkey, scf.name AS foreigncolumn, sor.name AS referencedtable, scr.name AS "
        "referencedcolumn, "
        "sof.name AS tablename FROM sysreferences sr INNER JOIN sysobjects so ON sr.constid = so.id "
        "INNER JOIN sysobjects sof ON sof.id = sr.fkeyid INNER JOIN sysobjects sor ON sor.id = sr.rkeyid "
        "INNER JOIN syscolumns scf ON scf.id = sof.id AND scf.colid = sr.fkey1 "
        "INNER JOIN syscolumns scr ON scr.id = sor.id AND scr.colid = sr.rkey1 WHERE so.name = 'FK' ORDER BY scf.name");
    qbltest::ExpectMsgBox(ExpectedGatewayFailure(srv, QStringLiteral("NoSuchDb"), fkSql), vbOK, QString(),
                          vbExclamation);
    // a key text that was not read is no key that is not there
    EXPECT_THROW(GetForeignKeyText(srv, QStringLiteral("FK"), QStringLiteral("NoSuchDb")), tCatalogReadFailed);
}

INSTANTIATE_TEST_SUITE_P(Versions, ObjectLists, ::testing::Values(Mode::Sql2000, Mode::Sql2005Rtm, Mode::Sql2005Sp2),
                         ModeName);
