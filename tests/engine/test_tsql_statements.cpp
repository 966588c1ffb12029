// Statements of real scripts beyond plain queries: GROUP BY ... WITH ROLLUP / CUBE and
// GROUPING. Each table row is a statement and the answer SQL Server gives, run in the 2000 and
// the 2005 version mode.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/EngineFixture.h"
#include "test_answer_support.h"

using namespace qbl::engine;
using qbltest::Rows;

namespace {

const char *kSales = R"sql(CREATE DATABASE Sales
GO
USE Sales
GO
CREATE TABLE Regions (
    Region varchar(10) NOT NULL PRIMARY KEY,
    Manager varchar(20) NOT NULL
)
CREATE TABLE Sales (
    SaleID int IDENTITY(1, 1) NOT NULL PRIMARY KEY,
    Region varchar(10) NOT NULL REFERENCES Regions (Region),
    Product varchar(10) NULL,
    Qty int NOT NULL,
    Amount money NOT NULL
)
GO
INSERT INTO Regions VALUES ('East', 'Ann')
INSERT INTO Regions VALUES ('North', 'Bob')
INSERT INTO Regions VALUES ('West', 'Cy')
INSERT INTO Sales (Region, Product, Qty, Amount) VALUES ('West', 'Apple', 7, 3.50)
INSERT INTO Sales (Region, Product, Qty, Amount) VALUES ('East', 'Pear', 5, 2.50)
INSERT INTO Sales (Region, Product, Qty, Amount) VALUES ('North', NULL, 1, 1.00)
INSERT INTO Sales (Region, Product, Qty, Amount) VALUES ('East', 'Apple', 10, 5.00)
INSERT INTO Sales (Region, Product, Qty, Amount) VALUES ('West', 'Apple', 3, 1.50)
GO
)sql";

using Case = qbltest::AnswerCase;

class TsqlStatements : public qbltest::AnswerTableTest {
protected:
    void SetUp() override { open("tsqlstatements", kSales, "Sales"); }
};

TEST_P(TsqlStatements, RollupAndCubeAddTheSubtotalRows) {
    expectAnswers({
        // each group's rows, then its subtotal, the grand total last; a NULL of the data stays
        {"SELECT Region, Product, SUM(Qty) FROM Sales GROUP BY Region, Product WITH ROLLUP",
         "East|Apple|10;East|Pear|5;East|NULL|15;North|NULL|1;North|NULL|1;West|Apple|10;West|NULL|10;NULL|NULL|26"},
        // GROUPING tells the rolled-up NULL from the data's
        {"SELECT Region, Product, GROUPING(Product), SUM(Amount) FROM Sales WHERE Region <> 'East' "
         "GROUP BY Region, Product WITH ROLLUP",
         "North|NULL|0|1.0000;North|NULL|1|1.0000;West|Apple|0|5.0000;West|NULL|1|5.0000;NULL|NULL|1|6.0000"},
        {"SELECT CASE WHEN GROUPING(Region) = 1 THEN 'All' ELSE Region END AS Region, SUM(Qty) Total "
         "FROM Sales GROUP BY Region WITH ROLLUP",
         "East|15;North|1;West|10;All|26"},
        // HAVING and ORDER BY see the rolled-up rows
        {"SELECT Region, COUNT(*) FROM Sales GROUP BY Region WITH ROLLUP ORDER BY COUNT(*) DESC, Region",
         "NULL|5;East|2;West|2;North|1"},
        {"SELECT Region, SUM(Qty) FROM Sales GROUP BY Region WITH ROLLUP HAVING SUM(Qty) > 10", "East|15;NULL|26"},
        {"SELECT Region, SUM(Qty) FROM Sales GROUP BY Region WITH ROLLUP HAVING GROUPING(Region) = 1", "NULL|26"},
        // joins, qualified columns, expressions
        {"SELECT s.Region, r.Manager, SUM(s.Qty) AS Total FROM Sales s INNER JOIN Regions r ON r.Region = s.Region "
         "WHERE s.Qty > 1 GROUP BY s.Region, r.Manager WITH ROLLUP",
         "East|Ann|15;East|NULL|15;West|Cy|10;West|NULL|10;NULL|NULL|25"},
        {"SELECT UPPER(Region), COUNT(*) FROM Sales GROUP BY UPPER(Region) WITH ROLLUP",
         "EAST|2;NORTH|1;WEST|2;NULL|5"},
        {"SELECT TOP 2 Region, SUM(Qty) FROM Sales GROUP BY Region WITH ROLLUP", "East|15;North|1"},
        // every combination of the columns
        {"SELECT Region, Product, SUM(Qty) FROM Sales WHERE Region = 'West' OR Product = 'Pear' "
         "GROUP BY Region, Product WITH CUBE ORDER BY GROUPING(Region), Region, GROUPING(Product), Product",
         "East|Pear|5;East|NULL|5;West|Apple|10;West|NULL|10;NULL|Apple|10;NULL|Pear|5;NULL|NULL|15"},
    });
}

