#pragma once
// Text helpers shared by every reader of the system's text files.
#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zu {

inline constexpr std::size_t kMaxTextLine = 10000;

// Reads one line. The line ends at CR, LF or NUL, none of which is stored; a
// CR LF pair counts as one end. At most kMaxTextLine characters are stored and
// the rest of a longer line comes back as the next line. With cutComments,
// everything from the first ';' to the line end is dropped. Returns the
// number of characters stored, or -1 when the input ended before any
// character (an empty line followed by more input gives 0).
int ReadTextLine(std::istream& in, std::string& line, bool cutComments);

// The position right after the first occurrence of key, or none.
std::optional<std::size_t> FindAfter(std::string_view text, std::string_view key);

struct SplitResult {
    std::vector<std::string> fields; // at most three
    std::string comment;             // text after ';' (or "//" for C text)
    int count = 0;                   // number of fields
};

// Fields separated by runs of blanks and tabs; ';' ends the fields.
SplitResult SplitFields(std::string_view line);
// The same for C-like text: a comma also ends a field, "//" starts the comment.
SplitResult SplitFieldsC(std::string_view line);

// The value of one hexadecimal digit (either case), or -1 for any other
// character. Numbers are read by board/Numbers.h; this classifies one
// character of a fixed-width field.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// White space as the C library's isspace sees it in the "C" locale.
constexpr bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// v in upper-case hexadecimal with at least minDigits digits ("%0*X").
std::string HexText(unsigned v, int minDigits = 2);

} // namespace zu
