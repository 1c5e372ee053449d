// The one number reader and the floating-point formatter. These cases run
// twice: here, and under a comma-decimal locale (tests/unit/locale).
#include "board/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zu {
namespace {

// An empty value means the text must be refused. A valid start is not enough: "1.5x" and "1 " fail
// for what follows the number, "1,5" fails because the comma is no decimal point in any locale,
// and "1e400" fails because a double cannot hold it.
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

// The length is that of the longest valid number at the start. In "2e+" the exponent has no
// digits, so it is left to the caller and the length is 1. "1e999*2" is well formed but too large:
// length 5 tells the caller where to go on, and the empty value tells it that there is no number.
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
        // Starts from a value that no row expects, so a read that reports a length but leaves the
        // output untouched is caught, above all in the overflow row, which expects it to be
        // emptied.
        std::optional<double> v = -99.0;
        EXPECT_EQ(ReadDoublePrefix(c.text, v), c.length) << c.text;
        // With length 0 nothing was read, and what the output then holds is left open.
        if (c.length > 0) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(Numbers, IntegersAreWholeTokensWithinTheirRange) {
    EXPECT_EQ(ReadDecimal("256", 0, 1000), 256);
    EXPECT_EQ(ReadDecimal("+7", 0, 10), 7);
    EXPECT_EQ(ReadDecimal("-3", -5, 5), -3);
    // The limits count as part of the syntax: "1001" and "-1" are plain numbers but lie outside 0
    // to 1000. The last text does not fit in 64 bits and must be refused, not wrapped round to
    // some value within the range.
    for (const char* bad :
         {"", "1001", "-1", "12a", " 1", "+-1", "+", "1.0", "99999999999999999999"})
        EXPECT_FALSE(ReadDecimal(bad, 0, 1000)) << bad;

    EXPECT_EQ(ReadHex("fF", 0xFF), 0xFFu);
    // Leading zeros do not count against the limit; the value is compared, not the number of
    // digits.
    EXPECT_EQ(ReadHex("00000001", 0xFF), 1u);
    for (const char* bad : {"", "100", "0x1", "-1", "1g", "ffffffffffffffffff"})
        EXPECT_FALSE(ReadHex(bad, 0xFF)) << bad;
}

// The same scanner serves all these readers, and the IntegerPolicy alone decides about blanks,
// signs, "0x", digit count and overflow. The value is a long long so that both 0xFFFFFFFF and the
// smallest int can be written without wrapping.
struct PolicyCase {
    const char* policy;
    IntegerPolicy rules;
    const char* text;
    std::optional<long long> value;
    std::size_t length; // for prefix reads
};

// Several rows share a policy name, and GoogleTest wants unique test names, so the suite keeps its
// default numbering and this text tells which row failed.
void PrintTo(const PolicyCase& c, std::ostream* os) {
    *os << c.policy << " \"" << c.text << '"';
}

class IntegerPolicies : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(IntegerPolicies, ReadWhatTheirPolicySaysAndNothingElse) {
    const PolicyCase& c = GetParam();
    const IntegerRead r = ScanInteger(c.text, c.rules);
    EXPECT_EQ(r.value, c.value);
    // A whole-token read either takes the full text or fails, so its length says nothing more;
    // those rows carry a 0 that is not checked.
    if (!c.rules.wholeToken) {
        EXPECT_EQ(r.length, c.length);
    }
}

// Built in two steps because 0x80000000 has no positive int counterpart; the LL suffix keeps the
// arithmetic in 64 bits, and the result is -2147483648.
constexpr long long kIntMin = -0x7FFFFFFFLL - 1;
using namespace policy;

// Policies differ most on overflow. The scanf, script and edit policies saturate, so "123456789"
// gives 0xFFFFFFFF, while the byte and count policies give no value. Saturation comes before the
// sign: "-123456789" is 0xFFFFFFFF too, not its negation. A "0x" without a digit after it counts
// as the number 0, so "0xg" has length 1. Skipped blanks are part of the length: " 0x100)" gives 1
// + 5 = 6. The "\xa0" literal is split because the escape would otherwise swallow the "1".
INSTANTIATE_TEST_SUITE_P(
    Table, IntegerPolicies,
    ::testing::Values(
        // A register byte token: whole, "0x" allowed, at most FF.
        PolicyCase{"HexByte", kHexByte, "1F", 0x1F, 0},
        PolicyCase{"HexByte", kHexByte, "0x1f", 0x1F, 0},
        PolicyCase{"HexByte", kHexByte, "0X00ff", 0xFF, 0},
        PolicyCase{"HexByte", kHexByte, "1Fz", {}, 0},
        PolicyCase{"HexByte", kHexByte, "100", {}, 0}, PolicyCase{"HexByte", kHexByte, "-1", {}, 0},
        PolicyCase{"HexByte", kHexByte, " 1", {}, 0}, PolicyCase{"HexByte", kHexByte, "0x", {}, 0},
        PolicyCase{"HexByte", kHexByte, "", {}, 0},
        PolicyCase{"HexByte", kHexByte, "000000000000000000000000000001", 1, 0},
        // Two digits at the start, whatever follows.
        PolicyCase{"HexPair", kHexPair, "3F", 0x3F, 2},
        PolicyCase{"HexPair", kHexPair, "1234", 0x12, 2},
        PolicyCase{"HexPair", kHexPair, "7h", 7, 1}, PolicyCase{"HexPair", kHexPair, "g1", {}, 0},
        PolicyCase{"HexPair", kHexPair, " 1", {}, 0}, PolicyCase{"HexPair", kHexPair, "", {}, 0},
        // C's "%x" into an unsigned int: blanks, a wrapping sign, "0x".
        PolicyCase{"ScanfHex", kScanfHex, " \t8a", 0x8A, 4},
        PolicyCase{"ScanfHex", kScanfHex, "12abcz", 0x12ABC, 5},
        PolicyCase{"ScanfHex", kScanfHex, "0x1f", 0x1F, 4},
        PolicyCase{"ScanfHex", kScanfHex, "0xg", 0, 1},
        PolicyCase{"ScanfHex", kScanfHex, "-1", 0xFFFFFFFF, 2},
        PolicyCase{"ScanfHex", kScanfHex, "-0", 0, 2},
        PolicyCase{"ScanfHex", kScanfHex, "+5", 5, 2},
        PolicyCase{"ScanfHex", kScanfHex, "123456789", 0xFFFFFFFF, 9},
        PolicyCase{"ScanfHex", kScanfHex, "-123456789", 0xFFFFFFFF, 10},
        PolicyCase{"ScanfHex", kScanfHex, "-", {}, 0},
        PolicyCase{"ScanfHex", kScanfHex, "zz", {}, 0},
        // C's "%d" and atoi: blanks, a sign, saturating at int.
        PolicyCase{"ScanfDecimal", kScanfDecimal, "  42", 42, 4},
        PolicyCase{"ScanfDecimal", kScanfDecimal, "-5x", -5, 2},
        PolicyCase{"ScanfDecimal", kScanfDecimal, "99999999999", 0x7FFFFFFF, 11},
        PolicyCase{"ScanfDecimal", kScanfDecimal, "-99999999999999999999999", kIntMin, 24},
        PolicyCase{"ScanfDecimal", kScanfDecimal, "0x10", 0, 1},
        PolicyCase{"ScanfDecimal", kScanfDecimal, "+", {}, 0},
        // A script's hexadecimal operand: like "%x" but without a sign, and
        // blanks are those of the C locale whatever the user's.
        PolicyCase{"ScriptHex", kScriptHex, " 0x10 05", 0x10, 5},
        PolicyCase{"ScriptHex", kScriptHex, "\v7", 7, 2},
        PolicyCase{"ScriptHex", kScriptHex, "-1", {}, 0},
        PolicyCase{"ScriptHex",
                   kScriptHex,
                   "\xa0"
                   "1",
                   {},
                   0},
        PolicyCase{"ScriptHex", kScriptHex, "fffffffff", 0xFFFFFFFF, 9},
        // An edit box's value: whole, unsigned, saturating at 32 bits.
        PolicyCase{"EditHex", EditValue(false), "0x3F", 0x3F, 0},
        PolicyCase{"EditHex", EditValue(false), "123456789", 0xFFFFFFFF, 0},
        PolicyCase{"EditHex", EditValue(false), "3G", {}, 0},
        PolicyCase{"EditDecimal", EditValue(true), "4294967296", 0xFFFFFFFF, 0},
        PolicyCase{"EditDecimal", EditValue(true), "0x3F", {}, 0},
        PolicyCase{"EditDecimal", EditValue(true), "-1", {}, 0},
        // A count: digits only, within its range.
        PolicyCase{"DecimalDigits", DecimalDigits(0, 8), "8", 8, 0},
        PolicyCase{"DecimalDigits", DecimalDigits(0, 8), "9", {}, 0},
        PolicyCase{"DecimalDigits", DecimalDigits(0, 8), "+1", {}, 0},
        PolicyCase{"DecimalDigits", DecimalDigits(0, 8), "1 ", {}, 0},
        // A digit limit ends a prefix read; a whole token then has text left.
        PolicyCase{"FourDigitPrefix",
                   IntegerPolicy{.base = 16, .wholeToken = false, .maxDigits = 4, .max = 0xFFFF},
                   "12345]", 0x1234, 4},
        PolicyCase{"FourDigitToken",
                   IntegerPolicy{.base = 16, .maxDigits = 4, .max = 0xFFFF},
                   "12345",
                   {},
                   0},
        // A prefix read out of its range gives its length but no value.
        PolicyCase{"PrefixOutOfRange",
                   IntegerPolicy{.base = 16,
                                 .skipBlanks = true,
                                 .hexPrefix = true,
                                 .wholeToken = false,
                                 .max = 0xFF},
                   " 0x100)",
                   {},
                   6}));

// ScanInteger gives 0xFFFFFFFB for "-5" under the "%x" rules; these wrappers hand the same 32 bits
// back as an int, which is -5 again. Callers therefore cannot tell "FFFFFFFF" from "-1".
TEST(Numbers, TheScanfShapesGiveThe32BitPatternAsAnInt) {
    EXPECT_EQ(ReadScanfHex("FFFFFFFF"), -1);
    EXPECT_EQ(ReadScanfHex("-1"), -1);
    EXPECT_EQ(ReadScanfHex("-5"), -5);
    EXPECT_EQ(ReadScanfHex("80000000"), kIntMin);
    EXPECT_EQ(ReadScanfDecimal(" -12ab"), -12);
    EXPECT_EQ(ReadHexByte("0xA5"), 0xA5);
    EXPECT_FALSE(ReadHexByte("A5 "));
}

TEST(Numbers, FormattingWritesPointDecimalsAsPrintfInTheCLocale) {
    EXPECT_EQ(FormatFixed(1.1, 2), "1.10");
    // The double nearest to 0.005 lies slightly above it, so rounding to two places goes away from
    // zero.
    EXPECT_EQ(FormatFixed(-0.005, 2), "-0.01");
    EXPECT_EQ(FormatFixed(2.675, 0), "3");
    EXPECT_EQ(FormatGeneral(1.0 / 1.1, 15), "0.909090909090909");
    EXPECT_EQ(FormatGeneral(1e19, 6), "1e+19");
    EXPECT_EQ(FormatGeneral(-1234567.0, 6), "-1.23457e+06");
    EXPECT_EQ(FormatGeneral(0.5, 6), "0.5");
    // The number has 301 digits before the point, then the point and one decimal: 303 characters.
    // A short fixed buffer would cut it off.
    EXPECT_EQ(FormatFixed(1e300, 1).size(), 303u);
}

// Whatever the locale, what is written reads back.
TEST(Numbers, WrittenValuesReadBack) {
    // 17 significant digits are enough to identify any double, which 15 are not; 1.0 / 3 would
    // come back changed with fewer.
    for (double v : {0.1, -2.5, 1.0 / 3, 6.02e23, 4.0})
        EXPECT_DOUBLE_EQ(*ReadDouble(FormatGeneral(v, 17)), v) << v;
}

} // namespace
} // namespace zu
