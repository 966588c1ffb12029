// Conversions to decimal, numeric, money and smallmoney as SQL Server makes them: exact values
// (text, integers, decimals) round half away from zero to the target's scale, floats first to
// 17 significant digits and at most 17 decimals, and values beyond the target's precision or
// range fail with 8115. Each table row is a statement and SQL Server's answer, run in the 2000
// and the 2005 version mode.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "engine/internal/SqlTypes.h"
#include "test_answer_support.h"

using namespace qbl::engine;

namespace {

const char *kTill = R"sql(CREATE DATABASE Till
GO
USE Till
GO
CREATE TABLE Takings (
    Id int NOT NULL PRIMARY KEY,
    Amount decimal(5, 2) NULL,
    Cash money NULL,
    Change smallmoney NULL
)
GO
)sql";

class DecimalConversion : public qbltest::AnswerTableTest {
protected:
    void SetUp() override { open("decconv", kTill, "Till"); }
};

TEST_P(DecimalConversion, TextRoundsHalfAwayFromZero) {
    expectAnswers({
        {"SELECT CAST('2.345' AS decimal(5,2)), CAST('2.344' AS decimal(5,2))", "2.35|2.34"},
        {"SELECT CAST('-2.345' AS decimal(5,2)), CAST('-2.344' AS decimal(5,2))", "-2.35|-2.34"},
        {"SELECT CAST('0.5' AS decimal(1,0)), CAST('-0.5' AS decimal(1,0)), CAST('1.49' AS numeric(1,0))", "1|-1|1"},
        // a carry into a new integral digit
        {"SELECT CAST('9.995' AS decimal(5,2)), CONVERT(numeric(4,1), '-99.95')", "10.00|-100.0"},
        // only the first dropped digit decides, however many follow
        {"SELECT CAST('0.12499999999999999999999999999999999999999999' AS decimal(3,2))", "0.12"},
        {"SELECT CAST('  +007.250 ' AS decimal(4,1)), CAST('.5' AS decimal(2,1)), CAST('5.' AS decimal(2,1))",
         "7.3|0.5|5.0"},
        // beyond a double's 15 digits
        {"SELECT CAST('1234567890123456.785' AS decimal(19,2)), CAST('-1234567890123456.785' AS decimal(19,2))",
         "1234567890123456.79|-1234567890123456.79"},
        {"SELECT CAST('99999999999999999999999999999999999999.4' AS decimal(38,0))",
         "99999999999999999999999999999999999999"},
    });
}

TEST_P(DecimalConversion, IntegersAndExactValuesRoundHalfAwayFromZero) {
    expectAnswers({
        {"SELECT CAST(123 AS decimal(5,2)), CAST(-5 AS numeric(3,1)), CAST(7 AS decimal(1,0))", "123.00|-5.0|7"},
        {"SELECT CAST(CAST(9223372036854775807 AS bigint) AS decimal(21,2))", "9223372036854775807.00"},
        {"SELECT CAST(2.345 AS decimal(5,2)), CAST(-2.345 AS decimal(5,2)), CAST(0.125 AS decimal(3,2))",
         "2.35|-2.35|0.13"},
        {"SELECT CAST(2.5 AS decimal(1,0)), CAST(-2.5 AS decimal(1,0)), CONVERT(decimal(1,0), 2.4999)", "3|-3|2"},
        {"SELECT CAST(9.995 AS decimal(4,2)), CAST(-9.995 AS decimal(4,2))", "10.00|-10.00"},
        // 1.005 is no double: the exact value rounds up
        {"SELECT CAST(CAST(1.005 AS decimal(10,3)) AS decimal(10,2))", "1.01"},
        {"SELECT CAST(1234567890123456.785 AS decimal(19,2)), CAST(12345678901234567.891 AS decimal(38,1))",
         "1234567890123456.79|12345678901234567.9"},
        {"DECLARE @d decimal(5,2) SET @d = 9.995 SELECT @d", "10.00"},
    });
    run(QStringLiteral("INSERT INTO Takings (Id, Amount) VALUES (1, -0.125)"));
    EXPECT_EQ(answer(QStringLiteral("SELECT Amount FROM Takings WHERE Id = 1")), QStringList{"-0.13"});
}

