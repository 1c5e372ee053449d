/*
 * Writes gamma tables as a register script or as C arrays, and reads them from C arrays or a CGATS
 * calibration. Both loaders parse and check the whole text before they touch the caller's tables,
 * so a failed load leaves them as they were and the message names the first problem found. C text
 * goes from blanked comments to brace blocks to 256 entries per colour. A calibration goes from
 * words to rows to checked points, which are then interpolated to 256 levels.
 */
#include "gamma/GammaFiles.h"

#include "gamma/GammaTexts.h"

#include "board/Numbers.h"
#include "board/TextUtil.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace zu::gamma {

namespace {

constexpr const char* kEol = "\r\n";
constexpr const char* kColourNames[kColours] = {"red", "green", "blue"};

// Some callers' formats have a single conversion; printf ignores the argument left over.
std::string Format(const char* fmt, int a, int b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// A NUL byte is the sign both loaders use to refuse a binary file.
bool HasNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

} // namespace

std::string BuildDateFrom(std::string_view d) {
    // "Mmm dd yyyy" with the day space-padded; the files show it zero-padded.
    if (d.size() != 11)
        return std::string(d);
    std::string r(d);
    // Index 4 is the tens digit of the day: a day written " 5" becomes "05". Text of any other
    // length than 11 was returned unchanged above.
    if (r[4] == ' ')
        r[4] = '0';
    return r;
}

std::string BuildDate() {
    // __DATE__ is fixed when this source file is compiled, so the date moves on only when this
    // file is built again.
    return BuildDateFrom(__DATE__);
}

std::string DownloadableText(const ChipParams& chip, const GammaTables& tables, bool tenBit,
                             const std::string& buildDate) {
    std::string out = "; Gamma Data for " + chip.name + ", " + buildDate + kEol + kEol;
    out += Format("w FF %02X ;Page", chip.controlPage, 0) + kEol;
    // Equal tables are written once, from red, under control value E8. Otherwise there are three
    // passes with E9 for red, EA for green and EB for blue.
    const bool one = tables.identical(tenBit);
    static const char* const kHeads[kColours] = {";--- Red ---", ";--- Green ---", ";--- Blue ---"};
    for (int pass = 0; pass < (one ? 1 : 3); ++pass) {
        // The enable bits in the file are always E0.
        if (one)
            out += Format("w %02x %02x ;--- R/G/B ---", chip.control, 0xE8) + kEol;
        else
            out += Format("w %02x %02x ", chip.control, 0xE9 + pass) + kHeads[pass] + kEol;
        // The address is set to 0 once per pass. The data lines that follow name no level, so
        // their order alone says which level each belongs to.
        out += Format("w %02x 00", chip.address, 0) + kEol;
        for (int level = 0; level < kLevels; ++level) {
            if (tenBit) {
                // The upper two bits go to the data register, the low byte to the register after
                // it: with data at F2, 677 (0x2A5) is written as 02 to F2, then A5 to F3.
                const int v = tables.t10[pass][level];
                out += Format("w %02x %02x", chip.data, (v >> 8) & 0x03) + kEol;
                out += Format("w %02x %02x", chip.data + 1, v & 0xFF) + kEol;
            } else {
                out += Format("w %02x %02x", chip.data, tables.t8[pass][level]) + kEol;
            }
        }
    }
    return out;
}

std::string CArrayText(const ChipParams& chip, const GammaTables& tables, bool tenBit,
                       const std::string& buildDate) {
    std::string out = std::string(texts::kCNotice) + kEol;
    out += "//// Gamma Data for " + chip.name + ", " + buildDate + kEol + kEol;
    out += std::string("//// RGB Gamma Text File ") + kEol + kEol;
    static const char* const kArrays[kColours] = {"GammaRed", "GammaGreen", "GammaBlue"};
    for (int c = 0; c < kColours; ++c) {
        out += std::string("CODE BYTE ") + kArrays[c] + "[]={" + kEol;
        for (int level = 0; level < kLevels; ++level) {
            // A 10-bit entry takes two bytes, high one first: 677 becomes 0x02,0xA5. LoadCArrays()
            // joins them in the same order, so a change here needs one there.
            if (tenBit) {
                const int v = tables.t10[c][level];
                out += Format("0x%02X,0x%02X,", (v >> 8) & 0xFF, v & 0xFF);
            } else {
                out += Format("0x%02X,", tables.t8[c][level], 0);
            }
            // A line holds 16 levels; level 255 also ends one, so the closing brace starts on a
            // line of its own. The comma after the last value does no harm on loading, where
            // commas are plain separators.
            if (level % 16 == 15)
                out += kEol;
        }
        out += std::string("};") + kEol + kEol;
    }
    return out;
}

namespace {

// The text with its C comments blanked out; line ends stay, so positions
// keep their line numbers.
std::string WithoutCComments(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] != '/' || (out[i + 1] != '/' && out[i + 1] != '*'))
            continue;
        const bool line = out[i + 1] == '/';
        std::size_t end = line ? out.find_first_of("\r\n", i) : out.find("*/", i + 2);
        end = end == std::string::npos ? out.size() : (line ? end : end + 2);
        // Blanks replace characters one for one, and each "\n" is kept because LineAt() counts
        // them.
        for (std::size_t k = i; k < end; ++k)
            if (out[k] != '\n')
                out[k] = ' ';
        // The loop's own ++i then goes on at end, the first character after the comment.
        i = end - 1;
    }
    return out;
}