TEST_P(TsqlStatements, RollupKeepsColumnNamesAndRunsInModules) {
    const ExecResult out = run(QStringLiteral(
        "SELECT s.Region, Product, SUM(Qty) AS Total FROM Sales s GROUP BY s.Region, Product WITH ROLLUP"));
    ASSERT_EQ(out.resultSets.size(), 1);
    const auto &cols = out.resultSets[0].columns;
    ASSERT_EQ(cols.size(), 3);
    EXPECT_EQ(cols[0].name, QStringLiteral("Region"));
    EXPECT_EQ(cols[1].name, QStringLiteral("Product"));
    EXPECT_EQ(cols[2].name, QStringLiteral("Total"));
    EXPECT_EQ(cols[0].typeName, QStringLiteral("varchar"));
    // a procedure's report and an INSERT ... SELECT read the subtotals too
    run(QStringLiteral("CREATE PROCEDURE RegionReport AS\n"
                       "SELECT Region, SUM(Amount) AS Amount FROM Sales GROUP BY Region WITH ROLLUP"));
    EXPECT_EQ(answer(QStringLiteral("EXEC RegionReport")),
              (QStringList{"East|7.5000", "North|1.0000", "West|5.0000", "NULL|13.5000"}));
    run(QStringLiteral("CREATE TABLE Totals (Region varchar(10) NULL, Qty int NOT NULL)"));
    run(QStringLiteral("INSERT INTO Totals SELECT Region, SUM(Qty) FROM Sales GROUP BY Region WITH ROLLUP"));
    EXPECT_EQ(answer(QStringLiteral("SELECT COUNT(*), SUM(Qty) FROM Totals WHERE Region IS NULL")),
              QStringList{"1|26"});
}

