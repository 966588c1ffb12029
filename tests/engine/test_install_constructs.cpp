// Constructs install scripts of the SQL Server 2000/2005 era use, each as a table of statements
// and the answers (or error numbers) the server gives, in the 2000 and the 2005 version mode:
// table-level keys, computed columns, #temporary tables changed after they were made, savepoints,
// variables assigned in UPDATE, positioned changes through a cursor, IDENTITY() in SELECT INTO,
// DBCC CHECKIDENT, reads of master, and the catalog views and object properties scripts test.

#include <gtest/gtest.h>

#include "test_answer_support.h"

using namespace qbl::engine;

namespace {

const char *kShop = R"sql(CREATE DATABASE Shop
GO
USE Shop
GO
CREATE TABLE Items (
    ItemID int IDENTITY(1, 1) NOT NULL PRIMARY KEY,
    Name varchar(20) NOT NULL,
    Qty int NOT NULL,
    Price money NOT NULL,
    Total AS Qty * Price,
    Stamp AS getdate()
)
CREATE TABLE ItemLog (ItemID int, Total money, Event varchar(10))
GO
CREATE TRIGGER ItemsChanged ON Items FOR INSERT, UPDATE AS
INSERT ItemLog SELECT ItemID, Total, 'new' FROM inserted
INSERT ItemLog SELECT ItemID, Total, 'old' FROM deleted
GO
INSERT Items (Name, Qty, Price) VALUES ('bolt', 10, 0.25)
INSERT Items (Name, Qty, Price) VALUES ('nut', 4, 0.10)
INSERT Items (Name, Qty, Price) VALUES ('gear', 1, 12.00)
DELETE ItemLog
GO
)sql";

using Case = qbltest::AnswerCase;
using ErrorCase = qbltest::ErrorCase;

class InstallConstructs : public qbltest::AnswerTableTest {
protected:
    void SetUp() override { open("installconstructs", kShop, "Shop"); }
};

TEST_P(InstallConstructs, TableLevelPrimaryKeyColumnsBecomeNotNull) {
    expectErrors({
        {"CREATE TABLE Pairs (a int, b int, PRIMARY KEY (a, b))", 0},
        {"CREATE TABLE Named (a int, b varchar(5), CONSTRAINT PK_Named PRIMARY KEY CLUSTERED (b))", 0},
        // a column that says NULL keeps it, and the key refuses it
        {"CREATE TABLE Stated (a int NULL, PRIMARY KEY (a))", 8111},
        {"INSERT Pairs VALUES (1, NULL)", 515},
        {"INSERT Pairs VALUES (1, 2)", 0},
        {"INSERT Pairs VALUES (1, 2)", 2627},
    });
    expectAnswers({
        {"SELECT name, isnullable FROM syscolumns WHERE id IN (OBJECT_ID('Pairs'), OBJECT_ID('Named')) "
         "ORDER BY id, colid",
         "a|0;b|0;a|1;b|0"},
    });
}

TEST_P(InstallConstructs, ComputedColumnsWithGetdateAndPersisted) {
    expectAnswers({
        {"SELECT Name, Total, CASE WHEN DATEDIFF(minute, Stamp, getdate()) = 0 THEN 'now' END FROM Items "
         "ORDER BY ItemID",
         "bolt|2.5000|now;nut|0.4000|now;gear|12.0000|now"},
        {"SELECT COLUMNPROPERTY(OBJECT_ID('Items'), 'Stamp', 'IsComputed')", "1"},
    });
    const int persisted = v9() ? 0 : 102; // PERSISTED came with 2005
    expectErrors({
        {"CREATE TABLE Lines (Qty int, Price money, Total AS Qty * Price PERSISTED)", persisted},
        {"CREATE TABLE Codes (Code varchar(5) NOT NULL, Big AS UPPER(Code) PERSISTED NOT NULL "
         "CONSTRAINT UQ_Codes UNIQUE)",
         persisted},
        {"CREATE TABLE Moments (id int, Made AS getdate(), Who AS user_name())", 0},
        {"INSERT Moments (id) VALUES (1)", 0},
        {"UPDATE Items SET Total = 1", 271},
    });
    if (v9())
        expectAnswers({
            {"INSERT Lines VALUES (3, 2.50) SELECT Total FROM Lines", "7.5000"},
            {"INSERT Codes (Code) VALUES ('ab') SELECT Big FROM Codes", "AB"},
        });
}

TEST_P(InstallConstructs, TriggersSeeComputedColumnsInInsertedAndDeleted) {
    expectAnswers({
        {"UPDATE Items SET Qty = Qty * 2 WHERE Name = 'nut' SELECT ItemID, Total, Event FROM ItemLog ORDER BY Event",
         "2|0.8000|new;2|0.4000|old"},
    });
}

