// Expressions as SQL Server answers them: numbers and datetimes converting into each other,
// result types by data type precedence, comparisons across types, DATEDIFF and DATEADD,
// conversions of numbers and strings, collation and the built-in functions scripts of the
// era call. Each table row is a statement and the server's answer, run in the 2000 and the
// 2005 version mode.

#include <gtest/gtest.h>
#include <vector>

#include "test_answer_support.h"

using namespace qbl::engine;

namespace {

const char *kShop = R"sql(CREATE DATABASE Shop
GO
USE Shop
GO
CREATE TABLE Sales (
    SaleID int NOT NULL PRIMARY KEY,
    SoldAt datetime NOT NULL,
    Price money NOT NULL,
    Code char(6) NOT NULL,
    Slot smalldatetime NULL
)
CREATE INDEX IX_Sales_Code ON Sales (Code, SoldAt)
GO
INSERT INTO Sales VALUES (1, '2006-05-17 13:45:10.123', 2.5, 'apple', '2006-05-17 13:45')
INSERT INTO Sales VALUES (2, '2006-05-17 11:59:59.997', 3.5, 'pear', NULL)
INSERT INTO Sales VALUES (3, '1999-12-31 23:59:59.997', -2.5, 'plum', NULL)
GO
)sql";

using Case = qbltest::AnswerCase;
using ErrorCase = qbltest::ErrorCase;

class TsqlExpressions : public qbltest::AnswerTableTest {
protected:
    void SetUp() override { open("tsqlexpressions", kShop, "Shop"); }
};

TEST_P(TsqlExpressions, NumbersAndDatetimesConvertAsDaysFromDayZero) {
    expectAnswers({
        // the "strip the time" idiom: integers stand for days from 1 January 1900
        {"SELECT DATEADD(dd, DATEDIFF(dd, 0, SoldAt), 0) FROM Sales WHERE SaleID = 1", "2006-05-17 00:00:00.000"},
        {"DECLARE @d datetime SET @d = '2006-05-17 13:45' SELECT DATEADD(mm, DATEDIFF(mm, 0, @d), 0)",
         "2006-05-01 00:00:00.000"},
        {"SELECT YEAR(0), MONTH(31), DAY(31.75), DATEDIFF(dd, 0, '1900-01-11')", "1900|2|1|10"},
        {"SELECT CAST(1 AS datetime), CAST(1.5 AS datetime), CAST(-1 AS datetime)",
         "1900-01-02 00:00:00.000|1900-01-02 12:00:00.000|1899-12-31 00:00:00.000"},
        // datetime to numbers: days with the time as their fraction; integers take the nearest day
        {"SELECT CAST(CAST('2006-05-17 18:00' AS datetime) AS float), CAST(CAST('1899-12-31 06:00' AS datetime) AS "
         "float)",
         "38852.75|-0.75"},
        {"SELECT CAST(SoldAt AS int) FROM Sales ORDER BY SaleID", "38853;38852;36524"},
        {"SELECT CAST(CAST('1900-01-01 12:00' AS datetime) AS decimal(10,2))", "0.50"},
        {"SELECT CAST(CAST(GETDATE() AS float) AS int) - DATEDIFF(dd, 0, GETDATE()) BETWEEN 0 AND 1", "1"},
        // the empty string is 0 and day zero
        {"SELECT CAST('' AS int), CAST(' ' AS smallint), CAST('' AS datetime)", "0|0|1900-01-01 00:00:00.000"},
    });
}

