// The one number reader and the floating-point formatter. These cases run
// twice: here, and under a comma-decimal locale (tests/unit/locale).
#include "board/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zu {
namespace {

TEST(Numbers, FloatingPointIsReadAsAWholeToken) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"1.5", 1.5},     {"-2", -2},  {"+0.25", 0.25}, {".5", 0.5},   {"5.", 5},   {"1e3", 1000},
        {"2.5E-1", 0.25}, {"0", 0},    {"1,5", {}},     {"", {}},      {" 1", {}},  {"1 ", {}},
        {"1.5x", {}},     {"+", {}},   {"-", {}},       {".", {}},     {"+-1", {}}, {"1e", {}},
        {"0x10", {}},     {"inf", {}}, {"nan", {}},     {"1e400", {}}, {"--1", {}}, {"1.2.3", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadDouble(c.text), c.value) << '"' << c.text << '"';
}

TEST(Numbers, APrefixReadGivesTheLengthAndLeavesTheRestToTheCaller) {
    struct Case {
        const char* text;
        std::size_t length;
        std::optional<double> value;
    } cases[] = {
        {"1.5+1", 3, 1.5}, {"-2^2", 2, -2}, {"1e3)", 3, 1000}, {"2e+", 1, 2},
        {"7.x", 2, 7},     {"x1", 0, {}},   {"", 0, {}},       {"1e999*2", 5, {}},
    };
    for (const Case& c : cases) {
        std::optional<double> v = -99.0;
        EXPECT_EQ(ReadDoublePrefix(c.text, v), c.length) << c.text;
        if (c.length > 0) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(Numbers, IntegersAreWholeTokensWithinTheirRange) {
    EXPECT_EQ(ReadDecimal("256", 0, 1000), 256);
    EXPECT_EQ(ReadDecimal("+7", 0, 10), 7);
    EXPECT_EQ(ReadDecimal("-3", -5, 5), -3);
    for (const char* bad :
         {"", "1001", "-1", "12a", " 1", "+-1", "+", "1.0", "99999999999999999999"})
        EXPECT_FALSE(ReadDecimal(bad, 0, 1000)) << bad;

    EXPECT_EQ(ReadHex("fF", 0xFF), 0xFFu);
    EXPECT_EQ(ReadHex("00000001", 0xFF), 1u);
    for (const char* bad : {"", "100", "0x1", "-1", "1g", "ffffffffffffffffff"})
        EXPECT_FALSE(ReadHex(bad, 0xFF)) << bad;
}

TEST(Numbers, FormattingWritesPointDecimalsAsPrintfInTheCLocale) {
    EXPECT_EQ(FormatFixed(1.1, 2), "1.10");
    EXPECT_EQ(FormatFixed(-0.005, 2), "-0.01");
    EXPECT_EQ(FormatFixed(2.675, 0), "3");
    EXPECT_EQ(FormatGeneral(1.0 / 1.1, 15), "0.909090909090909");
    EXPECT_EQ(FormatGeneral(1e19, 6), "1e+19");
    EXPECT_EQ(FormatGeneral(-1234567.0, 6), "-1.23457e+06");
    EXPECT_EQ(FormatGeneral(0.5, 6), "0.5");
    EXPECT_EQ(FormatFixed(1e300, 1).size(), 303u);
}

// Whatever the locale, what is written reads back.
TEST(Numbers, WrittenValuesReadBack) {
    for (double v : {0.1, -2.5, 1.0 / 3, 6.02e23, 4.0})
        EXPECT_DOUBLE_EQ(*ReadDouble(FormatGeneral(v, 17)), v) << v;
}

} // namespace
} // namespace zu