TEST_P(InstallConstructs, TemporaryTablesChangeAfterTheyWereMade) {
    expectAnswers({
        {"CREATE TABLE #Pick (id int IDENTITY(1, 1), ItemID int, Qty int)\n"
         "CREATE INDEX ix_pick ON #Pick (ItemID)\n"
         "CREATE UNIQUE INDEX ux_pick ON #Pick (id)\n"
         "INSERT #Pick (ItemID, Qty) VALUES (1, 3)\n"
         "SET IDENTITY_INSERT #Pick ON\n"
         "INSERT #Pick (id, ItemID, Qty) VALUES (10, 2, 1)\n"
         "SET IDENTITY_INSERT #Pick OFF\n"
         "INSERT #Pick (ItemID, Qty) VALUES (3, 1)\n"
         "ALTER TABLE #Pick ADD Note varchar(10) NOT NULL DEFAULT 'none', Seq int IDENTITY(5, 5)\n"
         "ALTER TABLE #Pick ADD CONSTRAINT PK_Pick PRIMARY KEY (id)\n"
         "ALTER TABLE #Pick ALTER COLUMN Note varchar(20) NULL\n"
         "ALTER TABLE #Pick DROP COLUMN Seq\n"
         "UPDATE i SET Qty = i.Qty - p.Qty FROM Items i INNER JOIN #Pick p ON p.ItemID = i.ItemID WHERE p.id < 11\n"
         "DELETE #Pick FROM #Pick INNER JOIN Items ON Items.ItemID = #Pick.ItemID WHERE Items.Name = 'nut'\n"
         "SELECT p.id, p.ItemID, p.Note, i.Qty FROM #Pick p INNER JOIN Items i ON i.ItemID = p.ItemID ORDER BY p.id",
         "1|1|none|7;11|3|none|1"},
    });
    expectErrors({
        {"CREATE TABLE #Few (a int, b int) INSERT #Few VALUES (1, 1) INSERT #Few VALUES (1, 2) "
         "CREATE UNIQUE INDEX u ON #Few (a)",
         1505},
        {"CREATE TABLE #Few2 (a int) CREATE INDEX x ON #Few2 (nope)", 1911},
        {"CREATE TABLE #Few3 (a int) SET IDENTITY_INSERT #Few3 ON", 8106},
        {"CREATE TABLE #Few4 (id int IDENTITY, a int) INSERT #Few4 (id, a) VALUES (1, 1)", 544},
        {"CREATE TABLE #Few5 (id int IDENTITY, a int) SET IDENTITY_INSERT #Few5 ON INSERT #Few5 (a) VALUES (1)", 545},
        {"CREATE TABLE #Few6 (a int) ALTER TABLE #Few6 DROP COLUMN nope", 4924},
        {"CREATE TABLE #Few7 (a int) ALTER TABLE #Few7 ADD a int", 2705},
        {"ALTER TABLE #Missing ADD a int", 208},
    });
}

TEST_P(InstallConstructs, TemporaryTablesChangedThroughAnAlias) {
    expectAnswers({
        {"CREATE TABLE #Want (Name varchar(20), Qty int, Price money NULL)\n"
         "INSERT #Want (Name, Qty) VALUES ('bolt', 2)\n"
         "INSERT #Want (Name, Qty) VALUES ('nut', 5)\n"
         "INSERT #Want (Name, Qty) VALUES ('none', 1)\n"
         "UPDATE w SET Price = i.Price * w.Qty FROM #Want w INNER JOIN Items i ON i.Name = w.Name\n"
         "DELETE w FROM #Want w WHERE w.Price IS NULL\n"
         "SELECT Name, Price FROM #Want ORDER BY Name",
         "bolt|0.5000;nut|0.5000"},
        // the table named in its own FROM clause: each of its rows once
        {"CREATE TABLE #Twice (a int) INSERT #Twice VALUES (1) INSERT #Twice VALUES (2)\n"
         "UPDATE #Twice SET a = #Twice.a * 10 FROM #Twice WHERE #Twice.a > 1 SELECT a FROM #Twice ORDER BY a",
         "1;20"},
    });
}

TEST_P(InstallConstructs, SavepointsUndoWhatCameAfterThem) {
    expectAnswers({
        {"BEGIN TRAN\n"
         "UPDATE Items SET Qty = 100 WHERE ItemID = 1\n"
         "SAVE TRANSACTION BeforeNut\n"
         "UPDATE Items SET Qty = 200 WHERE ItemID = 2\n"
         "SAVE TRAN BeforeGear\n"
         "UPDATE Items SET Qty = 300 WHERE ItemID = 3\n"
         "ROLLBACK TRAN BeforeNut\n"
         "SELECT @@TRANCOUNT\n"
         "COMMIT\n",
         "1"},
        {"SELECT Qty FROM Items ORDER BY ItemID", "100;4;1"},
        // a savepoint name used twice: the later one
        {"BEGIN TRAN SAVE TRAN s UPDATE Items SET Qty = 1 SAVE TRAN s UPDATE Items SET Qty = 2 ROLLBACK TRAN s "
         "COMMIT SELECT SUM(Qty) FROM Items",
         "3"},
        // a name that is no savepoint rolls the whole transaction back
        {"BEGIN TRAN Outer1 UPDATE Items SET Qty = 50 ROLLBACK TRAN Outer1 SELECT @@TRANCOUNT, SUM(Qty) FROM Items",
         "0|3"},
    });
    expectErrors({{"SAVE TRANSACTION nowhere", 628}});
}