TEST_P(TsqlExpressions, ResultsTakeTheTypeOfHigherPrecedence) {
    expectAnswers({
        {"SELECT 1 UNION ALL SELECT 2.5", "1.0;2.5"},
        {"SELECT SaleID FROM Sales WHERE SaleID = 1 UNION ALL SELECT Price FROM Sales WHERE SaleID = 2",
         "1.0000;3.5000"},
        {"SELECT 'a' UNION ALL SELECT 'abc' UNION ALL SELECT N'xy'", "a;abc;xy"},
        {"SELECT '7' UNION ALL SELECT 8", "7;8"},
        {"SELECT SoldAt FROM Sales WHERE SaleID = 1 UNION ALL SELECT '20060101'",
         "2006-05-17 13:45:10.123;2006-01-01 00:00:00.000"},
        {"SELECT CASE WHEN SaleID = 1 THEN 100 ELSE 2.5 END FROM Sales ORDER BY SaleID", "100.0;2.5;2.5"},
        {"SELECT COALESCE(NULL, 100, 2.5), COALESCE(NULL, 'ab', N'c')", "100.0|ab"},
        // ISNULL takes its first argument's type: the replacement is cut or converted to it
        {"SELECT ISNULL(CAST(NULL AS varchar(3)), 'abcdef'), ISNULL(CAST(NULL AS int), '7') + 1", "abc|8"},
        {"SELECT ISNULL(Slot, '') FROM Sales ORDER BY SaleID",
         "2006-05-17 13:45:00.000;1900-01-01 00:00:00.000;1900-01-01 00:00:00.000"},
    });
    expectErrors({
        {"SELECT 1 UNION SELECT 'a'", 245},
        {"SELECT Code FROM Sales UNION ALL SELECT SaleID FROM Sales", 245},
        {"SELECT ISNULL(CAST(NULL AS int), 'abc')", 245},
        {"SELECT SaleID FROM Sales UNION SELECT 'abc' WHERE 1 = 0", 0},
    });
}

TEST_P(TsqlExpressions, StringsComparedWithNumbersConvertToNumbers) {
    expectAnswers({
        {"SELECT CASE WHEN '10' = 10 THEN 'y' ELSE 'n' END, CASE WHEN '9' > 10 THEN 'y' ELSE 'n' END, "
         "CASE WHEN 10 < '9' THEN 'y' ELSE 'n' END",
         "y|n|n"},
        {"DECLARE @s varchar(5) SET @s = ' 12' SELECT SaleID FROM Sales WHERE SaleID < @s - 10 OR @s = SaleID * 4",
         "1;3"},
        {"SELECT COUNT(*) FROM Sales WHERE SaleID >= '2'", "2"},
        {"SELECT COUNT(*) FROM Sales WHERE Price > '3'", "1"},
        {"SELECT SaleID FROM Sales WHERE Code = 'apple'", "1"},
        // whatever expression gives the string: '10', '20' and '30' compare as numbers
        {"SELECT CASE WHEN '1' + '0' = 10 THEN 'y' ELSE 'n' END, CASE WHEN 10 = '1' + '0' THEN 'y' ELSE 'n' END",
         "y|y"},
        {"SELECT SaleID FROM Sales WHERE CAST(SaleID AS varchar(5)) + '0' > 15 ORDER BY SaleID", "2;3"},
        {"SELECT SaleID FROM Sales WHERE 15 > LEFT(CAST(SaleID AS varchar(5)) + '0', 2) ORDER BY SaleID", "1"},
        {"SELECT SaleID FROM Sales WHERE SaleID * 10 = CAST(SaleID AS varchar(5)) + '0' AND SaleID > 1 "
         "ORDER BY SaleID",
         "2;3"},
        // BETWEEN: its three operands as two comparisons
        {"SELECT CASE WHEN '5' BETWEEN 1 AND 10 THEN 'y' ELSE 'n' END, CASE WHEN '50' NOT BETWEEN 1 AND 10 "
         "THEN 'y' ELSE 'n' END",
         "y|y"},
        {"SELECT SaleID FROM Sales WHERE CAST(SaleID AS varchar(5)) + '0' BETWEEN 15 AND 25", "2"},
        {"SELECT SaleID FROM Sales WHERE SaleID * 10 BETWEEN '15' AND '2' + '5'", "2"},
    });
    expectErrors({
        {"SELECT SaleID FROM Sales WHERE Code = 1", 245},
        {"SELECT CASE WHEN 'x' = 10 THEN 1 END", 245},
        {"SELECT CASE WHEN 'x' + 'y' = 10 THEN 1 END", 245},
        {"SELECT SaleID FROM Sales WHERE 1 < RTRIM(Code) + ''", 245},
        {"SELECT SaleID FROM Sales WHERE Code + '' BETWEEN 1 AND 2", 245},
        {"SELECT SaleID FROM Sales WHERE Code + '' BETWEEN 'a' AND 'q'", 0},
    });
}