TEST_P(TsqlStatements, InsteadOfTriggersRunInPlaceOfTheChange) {
    run(QStringLiteral("CREATE TABLE Audit (Note varchar(60) NOT NULL)"));
    run(QStringLiteral("CREATE VIEW RegionSales AS SELECT s.SaleID, s.Region, r.Manager, s.Qty FROM Sales s "
                       "INNER JOIN Regions r ON r.Region = s.Region"));
    // a view's rows go to the base tables through the trigger
    run(QStringLiteral(
        "CREATE TRIGGER RegionSales_Insert ON RegionSales INSTEAD OF INSERT AS\n"
        "BEGIN\n"
        "  INSERT INTO Regions (Region, Manager) SELECT DISTINCT i.Region, i.Manager FROM inserted i\n"
        "    WHERE NOT EXISTS (SELECT * FROM Regions r WHERE r.Region = i.Region)\n"
        "  INSERT INTO Sales (Region, Product, Qty, Amount) SELECT Region, 'Plum', Qty, 0 FROM inserted\n"
        "END"));
    run(QStringLiteral("INSERT INTO RegionSales (SaleID, Region, Manager, Qty) VALUES (0, 'South', 'Dee', 4)"));
    expectAnswers({
        {"SELECT Region, Manager FROM Regions WHERE Region = 'South'", "South|Dee"},
        {"SELECT SaleID, Product, Qty FROM Sales WHERE Region = 'South'", "6|Plum|4"},
        {"SELECT Manager, Qty FROM RegionSales WHERE SaleID = 6", "Dee|4"},
    });
    // a table's row is not deleted; the trigger reads it in deleted
    run(QStringLiteral("CREATE TRIGGER Sales_KeepRows ON Sales INSTEAD OF DELETE AS\n"
                       "INSERT INTO Audit SELECT 'kept ' + CAST(SaleID AS varchar(10)) FROM deleted"));
    run(QStringLiteral("DELETE FROM Sales WHERE Region = 'East'"));
    expectAnswers({
        {"SELECT COUNT(*) FROM Sales", "6"},
        {"SELECT Note FROM Audit ORDER BY Note", "kept 2;kept 4"},
    });
    // rows other tables reference are not checked when the delete does not happen
    run(QStringLiteral("CREATE TRIGGER Regions_KeepRows ON Regions INSTEAD OF DELETE AS\n"
                       "INSERT INTO Audit SELECT 'region ' + Region FROM deleted"));
    run(QStringLiteral("DELETE FROM Regions WHERE Region = 'West'"));
    EXPECT_EQ(answer(QStringLiteral("SELECT COUNT(*) FROM Regions WHERE Region = 'West'")), QStringList{"1"});
    // the trigger's own change of its table does not fire it again, AFTER triggers see that change
    run(QStringLiteral("CREATE TRIGGER Sales_Update ON Sales INSTEAD OF UPDATE AS\n"
                       "UPDATE s SET Qty = i.Qty * 10 FROM Sales s INNER JOIN inserted i ON i.SaleID = s.SaleID"));
    run(QStringLiteral("CREATE TRIGGER Sales_AfterUpdate ON Sales AFTER UPDATE AS\n"
                       "INSERT INTO Audit SELECT 'after ' + CAST(COUNT(*) AS varchar(10)) FROM inserted"));
    run(QStringLiteral("UPDATE Sales SET Qty = 2 WHERE Region = 'West'"));
    expectAnswers({
        {"SELECT SaleID, Qty FROM Sales WHERE Region = 'West' ORDER BY SaleID", "1|20;5|20"},
        {"SELECT Note FROM Audit WHERE Note LIKE 'after%'", "after 2"},
    });
    // it runs before the constraints: it may fill a NOT NULL column the statement leaves out
    run(QStringLiteral("CREATE TRIGGER Regions_Insert ON Regions INSTEAD OF INSERT AS\n"
                       "INSERT INTO Regions SELECT UPPER(Region), ISNULL(Manager, 'nobody') FROM inserted"));
    run(QStringLiteral("INSERT INTO Regions (Region) VALUES ('south2')"));
    EXPECT_EQ(answer(QStringLiteral("SELECT Region, Manager FROM Regions WHERE Region = 'south2'")),
              QStringList{"SOUTH2|nobody"});
}

TEST_P(TsqlStatements, ColumnsUpdatedHasABitPerColumn) {
    run(QStringLiteral("CREATE TABLE Seen (Mask varbinary(8) NULL, Low int NULL)"));
    run(QStringLiteral("CREATE TRIGGER Sales_Columns ON Sales AFTER INSERT, UPDATE AS\n"
                       "INSERT INTO Seen SELECT COLUMNS_UPDATED(), CAST(SUBSTRING(COLUMNS_UPDATED(), 1, 1) AS int)"));
    run(QStringLiteral("UPDATE Sales SET Qty = Qty + 1, Region = Region WHERE SaleID = 1"));
    run(QStringLiteral("UPDATE Sales SET Product = Product WHERE 1 = 0"));
    run(QStringLiteral("INSERT INTO Sales (Region, Qty, Amount) VALUES ('East', 1, 1)"));
    // Region is column 2, Qty column 4; an insert sets every column
    EXPECT_EQ(answer(QStringLiteral("SELECT Mask, Low FROM Seen")), (QStringList{"0x0A|10", "0x04|4", "0x1F|31"}));
}