TEST_P(InstallConstructs, UpdateAssignsVariablesRowByRow) {
    expectAnswers({
        {"DECLARE @q int UPDATE Items SET @q = Qty = Qty + 1 WHERE ItemID = 2 SELECT @q", "5"},
        // a running number through the rows
        {"DECLARE @n int SET @n = 0 UPDATE Items SET @n = @n + 1, Qty = @n * 10 SELECT @n", "3"},
        {"SELECT ItemID, Qty FROM Items ORDER BY ItemID", "1|10;2|20;3|30"},
        {"DECLARE @last varchar(20) UPDATE Items SET @last = Name WHERE ItemID > 5 SELECT ISNULL(@last, 'none')",
         "none"},
        {"DECLARE @p money UPDATE i SET @p = i.Price FROM Items i WHERE i.Name = 'gear' SELECT @p", "12.0000"},
    });
    expectErrors({{"UPDATE Items SET @nope = 1", 137}, {"DECLARE @v int UPDATE Items SET @v = Nope = 1", 207}});
}

TEST_P(InstallConstructs, PositionedChangesThroughACursor) {
    expectAnswers({
        {"DECLARE c CURSOR FOR SELECT ItemID, Name FROM Items ORDER BY ItemID FOR UPDATE OF Qty\n"
         "OPEN c\n"
         "FETCH NEXT FROM c\n"
         "FETCH NEXT FROM c\n"
         "UPDATE Items SET Qty = 0 WHERE CURRENT OF c\n"
         "FETCH NEXT FROM c\n"
         "DELETE Items WHERE CURRENT OF c\n"
         "CLOSE c DEALLOCATE c\n"
         "SELECT 'left', ItemID, Qty FROM Items ORDER BY ItemID",
         "1|bolt"},
        {"SELECT ItemID, Qty FROM Items ORDER BY ItemID", "1|10;2|0"},
    });
    expectErrors({
        {"DECLARE d CURSOR FOR SELECT ItemID FROM Items OPEN d UPDATE Items SET Qty = 1 WHERE CURRENT OF d", 16930},
        {"UPDATE Items SET Qty = 1 WHERE CURRENT OF nowhere", 16916},
    });
}

TEST_P(InstallConstructs, IdentityFunctionInSelectInto) {
    expectAnswers({
        {"SELECT IDENTITY(int, 100, 10) AS Seq, Name INTO #Numbered FROM Items ORDER BY Name SELECT * FROM #Numbered",
         "100|bolt;110|gear;120|nut"},
        {"SELECT Seq = IDENTITY(smallint), Name INTO Numbered FROM Items WHERE Qty > 1 ORDER BY ItemID\n"
         "INSERT Numbered (Name) VALUES ('more')\n"
         "SELECT Seq, Name FROM Numbered",
         "1|bolt;2|nut;3|more"},
        {"SELECT COLUMNPROPERTY(OBJECT_ID('Numbered'), 'Seq', 'IsIdentity'), IDENT_SEED('Numbered')", "1|1"},
    });
    // anywhere else the function is refused
    expectErrors(
        {{"SELECT IDENTITY(int, 1, 1) AS Seq, Name FROM Items", 177}, {"UPDATE Items SET Qty = IDENTITY(int)", 177}});
}

TEST_P(InstallConstructs, CheckIdentReportsAndReseeds) {
    const ExecResult out = run(QStringLiteral("DBCC CHECKIDENT ('Items', NORESEED)"));
    ASSERT_EQ(out.messages.size(), 2);
    EXPECT_EQ(out.messages.first(),
              QStringLiteral("Checking identity information: current identity value '3', current column value '3'."));
    expectAnswers({
        {"DBCC CHECKIDENT ('Items', RESEED, 20) INSERT Items (Name, Qty, Price) VALUES ('cog', 1, 1) "
         "SELECT MAX(ItemID) FROM Items",
         "21"},
        // an empty table gives the new value itself to its first row
        {"CREATE TABLE Fresh (id int IDENTITY(1, 1), a int) DBCC CHECKIDENT (Fresh, RESEED, 7) WITH NO_INFOMSGS "
         "INSERT Fresh (a) VALUES (1) SELECT id FROM Fresh",
         "7"},
        // without a value, the identity catches up with the rows
        {"DBCC CHECKIDENT ('Items', RESEED, 1) WITH NO_INFOMSGS DBCC CHECKIDENT ('Items') WITH NO_INFOMSGS "
         "INSERT Items (Name, Qty, Price) VALUES ('y', 1, 1) SELECT MAX(ItemID) FROM Items",
         "22"},
    });
    expectErrors({
        {"DBCC CHECKIDENT ('ItemLog')", 7997},
        {"DBCC CHECKIDENT ('Nowhere')", 2501},
        {"DBCC CHECKIDENT ('Items', SOMETIMES)", 102},
        {"DBCC SHRINKDATABASE (Shop)", 40517},
    });
}

