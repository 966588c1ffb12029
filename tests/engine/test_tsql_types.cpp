// Values taking their types as SQL Server gives them: assignment to variables, parameters and
// function results (strings cut, numbers converted as CAST converts them), the result scale of
// decimal division, long money values compared and sorted by value, numbers too long for a
// character type, single-precision real, the order of uniqueidentifier and of accented letters,
// and the code page of varchar. Each table row is a statement and the answer SQL Server gives,
// run in the 2000 and the 2005 version mode.

#include <gtest/gtest.h>

#include "support/EngineFixture.h"
#include "test_answer_support.h"

using namespace qbl::engine;

namespace {

const char *kTypes = R"sql(CREATE DATABASE Types
GO
USE Types
GO
CREATE TABLE Items (
    ItemID int NOT NULL PRIMARY KEY,
    Name varchar(20) NOT NULL,
    Price decimal(10, 2) NULL,
    Ratio real NULL
)
INSERT INTO Items VALUES (1, 'abcdefghij', 2.70, 0.1)
INSERT INTO Items VALUES (2, 'xy', -0.50, 2.5)
GO
CREATE FUNCTION dbo.AsInt () RETURNS int AS BEGIN RETURN 2.7 END
GO
CREATE FUNCTION dbo.Short () RETURNS varchar(3) AS BEGIN RETURN 'abcdef' END
GO
CREATE FUNCTION dbo.Cents (@x decimal(10, 4)) RETURNS decimal(5, 2) AS BEGIN RETURN @x END
GO
CREATE FUNCTION dbo.Head (@s varchar(2)) RETURNS varchar(10) AS BEGIN RETURN @s + '|' END
GO
CREATE PROCEDURE dbo.Echo @s varchar(3) AS SELECT @s
GO
)sql";

using Case = qbltest::AnswerCase;

class TsqlTypes : public qbltest::AnswerTableTest {
protected:
    void SetUp() override { open("tsqltypes", kTypes, "Types"); }
};

TEST_P(TsqlTypes, AssignmentCutsStringsSilently) {
    expectAnswers({
        {"DECLARE @v varchar(10) SET @v = 'abcdefghijklmnop' SELECT @v", "abcdefghij"},
        {"DECLARE @v varchar SET @v = 'abc' SELECT @v", "a"},
        {"DECLARE @v char(3) SET @v = 'abcdef' SELECT @v + '|'", "abc|"},
        {"DECLARE @v nvarchar(2) SET @v = N'xyz' SELECT @v", "xy"},
        {"DECLARE @v varchar(4) SELECT @v = Name FROM Items WHERE ItemID = 1 SELECT @v", "abcd"},
        {"DECLARE @v varbinary(2) SET @v = 0x010203 SELECT @v", "0x0102"},
        {"DECLARE @a varchar(8000), @b varchar(8000) SET @a = REPLICATE('a', 8000) SET @b = @a + 'x' "
         "SELECT LEN(@b), RIGHT(@b, 2)",
         "8000|aa"},
        {"EXEC dbo.Echo 'abcdef'", "abc"},
        {"SELECT dbo.Head('xyz')", "xy|"},
        {"DECLARE @v varchar(3) DECLARE c CURSOR FOR SELECT Name FROM Items WHERE ItemID = 1 OPEN c "
         "FETCH NEXT FROM c INTO @v CLOSE c DEALLOCATE c SELECT @v",
         "abc"},
    });
    // a column still refuses a string too long for it
    expectErrors({
        {"INSERT INTO Items (ItemID, Name) VALUES (3, 'abcdefghijklmnopqrstuvwxyz')", 8152},
        {"UPDATE Items SET Name = REPLICATE('x', 21) WHERE ItemID = 2", 8152},
    });
}

