#pragma once
// The one place where numbers from files, command lines and the board are
// read, and where floating point is written. Everything here follows the C
// conventions ("1.5", never "1,5") whatever the user's locale: floating point
// goes through std::from_chars and std::to_chars, which never look at it.
//
// Readers come in two policies:
//   whole token  the text is one number and nothing else (no blanks, no
//                trailing text); anything else gives none;
//   prefix       the longest number at the start of the text; the caller
//                decides what may follow it.
// A value out of range is never replaced: the read fails, or, where a format
// is defined by C's conversions, saturates as they do (Overflow::Saturate,
// always named by the caller's policy).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zu {

// A finite decimal floating-point number as a whole token: an optional sign,
// digits with an optional "." fraction ("5.", ".5"), an optional exponent
// ("1e-3"). No blanks, no hexadecimal, no "inf" or "nan".
std::optional<double> ReadDouble(std::string_view text);

// The longest floating-point number of the form above at the start of text.
// Returns its length, 0 when text does not start with one; out is set only
// when the length is not 0. A number beyond the range of double is read
// (the length is given) but out is set to none: the caller says why.
std::size_t ReadDoublePrefix(std::string_view text, std::optional<double>& out);

// A decimal integer as a whole token (optional sign, digits), within
// [min, max].
std::optional<long long> ReadDecimal(std::string_view text, long long min, long long max);

// Hexadecimal digits (either case, no "0x", no sign) as a whole token, at
// most max.
std::optional<unsigned long long> ReadHex(std::string_view digits, unsigned long long max);

// Integer reading with an explicit policy. Every integer read from a file, a
// command line, an edit box or the board names one of the policies below
// (or builds its own from these fields), so that two readers of the same
// kind of text cannot drift apart.
enum class Sign {
    None,   // no sign: "-1" is no number
    Plain,  // "+" or "-": the value is negative after "-"
    Wrap32, // as C's unsigned conversions: "-n" is 2^32 - n (so "-1" is FFFFFFFF)
};

enum class Overflow {
    Fail,     // a value outside [min, max] is no number
    Saturate, // it becomes min or max (and a Wrap32 "-" is then not applied)
};

struct IntegerPolicy {
    int base = 10;           // 10 or 16 (either case)
    bool skipBlanks = false; // leading white space of the C locale (" \t\n\v\f\r")
    Sign sign = Sign::None;
    bool hexPrefix = false; // an optional "0x" / "0X", taken only when a digit follows
    bool wholeToken = true; // true: nothing may follow; false: a prefix read
    Overflow overflow = Overflow::Fail;
    std::size_t maxDigits = 0; // 0: any number; else reading stops after that many
    long long min = 0;
    long long max = 0x7FFFFFFF;
};

struct IntegerRead {
    std::optional<long long> value;
    // Characters used (blanks, sign, prefix and digits); 0 when there is no
    // digit. A prefix read whose value failed its range still gives it.
    std::size_t length = 0;
};

IntegerRead ScanInteger(std::string_view text, const IntegerPolicy& policy);

inline std::optional<long long> ReadInteger(std::string_view text, const IntegerPolicy& policy) {
    return ScanInteger(text, policy).value;
}

namespace policy {

// A register byte in a save or script file: an optional "0x", then one or
// more hexadecimal digits and nothing else, 0 to FF ("1Fz" is no byte).
inline constexpr IntegerPolicy kHexByte{.base = 16, .hexPrefix = true, .max = 0xFF};

// At most two hexadecimal digits at the start, whatever follows ("7h" is 7,
// "1234" is 0x12): a byte written in two digits inside a longer text.
inline constexpr IntegerPolicy kHexPair{
    .base = 16, .wholeToken = false, .maxDigits = 2, .max = 0xFF};

// C's "%x" into an unsigned int, where a file format is defined by it:
// blanks, a sign that wraps, "0x", digits up to the first other character,
// an overflowing value giving FFFFFFFF. The value is 0 to FFFFFFFF.
inline constexpr IntegerPolicy kScanfHex{.base = 16,
                                         .skipBlanks = true,
                                         .sign = Sign::Wrap32,
                                         .hexPrefix = true,
                                         .wholeToken = false,
                                         .overflow = Overflow::Saturate,
                                         .max = 0xFFFFFFFF};

// C's "%d" and atoi: blanks, a sign, digits up to the first other character,
// saturating at the range of int.
inline constexpr IntegerPolicy kScanfDecimal{.skipBlanks = true,
                                             .sign = Sign::Plain,
                                             .wholeToken = false,
                                             .overflow = Overflow::Saturate,
                                             .min = -0x7FFFFFFFLL - 1,
                                             .max = 0x7FFFFFFF};

// A hexadecimal number in a script line: blanks, "0x", digits up to the first
// other character, no sign (a register index or value is never negative),
// saturating at FFFFFFFF.
inline constexpr IntegerPolicy kScriptHex{.base = 16,
                                          .skipBlanks = true,
                                          .hexPrefix = true,
                                          .wholeToken = false,
                                          .overflow = Overflow::Saturate,
                                          .max = 0xFFFFFFFF};

// A 32-bit edit-box value (blanks already trimmed): digits only, "0x" in
// hexadecimal, saturating at FFFFFFFF.
inline constexpr IntegerPolicy EditValue(bool decimal) {
    return {.base = decimal ? 10 : 16,
            .hexPrefix = !decimal,
            .overflow = Overflow::Saturate,
            .max = 0xFFFFFFFF};
}

// Decimal digits only (no sign, no blanks) within [min, max]: every decimal
// number on zu-cli's command line (a rate, a count, a time), so that none of
// them takes a "+" that another refuses.
inline constexpr IntegerPolicy DecimalDigits(long long min, long long max) {
    return {.min = min, .max = max};
}

} // namespace policy

// C's "%x" into an int (policy::kScanfHex), as the 32-bit pattern: "-1" and
// "FFFFFFFF" both give -1. For the formats defined by it: the project file's
// hexadecimal keys, the setup dialog, the "Page " token of a definition file.
std::optional<int> ReadScanfHex(std::string_view text);

// C's "%d" (policy::kScanfDecimal).
std::optional<int> ReadScanfDecimal(std::string_view text);

// A register byte token (policy::kHexByte).
std::optional<int> ReadHexByte(std::string_view text);

// printf's "%.*f" and "%.*g" in the C locale ("2.50", "0.454545454545455").
std::string FormatFixed(double value, int decimals);
std::string FormatGeneral(double value, int precision);

// Sets the C library's LC_NUMERIC to "C" for the whole process. The Qt
// application objects switch the C library to the user's locale when they
// are made; each program calls this right after, so that no C library call
// (ours or a library's) reads or writes "1,5".
void UseCNumbers();

} // namespace zu