TEST_P(InstallConstructs, GuardsReadMasterBeforeTheyAddLogins) {
    expectAnswers({
        {"IF NOT EXISTS (SELECT * FROM master.dbo.syslogins WHERE name = N'shop_app')\n"
         "    EXEC sp_addlogin N'shop_app', N'secret', N'Shop'\n"
         "IF NOT EXISTS (SELECT * FROM master.dbo.syslogins WHERE loginname = N'shop_app')\n"
         "    EXEC sp_addlogin N'shop_app', N'secret', N'Shop'\n"
         "SELECT name, dbname FROM master.dbo.syslogins WHERE name = N'shop_app'",
         "shop_app|Shop"},
    });
    // a write to master is still refused inside a transaction that read it
    expectErrors({{"BEGIN TRAN IF NOT EXISTS (SELECT * FROM master.dbo.syslogins WHERE name = N'x') "
                   "EXEC sp_addlogin N'x', N'y'",
                   3906},
                  {"ROLLBACK", 0}});
}

TEST_P(InstallConstructs, CatalogViewsDescribeParametersAndColumns) {
    run(QStringLiteral("CREATE PROCEDURE dbo.Restock @ItemID int, @Qty smallint = 1, @Note nvarchar(30) OUTPUT AS "
                       "SET @Note = N'ok'"));
    run(QStringLiteral("CREATE FUNCTION dbo.Worth (@Qty int, @Price decimal(9, 2)) RETURNS decimal(18, 2) AS "
                       "BEGIN RETURN @Qty * @Price END"));
    run(QStringLiteral(
        "CREATE FUNCTION dbo.Cheap () RETURNS TABLE AS RETURN (SELECT Name FROM Items WHERE Price < 1)"));
    run(QStringLiteral("CREATE TABLE Kinds (k nchar(4), v varchar(7), t text, d datetime, s smalldatetime, i int)"));
    expectAnswers({
        {"SELECT SPECIFIC_NAME, ORDINAL_POSITION, PARAMETER_NAME, PARAMETER_MODE, IS_RESULT, DATA_TYPE, "
         "CHARACTER_MAXIMUM_LENGTH, CHARACTER_OCTET_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE "
         "FROM INFORMATION_SCHEMA.PARAMETERS ORDER BY SPECIFIC_NAME, ORDINAL_POSITION",
         "Restock|1|@ItemID|IN|NO|int|NULL|NULL|10|0;Restock|2|@Qty|IN|NO|smallint|NULL|NULL|5|0;"
         "Restock|3|@Note|INOUT|NO|nvarchar|30|60|NULL|NULL;"
         "Worth|1|@Qty|IN|NO|int|NULL|NULL|10|0;Worth|2|@Price|IN|NO|decimal|NULL|NULL|9|2"},
        {"SELECT ROUTINE_NAME, ROUTINE_TYPE, ISNULL(DATA_TYPE, '-') FROM INFORMATION_SCHEMA.ROUTINES "
         "ORDER BY ROUTINE_NAME",
         "Cheap|FUNCTION|TABLE;Restock|PROCEDURE|-;Worth|FUNCTION|decimal"},
        {"SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, CHARACTER_OCTET_LENGTH, DATETIME_PRECISION "
         "FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'Kinds' ORDER BY ORDINAL_POSITION",
         "k|nchar|4|8|NULL;v|varchar|7|7|NULL;t|text|2147483647|2147483647|NULL;d|datetime|NULL|NULL|3;"
         "s|smalldatetime|NULL|NULL|0;i|int|NULL|NULL|NULL"},
    });
    // the catalog's names and texts are Unicode: two bytes a character
    expectAnswers({{"SELECT DATALENGTH(c.text), 2 * LEN(c.text), DATALENGTH(o.name) FROM syscomments c "
                    "INNER JOIN sysobjects o ON o.id = c.id WHERE c.id = OBJECT_ID('Restock')",
                    "214|214|14"}});
    if (v9())
        expectAnswers({{"CREATE TABLE Wide (v nvarchar(max)) SELECT CHARACTER_MAXIMUM_LENGTH, CHARACTER_OCTET_LENGTH "
                        "FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'Wide'",
                        "-1|-1"}});
}