TEST_P(TsqlExpressions, UnionMembersTakeTheSharedTypeBeforeTheSetOperation) {
    // duplicates are removed and rows sorted as values of the shared type
    expectAnswers({
        {"SELECT '7' UNION SELECT 8 ORDER BY 1", "7;8"},
        {"SELECT 8 UNION SELECT '7' UNION SELECT ' 8' ORDER BY 1 DESC", "8;7"},
        {"SELECT '08' AS v UNION SELECT 8", "8"},
        {"SELECT SaleID FROM Sales UNION SELECT '2' UNION SELECT '10' ORDER BY 1", "1;2;3;10"},
        {"SELECT COUNT(*) FROM (SELECT '7' AS v UNION SELECT 7) x", "1"},
        {"SELECT COUNT(*) FROM Sales WHERE SaleID IN (SELECT '2' UNION SELECT 3)", "2"},
        {"SELECT 'x', '7' UNION SELECT 'x', 7", "x|7"},
        {"SELECT CAST('2006-01-01' AS varchar(20)) UNION SELECT CAST('20060101' AS datetime)",
         "2006-01-01 00:00:00.000"},
        {"SELECT Code, '1' FROM Sales WHERE SaleID = 1 UNION SELECT 'apple', 1.0", "apple|1.0"},
    });
    if (v9())
        expectAnswers({
            {"SELECT '1' EXCEPT SELECT 1", ""},
            {"SELECT '01' INTERSECT SELECT 1", "1"},
        });
}

TEST_P(TsqlExpressions, DateDiffCountsBoundariesCrossed) {
    expectAnswers({
        {"SELECT DATEDIFF(hh, '10:59', '11:00'), DATEDIFF(mi, '10:59:59', '11:00:00'), "
         "DATEDIFF(ss, '10:59:59.997', '11:00:00.000'), DATEDIFF(ms, '10:59:59.997', '11:00:00.000')",
         "1|1|1|3"},
        {"SELECT DATEDIFF(hh, '11:00', '11:59:59.997'), DATEDIFF(dd, '2006-01-01 23:59', '2006-01-02 00:00')", "0|1"},
        {"SELECT DATEDIFF(yy, '2005-12-31', '2006-01-01'), DATEDIFF(mm, '2006-01-31', '2006-02-01'), "
         "DATEDIFF(qq, '2006-03-31', '2006-04-01')",
         "1|1|1"},
        // weeks start on Sunday: Saturday to Sunday is one, Sunday to Saturday none
        {"SELECT DATEDIFF(wk, '2006-05-20', '2006-05-21'), DATEDIFF(wk, '2006-05-21', '2006-05-27'), "
         "DATEDIFF(wk, '1899-12-30', '1899-12-31')",
         "1|0|1"},
        {"SELECT DATEDIFF(hh, '2006-01-02 01:00', '2006-01-01 23:00')", "-2"},
        {"SELECT DATEDIFF(ss, '1950-01-01', '2010-01-01')", "1893456000"},
    });
    expectErrors({
        {"SELECT DATEDIFF(ss, '1900-01-01', '2000-01-01')", 535},
        {"SELECT DATEDIFF(ms, '2006-01-01', '2006-02-01')", 535},
    });
}