TEST_P(TsqlStatements, CursorVariablesWalkTheirQuery) {
    const ExecResult out = run(QStringLiteral(
        "DECLARE @c CURSOR, @region varchar(10), @qty int, @list varchar(100)\n"
        "SET @list = ''\n"
        "SET @c = CURSOR LOCAL FAST_FORWARD FOR SELECT Region, Qty FROM Sales WHERE Qty > 4 ORDER BY Qty\n"
        "OPEN @c\n"
        "FETCH NEXT FROM @c INTO @region, @qty\n"
        "WHILE @@FETCH_STATUS = 0\n"
        "BEGIN\n"
        "  SET @list = @list + @region + ':' + CAST(@qty AS varchar(10)) + ' '\n"
        "  FETCH NEXT FROM @c INTO @region, @qty\n"
        "END\n"
        "CLOSE @c\n"
        "DEALLOCATE @c\n"
        "SET @c = CURSOR FOR SELECT COUNT(*) FROM Regions\n"
        "OPEN @c\n"
        "FETCH NEXT FROM @c INTO @qty\n"
        "SELECT @list, @qty"));
    ASSERT_EQ(out.resultSets.size(), 1);
    EXPECT_EQ(Rows(out.resultSets[0]), QStringList{"East:5 West:7 East:10 |3"});
    EXPECT_EQ(errorOf(QStringLiteral("DECLARE @c CURSOR OPEN @c")), 16950);
    EXPECT_EQ(errorOf(QStringLiteral("OPEN @nothing")), 137);
}

TEST_P(TsqlStatements, ComputedColumnsOfLocalTablesAndViews) {
    const ExecResult out =
        run(QStringLiteral("CREATE TABLE #lines (Qty int NOT NULL, Price money NOT NULL, Total AS Qty * 10 + 1)\n"
                           "INSERT INTO #lines VALUES (2, 3.50)\n"
                           "INSERT INTO #lines (Qty, Price) VALUES (3, 1.25)\n"
                           "UPDATE #lines SET Qty = 4 WHERE Qty = 3\n"
                           "SELECT Qty, Total FROM #lines ORDER BY Qty\n"
                           "DECLARE @t TABLE (Name varchar(10) NOT NULL, Shout AS UPPER(Name) + '!')\n"
                           "INSERT INTO @t (Name) VALUES ('hey')\n"
                           "SELECT Shout FROM @t"));
    ASSERT_EQ(out.resultSets.size(), 2);
    EXPECT_EQ(Rows(out.resultSets[0]), (QStringList{"2|21", "4|41"}));
    EXPECT_EQ(Rows(out.resultSets[1]), QStringList{"HEY!"});
    EXPECT_EQ(errorOf(QStringLiteral("CREATE TABLE #c (a int, b AS a + 1) INSERT INTO #c (a, b) VALUES (1, 2)")), 271);
    // a view's expression columns take their expression's type, whatever the rows hold
    run(QStringLiteral("CREATE VIEW SaleValues AS SELECT SaleID, Qty * Amount AS Value, Qty * 2 AS Twice, "
                       "Region + '/' + Product AS Label FROM Sales"));
    expectAnswers({
        {"SELECT c.name, t.name FROM syscolumns c INNER JOIN systypes t ON t.xusertype = c.xusertype "
         "WHERE c.id = OBJECT_ID('SaleValues') ORDER BY c.colid",
         "SaleID|int;Value|money;Twice|int;Label|varchar"},
    });
}

