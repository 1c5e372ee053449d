#include "regtable/ReferenceValues.h"

#include "board/TextUtil.h"
#include "convert/FormatConvertor.h"
#include "regtable/PageField.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <sstream>

namespace zu {

namespace {

void setReference(RegisterValues& values, int page, int index, int value, int& taken) {
    if (!values.inRange(page, index))
        return;
    values.reference[std::size_t(RegisterValues::at(page, index))] = value;
    ++taken;
}

// Table blocks: "(Page PP)", then rows "  RR | v v v v v v v v = v v ...",
// where "--" stands for a register that was not saved.
int readTable(std::istream& in, RegisterValues& values) {
    int taken = 0;
    std::optional<int> page;
    std::string line;
    while (ReadWholeLine(in, line)) {
        if (const auto at = FindAfter(line, "(Page ")) {
            std::size_t end = *at;
            while (end < line.size() && line[end] != ')')
                ++end;
            page = HexByteToken(std::string_view(line).substr(*at, end - *at));
            continue;
        }
        const auto bar = line.find('|');
        if (!page || bar == std::string::npos)
            continue;
        const SplitResult head = SplitFields(std::string_view(line).substr(0, bar));
        const auto row = head.count == 1 ? HexByteToken(head.fields[0]) : std::nullopt;
        if (!row || *row % 16 != 0)
            continue;
        std::istringstream cells(line.substr(bar + 1));
        int column = 0;
        for (std::string cell; column < 16 && cells >> cell;) {
            if (cell == "=")
                continue;
            if (const auto v = cell.size() == 2 ? HexByteToken(cell) : std::nullopt)
                setReference(values, *page, *row + column, *v, taken);
            ++column;
        }
    }
    return taken;
}

int readScript(std::istream& in, const PageSettings& s, RegisterValues& values) {
    int taken = 0;
    int device = s.i2cAddress;
    int page = 0;
    std::string line;
    while (ReadWholeLine(in, line)) {
        const SplitResult f = SplitFields(line);
        if (f.count < 2)
            continue;
        const std::string& first = f.fields[0];
        if (first == "c" || first == "C") {
            if (const auto d = HexByteToken(f.fields[1]))
                device = *d;
            continue;
        }
        if ((first != "w" && first != "W") || f.count < 3 || device != s.i2cAddress)
            continue;
        const auto index = HexByteToken(f.fields[1]);
        const auto value = HexByteToken(f.fields[2]);
        if (!index || !value)
            continue;
        if (s.pagesInUse && *index == s.pageIndex)
            page = std::min(PageBits{s.pageBitHigh, s.pageBitLow}.pageOf(*value),
                            std::max(values.pages - 1, 0));
        else
            setReference(values, page, *index, *value, taken);
    }
    return taken;
}

bool looksLikeCPairs(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (ReadWholeLine(in, line)) {
        const auto first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, 2, "0x") == 0)
            return true;
    }
    return false;
}

} // namespace

int ReadReferenceValues(std::istream& in, const PageSettings& settings, RegisterValues& values) {
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream body(text);
    if (text.find("(Page ") != std::string::npos)
        return readTable(body, values);
    if (looksLikeCPairs(text)) {
        std::stringstream script;
        ConvertCToText(body, script);
        return readScript(script, settings, values);
    }
    return readScript(body, settings, values);
}

} // namespace zu
