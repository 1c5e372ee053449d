#include "gamma/GammaFiles.h"

#include "gamma/GammaTexts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace zu::gamma {

namespace {

constexpr const char* kEol = "\r\n";
constexpr const char* kColourNames[kColours] = {"red", "green", "blue"};

std::string Format(const char* fmt, int a, int b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool HasNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

} // namespace

std::string BuildDateFrom(std::string_view d) {
    // "Mmm dd yyyy" with the day space-padded; the files show it zero-padded.
    if (d.size() != 11)
        return std::string(d);
    std::string r(d);
    if (r[4] == ' ')
        r[4] = '0';
    return r;
}

std::string BuildDate() {
    return BuildDateFrom(__DATE__);
}

std::string DownloadableText(const ChipParams& chip, const GammaTables& tables, bool tenBit,
                             const std::string& buildDate) {
    std::string out = "; Gamma Data for " + chip.name + ", " + buildDate + kEol + kEol;
    out += Format("w FF %02X ;Page", chip.controlPage, 0) + kEol;
    const bool one = tables.identical(tenBit);
    static const char* const kHeads[kColours] = {";--- Red ---", ";--- Green ---", ";--- Blue ---"};
    for (int pass = 0; pass < (one ? 1 : 3); ++pass) {
        // The enable bits in the file are always E0.
        if (one)
            out += Format("w %02x %02x ;--- R/G/B ---", chip.control, 0xE8) + kEol;
        else
            out += Format("w %02x %02x ", chip.control, 0xE9 + pass) + kHeads[pass] + kEol;
        out += Format("w %02x 00", chip.address, 0) + kEol;
        for (int level = 0; level < kLevels; ++level) {
            if (tenBit) {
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
            if (tenBit) {
                const int v = tables.t10[c][level];
                out += Format("0x%02X,0x%02X,", (v >> 8) & 0xFF, v & 0xFF);
            } else {
                out += Format("0x%02X,", tables.t8[c][level], 0);
            }
            if (level % 16 == 15)
                out += kEol;
        }
        out += std::string("};") + kEol + kEol;
    }
    return out;
}

LoadResult LoadCArrays(std::string_view text, bool tenBit, GammaTables& tables) {
    LoadResult r;
    if (HasNul(text)) {
        r.message = "The file is not a text file.";
        return r;
    }
    std::array<std::vector<int>, kColours> found;
    int blocks = 0;
    int colour = 0;
    bool inBlock = false;
    int digits = 0, value = 0, skip = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        // Comments hold no entries, and no braces either.
        if (ch == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n' && text[i] != '\r')
                ++i;
            continue;
        }
        if (ch == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const auto end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 1;
            continue;
        }
        if (!inBlock) {
            if (ch == '{') {
                inBlock = true;
                found[colour].clear();
                digits = value = skip = 0;
            }
            continue;
        }
        if (skip > 0) {
            --skip;
            continue;
        }
        if (ch == '}') {
            inBlock = false;
            ++blocks;
            colour = std::min(colour + 1, kColours - 1);
            continue;
        }
        if (ch == 'x' || ch == 'X') {
            digits = value = 0;
            continue;
        }
        const int d = HexDigit(ch);
        if (d < 0)
            continue;
        value = value * 16 + d;
        ++digits;
        if (!tenBit && digits == 2) {
            found[colour].push_back(value);
            digits = value = 0;
        } else if (tenBit && digits == 2) {
            skip = 3; // ",0x" between the two halves
        } else if (tenBit && digits == 4) {
            found[colour].push_back(value);
            digits = value = 0;
        }
    }
    if (blocks == 0) {
        r.message = "No gamma table found: the file has no { } block.";
        return r;
    }
    if (blocks < kColours) {
        r.message = "Only " + std::to_string(blocks) +
                    " of the three tables (red, green, blue) were found.";
        return r;
    }
    std::string warning;
    for (int c = 0; c < kColours; ++c) {
        const auto n = found[c].size();
        if (n < kLevels) {
            r.message = std::string("The ") + kColourNames[c] + " table has " + std::to_string(n) +
                        " entries; 256 are needed.";
            return r;
        }
        if (n > kLevels && warning.empty())
            warning = std::string("The ") + kColourNames[c] + " table has " + std::to_string(n) +
                      " entries; those after the 256th were ignored.";
        for (int i = 0; i < kLevels; ++i) {
            if (found[c][i] > (tenBit ? 1023 : 255)) {
                r.message = std::string("The ") + kColourNames[c] + " table has a value above " +
                            (tenBit ? "1023" : "255") + " at entry " + std::to_string(i) + ".";
                return r;
            }
        }
    }
    if (blocks > kColours && warning.empty())
        warning =
            "The file has " + std::to_string(blocks) + " tables; the last one was taken for blue.";
    for (int c = 0; c < kColours; ++c) {
        for (int i = 0; i < kLevels; ++i) {
            if (tenBit) {
                tables.t10[c][i] = found[c][i];
                tables.t8[c][i] = static_cast<std::uint8_t>(found[c][i] / 4);
            } else {
                tables.t8[c][i] = static_cast<std::uint8_t>(found[c][i]);
            }
        }
    }
    r.ok = true;
    r.message = warning;
    return r;
}

namespace {

std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string t;
    while (in >> t)
        out.push_back(t);
    return out;
}

bool ParseUnit(const std::string& token, double& v) {
    const char* s = token.c_str();
    char* end = nullptr;
    v = std::strtod(s, &end);
    return end != s && *end == '\0' && std::isfinite(v);
}

} // namespace

