// The calculated fields' evaluator and grouped format.
#include "panels/Expression.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zu::panels {
namespace {

// Equal operators group from the right: 10-3-2 is 10-(3-2), or 9. Minus binds tighter than plus
// and / tighter than *, so 10-3+2 is also 9. A sign belongs to its number, hence -2^2 is 4. %
// drops fractions first, and INT rounds down.
TEST(Expression, ResultsFollowTheRanksAndRightToLeftOrder) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"1+2*3", 7},   {"10-3-2", 9}, {"10-3+2", 9},  {"8/4/2", 4},         {"8/4*2", 4},
        {"2^3^2", 512}, {"-2^2", 4},   {"-(2)^2", -4}, {"INT(7/2)+1", 4},    {"INT -2.5", -3},
        {"7%3", 1},     {"-7%3", -1},  {"7.9%3", 1},   {"(18)*16+(5)", 293}, {"((1+2)*(3+4))", 21},
        {"1.5e2", 150}, {" 2 , 3", 2}, {"3)", 3},
    };
    for (const Case& c : cases) {
        const EvalResult r = EvaluateExpression(c.text);
        EXPECT_TRUE(r.ok) << c.text << ": " << r.reason;
        EXPECT_DOUBLE_EQ(r.value, c.value) << c.text;
    }
}

TEST(Expression, FailuresNeverTrap) {
    const char* bad[] = {
        "7%0",     "1/0", "", "2*", "*2", "(1+2", "2(3)", "10^400", "9223372036854775807%2",
        "(-1)^0.5"};
    for (const char* text : bad)
        EXPECT_FALSE(EvaluateExpression(text).ok) << text;
    // Nesting has a limit somewhere between 90 and 200 brackets, while a long flat sum must not
    // run into it.
    EXPECT_FALSE(EvaluateExpression(std::string(200, '(') + "1" + std::string(200, ')')).ok);
    EXPECT_TRUE(EvaluateExpression(std::string(90, '(') + "1" + std::string(90, ')')).ok);
    std::string longSum = "1";
    for (int i = 0; i < 3000; ++i)
        longSum += "+1";
    EXPECT_DOUBLE_EQ(EvaluateExpression(longSum).value, 3001);
}

// Whole numbers show no decimals, others two, but 1234567.89 shows none.
TEST(Expression, GroupedFormat) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1234567.89, "1,234,567"},
        {1234.5, "1,234.50"},
        {12.345, "12.34"},
        {7.0, "7"},
        {0, "0"},
        {999999, "999,999"},
        {1000000, "1,000,000"},
        {1234567890, "1,234,567,890"},
        {-1234.5, "-1,234.50"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatGrouped(c.value), c.text) << c.value;
    EXPECT_EQ(FormatResultHex(293), "125");
    // Negative results appear as 32-bit two's complement.
    EXPECT_EQ(FormatResultHex(-1), "FFFFFFFF");
}

} // namespace
} // namespace zu::panels