// An UPDATE's SET list reads alike on a table, a temporary table and a table variable: the same
// columns are refused with the same errors, and DEFAULT takes the column's default.
TEST_P(TsqlStatements, UpdateSetListsOfEveryKindOfTable) {
    // a table and a temporary table are made once; a table variable lives for its batch
    run(QStringLiteral("CREATE TABLE Calc (id int IDENTITY(1, 1), a int NULL DEFAULT 7, b AS a + 1) "
                       "INSERT INTO Calc (a) VALUES (1) "
                       "CREATE TABLE #calc (id int IDENTITY(1, 1), a int NULL DEFAULT 7, b AS a + 1) "
                       "INSERT INTO #calc (a) VALUES (1)"));
    const char *kinds[][2] = {
        {"Calc", ""},
        {"#calc", ""},
        {"@calc", "DECLARE @calc TABLE (id int IDENTITY(1, 1), a int NULL DEFAULT 7, b AS a + 1) "
                  "INSERT INTO @calc (a) VALUES (1) "},
    };
    const qbltest::ErrorCase errors[] = {
        {"UPDATE %1 SET b = 5", 271},
        {"UPDATE %1 SET a = 2, b = a", 271},
        {"UPDATE %1 SET id = 5", 8102},
        {"UPDATE %1 SET nope = 5", 207},
    };
    for (const auto &kind : kinds) {
        const auto batch = [&](const char *sql) {
            return QString::fromLatin1(kind[1]) + QString::fromLatin1(sql).arg(QString::fromLatin1(kind[0]));
        };
        for (const auto &c : errors)
            EXPECT_EQ(errorOf(batch(c.sql)), c.error) << batch(c.sql).toStdString();
        EXPECT_EQ(answer(batch("UPDATE %1 SET a = 3 UPDATE %1 SET a = DEFAULT SELECT a, b FROM %1")).join(u';'),
                  QStringLiteral("7|8"))
            << kind[0];
    }
    EXPECT_EQ(errorOf(QStringLiteral("UPDATE x SET b = 5 FROM #calc x")), 271);
    EXPECT_EQ(errorOf(QStringLiteral("UPDATE x SET b = 5 FROM Calc x")), 271);
}

TEST_P(TsqlStatements, SyntaxOfALaterVersionFailsAsTheServerFailsIt) {
    struct ErrorCase {
        const char *sql;
        int on2000, on2005; // error numbers; -1: not checked (2005 syntax the engine does not run)
    };
    const ErrorCase cases[] = {
        {"UPDATE TOP (1) Sales SET Qty = Qty", 156, 0},
        {"DELETE TOP (1) FROM Sales WHERE 1 = 0", 156, 0},
        {"SELECT * FROM Regions r CROSS APPLY (SELECT TOP 1 Qty FROM Sales s WHERE s.Region = r.Region) x", 102, -1},
        {"INSERT INTO Regions SELECT Region, Manager INTO #copy FROM Regions", 156, 156},
    };
    for (const ErrorCase &c : cases) {
        const int expected = v9() ? c.on2005 : c.on2000;
        if (expected >= 0) {
            EXPECT_EQ(errorOf(QString::fromUtf8(c.sql)), expected) << c.sql;
        }
    }
}

TEST_P(TsqlStatements, ExclusiveOrTakesThePrecedenceOfPlusAndMinus) {
    expectAnswers({
        {"SELECT 5 ^ 3, 12 ^ 10 + 1, 1 + 2 ^ 7, 2 * 3 ^ 1, 1 ^ 2 ^ 4, NULL ^ 1", "6|7|4|7|7|NULL"},
        {"SELECT SaleID ^ Qty FROM Sales WHERE Qty ^ 1 = 6", "6"},
        {"SELECT COUNT(*) FROM Sales WHERE (Qty ^ 2) > 5", "2"},
    });
}

