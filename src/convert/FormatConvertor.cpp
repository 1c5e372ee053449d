#include "convert/FormatConvertor.h"

#include "board/AtomicFile.h"
#include "board/Numbers.h"
#include "board/TextUtil.h"
#include "convert/ConvertTexts.h"
#include "script/ScriptReader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace zu {

namespace {

constexpr const char* kEol = "\r\n";

bool hasHexPrefix(std::string_view t) {
    return t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
}

bool isLetter(const std::string& token, char upper) {
    return token.size() == 1 && (token[0] == upper || token[0] == upper + ('a' - 'A'));
}

std::string format(const char* fmt, int a, int b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// The number after "(Page ": blanks, an optional 0x, hex digits up to the
// first other character; a page is a byte, so a sign or a value above FF
// makes no page.
constexpr IntegerPolicy kPageNumber{
    .base = 16, .skipBlanks = true, .hexPrefix = true, .wholeToken = false, .max = 0xFF};

std::optional<int> pageNumber(const std::string& line, std::size_t pos) {
    const auto v = ReadInteger(std::string_view(line).substr(pos), kPageNumber);
    if (!v)
        return std::nullopt;
    return static_cast<int>(*v);
}

// Where value c of a table row starts: the eighth character, three apart,
// two more (the " =" separator) from the ninth on.
std::size_t columnAt(int c) {
    return 7 + 3 * std::size_t(c) + (c >= 8 ? 2 : 0);
}

} // namespace

void ConvertTextToC(std::istream& in, std::ostream& out) {
    std::string line;
    while (ReadScriptLine(in, line) >= 0) {
        const SplitResult s = SplitFields(line);
        if (s.count == 0) {
            out << line << kEol;
            continue;
        }
        if (!isLetter(s.fields[0], 'W') || s.count < 3)
            continue; // "c" lines and every other command go
        const auto index = ReadHexByte(s.fields[1]);
        const auto value = ReadHexByte(s.fields[2]);
        if (!index || !value)
            continue;
        out << format("0x%02X, 0x%02X,", *index, *value);
        if (!s.comment.empty())
            out << " //" << s.comment;
        out << kEol;
    }
}

void ConvertCToText(std::istream& in, std::ostream& out) {
    std::string line;
    while (ReadScriptLine(in, line) >= 0) {
        const SplitResult s = SplitFieldsC(line);
        if (s.count == 0) {
            out << line << kEol;
            continue;
        }
        if (s.count < 2 || !hasHexPrefix(s.fields[0]) || !hasHexPrefix(s.fields[1]))
            continue; // "c" lines, array headers, braces and the like go
        const auto index = ReadHexByte(s.fields[0]);
        const auto value = ReadHexByte(s.fields[1]);
        if (!index || !value)
            continue;
        out << format("w %02X %02X", *index, *value);
        if (!s.comment.empty())
            out << " ;" << s.comment;
        out << kEol;
    }
}

void ConvertTableToText(std::istream& in, std::ostream& out) {
    std::string line;
    bool haveLine = false; // a "(Page " line already read ends a short block
    for (;;) {
        // 1. The next block header.
        std::optional<int> page;
        while (!page) {
            if (!haveLine && ReadScriptLine(in, line) < 0)
                return;
            haveLine = false;
            if (const auto at = FindAfter(line, "(Page "))
                page = pageNumber(line, *at);
        }
        char head[64];
        std::snprintf(head, sizeof head, "W ff %02x ; page %x", *page, *page);
        out << head << kEol;
        // 2. The column header and the rule.
        for (int k = 0; k < 2 && ReadScriptLine(in, line) >= 0; ++k) {
        }
        // 3. Up to sixteen rows, read by position.
        for (int r = 0; r < 16; ++r) {
            if (ReadScriptLine(in, line) < 0)
                break;
            if (FindAfter(line, "(Page ")) {
                haveLine = true;
                break;
            }
            for (int c = 0; c < 16; ++c) {
                const std::size_t at = columnAt(c);
                if (at >= line.size() || line[at] == '-')
                    continue;
                const auto v = ReadInteger(std::string_view(line).substr(at), policy::kHexPair);
                if (v) {
                    char row[32];
                    std::snprintf(row, sizeof row, "W %02x %02x", r * 16 + c, int(*v));
                    out << row << kEol;
                }
            }
        }
        // 4. An empty line after the block.
        out << kEol;
    }
}

ConvertResult ConvertFile(ConvertKind kind, const std::string& inPath, const std::string& outPath,
                          std::string* reason) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(inPath, ec))
        return ConvertResult::CannotOpenInput;
    std::ifstream in(inPath, std::ios::in | std::ios::binary);
    if (!in.is_open())
        return ConvertResult::CannotOpenInput;
    if (outPath.empty() || fs::is_directory(outPath, ec))
        return ConvertResult::CannotOpenOutput;

    // Register files are small; converting in memory lets the output go
    // through the one atomic writer.
    std::ostringstream out;
    switch (kind) {
    case ConvertKind::TextToC:
        ConvertTextToC(in, out);
        break;
    case ConvertKind::CToText:
        ConvertCToText(in, out);
        break;
    case ConvertKind::TableToText:
        ConvertTableToText(in, out);
        break;
    }
    in.close();
    if (!WriteFileAtomic(outPath, out.view(), reason))
        return ConvertResult::CannotOpenOutput;
    return ConvertResult::Ok;
}

const char* ConvertMessage(ConvertKind kind, ConvertResult result) {
    if (result == ConvertResult::Ok)
        return "";
    const bool input = result == ConvertResult::CannotOpenInput;
    if (kind == ConvertKind::CToText)
        return input ? texts::kCannotOpenFirmwareFile : texts::kCannotOpenDownloadableFile;
    return input ? texts::kCannotOpenInputFile : texts::kCannotOpenOutputFile;
}

} // namespace zu