TEST_P(TsqlExpressions, DateAddKeepsToDatetimesTicksAndRange) {
    expectAnswers({
        {"SELECT DATEADD(ms, 1, '2006-01-01'), DATEADD(ms, 2, '2006-01-01'), DATEADD(ms, 5, '2006-01-01')",
         "2006-01-01 00:00:00.000|2006-01-01 00:00:00.003|2006-01-01 00:00:00.007"},
        {"SELECT DATEADD(ms, -1, '2006-01-02'), DATEADD(ms, -3, '2006-01-02')",
         "2006-01-02 00:00:00.000|2006-01-01 23:59:59.997"},
        {"SELECT DATEADD(yy, 1, '9998-06-01'), DATEADD(dd, -1, '1753-01-02')",
         "9999-06-01 00:00:00.000|1753-01-01 00:00:00.000"},
    });
    expectErrors({
        {"SELECT DATEADD(yy, 1, '9999-06-01')", 517},
        {"SELECT DATEADD(dd, -1, '1753-01-01')", 517},
        {"SELECT CAST('2079-06-07' AS smalldatetime)", 296},
        {"SELECT CAST('1899-12-31' AS smalldatetime)", 296},
        {"SELECT CAST('2079-06-06 23:59' AS smalldatetime)", 0},
        {"SELECT CAST(CAST('2080-01-01' AS datetime) AS smalldatetime)", 8115},
        {"INSERT INTO Sales VALUES (9, GETDATE(), 1, 'x', '2100-01-01')", 296},
    });
}

TEST_P(TsqlExpressions, NumberConversionsRoundAndOverflowAsTheServers) {
    expectAnswers({
        // money rounds to an integer, half away from zero; decimals and floats truncate
        {"SELECT CAST(Price AS int) FROM Sales ORDER BY SaleID", "3;4;-3"},
        {"SELECT CAST(2.5 AS int), CAST(2.5e0 AS int), CAST(-2.7 AS int)", "2|2|-2"},
    });
    expectErrors({
        {"SELECT CAST(300 AS tinyint)", 220},
        {"SELECT CAST(-1 AS tinyint)", 220},
        {"SELECT CAST(40000 AS smallint)", 220},
        {"SELECT CAST(3000000000 AS int)", 8115},
    });
}

TEST_P(TsqlExpressions, StringFunctionsAnswerAsTheServers) {
    expectAnswers({
        // positions before the first character count toward the length
        {"SELECT SUBSTRING('abcdef', -1, 3), SUBSTRING('abcdef', 0, 2), SUBSTRING('abcdef', 5, 10), "
         "SUBSTRING('abcdef', 7, 1), SUBSTRING(0x010203, 2, 1)",
         "a|a|ef||0x02"},
        {"SELECT LEN(REPLICATE('ab', 5000)), REPLICATE('ab', -1)", "8000|NULL"},
        // the default collation ignores case in REPLACE and trailing blanks of LIKE's value
        {"SELECT REPLACE('Hello hello', 'HELLO', 'x'), REPLACE('abc', '', 'x')", "x x|abc"},
        {"SELECT SaleID FROM Sales WHERE Code LIKE 'apple'", "1"},
        {"SELECT COUNT(*) FROM Sales WHERE Code LIKE 'apple '", "0"},
    });
    if (v9()) {
        EXPECT_EQ(answer(QStringLiteral("SELECT LEN(REPLICATE(CAST('a' AS varchar(max)), 9000))")),
                  QStringList{"9000"});
    }
    expectErrors({
        {"SELECT SUBSTRING('abc', 1, -1)", 536},
        {"SELECT CAST(1e308 AS float) * 10", 8115},
        {"SELECT 1e308 + 1e308", 8115},
    });
}

TEST_P(TsqlExpressions, ConversionErrorsQuoteTheValueInTheVersionsWords) {
    ExecResult out;
    Error err;
    ASSERT_FALSE(s->execute(QStringLiteral("SELECT CAST('12x' AS int)"), out, err));
    EXPECT_EQ(err.number, 245);
    EXPECT_EQ(err.message, v9() ? QStringLiteral("Conversion failed when converting the varchar value '12x' to "
                                                 "data type int.")
                                : QStringLiteral("Syntax error converting the varchar value '12x' to a column of "
                                                 "data type int."));
    ASSERT_FALSE(s->execute(QStringLiteral("INSERT INTO Sales VALUES ('a1', GETDATE(), 1, 'x', NULL)"), out, err));
    EXPECT_EQ(err.number, 245);
    EXPECT_TRUE(err.message.contains(QStringLiteral("'a1'"))) << err.message.toStdString();
}