// Counts from 1 and scans from the start of the text each time, so it is meant for messages and
// not for inner loops. pos must not lie beyond the text.
int LineAt(std::string_view text, std::size_t pos) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + pos, '\n'));
}

// One brace block: where its body lies, between the braces.
struct CBlock {
    // from is the first character after "{", to is the position of "}" itself, so from - 1 is the
    // opening brace and an empty block has from equal to to.
    std::size_t from = 0, to = 0;
};

// One prefix anywhere decides for the whole block: it is then read by tokens, and an entry without
// 0x in it is an error.
bool HasHexPrefix(std::string_view body) {
    for (std::size_t i = 0; i + 1 < body.size(); ++i)
        if (body[i] == '0' && (body[i + 1] == 'x' || body[i + 1] == 'X'))
            return true;
    return false;
}

bool IsSeparator(char c) {
    return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The values of a block whose entries are 0x tokens, each read whole. False
// with a message naming the line and the token when one is not a 0x number
// from 00 to FF.
bool TokenValues(std::string_view text, const CBlock& b, const char* table, std::vector<int>& out,
                 std::string& message) {
    std::size_t p = b.from;
    while (p < b.to) {
        if (IsSeparator(text[p])) {
            ++p;
            continue;
        }
        std::size_t end = p;
        while (end < b.to && !IsSeparator(text[end]))
            ++end;
        const std::string_view token = text.substr(p, end - p);
        // Or-ing with 0x20 turns "X" into "x". The length test refuses a bare "0x".
        const bool prefixed = token.size() > 2 && token[0] == '0' && (token[1] | 0x20) == 'x';
        const auto v = prefixed ? ReadHex(token.substr(2), 0xFF) : std::nullopt;
        if (!v) {
            // The position p is the token's start, so the line named is the one the token stands
            // on. Values read before it stay in out; the caller gives up the load and drops them.
            message = "Line " + std::to_string(LineAt(text, p)) + ": \"" + std::string(token) +
                      "\" in the " + table + " table is not a byte from 0x00 to 0xFF.";
            return false;
        }
        out.push_back(static_cast<int>(*v));
        p = end;
    }
    return true;
}

// The Part's digit pairing, for blocks without 0x prefixes: every two hex
// digits (8-bit) or four digits with the three characters after the second
// skipped (10-bit) make an entry.
std::vector<int> PairedDigits(std::string_view text, const CBlock& b, bool tenBit) {
    std::vector<int> out;
    // digits counts the hex digits of the entry being built and value holds them so far. In 8-bit
    // mode "3F 40" gives 0x3F and 0x40. In 10-bit mode "02 , A5" reads 02, skips the three
    // characters between, then reads A5 and gives 0x2A5, 677. An entry still incomplete at the end
    // of the block is not added.
    int digits = 0, value = 0, skip = 0;
    for (std::size_t i = b.from; i < b.to; ++i) {
        const char ch = text[i];
        // These characters are passed over whatever they are, digits included, so the two halves
        // must stand exactly three characters apart.
        if (skip > 0) {
            --skip;
            continue;
        }
        // An x drops the digits gathered so far, so a zero before it does not become part of the
        // next value.
        if (ch == 'x' || ch == 'X') {
            digits = value = 0;
            continue;
        }
        const int d = HexDigitValue(ch);
        // Everything else that is no hex digit is ignored without ending an entry, so "3 F" pairs
        // up as 3F.
        if (d < 0)
            continue;
        value = value * 16 + d;
        ++digits;
        if (!tenBit && digits == 2) {
            out.push_back(value);
            digits = value = 0;
        } else if (tenBit && digits == 2) {
            skip = 3; // ",0x" between the two halves
        } else if (tenBit && digits == 4) {
            out.push_back(value);
            digits = value = 0;
        }
    }
    return out;
}

} // namespace