TEST_P(InstallConstructs, ObjectPropertiesOfTriggersModulesAndConstraints) {
    run(QStringLiteral("CREATE TRIGGER ItemsGone ON Items INSTEAD OF DELETE AS SELECT 1"));
    run(QStringLiteral("CREATE VIEW Cheap WITH SCHEMABINDING AS SELECT Name FROM dbo.Items WHERE Price < 1"));
    run(QStringLiteral("CREATE VIEW Dear AS SELECT Name FROM dbo.Items WHERE Price > 1"));
    run(QStringLiteral("ALTER TABLE ItemLog WITH NOCHECK ADD CONSTRAINT CK_Event CHECK (Event IN ('new', 'old'))"));
    run(QStringLiteral("ALTER TABLE Items ADD CONSTRAINT CK_Qty CHECK (Qty >= 0)"));
    expectAnswers({
        {"SELECT name, OBJECTPROPERTY(id, 'ExecIsInsertTrigger'), OBJECTPROPERTY(id, 'ExecIsUpdateTrigger'), "
         "OBJECTPROPERTY(id, 'ExecIsDeleteTrigger'), OBJECTPROPERTY(id, 'ExecIsAfterTrigger'), "
         "OBJECTPROPERTY(id, 'ExecIsInsteadOfTrigger'), OBJECTPROPERTY(id, 'ExecIsTriggerDisabled') "
         "FROM sysobjects WHERE xtype = 'TR' ORDER BY name",
         "ItemsChanged|1|1|0|1|0|0;ItemsGone|0|0|1|0|1|0"},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('Items'), 'ExecIsInsertTrigger')", "NULL"},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('Cheap'), 'IsSchemaBound'), OBJECTPROPERTY(OBJECT_ID('Dear'), "
         "'IsSchemaBound')",
         "1|0"},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('CK_Event'), 'CnstIsNotTrusted'), OBJECTPROPERTY(OBJECT_ID('CK_Qty'), "
         "'CnstIsNotTrusted')",
         "1|0"},
        // a disabled trigger reads as such and does not fire
        {"ALTER TABLE Items DISABLE TRIGGER ItemsChanged UPDATE Items SET Qty = 9 "
         "SELECT OBJECTPROPERTY(OBJECT_ID('ItemsChanged'), 'ExecIsTriggerDisabled'), COUNT(*) FROM ItemLog",
         "1|0"},
        {"ALTER TABLE Items ENABLE TRIGGER ALL UPDATE Items SET Qty = 8 WHERE ItemID = 1 "
         "SELECT OBJECTPROPERTY(OBJECT_ID('ItemsChanged'), 'ExecIsTriggerDisabled'), COUNT(*) FROM ItemLog",
         "0|2"},
    });
    expectErrors({{"ALTER TABLE ItemLog DISABLE TRIGGER ItemsChanged", 4920}});
}

TEST_P(InstallConstructs, TheVersionsRefuseWhatTheyDoNotHave) {
    // 2005 syntax is a syntax error on 2000; what 2005 has and the engine does not run fails with 40517
    const int only2005 = v9() ? 0 : 102;
    expectErrors({
        {"DECLARE @n int SET @n = 2 SELECT TOP (@n) Name FROM Items", only2005},
        {"SELECT Name FROM Items EXCEPT SELECT Name FROM Items WHERE Qty > 5", v9() ? 0 : 156},
        {"SELECT Name FROM Items INTERSECT SELECT Name FROM Items WHERE Qty > 5", v9() ? 0 : 156},
        {"DELETE ItemLog OUTPUT deleted.ItemID WHERE ItemID = 1", only2005},
        {"INSERT ItemLog (ItemID) OUTPUT inserted.ItemID VALUES (1)", only2005},
        {"WITH x AS (SELECT 1 AS a) INSERT ItemLog (ItemID) SELECT a FROM x", v9() ? 0 : 156},
        // a column may be called Output
        {"CREATE TABLE Flags (Output int) INSERT Flags (Output) VALUES (1) UPDATE Flags SET Output = 2 "
         "WHERE Output IS NOT NULL DELETE Flags WHERE Output = 2",
         0},
    });
    if (v9())
        expectAnswers({
            {"DECLARE @n int SET @n = 2 SELECT TOP (@n) Name FROM Items ORDER BY Name", "bolt;gear"},
            {"SELECT Name FROM Items EXCEPT SELECT Name FROM Items WHERE Qty > 5 ORDER BY Name", "gear;nut"},
            {"SELECT Name FROM Items INTERSECT SELECT Name FROM Items WHERE Qty > 5", "bolt"},
        });
}