LoadResult LoadCalibration(std::string_view text, GammaTables& tables) {
    LoadResult r;
    if (HasNul(text)) {
        r.message = "The file is not a text file.";
        return r;
    }
    std::vector<std::string> fields;
    std::vector<std::vector<std::string>> rows;
    long declaredSets = -1;
    enum { Header, Format, Data, Done } state = Header;
    bool sawFormat = false;
    std::istringstream in{std::string(text)};
    std::string line;
    while (state != Done && std::getline(in, line)) {
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        for (char& c : line)
            if (c == '\r' || c == '\t')
                c = ' ';
        const std::vector<std::string> t = Tokens(line);
        if (t.empty())
            continue;
        if (state == Header) {
            if (t[0] == "BEGIN_DATA_FORMAT") {
                state = Format;
                sawFormat = true;
                fields.insert(fields.end(), t.begin() + 1, t.end());
            } else if (t[0] == "NUMBER_OF_SETS" && t.size() >= 2) {
                declaredSets = std::strtol(t[1].c_str(), nullptr, 10);
            } else if (t[0] == "BEGIN_DATA") {
                if (!sawFormat)
                    break;
                state = Data;
            }
            continue;
        }
        if (state == Format) {
            for (const auto& f : t) {
                if (f == "END_DATA_FORMAT") {
                    state = Header;
                    break;
                }
                fields.push_back(f);
            }
            continue;
        }
        if (t[0] == "END_DATA") {
            state = Done;
            continue;
        }
        rows.push_back(t);
    }
    if (!sawFormat) {
        r.message = "No calibration header: the file has no BEGIN_DATA_FORMAT section.";
        return r;
    }
    const char* const kNeeded[4] = {"RGB_I", "RGB_R", "RGB_G", "RGB_B"};
    int column[4];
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
    if (state != Done) {
        r.message = "The calibration data is missing or has no END_DATA.";
        return r;
    }
    if (rows.size() < 2) {
        r.message =
            "The calibration has " + std::to_string(rows.size()) + " rows; at least 2 are needed.";
        return r;
    }
    if (declaredSets >= 0 && static_cast<std::size_t>(declaredSets) != rows.size()) {
        r.message = "The calibration declares " + std::to_string(declaredSets) + " rows but has " +
                    std::to_string(rows.size()) + ".";
        return r;
    }
    std::vector<std::array<double, 4>> pts;
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const auto& row = rows[n];
        const std::string where = " in data row " + std::to_string(n + 1) + ".";
        if (row.size() != fields.size()) {
            r.message = "Wrong number of values" + where;
            return r;
        }
        std::array<double, 4> p{};
        for (int k = 0; k < 4; ++k) {
            if (!ParseUnit(row[static_cast<std::size_t>(column[k])], p[k])) {
                r.message = std::string("A value of ") + kNeeded[k] + " is not a number" + where;
                return r;
            }
            if (p[k] < 0.0 || p[k] > 1.0) {
                r.message = std::string("A value of ") + kNeeded[k] + " is outside 0..1" + where;
                return r;
            }
        }
        if (!pts.empty() && !(p[0] > pts.back()[0])) {
            r.message = "RGB_I does not rise" + where;
            return r;
        }
        pts.push_back(p);
    }
    GammaTables out = tables;
    std::size_t seg = 0;
    for (int level = 0; level < kLevels; ++level) {
        const double x = level / 255.0;
        while (seg + 2 < pts.size() && x > pts[seg + 1][0])
            ++seg;
        const auto& a = pts[seg];
        const auto& b = pts[seg + 1];
        double f = (x - a[0]) / (b[0] - a[0]);
        f = std::clamp(f, 0.0, 1.0);
        for (int c = 0; c < kColours; ++c) {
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
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        message = std::string(texts::kCannotOpenFile) + path + "]";
        return false;
    }
    // Gamma files are a few kilobytes; a huge file is not one of them.
    constexpr std::streamoff kMaxSize = 16 * 1024 * 1024;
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
    text = s.str();
    return true;
}

} // namespace zu::gamma
