// A computed column has the type SQL Server derives from its expression: the catalog reports
// it (syscolumns, INFORMATION_SCHEMA, sp_help) and its values read back as that type. Run in
// the 2000 and 2005 version modes.

#include <gtest/gtest.h>

#include "test_answer_support.h"

using namespace qbl::engine;

namespace {

// Checks that each computed column of the OrderLines script gets the type its expression yields,
// in the catalog and in result set metadata and values. SetUp opens the script as database Sales
// before every test, and INSTANTIATE_TEST_SUITE_P runs every test under both listed version modes.
// Total is declared before Qty and UnitPrice, so the script also needs a computed column to
// reference columns defined after it.
const char *kSales = R"sql(CREATE DATABASE Sales
GO
USE Sales
GO
CREATE TABLE OrderLines (
    OrderID int NOT NULL,
    Total AS Qty * UnitPrice,
    Qty int NOT NULL,
    UnitPrice money NOT NULL,
    FirstName nvarchar(20) NULL,
    LastName varchar(30) NULL,
    FullName AS FirstName + ' ' + LastName,
    Code AS CAST(OrderID AS varchar(10)),
    Weight decimal(10, 2) NULL,
    Share AS Weight / Qty
)
GO
INSERT INTO OrderLines (OrderID, Qty, UnitPrice, FirstName, LastName, Weight) VALUES (7, 3, $19.99, N'Ann', 'Lee', 10.5)
GO
)sql";

class ComputedColumnTypes : public qbltest::AnswerTableTest {
protected:
    void SetUp() override { open("computedtypes", kSales, "Sales"); }
};

TEST_P(ComputedColumnTypes, TheCatalogReportsTheExpressionsType) {
    // FullName's length 102 is in bytes: nvarchar + ' ' + varchar gives nvarchar of 20 + 1 + 30 =
    // 51 characters, two bytes each.
    expectAnswers({
        {"SELECT c.name, t.name, c.length, c.xscale FROM syscolumns c JOIN systypes t ON t.xusertype = c.xusertype "
         "WHERE c.id = OBJECT_ID('OrderLines') AND c.iscomputed = 1 ORDER BY c.colid",
         "Total|money|8|4;FullName|nvarchar|102|0;Code|varchar|10|0;Share|decimal|13|13"},
        {"SELECT COLUMN_NAME, DATA_TYPE FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'OrderLines' AND "
         "COLUMN_NAME IN ('Total', 'FullName') ORDER BY ORDINAL_POSITION",
         "Total|money;FullName|nvarchar"},
    });
}

TEST_P(ComputedColumnTypes, ValuesReadBackAsThatType) {
    const ExecResult out = run(QStringLiteral("SELECT Total, FullName, Code, Share FROM OrderLines"));
    ASSERT_EQ(out.resultSets.size(), 1);
    // Total is 3 × $19.99 = 59.9700 with money's four decimals; Share is 10.5 / 3 = 3.5, printed
    // to the reported scale of 13.
    EXPECT_EQ(qbltest::Rows(out.resultSets[0]), QStringList{"59.9700|Ann Lee|7|3.5000000000000"});
    QStringList types;
    for (const ColumnInfo &c : out.resultSets[0].columns)
        types << c.typeName;
    EXPECT_EQ(types, (QStringList{"money", "nvarchar", "varchar", "decimal"}));
}

TEST_P(ComputedColumnTypes, AnAddedComputedColumnIsTypedToo) {
    // A column added later must be typed as well: int Qty times the int literal 2 stays int, and 3
    // × 2 reads back as 6.
    run(QStringLiteral("ALTER TABLE OrderLines ADD Doubled AS Qty * 2"));
    expectAnswers({
        {"SELECT t.name FROM syscolumns c JOIN systypes t ON t.xusertype = c.xusertype "
         "WHERE c.id = OBJECT_ID('OrderLines') AND c.name = 'Doubled'",
         "int"},
        {"SELECT Doubled FROM OrderLines", "6"},
    });
}

INSTANTIATE_TEST_SUITE_P(BothVersions, ComputedColumnTypes,
                         ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Sp2));

} // namespace