TEST_P(InstallConstructs, OutputClauseReturnsTheRowsAChangeMade) {
    if (!v9())
        return; // 2000 has no OUTPUT clause (TheVersionsRefuseWhatTheyDoNotHave)
    // a trigger that adds a row to its own table: OUTPUT shows the statement's rows, not the trigger's
    run(QStringLiteral("CREATE TRIGGER ItemLogEcho ON ItemLog FOR INSERT AS INSERT ItemLog (ItemID, Event) "
                       "SELECT ItemID, 'echo' FROM inserted WHERE Event <> 'echo'"));
    expectAnswers({
        {"DECLARE @t TABLE (e varchar(10)) INSERT ItemLog (ItemID, Event) OUTPUT inserted.Event INTO @t "
         "VALUES (1, 'a') SELECT e FROM @t",
         "a"},
        {"SELECT COUNT(*) FROM ItemLog", "2"},
        // new and old values of each row side by side, computed columns too
        {"DECLARE @t TABLE (id int, was int, now int, total money) UPDATE Items SET Qty = Qty * 2 "
         "OUTPUT inserted.ItemID, deleted.Qty, inserted.Qty, inserted.Total INTO @t WHERE Qty < 5 "
         "SELECT * FROM @t ORDER BY id",
         "2|4|8|0.8000;3|1|2|24.0000"},
        // identity values, INTO a table with a column list, from INSERT ... SELECT
        {"CREATE TABLE Added (id int, name varchar(20), total money) "
         "INSERT Items (Name, Qty, Price) OUTPUT inserted.ItemID, inserted.Name, inserted.Total INTO Added (id, "
         "name, total) SELECT Name + '2', Qty, Price FROM Items WHERE ItemID < 3 SELECT * FROM Added ORDER BY id",
         "4|bolt2|2.5000;5|nut2|0.8000"},
        {"DROP TRIGGER ItemLogEcho DELETE ItemLog OUTPUT deleted.* WHERE Event = 'a'", "1|NULL|a"},
        {"DELETE ItemLog INSERT ItemLog (ItemID) VALUES (7) INSERT ItemLog (ItemID) VALUES (8) "
         "DECLARE @t TABLE (a int) DELETE ItemLog OUTPUT deleted.ItemID INTO @t SELECT @@ROWCOUNT",
         "2"},
        {"INSERT ItemLog (ItemID, Event) VALUES (1, 'x') UPDATE ItemLog SET Event = 'z' "
         "OUTPUT deleted.Event + '>' + inserted.Event AS Change, 5 WHERE ItemID = 1",
         "x>z|5"},
        // temporary tables and table variables as the changed table
        {"CREATE TABLE #q (a int) INSERT #q OUTPUT inserted.a VALUES (5)", "5"},
        {"UPDATE #q SET a = 6 OUTPUT deleted.a, inserted.a", "5|6"},
        {"DECLARE @v TABLE (a int) INSERT @v VALUES (1) INSERT @v VALUES (2) DELETE @v OUTPUT deleted.a WHERE a > 1",
         "2"},
    });
    expectErrors({
        {"UPDATE Items SET Qty = 1 OUTPUT inserted.Qty", 334}, // Items has a trigger: only OUTPUT ... INTO
        {"INSERT ItemLog (ItemID) OUTPUT inserted.Nope VALUES (1)", 207},
        {"UPDATE l SET Event = 'y' OUTPUT i.Name FROM ItemLog l INNER JOIN Items i ON i.ItemID = l.ItemID", 40517},
        // a value the INTO table refuses takes the change back
        {"DECLARE @t TABLE (a tinyint) DELETE ItemLog OUTPUT deleted.ItemID * 1000 INTO @t", 220},
    });
    expectAnswers({{"SELECT COUNT(*) FROM ItemLog WHERE ItemID = 1", "1"}});
}

TEST_P(InstallConstructs, CommonTableExpressionsBeforeAChange) {
    if (!v9())
        return; // 2000 has none (TheVersionsRefuseWhatTheyDoNotHave)
    expectAnswers({
        {"WITH cheap AS (SELECT ItemID FROM Items WHERE Price < 1) UPDATE Items SET Qty = 0 WHERE ItemID IN "
         "(SELECT ItemID FROM cheap) SELECT Name, Qty FROM Items ORDER BY ItemID",
         "bolt|0;nut|0;gear|1"},
        // recursive, into INSERT ... SELECT
        {"WITH n (k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 5) INSERT ItemLog (ItemID, Event) "
         "SELECT k, 'seq' FROM n WHERE k > 1 SELECT COUNT(*), SUM(ItemID) FROM ItemLog WHERE Event = 'seq'",
         "4|14"},
        // one reads the other; joined in DELETE ... FROM; a variable in the query
        {"DECLARE @min money SET @min = 1\n"
         ";WITH a AS (SELECT ItemID, Price FROM Items), b AS (SELECT ItemID FROM a WHERE Price >= @min)\n"
         "DELETE ItemLog FROM ItemLog INNER JOIN b ON b.ItemID = ItemLog.ItemID\n"
         "SELECT COUNT(*) FROM ItemLog WHERE Event = 'seq'",
         "3"},
        // the expression is read once, before the change
        {"WITH m AS (SELECT MAX(Price) AS most FROM Items) UPDATE Items SET Price = (SELECT most FROM m) + Price "
         "SELECT Price FROM Items ORDER BY ItemID",
         "12.2500;12.1000;24.0000"},
        {"WITH d AS (SELECT ItemID FROM Items WHERE Price > 20) DELETE TOP (1) FROM Items WHERE ItemID IN "
         "(SELECT ItemID FROM d) SELECT COUNT(*) FROM Items",
         "2"},
    });
    expectErrors({
        {"WITH x AS (SELECT 1 AS a) INSERT ItemLog (ItemID) SELECT a FROM x SELECT * FROM x", 208},
        {"WITH x AS (SELECT 1 AS a) INSERT ItemLog (Nope) SELECT a FROM x", 207},
        {"WITH x AS (SELECT 1 AS a) SET ROWCOUNT 0", 156},
        {"WITH x AS (SELECT * FROM Items) UPDATE x SET Qty = 1", 40517},
    });
}