TEST_P(TsqlStatements, TopPercentKeepsThatShareOfTheRowsRoundedUp) {
    expectAnswers({
        {"SELECT TOP 50 PERCENT SaleID FROM Sales ORDER BY SaleID", "1;2;3"},
        {"SELECT TOP 20 PERCENT Qty FROM Sales ORDER BY Qty DESC", "10"},
        {"SELECT TOP 100 PERCENT Region FROM Regions ORDER BY Region", "East;North;West"},
        {"SELECT TOP 0 PERCENT Region FROM Regions", ""},
    });
    if (v9()) {
        EXPECT_EQ(answer(QStringLiteral("DECLARE @p float SET @p = 40 SELECT TOP (@p) PERCENT SaleID FROM Sales "
                                        "ORDER BY SaleID")),
                  (QStringList{"1", "2"}));
    }
    EXPECT_EQ(errorOf(QStringLiteral("SELECT TOP 101 PERCENT * FROM Sales")), 1031);
    // only the outer query keeps a share; elsewhere it is not run
    EXPECT_EQ(errorOf(QStringLiteral("SELECT * FROM (SELECT TOP 50 PERCENT * FROM Sales) s")), 40517);
}

TEST_P(TsqlStatements, CommonTableExpressionsRunOn2005) {
    if (!v9()) {
        EXPECT_EQ(errorOf(QStringLiteral("WITH Big AS (SELECT * FROM Sales) SELECT COUNT(*) FROM Big")), 156);
        return;
    }
    expectAnswers({
        {"WITH Big AS (SELECT * FROM Sales WHERE Qty > 5) SELECT COUNT(*) FROM Big", "2"},
        {"WITH Totals (Region, Qty) AS (SELECT Region, SUM(Qty) FROM Sales GROUP BY Region), "
         "Best AS (SELECT MAX(Qty) AS MaxQty FROM Totals) "
         "SELECT t.Region, r.Manager FROM Totals t INNER JOIN Regions r ON r.Region = t.Region "
         "WHERE t.Qty = (SELECT MaxQty FROM Best)",
         "East|Ann"},
        // recursive: the anchor, then each member row from the row before
        {"WITH Numbers (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM Numbers WHERE n < 5) "
         "SELECT SUM(n), COUNT(*) FROM Numbers",
         "15|5"},
        {"WITH Chain AS (SELECT 1 AS n, CAST('a' AS varchar(10)) AS path UNION ALL "
         "SELECT c.n + 1, CAST(c.path + 'b' AS varchar(10)) FROM Chain AS c WHERE c.n < 3) "
         "SELECT n, path FROM Chain ORDER BY n",
         "1|a;2|ab;3|abb"},
        {"WITH Numbers (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM Numbers WHERE n < 101) "
         "SELECT COUNT(*) FROM Numbers",
         "101"},
        {"WITH Numbers (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM Numbers WHERE n < 500) "
         "SELECT COUNT(*) FROM Numbers OPTION (MAXRECURSION 1000)",
         "500"},
    });
    // a recursion deeper than MAXRECURSION (100 by default) ends the statement
    EXPECT_EQ(errorOf(QStringLiteral(
                  "WITH Numbers (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM Numbers) SELECT COUNT(*) FROM Numbers")),
              530);
    EXPECT_EQ(errorOf(QStringLiteral("WITH Numbers (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM Numbers WHERE n < 20) "
                                     "SELECT COUNT(*) FROM Numbers OPTION (MAXRECURSION 10)")),
              530);
    // the names hold for their statement only
    EXPECT_EQ(errorOf(QStringLiteral("WITH Big AS (SELECT * FROM Sales) SELECT 1\nSELECT * FROM Big")), 208);
    // each column needs a name, from the list after the expression's name or from its query
    expectErrors({
        {"WITH Counts AS (SELECT Region, COUNT(*) FROM Sales GROUP BY Region) SELECT * FROM Counts", 8155},
        {"WITH Numbers AS (SELECT 1 UNION ALL SELECT n + 1 FROM Numbers WHERE n < 5) SELECT * FROM Numbers", 8155},
        {"WITH Counts AS (SELECT Region, COUNT(*) AS N FROM Sales GROUP BY Region) SELECT * FROM Counts", 0},
        {"WITH Counts (Region, N) AS (SELECT Region, COUNT(*) FROM Sales GROUP BY Region) SELECT * FROM Counts", 0},
        {"WITH Counts AS (SELECT Region, COUNT(*) FROM Sales GROUP BY Region) DELETE FROM Sales WHERE 1 = 0", 8155},
    });
    ExecResult out;
    Error err;
    ASSERT_FALSE(s->execute(QStringLiteral("WITH Counts AS (SELECT Region, COUNT(*) FROM Sales GROUP BY Region) "
                                           "SELECT * FROM Counts"),
                            out, err));
    EXPECT_EQ(err.message, QStringLiteral("No column name was specified for column 2 of 'Counts'."));
    EXPECT_EQ(answer(QStringLiteral("SELECT COUNT(*) FROM Sales")), QStringList{"5"});
}