LoadResult LoadCArrays(std::string_view original, bool tenBit, GammaTables& tables) {
    LoadResult r;
    if (HasNul(original)) {
        r.message = "The file is not a text file.";
        return r;
    }
    // Comments go first, so that braces and numbers inside them are not taken for tables. The
    // blocks hold positions in this copy, and since its length and line ends match the original,
    // the line numbers in messages fit the user's file.
    const std::string text = WithoutCComments(original);
    // Closed blocks only; a "{" inside a block is no new block.
    std::vector<CBlock> blocks;
    for (std::size_t open = text.find('{'); open != std::string::npos;) {
        const std::size_t close = text.find('}', open + 1);
        // An opening brace with no closing one ends the search; the blocks closed before it still
        // count.
        if (close == std::string::npos)
            break;
        blocks.push_back({open + 1, close});
        open = text.find('{', close + 1);
    }
    if (blocks.empty()) {
        r.message = "No gamma table found: the file has no { } block.";
        return r;
    }
    if (blocks.size() < kColours) {
        r.message = "Only " + std::to_string(blocks.size()) +
                    " of the three tables (red, green, blue) were found.";
        return r;
    }
    // Further blocks fill blue again: the last one is blue.
    const CBlock chosen[kColours] = {blocks[0], blocks[1], blocks.back()};
    std::array<std::vector<int>, kColours> found;
    for (int c = 0; c < kColours; ++c) {
        const CBlock& b = chosen[c];
        // Problems of a whole table name the line of its "{".
        const std::string table = "Line " + std::to_string(LineAt(text, b.from - 1)) + ": the " +
                                  kColourNames[c] + " table ";
        const std::string_view body(text.data() + b.from, b.to - b.from);
        std::vector<int> entries;
        if (HasHexPrefix(body)) {
            // Each 0x token is one byte; in 10-bit mode two make an entry,
            // bits 9 and 8 first, as "Save as C File" writes them.
            std::vector<int> bytes;
            if (!TokenValues(text, b, kColourNames[c], bytes, r.message))
                return r;
            if (!tenBit) {
                entries = bytes;
            } else {
                // Checked before the pairing, so bytes[i + 1] below is always there. Exactly 256
                // values suggest an 8-bit table, and the message then asks about it.
                if (bytes.size() != 2 * kLevels) {
                    r.message = table + "has " + std::to_string(bytes.size()) +
                                " values; 10-bit mode takes 256 entries of two (0xHH,0xLL), 512 "
                                "values." +
                                (bytes.size() == kLevels ? " Is it an 8-bit table?" : "");
                    return r;
                }
                for (std::size_t i = 0; i < bytes.size(); i += 2) {
                    // The largest pair allowed is 0x03,0xFF, which is 1023. A byte index of 10 is
                    // entry 5, hence the division by two.
                    if (bytes[i] > 0x03) {
                        r.message = table + "has a value above 1023 at entry " +
                                    std::to_string(i / 2) + ".";
                        return r;
                    }
                    entries.push_back(bytes[i] << 8 | bytes[i + 1]);
                }
            }
        } else {
            entries = PairedDigits(text, b, tenBit);
        }
        // Both ways of reading meet here, so each table has exactly 256 entries before it is
        // indexed by level. In 8-bit mode 512 entries bring the question whether it is a 10-bit
        // table.
        if (entries.size() != kLevels) {
            const bool looksTenBit = !tenBit && entries.size() == 2 * kLevels;
            r.message = table + "has " + std::to_string(entries.size()) + " entries; " +
                        (tenBit ? "10-bit" : "8-bit") + " mode takes 256." +
                        (looksTenBit ? " Is it a 10-bit table?" : "");
            return r;
        }
        // This matters for paired digits in 10-bit mode, where four digits can reach 0xFFFF; pairs
        // of two digits cannot exceed 255.
        for (int i = 0; i < kLevels; ++i) {
            if (entries[i] > (tenBit ? 1023 : 255)) {
                r.message = table + "has a value above " + (tenBit ? "1023" : "255") +
                            " at entry " + std::to_string(i) + ".";
                return r;
            }
        }
        found[c] = std::move(entries);
    }
    // All three colours have passed, so nothing can fail from here on and the caller's tables
    // never end up half loaded.
    for (int c = 0; c < kColours; ++c) {
        for (int i = 0; i < kLevels; ++i) {
            // A 10-bit load fills the 8-bit tables too, by dropping the lowest two bits: 1023
            // gives 255, 677 gives 169. An 8-bit load leaves t10 alone.
            if (tenBit) {
                tables.t10[c][i] = found[c][i];
                tables.t8[c][i] = static_cast<std::uint8_t>(found[c][i] / 4);
            } else {
                tables.t8[c][i] = static_cast<std::uint8_t>(found[c][i]);
            }
        }
    }
    r.ok = true;
    // A successful load can carry a message as well, so ok, and not an empty message, tells
    // success.
    if (blocks.size() > kColours)
        r.message = "The file has " + std::to_string(blocks.size()) +
                    " tables; the last one was taken for blue.";
    return r;
}

