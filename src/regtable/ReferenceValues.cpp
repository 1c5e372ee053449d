#include "regtable/ReferenceValues.h"

#include "board/Numbers.h"
#include "board/TextUtil.h"
#include "convert/FormatConvertor.h"
#include "regtable/PageField.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <sstream>

namespace zu {

namespace {

// The first line whose number cannot be read: "line 3: w 11 ZZ".
void noteProblem(std::string* problem, int number, const std::string& line) {
    if (problem && problem->empty())
        *problem = "line " + std::to_string(number) + ": " + line;
}

void setReference(RegisterValues& values, int page, int index, int value, int& taken) {
    if (!values.inRange(page, index))
        return;
    values.reference[std::size_t(RegisterValues::at(page, index))] = value;
    ++taken;
}

// Table blocks: "(Page PP)", then rows "  RR | v v v v v v v v = v v ...",
// where "--" stands for a register that was not saved.
int readTable(std::istream& in, RegisterValues& values, std::string* problem) {
    int taken = 0;
    std::optional<int> page;
    std::string line;
    for (int number = 1; ReadWholeLine(in, line); ++number) {
        if (const auto at = FindAfter(line, "(Page ")) {
            std::size_t end = *at;
            while (end < line.size() && line[end] != ')')
                ++end;
            page = ReadHexByte(std::string_view(line).substr(*at, end - *at));
            continue;
        }
        const auto bar = line.find('|');
        if (!page || bar == std::string::npos)
            continue;
        const SplitResult head = SplitFields(std::string_view(line).substr(0, bar));
        const auto row = head.count == 1 ? ReadHexByte(head.fields[0]) : std::nullopt;
        if (!row || *row % 16 != 0)
            continue;
        std::istringstream cells(line.substr(bar + 1));
        int column = 0;
        for (std::string cell; column < 16 && cells >> cell;) {
            if (cell == "=")
                continue;
            if (const auto v = cell.size() == 2 ? ReadHexByte(cell) : std::nullopt)
                setReference(values, *page, *row + column, *v, taken);
            else if (cell != "--")
                noteProblem(problem, number, line);
            ++column;
        }
    }
    return taken;
}

// Whether a page-register write is the page line of a save ("w FF 01  ; Page
// 01", "0xFF, 0x01,  //; Page 1", a panel's ";--- Page 1"): its value is then
// the bare page number, not the register's content with the page in its page
// bits. The comment naming that same page tells it from a script's own write.
bool isSavedPageLine(std::string_view comment, int value) {
    const auto start = comment.find_first_not_of(";- \t");
    if (start == std::string_view::npos || comment.compare(start, 5, "Page ") != 0)
        return false;
    std::string_view number = comment.substr(start + 5);
    const auto end = number.find_first_of(" \t");
    if (end != std::string_view::npos) {
        if (number.find_first_not_of(" \t", end) != std::string_view::npos)
            return false;
        number = number.substr(0, end);
    }
    // Downloadable saves give the page in hexadecimal, the others in decimal.
    if (ReadHexByte(number) == value)
        return true;
    const bool decimal = !number.empty() && number.size() <= 3 &&
                         number.find_first_not_of("0123456789") == std::string_view::npos;
    return decimal && ReadDecimal(number, 0, 999) == value;
}

int readScript(std::istream& in, const PageSettings& s, RegisterValues& values,
               std::string* problem) {
    int taken = 0;
    int device = s.i2cAddress;
    int page = 0;
    std::string line;
    for (int number = 1; ReadWholeLine(in, line); ++number) {
        const SplitResult f = SplitFields(line);
        if (f.count < 2)
            continue;
        const std::string& first = f.fields[0];
        if (first == "c" || first == "C") {
            if (const auto d = ReadHexByte(f.fields[1]))
                device = *d;
            else
                noteProblem(problem, number, line);
            continue;
        }
        if ((first != "w" && first != "W") || f.count < 3 || device != s.i2cAddress)
            continue;
        const auto index = ReadHexByte(f.fields[1]);
        const auto value = ReadHexByte(f.fields[2]);
        if (!index || !value) {
            noteProblem(problem, number, line);
            continue;
        }
        if (*index == s.pageIndex && isSavedPageLine(f.comment, *value))
            page = *value; // a page beyond the table's drops its values
        else if (s.pagesInUse && *index == s.pageIndex)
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

int ReadReferenceValues(std::istream& in, const PageSettings& settings, RegisterValues& values,
                        std::string* problem) {
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream body(text);
    if (text.find("(Page ") != std::string::npos)
        return readTable(body, values, problem);
    if (looksLikeCPairs(text)) {
        std::stringstream script;
        ConvertCToText(body, script);
        // The conversion has dropped lines it could not read (its rule).
        return readScript(script, settings, values, nullptr);
    }
    return readScript(body, settings, values, problem);
}

} // namespace zu