TEST_P(TsqlExpressions, FunctionsOfOldScriptsAnswer) {
    expectAnswers({
        {"SELECT SOUNDEX('Robert'), SOUNDEX('Rupert'), SOUNDEX('Tymczak'), SOUNDEX('Lee'), SOUNDEX('pfister')",
         "R163|R163|T522|L000|P236"},
        {"SELECT SOUNDEX('Smith'), SOUNDEX('Smythe'), SOUNDEX(NULL)", "S530|S530|NULL"},
        {"SELECT DIFFERENCE('Smithers', 'Smythers'), DIFFERENCE('Anothers', 'Brothers'), DIFFERENCE('Green', NULL)",
         "4|2|NULL"},
        {"SELECT TYPE_NAME(56), TYPE_NAME(61), TYPE_NAME(231), TYPE_NAME(-5)", "int|datetime|nvarchar|NULL"},
        {"SELECT INDEXKEY_PROPERTY(OBJECT_ID('Sales'), i.indid, 2, 'ColumnId'), "
         "INDEXKEY_PROPERTY(OBJECT_ID('Sales'), i.indid, 1, 'IsDescending'), "
         "INDEXKEY_PROPERTY(OBJECT_ID('Sales'), i.indid, 3, 'ColumnId') "
         "FROM sysindexes i WHERE i.id = OBJECT_ID('Sales') AND i.name = 'IX_Sales_Code'",
         "2|0|NULL"},
        {"SELECT @@NESTLEVEL", "0"},
    });
    ASSERT_EQ(errorOf(QStringLiteral("CREATE PROCEDURE Depth AS SELECT @@NESTLEVEL")), 0);
    ASSERT_EQ(errorOf(QStringLiteral("CREATE PROCEDURE Outer1 AS EXEC Depth")), 0);
    EXPECT_EQ(answer(QStringLiteral("EXEC Outer1")), QStringList{"2"});
    // the version in the high byte, the build in the low word
    EXPECT_EQ(answer(QStringLiteral("SELECT @@MICROSOFTVERSION / 16777216, @@MICROSOFTVERSION % 65536")),
              QStringList{v9() ? "9|3042" : "8|2039"});
}

// A select list holds values, never a comparison: "SELECT 1 = 1" is a syntax error (102) at the
// operator. "alias = expression" and "@variable = expression" stay what they are, and a
// comparison inside CASE or a subquery of the list is a condition as anywhere else.
TEST_P(TsqlExpressions, ComparisonsAreNoSelectItems) {
    expectErrors({
        {"SELECT 1 = 1", 102},
        {"SELECT SaleID, Price > 0 FROM Sales", 102},
        {"SELECT OBJECT_ID('Sales') = OBJECT_ID('Sales', 'U')", 102},
        {"SELECT 1 <> 2", 102},
        {"SELECT 1 < 2", 102},
        {"SELECT 1 >= 2", 102},
        {"SELECT 1 != 2", 102},
        {"SELECT 1 !< 2", 102},
        {"SELECT total = SaleID = 1 FROM Sales", 102},
        {"SELECT * FROM Sales WHERE SaleID IN (SELECT SaleID = 1 FROM Sales)", 0},
        {"SELECT * FROM Sales WHERE SaleID IN (SELECT SaleID > 1 FROM Sales)", 102},
        {"SELECT SaleID FROM Sales UNION SELECT 1 = 1", 102},
    });
    ExecResult out;
    Error err;
    ASSERT_FALSE(s->execute(QStringLiteral("SELECT 1 = 1"), out, err));
    EXPECT_EQ(err.message, QStringLiteral("Incorrect syntax near '='."));
    expectAnswers({
        {"SELECT total = SaleID FROM Sales WHERE SaleID = 1", "1"},
        {"SELECT 'total' = SaleID + 1 FROM Sales WHERE SaleID = 1", "2"},
        {"DECLARE @v int SELECT @v = SaleID FROM Sales WHERE SaleID = 2 SELECT @v", "2"},
        {"SELECT CASE WHEN OBJECT_ID('Sales') = OBJECT_ID('Sales', 'U') THEN 1 ELSE 0 END", "1"},
        {"SELECT (SELECT COUNT(*) FROM Sales WHERE Price > 0), x = CASE SaleID WHEN 1 THEN 'one' END "
         "FROM Sales WHERE SaleID = 1",
         "2|one"},
        {"SELECT SaleID FROM Sales s WHERE Price < 0 ORDER BY CASE WHEN SaleID > 1 THEN 0 END", "3"},
    });
}