TEST_P(TsqlTypes, AssignmentConvertsNumbersByTheirType) {
    expectAnswers({
        {"DECLARE @i int SET @i = 2.7 SELECT @i", "2"},
        {"DECLARE @i int SET @i = -2.7 SELECT @i", "-2"},
        {"DECLARE @i int SELECT @i = Price FROM Items WHERE ItemID = 1 SELECT @i", "2"},
        {"DECLARE @d decimal(5,2) SET @d = 2.675 SELECT @d", "2.68"},
        {"DECLARE @m money SET @m = 10.12345 SELECT @m", "10.1235"},
        {"DECLARE @f float SET @f = 2.5 SELECT @f * 2", "5"},
        {"DECLARE @v varchar(10) SET @v = 12.50 SELECT @v", "12.50"},
        {"DECLARE @v varchar(10) SELECT @v = Price FROM Items WHERE ItemID = 2 SELECT @v", "-0.50"},
        {"DECLARE @b bit SET @b = 0.5 SELECT @b", "1"},
        // a function's declared return type applies to what it returns
        {"SELECT dbo.AsInt()", "2"},
        {"SELECT dbo.Short()", "abc"},
        {"SELECT dbo.Cents(1.005)", "1.01"},
        {"SELECT dbo.AsInt() + 1", "3"},
    });
    // a number that does not fit the variable's type overflows as CAST does
    expectErrors({
        {"DECLARE @d decimal(3,1) SET @d = 123.45", 8115},
        {"DECLARE @v varchar(3) SET @v = 1234.5", 8115},
        {"DECLARE @t tinyint SET @t = 256", 220},
    });
}

TEST_P(TsqlTypes, DecimalDivisionTakesTheServersScale) {
    expectAnswers({
        {"SELECT 10 / 3.0", "3.333333"},
        {"SELECT 1 / 3.00", "0.333333"},
        {"SELECT 7.5 / 2.5", "3.000000"},
        {"SELECT 10.0 / 4", "2.500000000000"},
        {"SELECT CAST(1 AS decimal(38,10)) / CAST(3 AS decimal(38,10))", "0.333333"},
        {"SELECT Price / 3 FROM Items WHERE ItemID = 1", "0.9000000000000"},
    });
}

TEST_P(TsqlTypes, NumbersTooLongForCharacterTypes) {
    expectAnswers({
        {"SELECT CAST(123 AS varchar(2))", "*"},
        {"SELECT CAST(-12 AS varchar(2))", "*"},
        {"SELECT CAST(12 AS varchar(2))", "12"},
        {"SELECT CAST(123 AS char(2))", "* "},
        {"SELECT CONVERT(varchar(2), 123)", "*"},
        {"DECLARE @v varchar(2) SET @v = 123 SELECT @v", "*"},
        {"SELECT CAST(1234.5 AS varchar(6))", "1234.5"},
    });
    expectErrors({
        {"SELECT CAST(1234.5 AS varchar(3))", 8115},
        {"SELECT CAST(123 AS nvarchar(2))", 8115},
        {"SELECT CAST(123 AS nchar(2))", 8115},
        {"SELECT CAST($1234.5 AS varchar(3))", 8115},
        {"SELECT CAST(1.5e10 AS varchar(3))", 232},
        {"SELECT CAST(Price AS char(2)) FROM Items WHERE ItemID = 1", 8115},
    });
}

TEST_P(TsqlTypes, RealHoldsSinglePrecision) {
    expectAnswers({
        {"SELECT CAST(CAST(0.1 AS real) AS float)", "0.10000000149011612"},
        {"SELECT CASE WHEN CAST(0.1 AS real) = CAST(0.1 AS float) THEN 1 ELSE 0 END", "0"},
        {"SELECT CAST(0.1 AS real)", "0.1"},
        {"SELECT Ratio, CAST(Ratio AS float) FROM Items WHERE ItemID = 1", "0.1|0.10000000149011612"},
        {"SELECT COUNT(*) FROM Items WHERE Ratio = 0.1", "1"},
        {"DECLARE @r real SET @r = 0.1 SELECT @r, CAST(@r AS float)", "0.1|0.10000000149011612"},
        {"DECLARE @f float SELECT @f = Ratio FROM Items WHERE ItemID = 1 SELECT @f", "0.10000000149011612"},
        {"SELECT CAST(16777217 AS real)", "16777216"},
    });
    EXPECT_EQ(errorOf(QStringLiteral("SELECT CAST(1e39 AS real)")), 8115);
}

