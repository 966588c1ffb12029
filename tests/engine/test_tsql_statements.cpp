// Statements of real scripts beyond plain queries: GROUP BY ... WITH ROLLUP / CUBE and
// GROUPING. Each table row is a statement and the answer SQL Server gives, run in the 2000 and
// the 2005 version mode.

#include <gtest/gtest.h>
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

INSTANTIATE_TEST_SUITE_P(BothVersions, TsqlStatements,
                         ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Sp2));

} // namespace
