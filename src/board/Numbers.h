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
// A value out of range is never clamped or replaced: the read fails.
#include <cstddef>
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

// printf's "%.*f" and "%.*g" in the C locale ("2.50", "0.454545454545455").
std::string FormatFixed(double value, int decimals);
std::string FormatGeneral(double value, int precision);

// Sets the C library's LC_NUMERIC to "C" for the whole process. The Qt
// application objects switch the C library to the user's locale when they
// are made; each program calls this right after, so that no C library call
// (ours or a library's) reads or writes "1,5".
void UseCNumbers();

} // namespace zu