TEST_P(TsqlTypes, LongDecimalsCompareAndSortByValue) {
    run(QStringLiteral("CREATE TABLE Big (id int NOT NULL, v decimal(38, 2) NULL) "
                       "INSERT INTO Big VALUES (1, 100000000000000000) "
                       "INSERT INTO Big VALUES (2, 99999999999999999) "
                       "INSERT INTO Big VALUES (3, -92345678901234567890.5) "
                       "INSERT INTO Big VALUES (4, 12345678901234567890) "
                       "INSERT INTO Big VALUES (5, 5) "
                       "INSERT INTO Big VALUES (6, -5.25) "
                       "INSERT INTO Big VALUES (7, 0) "
                       "INSERT INTO Big VALUES (8, -12345678901234567890)"));
    expectAnswers({
        {"SELECT id FROM Big ORDER BY v", "3;8;6;7;5;2;1;4"},
        {"SELECT id FROM Big ORDER BY v DESC, id", "4;1;2;5;7;6;8;3"},
        {"SELECT MIN(v), MAX(v) FROM Big", "-92345678901234567890.50|12345678901234567890.00"},
        {"SELECT COUNT(*) FROM Big WHERE v > 99999999999999999", "2"},
        {"SELECT COUNT(*) FROM Big WHERE v < 0", "3"},
        {"SELECT COUNT(*) FROM Big WHERE v >= 5", "4"},
        {"SELECT id FROM Big WHERE v = 99999999999999999.00", "2"},
        {"SELECT id FROM Big WHERE v < -12345678901234567890 ORDER BY id", "3"},
        // BETWEEN and comparisons of longer expressions too
        {"SELECT id FROM Big WHERE v BETWEEN -6 AND 99999999999999999 ORDER BY id", "2;5;6;7"},
        {"SELECT id FROM Big WHERE v NOT BETWEEN -6 AND 99999999999999999 ORDER BY id", "1;3;4;8"},
        {"SELECT id FROM Big WHERE 0 BETWEEN v AND v + 1 ORDER BY id", "7"},
        {"SELECT id FROM Big WHERE v + 0 > 99999999999999999 ORDER BY id", "1;4"},
        {"SELECT id FROM Big WHERE -v > 12345678901234567889 ORDER BY id", "3;8"},
        {"SELECT id FROM Big WHERE 2 * v < -v ORDER BY id", "3;6;8"},
        {"SELECT id FROM Big WHERE v * 2 = 200000000000000000 OR v - 1 = -6.25", "1;6"},
        // an ORDER BY by position or alias sorts by the select item's value
        {"SELECT TOP 3 id, v FROM Big ORDER BY 2", "3|-92345678901234567890.50;8|-12345678901234567890.00;6|-5.25"},
        {"SELECT TOP 3 id, -v AS w FROM Big ORDER BY w",
         "4|-12345678901234567890.00;1|-100000000000000000.00;2|-99999999999999999.00"},
        {"SELECT TOP 2 id, w = v FROM Big ORDER BY w DESC", "4|12345678901234567890.00;1|100000000000000000.00"},
        // over a UNION too
        {"SELECT id, v FROM Big WHERE id IN (3, 6, 7, 8) UNION SELECT 9, 1 ORDER BY 2, 1",
         "3|-92345678901234567890.50;8|-12345678901234567890.00;6|-5.25;7|0.00;9|1.00"},
        {"SELECT id, v AS w FROM Big WHERE id < 3 UNION ALL SELECT 9, 1 ORDER BY w DESC",
         "1|100000000000000000.00;2|99999999999999999.00;9|1.00"},
    });
}