namespace {

// One word of a calibration file and its line. A quoted string is one word.
struct CalToken {
    std::string text;
    int line = 0;
};

// The words of a CGATS text: "#" starts a comment to the line end (outside
// quotes); keywords are words wherever they stand on a line.
std::vector<CalToken> CalTokens(std::string_view text) {
    std::vector<CalToken> out;
    int line = 1;
    std::size_t p = 0;
    while (p < text.size()) {
        const char c = text[p];
        // Tested before the general white space, which would otherwise swallow the line end
        // uncounted.
        if (c == '\n') {
            ++line;
            ++p;
        } else if (IsCSpace(c)) {
            ++p;
        } else if (c == '#') {
            while (p < text.size() && text[p] != '\n')
                ++p;
        } else if (c == '"') {
            // The quotes stay in the word, so a quoted "END_DATA" is not taken for the keyword. A
            // string with no closing quote ends at the line end, which is left in place for the
            // line count.
            const std::size_t end = text.find_first_of("\"\n", p + 1);
            const std::size_t stop =
                end == std::string_view::npos ? text.size() : (text[end] == '"' ? end + 1 : end);
            out.push_back({std::string(text.substr(p, stop - p)), line});
            p = stop;
        } else {
            // A "#" also ends a word, so a comment may follow a value without a space between.
            std::size_t end = p;
            while (end < text.size() && !IsCSpace(text[end]) && text[end] != '#')
                ++end;
            out.push_back({std::string(text.substr(p, end - p)), line});
            p = end;
        }
    }
    return out;
}

} // namespace

