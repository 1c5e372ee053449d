#include "board/TextUtil.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace zu {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

// Line ends: "\r\n" is one end; a lone CR, a lone LF or a NUL is one end too.
// With cutComments the text from ';' on is skipped up to the line end and does
// not count towards the kMaxTextLine limit, so a long comment never turns into
// a line of its own. A line of exactly kMaxTextLine characters followed by its
// line end is one line, not that line and an empty one.
int ReadTextLine(std::istream& in, std::string& line, bool cutComments) {
    line.clear();
    std::streambuf* sb = in.rdbuf();
    if (!sb) {
        in.setstate(std::ios::badbit);
        return -1;
    }
    constexpr auto eof = std::char_traits<char>::eof();
    auto c = sb->sgetc();
    if (c == eof) {
        in.setstate(std::ios::eofbit);
        return -1;
    }
    bool inComment = false;
    while (true) {
        c = sb->sgetc();
        if (c == eof) {
            in.setstate(std::ios::eofbit);
            break;
        }
        const char ch = std::char_traits<char>::to_char_type(c);
        if (ch == '\r') {
            sb->sbumpc();
            if (sb->sgetc() == '\n')
                sb->sbumpc();
            break;
        }
        if (ch == '\n' || ch == '\0') {
            sb->sbumpc();
            break;
        }
        if (inComment) {
            sb->sbumpc();
            continue;
        }
        if (cutComments && ch == ';') {
            inComment = true;
            sb->sbumpc();
            continue;
        }
        if (line.size() >= kMaxTextLine)
            break; // the rest comes back as the next line
        line.push_back(ch);
        sb->sbumpc();
    }
    return static_cast<int>(line.size());
}

std::optional<std::size_t> FindAfter(std::string_view text, std::string_view key) {
    const auto pos = text.find(key);
    if (pos == std::string_view::npos)
        return std::nullopt;
    return pos + key.size();
}

namespace {

// Shared by both splitters: isSep ends a field, commentAt tells whether a
// comment starts at a position (and how long its marker is).
template <class IsSep, class CommentAt>
SplitResult split(std::string_view line, IsSep isSep, CommentAt commentAt) {
    SplitResult r;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSep(line[i]))
            ++i;
        if (i >= line.size())
            break;
        if (std::size_t m = commentAt(line, i)) {
            r.comment = std::string(line.substr(i + m));
            break;
        }
        const std::size_t start = i;
        while (i < line.size() && !isSep(line[i]) && !commentAt(line, i))
            ++i;
        if (r.fields.size() < 3)
            r.fields.emplace_back(line.substr(start, i - start));
    }
    r.count = static_cast<int>(r.fields.size());
    return r;
}

} // namespace

SplitResult SplitFields(std::string_view line) {
    return split(
        line, [](char c) { return isBlank(c); },
        [](std::string_view s, std::size_t i) -> std::size_t { return s[i] == ';' ? 1 : 0; });
}

SplitResult SplitFieldsC(std::string_view line) {
    return split(
        line, [](char c) { return isBlank(c) || c == ','; },
        [](std::string_view s, std::size_t i) -> std::size_t {
            return (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/') ? 2 : 0;
        });
}

std::string HexText(unsigned v, int minDigits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%0*X", minDigits, v);
    return buf;
}

} // namespace zu
