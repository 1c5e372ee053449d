// Numbers under a comma-decimal locale. The Qt application objects switch
// the C library to the user's locale; this program does the same with
// de_DE.UTF-8 before any test runs, and the core's number cases compiled in
// beside this file (numbers, calculated fields, gamma files and status, the
// emulator's options) must still read and write "1.5".
#include "CommaLocale.h"

#include "board/Numbers.h"
#include "panels/Expression.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zu {
namespace {

// Without this the other cases would prove nothing.
TEST(CommaLocale, IsInEffectForTheCLibrary) {
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    // The C library itself, on purpose: the locale must be shown to be on.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    EXPECT_STREQ(buf, "1,5");
}

TEST(CommaLocale, UseCNumbersSetsOnlyTheNumericCategory) {
    UseCNumbers();
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), test::kCommaLocale);
    // The C library's own reader, on purpose: it must follow "C" again.
    EXPECT_EQ(std::strtod("1.5", nullptr), 1.5);
    std::setlocale(LC_NUMERIC, test::kCommaLocale);
}

TEST(CommaLocale, CalculatedFieldsReadDecimalPoints) {
    const panels::EvalResult r = panels::EvaluateExpression("1.5+1");
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.value, 2.5);
    EXPECT_EQ(panels::FormatGrouped(1234.5), "1,234.50");
    EXPECT_EQ(panels::FormatGrouped(2.5e18), "2.5e+18");
}

} // namespace
} // namespace zu

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    static zu::test::CommaLocale locale;
    std::string error;
    if (!locale.prepare(error) || !zu::test::CommaLocale::apply()) {
        std::fprintf(stderr, "no %s locale: %s\n", zu::test::kCommaLocale, error.c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