// money holds up to 19 digits, more than a double keeps: its long values must still compare,
// sort and take MIN/MAX by value, from a column, a variable or a CAST.
TEST_P(TsqlTypes, MoneyComparesAndSortsByValue) {
    run(QStringLiteral("CREATE TABLE M (id int NOT NULL, v money NULL, s smallmoney NULL) "
                       "INSERT INTO M VALUES (1, 100000000000.0001, 214748.3647) "
                       "INSERT INTO M VALUES (2, 5, 5) "
                       "INSERT INTO M VALUES (3, -100000000000.0001, -214748.3648) "
                       "INSERT INTO M VALUES (4, 99999999999.9999, 0.0001)"));
    expectAnswers({
        {"SELECT id FROM M WHERE v > 6 ORDER BY id", "1;4"},
        {"SELECT id FROM M WHERE v < 0", "3"},
        {"SELECT id FROM M WHERE 0 > v", "3"},
        {"SELECT id FROM M WHERE v >= 99999999999.9999 ORDER BY id", "1;4"},
        {"SELECT id FROM M WHERE v = 100000000000.0001", "1"},
        {"SELECT id FROM M WHERE v <> 5 AND v <= 100000000000 ORDER BY id", "3;4"},
        {"SELECT MIN(v), MAX(v) FROM M", "-100000000000.0001|100000000000.0001"},
        {"SELECT id FROM M ORDER BY v", "3;2;4;1"},
        {"SELECT id FROM M ORDER BY v DESC", "1;4;2;3"},
        {"SELECT TOP 2 id, v AS w FROM M ORDER BY w", "3|-100000000000.0001;2|5.0000"},
        {"SELECT TOP 1 id FROM M ORDER BY 2 * v", "3"},
        {"SELECT id FROM M WHERE v BETWEEN -1 AND 99999999999.9999 ORDER BY id", "2;4"},
        {"SELECT id FROM M WHERE v NOT BETWEEN 0 AND 100000000000 ORDER BY id", "1;3"},
        {"SELECT id, CASE WHEN v > 0 THEN 'plus' ELSE 'minus' END FROM M ORDER BY id", "1|plus;2|plus;3|minus;4|plus"},
        {"SELECT id FROM M WHERE v + s > 100000214748 ORDER BY id", "1"},
        // smallmoney beside money, and on its own
        {"SELECT id FROM M WHERE s < v ORDER BY id", "1;4"},
        {"SELECT id FROM M ORDER BY s", "3;4;2;1"},
        {"SELECT MIN(s), MAX(s) FROM M", "-214748.3648|214748.3647"},
        {"SELECT id FROM M WHERE s BETWEEN 0 AND 5 ORDER BY id", "2;4"},
        // variables and CASTs
        {"DECLARE @a money, @b money SET @a = -100000000000.0001 SET @b = 5 "
         "SELECT CASE WHEN @a < @b THEN 1 ELSE 0 END, CASE WHEN @a > 6 THEN 1 ELSE 0 END",
         "1|0"},
        {"DECLARE @s smallmoney SET @s = 214748 "
         "SELECT CASE WHEN @s * 1000000 > CAST(100000000000 AS money) THEN 1 ELSE 0 END",
         "1"},
        {"SELECT CASE WHEN CAST(-100000000000.0001 AS money) < 0 THEN 1 ELSE 0 END", "1"},
        {"SELECT CASE WHEN CAST(-100000000000.0001 AS money) BETWEEN -1E12 AND 0 THEN 1 ELSE 0 END", "1"},
        {"SELECT MIN(CAST(v AS money) - 5), MAX(CAST(s AS money) * 1000000) FROM M",
         "-100000000005.0001|214748364700.0000"},
        {"DECLARE @m money SELECT @m = MIN(v) FROM M SELECT @m", "-100000000000.0001"},
    });
}

