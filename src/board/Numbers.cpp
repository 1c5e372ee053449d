/*
 * Turns text into numbers and floating-point values into text. ReadDoublePrefix measures the
 * number by hand and then lets from_chars convert exactly that stretch; ReadDouble adds the demand
 * that nothing is left over. Integers take one of two ways: ReadDecimal and ReadHex call
 * from_chars directly, while ScanInteger follows a policy and serves the Scanf and byte readers.
 * No state is kept, apart from the process-wide locale that UseCNumbers sets.
 */
#include "board/Numbers.h"

#include "board/TextUtil.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <vector>

namespace zu {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t skipDigits(std::string_view t, std::size_t p) {
    while (p < t.size() && isDigit(t[p]))
        ++p;
    return p;
}

std::string toChars(double value, std::chars_format format, int precision) {
    // The longest fixed form of a double has 309 integer digits.
    std::vector<char> buf(static_cast<std::size_t>(340 + (precision > 0 ? precision : 0)));
    // to_chars writes no terminating zero, so the string is cut at r.ptr.
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, format, precision);
    if (r.ec != std::errc())
        return {};
    return std::string(buf.data(), r.ptr);
}

} // namespace

std::size_t ReadDoublePrefix(std::string_view t, std::optional<double>& out) {
    std::size_t p = 0;
    if (p < t.size() && (t[p] == '-' || t[p] == '+'))
        ++p;
    const std::size_t intStart = p;
    p = skipDigits(t, p);
    bool digits = p > intStart;
    if (p < t.size() && t[p] == '.') {
        const std::size_t fracEnd = skipDigits(t, p + 1);
        // A point needs a digit on at least one side: "5." and ".5" are taken, a lone "." is not.
        if (digits || fracEnd > p + 1) {
            digits = true;
            p = fracEnd;
        }
    }
    if (!digits)
        return 0;
    if (p < t.size() && (t[p] == 'e' || t[p] == 'E')) {
        // q looks ahead and p moves only if the exponent has a digit, so "1e+" is read as "1" with
        // length 1.
        std::size_t q = p + 1;
        if (q < t.size() && (t[q] == '-' || t[q] == '+'))
            ++q;
        if (q < t.size() && isDigit(t[q]))
            p = skipDigits(t, q);
    }
    // from_chars takes a "-" but no "+".
    const std::size_t from = t[0] == '+' ? 1 : 0;
    double v = 0;
    const auto r = std::from_chars(t.data() + from, t.data() + p, v, std::chars_format::general);
    // "1e999" has the right form but no double value: out is emptied, yet the length 5 is still
    // returned.
    if (r.ec == std::errc() && r.ptr == t.data() + p && std::isfinite(v))
        out = v;
    else
        out.reset();
    return p;
}

std::optional<double> ReadDouble(std::string_view text) {
    std::optional<double> v;
    // "1.5 " has a prefix of 3 in 4 characters and is refused; "1e999" passes this test and
    // returns the empty v.
    if (ReadDoublePrefix(text, v) != text.size() || text.empty())
        return std::nullopt;
    return v;
}

std::optional<long long> ReadDecimal(std::string_view text, long long min, long long max) {
    // from_chars takes a "-" but no "+"; after a "+" a digit must follow.
    std::size_t from = 0;
    if (!text.empty() && text[0] == '+') {
        // Without the digit test "+-5" would lose its "+" and be read as -5.
        if (text.size() < 2 || !isDigit(text[1]))
            return std::nullopt;
        from = 1;
    }
    long long v = 0;
    const char* last = text.data() + text.size();
    const auto r = std::from_chars(text.data() + from, last, v, 10);
    if (r.ec != std::errc() || r.ptr != last || v < min || v > max)
        return std::nullopt;
    return v;
}

std::optional<unsigned long long> ReadHex(std::string_view digits, unsigned long long max) {
    unsigned long long v = 0;
    const char* last = digits.data() + digits.size();
    const auto r = std::from_chars(digits.data(), last, v, 16);
    // "0x1F" fails here because from_chars stops at the "x", short of last.
    if (digits.empty() || r.ec != std::errc() || r.ptr != last || v > max)
        return std::nullopt;
    return v;
}