LoadResult LoadCalibration(std::string_view text, GammaTables& tables) {
    LoadResult r;
    if (HasNul(text)) {
        r.message = "The file is not a text file.";
        return r;
    }
    std::vector<std::string> fields;
    // A data row is the values on one line.
    struct Row {
        std::vector<std::string> values;
        int line = 0;
    };
    std::vector<Row> rows;
    std::optional<long long> declaredSets;
    // Header stands for everything outside the two sections, where unknown words are ignored. The
    // usual path is Header, Format, back to Header, Data, Done.
    enum { Header, Format, Data, Done } state = Header;
    bool sawFormat = false;
    const std::vector<CalToken> tokens = CalTokens(text);
    // The loop stops at Done, so whatever follows the first END_DATA is not looked at.
    for (std::size_t k = 0; k < tokens.size() && state != Done; ++k) {
        const CalToken& t = tokens[k];
        switch (state) {
        case Header:
            if (t.text == "BEGIN_DATA_FORMAT") {
                state = Format;
                sawFormat = true;
            } else if (t.text == "NUMBER_OF_SETS") {
                // The count is the next word, on whatever line it stands. The last word of the
                // file has none after it, which is a different message.
                const bool has = k + 1 < tokens.size();
                declaredSets = has ? ReadDecimal(tokens[k + 1].text, 0, 1000000) : std::nullopt;
                if (!declaredSets) {
                    r.message = "Line " + std::to_string(has ? tokens[k + 1].line : t.line) +
                                ": NUMBER_OF_SETS " +
                                (has ? "\"" + tokens[k + 1].text + "\" is not a number."
                                     : "has no number.");
                    return r;
                }
                // Steps over the count, which has been used.
                ++k;
            } else if (t.text == "BEGIN_DATA") {
                // Data before any format section cannot be given columns. Moving k to the end
                // stops the loop with sawFormat still false, which the check after it turns into
                // the message.
                if (!sawFormat)
                    k = tokens.size(); // no header: reported below
                else
                    state = Data;
            }
            break;
        case Format:
            if (t.text == "END_DATA_FORMAT")
                state = Header;
            else
                fields.push_back(t.text);
            break;
        case Data:
            if (t.text == "END_DATA") {
                state = Done;
            } else {
                // A word on another line than the last row's starts a new row; blank lines and
                // comment lines give no words and so no rows.
                if (rows.empty() || rows.back().line != t.line)
                    rows.push_back({{}, t.line});
                rows.back().values.push_back(t.text);
            }
            break;
        case Done:
            break;
        }
    }
    if (!sawFormat) {
        r.message = "No calibration header: the file has no BEGIN_DATA_FORMAT section.";
        return r;
    }
    const char* const kNeeded[4] = {"RGB_I", "RGB_R", "RGB_G", "RGB_B"};
    int column[4];
    // The four columns may stand in any order among others. Names must match exactly, and when one
    // occurs twice the later column is taken.
    for (int k = 0; k < 4; ++k) {
        column[k] = -1;
        for (std::size_t f = 0; f < fields.size(); ++f)
            if (fields[f] == kNeeded[k])
                column[k] = static_cast<int>(f);
        if (column[k] < 0) {
            r.message = std::string("The calibration has no ") + kNeeded[k] + " column.";
            return r;
        }
    }
    // Covers both cases: no BEGIN_DATA was found, or the text ended inside the data.
    if (state != Done) {
        r.message = "The calibration data is missing or has no END_DATA.";
        return r;
    }
    // Interpolation needs two points, and pts[seg + 1] below relies on there being a second one.
    if (rows.size() < 2) {
        r.message =
            "The calibration has " + std::to_string(rows.size()) + " rows; at least 2 are needed.";
        return r;
    }
    // A file without NUMBER_OF_SETS is accepted; the count is compared only when one was declared.
    if (declaredSets && static_cast<std::size_t>(*declaredSets) != rows.size()) {
        r.message = "The calibration declares " + std::to_string(*declaredSets) + " rows but has " +
                    std::to_string(rows.size()) + ".";
        return r;
    }
    std::vector<std::array<double, 4>> pts;
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const Row& row = rows[n];
        const std::string where =
            " in data row " + std::to_string(n + 1) + ", line " + std::to_string(row.line) + ".";
        // With as many values as fields, every column index found above lies inside the row.
        if (row.values.size() != fields.size()) {
            r.message = "Wrong number of values" + where;
            return r;
        }
        std::array<double, 4> p{};
        for (int k = 0; k < 4; ++k) {
            const auto v = ReadDouble(row.values[static_cast<std::size_t>(column[k])]);
            if (!v) {
                r.message = std::string("A value of ") + kNeeded[k] + " is not a number" + where;
                return r;
            }
            p[k] = *v;
            if (p[k] < 0.0 || p[k] > 1.0) {
                r.message = std::string("A value of ") + kNeeded[k] + " is outside 0..1" + where;
                return r;
            }
        }
        // The rise must be strict: two equal RGB_I values would make the divisor b[0] - a[0] zero
        // in the interpolation.
        if (!pts.empty() && !(p[0] > pts.back()[0])) {
            r.message = "RGB_I does not rise" + where;
            return r;
        }
        pts.push_back(p);
    }
    GammaTables out = tables;
    // x grows with level, so the segment only moves forward and is not reset per level. The bound
    // seg + 2 keeps seg + 1 on the last point at most.
    std::size_t seg = 0;
    for (int level = 0; level < kLevels; ++level) {
        const double x = level / 255.0;
        while (seg + 2 < pts.size() && x > pts[seg + 1][0])
            ++seg;
        const auto& a = pts[seg];
        const auto& b = pts[seg + 1];
        double f = (x - a[0]) / (b[0] - a[0]);
        // Levels before the first point or after the last take that point's values; the curve is
        // not extended beyond the measured range.
        f = std::clamp(f, 0.0, 1.0);
        for (int c = 0; c < kColours; ++c) {
            // With red going from 0 at RGB_I 0 to 0.8 at RGB_I 0.5, level 51 has x = 0.2 and f =
            // 0.4, so v = 0.32: 82 in the 8-bit table and 327 in the 10-bit one. Both are rounded
            // from v itself, so the 10-bit table keeps its finer steps.
            const double v = a[c + 1] + f * (b[c + 1] - a[c + 1]);
            out.t8[c][level] = static_cast<std::uint8_t>(std::lround(v * 255));
            out.t10[c][level] = static_cast<int>(std::lround(v * 1023));
        }
    }
    tables = out;
    r.ok = true;
    return r;
}

bool ReadWholeFile(const std::string& path, std::string& text, std::string& message) {
    // Binary mode keeps the bytes as they are in the file, with no line end translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        message = std::string(texts::kCannotOpenFile) + path + "]";
        return false;
    }
    // Gamma files are a few kilobytes; a huge file is not one of them.
    constexpr std::streamoff kMaxSize = 16 * 1024 * 1024;
    // The size is taken by going to the end, before anything is read into memory; the read below
    // needs the position set back to 0.
    in.seekg(0, std::ios::end);
    if (in.tellg() > kMaxSize) {
        message = "The file [" + path + "] is too large for a gamma file.";
        return false;
    }
    in.seekg(0);
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) {
        message = "Cannot read file [" + path + "]";
        return false;
    }
    // text is assigned only on success, so after a failure the caller still has its old content.
    // An empty file counts as read and gives an empty text.
    text = s.str();
    return true;
}

} // namespace zu::gamma