TEST_P(TsqlTypes, UniqueidentifierSortsByTheServersByteOrder) {
    // each value sets one byte; ascending, the less significant byte comes first
    run(QStringLiteral("CREATE TABLE Keys (k uniqueidentifier NOT NULL, tag char(2) NOT NULL) "
                       "INSERT INTO Keys VALUES ('00000000-0000-0000-0000-000000000001', 'g1') "
                       "INSERT INTO Keys VALUES ('01000000-0000-0000-0000-000000000000', 'g2') "
                       "INSERT INTO Keys VALUES ('00000001-0000-0000-0000-000000000000', 'g3') "
                       "INSERT INTO Keys VALUES ('00000000-0001-0000-0000-000000000000', 'g4') "
                       "INSERT INTO Keys VALUES ('00000000-0000-0100-0000-000000000000', 'g5') "
                       "INSERT INTO Keys VALUES ('00000000-0000-0000-0100-000000000000', 'g6') "
                       "INSERT INTO Keys VALUES ('00000000-0000-0000-0001-000000000000', 'g7')"));
    expectAnswers({
        {"SELECT tag FROM Keys ORDER BY k", "g2;g3;g4;g5;g7;g6;g1"},
        {"SELECT tag FROM Keys ORDER BY k DESC", "g1;g6;g7;g5;g4;g3;g2"},
        {"SELECT tag FROM Keys WHERE k > '00000000-0000-0000-0001-000000000000' ORDER BY k", "g6;g1"},
        {"SELECT MAX(k) FROM Keys", "00000000-0000-0000-0000-000000000001"},
        {"SELECT tag FROM Keys WHERE k = '00000000-0000-0000-0000-000000000001'", "g1"},
    });
}

TEST_P(TsqlTypes, AccentedLettersSortBesideTheirLetter) {
    run(QStringLiteral("CREATE TABLE Words (w varchar(20) NOT NULL, n nvarchar(20) NOT NULL) "
                       "INSERT INTO Words VALUES ('zebra', N'zebra') "
                       "INSERT INTO Words VALUES ('école', N'école') "
                       "INSERT INTO Words VALUES ('Ezra', N'Ezra') "
                       "INSERT INTO Words VALUES ('eclair', N'eclair') "
                       "INSERT INTO Words VALUES ('apple', N'apple') "
                       "INSERT INTO Words VALUES ('Élan', N'Élan')"));
    expectAnswers({
        {"SELECT w FROM Words ORDER BY w", "apple;eclair;école;Élan;Ezra;zebra"},
        {"SELECT n FROM Words ORDER BY n", "apple;eclair;école;Élan;Ezra;zebra"},
        {"SELECT COUNT(*) FROM Words WHERE w < 'f'", "5"},
        // accent-sensitive, case-insensitive
        {"SELECT COUNT(*) FROM Words WHERE w = 'ecole'", "0"},
        {"SELECT COUNT(*) FROM Words WHERE w = 'ÉCOLE'", "1"},
        {"SELECT COUNT(*) FROM Words WHERE w > 'e' AND w < 'f'", "4"},
    });
}

TEST_P(TsqlTypes, VarcharKeepsOnlyItsCodePage) {
    run(QStringLiteral("CREATE TABLE Texts (v varchar(10) NULL, n nvarchar(10) NULL) "
                       "INSERT INTO Texts VALUES (N'aā日é€', N'aā日é€')"));
    expectAnswers({
        {"SELECT v, n FROM Texts", "a??é€|aā日é€"},
        {"SELECT CAST(N'日本' AS varchar(10))", "??"},
        {"SELECT CAST(N'ā' AS nvarchar(10))", "ā"},
        {"DECLARE @v varchar(10) SET @v = N'é€ā' SELECT @v", "é€?"},
    });
}

INSTANTIATE_TEST_SUITE_P(BothVersions, TsqlTypes, ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Sp2));

} // namespace
