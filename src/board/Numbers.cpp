#include "board/Numbers.h"

#include <charconv>
#include <clocale>
#include <cmath>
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
        if (digits || fracEnd > p + 1) {
            digits = true;
            p = fracEnd;
        }
    }
    if (!digits)
        return 0;
    if (p < t.size() && (t[p] == 'e' || t[p] == 'E')) {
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
    if (r.ec == std::errc() && r.ptr == t.data() + p && std::isfinite(v))
        out = v;
    else
        out.reset();
    return p;
}

std::optional<double> ReadDouble(std::string_view text) {
    std::optional<double> v;
    if (ReadDoublePrefix(text, v) != text.size() || text.empty())
        return std::nullopt;
    return v;
}

std::optional<long long> ReadDecimal(std::string_view text, long long min, long long max) {
    // from_chars takes a "-" but no "+"; after a "+" a digit must follow.
    std::size_t from = 0;
    if (!text.empty() && text[0] == '+') {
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
    if (digits.empty() || r.ec != std::errc() || r.ptr != last || v > max)
        return std::nullopt;
    return v;
}

std::string FormatFixed(double value, int decimals) {
    return toChars(value, std::chars_format::fixed, decimals);
}

std::string FormatGeneral(double value, int precision) {
    return toChars(value, std::chars_format::general, precision);
}

void UseCNumbers() {
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace zu