TEST_P(InstallConstructs, SynonymsStandForTheirObjects) {
    if (!v9()) {
        expectErrors({{"CREATE SYNONYM Stock FOR dbo.Items", 343}, {"DROP SYNONYM Stock", 343}});
        return;
    }
    run(QStringLiteral("CREATE PROCEDURE dbo.CountItems AS SELECT COUNT(*) FROM Items"));
    expectErrors({
        {"CREATE SYNONYM Stock FOR dbo.Items", 0},
        {"CREATE SYNONYM dbo.Counter FOR CountItems", 0},
        {"CREATE SYNONYM Later FOR dbo.NotYet", 0}, // the object is looked for when the synonym is used
        {"CREATE SYNONYM Remote FOR Shop.dbo.ItemLog", 0},
        {"CREATE SYNONYM Stock FOR dbo.ItemLog", 2714},
        {"CREATE SYNONYM Shop.dbo.Elsewhere FOR dbo.Items", 166},
        {"CREATE SYNONYM nowhere.Stock FOR dbo.Items", 2760},
    });
    expectAnswers({
        {"SELECT s.Name, Stock.Qty FROM Stock s INNER JOIN Stock ON Stock.ItemID = s.ItemID WHERE s.ItemID = 2",
         "nut|4"},
        {"INSERT Stock (Name, Qty, Price) VALUES ('cog', 2, 1) UPDATE Stock SET Qty = 5 WHERE Name = 'cog' "
         "SELECT Name, Qty FROM Items WHERE Name = 'cog'",
         "cog|5"},
        {"DELETE FROM Stock WHERE Name = 'cog' EXEC Counter", "3"},
        {"INSERT Remote (ItemID, Event) VALUES (9, 'far') SELECT ItemID FROM ItemLog WHERE Event = 'far'", "9"},
        {"SELECT name, base_object_name FROM sys.synonyms ORDER BY name",
         "Counter|[CountItems];Later|[dbo].[NotYet];Remote|[Shop].[dbo].[ItemLog];Stock|[dbo].[Items]"},
        {"SELECT type, type_desc FROM sys.objects WHERE name = 'Stock'", "SN|SYNONYM"},
        {"SELECT CASE WHEN OBJECT_ID('Stock') = OBJECT_ID('Stock', 'SN') THEN 1 ELSE 0 END, OBJECT_ID('Stock', 'U'), "
         "OBJECTPROPERTY(OBJECT_ID('Stock'), 'IsUserTable')",
         "1|NULL|0"},
        // an object list reads only the objects of its kind
        {"SELECT COUNT(*) FROM sysobjects WHERE OBJECTPROPERTY(id, N'IsUserTable') = 1 AND name IN ('Stock', 'Items')",
         "1"},
    });
    expectErrors({
        {"SELECT * FROM Later", 5313},
        {"EXEC Later", 5313},
        {"DROP TABLE Stock", 3705}, // the synonym is no table: DROP SYNONYM
        {"TRUNCATE TABLE Stock", 208},
        {"DROP SYNONYM Stock", 0},
        {"SELECT * FROM Stock", 208},
        {"DROP SYNONYM Stock", 3701},
    });
    expectAnswers({{"SELECT COUNT(*) FROM Items", "3"}, {"SELECT COUNT(*) FROM sys.synonyms", "3"}});
}