namespace {

int digitValue(char c, int base) {
    const int d = HexDigitValue(c);
    // Letters are no digits in base 10, so a decimal scan of "12AB" stops after "12".
    return d < base ? d : -1;
}

} // namespace

// Goes through the text once in a fixed order: blanks, sign, prefix, digits, then the range. The
// length is set before the range is tested, so a prefix reader can step over a number whose value
// was refused.
IntegerRead ScanInteger(std::string_view t, const IntegerPolicy& policy) {
    const int base = policy.base == 16 ? 16 : 10;
    std::size_t p = 0;
    if (policy.skipBlanks)
        while (p < t.size() && IsCSpace(t[p]))
            ++p;
    bool negative = false;
    if (policy.sign != Sign::None && p < t.size() && (t[p] == '+' || t[p] == '-'))
        negative = t[p++] == '-';
    // "0x" is skipped only with a digit behind it; "0xg" is read as the digit "0" with length 1.
    if (policy.hexPrefix && base == 16 && p + 2 < t.size() && t[p] == '0' &&
        (t[p + 1] == 'x' || t[p + 1] == 'X') && digitValue(t[p + 2], 16) >= 0)
        p += 2;
    // The magnitude stops growing past this bound, so no length of digits
    // can overflow; anything above it is out of every range.
    constexpr unsigned long long kCap = 1ULL << 62;
    unsigned long long magnitude = 0;
    std::size_t digits = 0;
    for (; p < t.size(); ++p) {
        if (policy.maxDigits != 0 && digits == policy.maxDigits)
            break;
        const int d = digitValue(t[p], base);
        if (d < 0)
            break;
        magnitude =
            std::min(magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(d), kCap);
        ++digits;
    }
    IntegerRead r;
    // Blanks or a sign alone are no number, and the length stays 0 although p has moved.
    if (digits == 0)
        return r;
    r.length = p;
    // A fresh result clears the length as well, so trailing text leaves nothing to step over.
    if (policy.wholeToken && p != t.size())
        return IntegerRead{};
    const bool saturate = policy.overflow == Overflow::Saturate;
    if (policy.sign == Sign::Wrap32) {
        // C: an overflowing magnitude is the maximum, and its sign is lost.
        const auto top = static_cast<unsigned long long>(policy.max);
        if (magnitude > top) {
            if (saturate)
                r.value = policy.max;
            return r;
        }
        // For "-1" with max FFFFFFFF this is (FFFFFFFF + 1 - 1) & FFFFFFFF = FFFFFFFF. The mask
        // brings "-0" back to 0.
        if (negative)
            magnitude = (top + 1 - magnitude) & top;
        r.value = static_cast<long long>(magnitude);
        return r;
    }
    const long long v =
        negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (v >= policy.min && v <= policy.max)
        r.value = v;
    else if (saturate)
        r.value = v < policy.min ? policy.min : policy.max;
    return r;
}

std::optional<int> ReadScanfHex(std::string_view text) {
    const auto v = ReadInteger(text, policy::kScanfHex);
    if (!v)
        return std::nullopt;
    // Narrowed through 32 bits to keep the pattern: 4294967295 becomes -1, 7FFFFFFF stays
    // positive.
    return static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(*v)));
}

std::optional<int> ReadScanfDecimal(std::string_view text) {
    const auto v = ReadInteger(text, policy::kScanfDecimal);
    if (!v)
        return std::nullopt;
    // The policy's range is that of a 32-bit int, so the cast loses nothing.
    return static_cast<int>(*v);
}

std::optional<int> ReadHexByte(std::string_view text) {
    const auto v = ReadInteger(text, policy::kHexByte);
    if (!v)
        return std::nullopt;
    return static_cast<int>(*v);
}

std::string FormatFixed(double value, int decimals) {
    return toChars(value, std::chars_format::fixed, decimals);
}

std::string FormatGeneral(double value, int precision) {
    // Here precision counts significant digits, not decimals: 1234.5 with 3 gives "1.23e+03".
    return toChars(value, std::chars_format::general, precision);
}

void UseCNumbers() {
    // A later setlocale for LC_ALL or LC_NUMERIC undoes this, so the call has to come after those.
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace zu
