#include "platform/AppError.h"
#include "support/Harness.h"
#include "util/modNumbers.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

TEST(modNumbers, ValReadsTheLeadingNumber) {
    const std::pair<const char *, double> cases[] = {
        {"12abc", 12},  {"  -3.5x", -3.5}, {"x1", 0},  {"", 0},        {"+7", 7}, {".5", 0.5},
        {"1.2.3", 1.2}, {"\t42", 42},      {"1e3", 1}, {"20,000", 20}, {"-", 0},  {"9.", 9},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_DOUBLE_EQ(ValNumber(text), expected) << text;
}

TEST(modNumbers, StrictNeedsTheWholeText) {
    const std::pair<const char *, std::optional<double>> cases[] = {
        {" 12 ", 12.0},          {"-2.5", -2.5},      {"1e3", 1000.0},         {".5", 0.5},
        {"12abc", std::nullopt}, {"", std::nullopt},  {"1,000", std::nullopt}, {"\t1", std::nullopt},
        {"- 1", std::nullopt},   {"+", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(ParseStrictNumber(text), expected) << text;
}

TEST(modNumbers, LocaleAcceptsGroupSeparators) {
    EXPECT_EQ(ParseLocaleNumber(" 20,000 "), 20000.0);
    EXPECT_EQ(ParseLocaleNumber("1.5"), 1.5);
    EXPECT_EQ(ParseLocaleNumber("abc"), std::nullopt);
    EXPECT_EQ(ParseLocaleNumber(""), std::nullopt);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ParseLocaleNumber("20.000"), 20000.0);
    EXPECT_EQ(ParseLocaleNumber("1,5"), 1.5);
}

TEST(modNumbers, RoundsHalfToEvenAndOverflowsAsError6) {
    const std::pair<double, qint32> cases[] = {{0.5, 0},
                                               {1.5, 2},
                                               {2.5, 2},
                                               {-2.5, -2},
                                               {-3.5, -4},
                                               {2.4999, 2},
                                               {2147483647.0, 2147483647},
                                               {-2147483648.0, -2147483647 - 1}};
    for (const auto &[v, expected] : cases)
        EXPECT_EQ(RoundToLong(v), expected) << v;
    for (double bad : {2147483647.5, 2147483648.0, -2147483649.0, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        try {
            RoundToLong(bad);
            ADD_FAILURE() << "no overflow for " << bad;
        } catch (const AppError &e) {
            EXPECT_EQ(e.number, 6);
            EXPECT_EQ(e.description, "Overflow");
        }
    }
    EXPECT_EQ(ValLong("12.5 rows"), 12);
    EXPECT_EQ(StrictLong("x"), std::nullopt);
    EXPECT_EQ(StrictLong(" 3.5 "), 4);
    EXPECT_THROW(ValLong("99999999999"), AppError);
}

} // namespace
