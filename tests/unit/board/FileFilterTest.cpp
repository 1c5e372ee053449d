/*
 * Checks how a Windows filter string, with labels and patterns separated by '|', becomes the
 * toolkit's name filters. ParseFileFilter splits the string into NameFilter entries,
 * ToolkitNameFilter turns them into text one by one, and the test compares the whole list, so
 * order and count matter too.
 */
#include "board/FileFilter.h"

#include <gtest/gtest.h>

#include <ostream>

namespace zu {
namespace {

struct FilterCase {
    const char* name;
    const char* windows;
    std::vector<std::string> toolkit;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class FileFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FileFilterTest, ConvertsFromThePatternPart) {
    std::vector<std::string> got;
    for (const NameFilter& f : ParseFileFilter(GetParam().windows))
        got.push_back(ToolkitNameFilter(f));
    EXPECT_EQ(got, GetParam().toolkit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileFilterTest,
    ::testing::Values(
        // The label's own list ("*.C," "*.H,") is never what the dialog reads.
        FilterCase{"ConvertorFilter",
                   "Text File (*.TXT)|*.txt|C File (*.C, *.H, *.INC)|*.c;*.h;*.inc|All Files "
                   "(*.*)|*.*",
                   {"Text File (*.txt)", "C File (*.c *.h *.inc)", "All Files (*)"}},
        FilterCase{"GammaFilterWithoutBlank",
                   "C Files(*.c, *.h)|*.c;*.h|Text Files(*.txt)|*.txt",
                   {"C Files (*.c *.h)", "Text Files (*.txt)"}},
        FilterCase{
            "LabelIsThePattern", "*.txt|*.txt|All files (*.*)|*.*", {"*.txt", "All files (*)"}},
        FilterCase{
            "UpperCasePatternsAndDuplicates", "Hex (*.HEX)|*.HEX; *.hex ,*.Hex", {"Hex (*.hex)"}},
        FilterCase{"LabelWithoutParentheses", "Projects|*.qm", {"Projects (*.qm)"}},
        FilterCase{"EmptyPatternPartListsAll", "Anything|", {"Anything (*)"}},
        FilterCase{
            "TrailingLabelWithoutPatternsIgnored", "Text (*.txt)|*.txt|Stray", {"Text (*.txt)"}},
        FilterCase{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zu