TEST_P(InstallConstructs, TriggersEndTheTransactionTheyFailIn) {
    run(QStringLiteral("CREATE TRIGGER ItemLogCheck ON ItemLog FOR INSERT AS\n"
                       "IF EXISTS (SELECT * FROM inserted WHERE Event = 'bad') SELECT * FROM NoSuchTable\n"
                       "IF EXISTS (SELECT * FROM inserted WHERE Event = 'stop')\n"
                       "BEGIN RAISERROR ('stopped', 16, 1) ROLLBACK TRANSACTION END"));
    // an error in the trigger ends the user's transaction: nothing after it runs inside it
    expectErrors({{"BEGIN TRAN INSERT ItemLog VALUES (1, 1, 'ok') INSERT ItemLog VALUES (2, 2, 'bad')", 208}});
    expectAnswers({{"SELECT @@TRANCOUNT, COUNT(*) FROM ItemLog", "0|0"}});
    // ROLLBACK in the trigger: its error ends the batch, and 2005 adds error 3609
    qbl::engine::ExecResult out;
    qbl::engine::Error err;
    EXPECT_FALSE(s->execute(QStringLiteral("INSERT ItemLog VALUES (3, 3, 'stop') SELECT 'went on'"), out, err));
    EXPECT_EQ(err.number, 50000);
    EXPECT_TRUE(out.resultSets.isEmpty());
    EXPECT_EQ(out.messages.filter(QStringLiteral("3609")).size(), v9() ? 1 : 0)
        << out.messages.join(u'\n').toStdString();
}

TEST_P(InstallConstructs, RolesPermissionsAndSchemasAreRecorded) {
    expectErrors({
        {"EXEC sp_addrole 'clerks'", 0},
        {"EXEC sp_addrole 'buyers'", 0},
        {"EXEC sp_addrolemember 'clerks', 'buyers'", 0},
        {"EXEC sp_addrolemember 'nobody', 'buyers'", 15014},
        {"EXEC sp_addrolemember 'clerks', 'nobody'", 15410},
        {"GRANT SELECT, UPDATE ON Items TO clerks", 0},
        {"GRANT ALL ON ItemLog TO buyers WITH GRANT OPTION", 0},
        {"DENY DELETE ON Items TO public", 0},
        {"REVOKE UPDATE ON Items FROM clerks", 0},
        {"GRANT SELECT ON Nowhere TO clerks", 15151},
    });
    expectAnswers({
        {"SELECT u.name, g.name FROM sysmembers m INNER JOIN sysusers u ON u.uid = m.memberuid "
         "INNER JOIN sysusers g ON g.uid = m.groupuid",
         "buyers|clerks"},
        {"SELECT OBJECT_NAME(p.id), u.name, p.action, p.protecttype FROM sysprotects p "
         "INNER JOIN sysusers u ON u.uid = p.uid ORDER BY 1, 2, 3",
         "ItemLog|buyers|26|204;ItemLog|buyers|193|204;ItemLog|buyers|195|204;ItemLog|buyers|196|204;"
         "ItemLog|buyers|197|204;Items|clerks|193|205;Items|public|196|206"},
        {"EXEC sp_droprolemember 'clerks', 'buyers' SELECT COUNT(*) FROM sysmembers", "0"},
        // a dropped principal takes its memberships and permissions along; a role with members stays
        {"EXEC sp_addrolemember 'clerks', 'buyers' EXEC sp_droprole 'buyers' "
         "SELECT COUNT(*) FROM sysmembers UNION ALL SELECT COUNT(*) FROM sysprotects WHERE uid = USER_ID('buyers')",
         "0;0"},
        {"DROP TABLE ItemLog SELECT COUNT(*) FROM sysprotects", "2"},
    });
    expectErrors({
        {"EXEC sp_addrole 'packers' EXEC sp_addrolemember 'packers', 'clerks' EXEC sp_droprole 'packers'", 15144},
        {"EXEC sp_adduser 'guest_clerk', 'guest_clerk', 'clerks'", 0},
    });
    expectAnswers({
        {"SELECT COUNT(*) FROM sysmembers WHERE memberuid = USER_ID('guest_clerk')", "1"},
        // what stays: clerks in packers
        {"EXEC sp_dropuser 'guest_clerk' SELECT USER_NAME(memberuid), USER_NAME(groupuid) FROM sysmembers",
         "clerks|packers"},
    });
    const int only2005 = v9() ? 0 : 102;
    expectErrors({
        {"CREATE SCHEMA sales", only2005},
        {"GRANT SELECT ON SCHEMA::sales TO clerks", only2005},
        {"GRANT SELECT ON SCHEMA::nowhere TO clerks", v9() ? 15151 : 102},
    });
    if (v9())
        expectAnswers({
            {"CREATE TYPE sales.code FROM varchar(6) NOT NULL SELECT SCHEMA_NAME(uid), allownulls FROM systypes "
             "WHERE name = 'code'",
             "sales|0"},
            {"CREATE USER seller WITHOUT LOGIN WITH DEFAULT_SCHEMA = sales CREATE USER plain WITHOUT LOGIN "
             "SELECT name, default_schema_name FROM sys.database_principals WHERE name IN ('seller', 'plain') "
             "ORDER BY name",
             "plain|dbo;seller|sales"},
        });
}

INSTANTIATE_TEST_SUITE_P(BothVersions, InstallConstructs,
                         ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Sp2),
                         [](const auto &info) { return info.param == VersionMode::Sql2000 ? "v2000" : "v2005"; });

} // namespace