// A derived table's columns take their names from its query (aliases, "name = ", plain column
// references, "*"; a set operation's first member); one left without a name fails with 8155.
TEST_P(TsqlStatements, DerivedTablesNameEachColumn) {
    expectAnswers({
        {"SELECT n, t FROM (SELECT COUNT(*) AS n, t = SUM(Qty) FROM Sales) AS d", "5|26"},
        {"SELECT Region FROM (SELECT Region FROM Sales WHERE Qty > 6) d ORDER BY Region", "East;West"},
        {"SELECT COUNT(*) FROM (SELECT * FROM Sales) d JOIN (SELECT r.* FROM Regions r) e ON e.Region = d.Region", "5"},
        {"SELECT n FROM (SELECT 1 AS n UNION ALL SELECT 2) d ORDER BY n", "1;2"},
        {"SELECT COUNT(*) FROM Sales WHERE Qty IN (SELECT 7 UNION SELECT 10)", "2"},
    });
    expectErrors({
        {"SELECT COUNT(*) FROM (SELECT Region, SUM(Qty) FROM Sales GROUP BY Region) AS d", 8155},
        {"SELECT COUNT(*) FROM Regions r JOIN (SELECT Region, 1 FROM Sales) d ON d.Region = r.Region", 8155},
    });
}

// A query may be written in parentheses, and so may each member of a set operation; a statement
// that starts with "(" is a query.
TEST_P(TsqlStatements, QueriesAndSetMembersInParenthesesRun) {
    expectAnswers({
        {"(SELECT Region FROM Regions WHERE Manager = 'Ann')", "East"},
        {"(SELECT 1 AS a) UNION (SELECT 2) ORDER BY a DESC", "2;1"},
        {"SELECT Region FROM Regions WHERE Manager = 'Bob' UNION ALL (SELECT 'x')", "North;x"},
        {"INSERT INTO Regions (Region, Manager) (SELECT 'South', 'Dee') SELECT COUNT(*) FROM Regions", "4"},
    });
}

// The column names of a result, joined by "|".
QString columnNames(const ExecResult &out) {
    QStringList names;
    if (!out.resultSets.isEmpty())
        for (const ColumnInfo &c : out.resultSets.first().columns)
            names << c.name;
    return names.join(u'|');
}