// A filter's numbers are values whatever form the query gives them: statements that differ only in
// them answer each for its own number, and they keep their type against money, in date
// arithmetic and in integer division, beside an ORDER BY position and inside CASE and subqueries.
TEST_P(TsqlExpressions, NumbersOfAFilterKeepTheirMeaning) {
    expectAnswers({
        {"SELECT SaleID FROM Sales WHERE SaleID = 1", "1"},
        {"SELECT SaleID FROM Sales WHERE SaleID = 2", "2"},
        {"SELECT SaleID FROM Sales WHERE SaleID = 3", "3"},
        {"SELECT SaleID FROM Sales WHERE SaleID = -1 + 4", "3"},
        {"SELECT SaleID FROM Sales WHERE -SaleID = -2", "2"},
        {"SELECT SaleID FROM Sales WHERE SaleID IN (1, 3) ORDER BY 1 DESC", "3;1"},
        {"SELECT SaleID FROM Sales WHERE (SaleID / 2) = 1 ORDER BY 1", "2;3"},
        {"SELECT SaleID FROM Sales WHERE SaleID % 2 = 1 ORDER BY 1", "1;3"},
        {"SELECT SaleID FROM Sales WHERE Price > 3", "2"},
        {"SELECT SaleID FROM Sales WHERE Price < 0", "3"},
        {"SELECT SaleID FROM Sales WHERE Price BETWEEN -3 AND 3 ORDER BY 1", "1;3"},
        {"SELECT SaleID FROM Sales WHERE SoldAt > DATEADD(dd, 38852, 0) ORDER BY 1", "1;2"},
        {"SELECT SaleID FROM Sales WHERE YEAR(SoldAt) = 1999", "3"},
        {"SELECT SaleID FROM Sales WHERE SUBSTRING(Code, 1, 2) = 'pe'", "2"},
        {"SELECT SaleID FROM Sales WHERE SaleID = 2.0", "2"},
        {"SELECT SaleID FROM Sales WHERE SaleID = 9223372036854775807", ""},
        {"SELECT COUNT(*) FROM Sales WHERE 1 = 0", "0"},
        {"SELECT SaleID FROM Sales WHERE CASE WHEN SaleID = 1 THEN 5 ELSE 0 END = 5", "1"},
        {"SELECT SaleID FROM Sales WHERE SaleID = (SELECT TOP 1 SaleID FROM Sales WHERE SaleID > 1 ORDER BY 1)", "2"},
        {"SELECT SaleID, COUNT(*) FROM Sales WHERE SaleID > 1 GROUP BY SaleID HAVING COUNT(*) = 1 ORDER BY 1",
         "2|1;3|1"},
        {"SELECT SaleID FROM Sales WHERE SaleID = 1 UNION SELECT 7 ORDER BY 1", "1;7"},
    });
}

INSTANTIATE_TEST_SUITE_P(BothVersions, TsqlExpressions,
                         ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Sp2));

} // namespace