TEST_P(DecimalConversion, MoneyKeepsFourDecimals) {
    expectAnswers({
        {"SELECT CAST(2.34565 AS money), CAST(-2.34565 AS money), CAST('1.23454' AS money)", "2.3457|-2.3457|1.2345"},
        {"SELECT CAST(7 AS smallmoney), CAST('-0.00005' AS smallmoney)", "7.0000|-0.0001"},
        {"SELECT CAST(922337203685477.5807 AS money), CAST(-922337203685477.5808 AS money)",
         "922337203685477.5807|-922337203685477.5808"},
        {"SELECT CAST(214748.3647 AS smallmoney), CAST(-214748.3648 AS smallmoney)", "214748.3647|-214748.3648"},
        // as text, money takes two decimals unless the style asks for four
        {"SELECT CONVERT(varchar, $2.675), CONVERT(varchar, -$2.675), CONVERT(varchar, $2.675, 2)",
         "2.68|-2.68|2.6750"},
    });
    run(QStringLiteral("INSERT INTO Takings (Id, Cash, Change) VALUES (2, 0.99995, '19.99994')"));
    EXPECT_EQ(answer(QStringLiteral("SELECT Cash, Change FROM Takings WHERE Id = 2")), QStringList{"1.0000|19.9999"});
}

TEST_P(DecimalConversion, FloatsConvertByTheirFirst17Digits) {
    expectAnswers({
        // 2.675 as a double is 2.67499999999999982...
        {"SELECT CAST(2.675e0 AS decimal(10,2)), CAST(CAST(-2.675 AS float) AS decimal(10,2))", "2.67|-2.67"},
        {"SELECT CAST(1.5e0 AS decimal(1,0)), CAST(-1.5e0 AS decimal(1,0)), CAST(0.25e0 AS decimal(2,1))", "2|-2|0.3"},
        // 0.1 as a double is 0.1000000000000000055...: 17 digits keep 0.10000000000000001
        {"SELECT CAST(CAST(0.1 AS float) AS decimal(38,20))", "0.10000000000000001000"},
        // never more than 17 decimals: below 5E-18 a float is 0
        {"SELECT CAST(4e-18 AS decimal(38,30)), CAST(6e-18 AS decimal(38,20))",
         "0.000000000000000000000000000000|0.00000000000000001000"},
        {"SELECT CAST(123456789012345678901e0 AS decimal(38,0)), CONVERT(decimal(38,2), -1e20)",
         "123456789012345680000|-100000000000000000000.00"},
        {"SELECT CAST(2.5e0 AS money), CAST(CAST(0.00005 AS float) AS smallmoney)", "2.5000|0.0001"},
    });
}

TEST_P(DecimalConversion, ValuesBeyondTheTargetOverflow) {
    expectErrors({
        {"SELECT CAST(1234 AS decimal(5,2))", 8115},
        {"SELECT CAST('1000' AS decimal(5,2))", 8115},
        // the rounding carries into a digit the type has no room for
        {"SELECT CAST('9.995' AS decimal(3,2))", 8115},
        {"SELECT CAST(-9.5 AS decimal(1,0))", 8115},
        {"SELECT CAST(0.995 AS decimal(2,2))", 8115},
        {"SELECT CAST('99999999999999999999999999999999999999.5' AS decimal(38,0))", 8115},
        {"SELECT CAST('123456789012345678901234567890123456789' AS decimal(38,0))", 8115},
        {"SELECT CAST(1e39 AS decimal(38,0))", 8115},
        {"SELECT CAST(9.5e0 AS decimal(1,0))", 8115},
        {"SELECT CAST(922337203685477.5808 AS money)", 8115},
        {"SELECT CAST('-922337203685477.58085' AS money)", 8115},
        {"SELECT CAST(214748.3648 AS smallmoney)", 8115},
        {"SELECT CAST(999999 AS smallmoney)", 8115},
        {"INSERT INTO Takings (Id, Amount) VALUES (3, 999.995)", 8115},
        {"SELECT CAST('1.2.3' AS decimal(5,2))", 8114},
        {"SELECT CAST('-' AS decimal(5,2))", 8114},
    });
}

INSTANTIATE_TEST_SUITE_P(BothVersions, DecimalConversion,
                         ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Sp2));

// Every number a script writes becomes a double through decimalValue; it must read each text to
// the very double QString::toDouble gives (the last digit's rounding, the sign of zero, the
// texts that are no plain decimal and fall back to Qt).
TEST(DecimalValue, ReadsEveryTextToTheDoubleQtReads) {
    const char *texts[] = {"0",    "-0",    "0.1",  "12.5",  "-3",    "19.99",   "123456789012345", "0.000000000000001",
                           ".5",   "1.",    "-.25", "9007199254740993", "2.675", "0.30000000000000004",
                           "1e5",  "+5",    " 7",   "-",     ".",     "",        "1.2.3",           "--1",
                           "1-2",  "99999999999999999999999999999999999999"};
    for (const char *text : texts) {
        const QString t = QString::fromLatin1(text);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(decimalValue(t)), std::bit_cast<std::uint64_t>(t.toDouble()))
            << '"' << text << '"';
    }
}

} // namespace