TEST_P(TsqlStatements, JoinsNestedOnTheRightNameEachColumnByItsOwnName) {
    const QString nested = QStringLiteral("FROM Sales s INNER JOIN (Regions r INNER JOIN Regions r2 ON r2.Region = "
                                          "r.Region) ON r.Region = s.Region");
    run(QStringLiteral("CREATE VIEW SaleManagers AS SELECT s.SaleID, r.Manager, r2.Region ") + nested);
    expectAnswers({
        {"SELECT name FROM syscolumns WHERE id = OBJECT_ID('SaleManagers') ORDER BY colid", "SaleID;Manager;Region"},
        {"SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'SaleManagers' "
         "ORDER BY ORDINAL_POSITION",
         "SaleID;Manager;Region"},
        {"SELECT Region, Manager FROM SaleManagers WHERE SaleID = 2", "East|Ann"},
    });
    EXPECT_EQ(columnNames(run(QStringLiteral("SELECT * FROM SaleManagers"))), QStringLiteral("SaleID|Manager|Region"));
    // outside a view: every column by its own name, an alias as written
    EXPECT_EQ(columnNames(run(QStringLiteral("SELECT r.Region, r2.Manager ") + nested)),
              QStringLiteral("Region|Manager"));
    EXPECT_EQ(columnNames(run(QStringLiteral("SELECT * ") + nested)),
              QStringLiteral("SaleID|Region|Product|Qty|Amount|Region|Manager|Region|Manager"));
    EXPECT_EQ(columnNames(run(QStringLiteral("SELECT r2.Region AS [Region:1] ") + nested)), QStringLiteral("Region:1"));
    // a view may not give two columns one name
    for (const char *list : {"r.Region, r2.Region AS region", "r.Manager, r2.Manager", "*"})
        EXPECT_EQ(errorOf(QStringLiteral("CREATE VIEW Twice AS SELECT %1 ").arg(QLatin1String(list)) + nested), 4506)
            << list;
    EXPECT_EQ(errorOf(QStringLiteral("CREATE VIEW Twice (a, b) AS SELECT r.Manager, r2.Manager ") + nested), 0);
}

TEST_P(TsqlStatements, UpdateAndDeleteTopChangeAtMostThatManyRows) {
    if (!v9())
        return; // 2000 has no TOP in UPDATE and DELETE (a syntax error, checked above)
    run(QStringLiteral("UPDATE TOP (2) Sales SET Qty = 0 WHERE Region = 'West' OR Region = 'East'"));
    EXPECT_EQ(answer(QStringLiteral("SELECT COUNT(*) FROM Sales WHERE Qty = 0")), QStringList{"2"});
    EXPECT_EQ(run(QStringLiteral("UPDATE TOP (10) Sales SET Qty = Qty + 1")).recordsAffected, 5);
    run(QStringLiteral("DECLARE @n int SET @n = 1 DELETE TOP (@n) FROM Sales WHERE Region = 'East'"));
    EXPECT_EQ(answer(QStringLiteral("SELECT COUNT(*) FROM Sales WHERE Region = 'East'")), QStringList{"1"});
    run(QStringLiteral("DELETE TOP (2) Sales"));
    EXPECT_EQ(answer(QStringLiteral("SELECT COUNT(*) FROM Sales")), QStringList{"2"});
    run(QStringLiteral("DELETE TOP (1) s FROM Sales s INNER JOIN Regions r ON r.Region = s.Region"));
    EXPECT_EQ(answer(QStringLiteral("SELECT COUNT(*) FROM Sales")), QStringList{"1"});
    EXPECT_EQ(errorOf(QStringLiteral("DELETE TOP (1) PERCENT FROM Sales")), 40517);
}

TEST_P(TsqlStatements, LongRunsOfSignsFold) {
    // 1 - (+ - + ... 1) with 19 of the 39 unary signs minus: 1 - (-1)
    std::string chain = "SELECT 1";
    for (int k = 0; k < 40; ++k)
        chain += k % 2 ? "+" : "-";
    chain += "1";
    expectAnswers({
        {chain.c_str(), "2"},
        {"SELECT 1 - -1, - - -2, 5 + - + 2, -(-3)", "2|-2|3|3"},
    });
}

INSTANTIATE_TEST_SUITE_P(BothVersions, TsqlStatements,
                         ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Sp2));

} // namespace
