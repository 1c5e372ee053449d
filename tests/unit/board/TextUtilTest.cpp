/*
 * Pins down the exact results of the board text helpers and of the XMODEM CRC. Line splitting runs
 * from a table of inputs: readAll feeds each one to ReadTextLine through a string stream until -1
 * comes back, and the collected lines are compared as a whole. Field splitting runs from a second
 * table, in which a flag picks the C or the plain splitter. The other tests call their function
 * directly, and no state passes from one test to the next.
 */
#include "board/TextUtil.h"
#include "board/Crc16.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sstream>

namespace zu {
namespace {

// Reads every line of input; -1 at the end is left out.
std::vector<std::string> readAll(const std::string& input, bool cut) {
    std::istringstream in(input);
    std::vector<std::string> lines;
    std::string line;
    int n;
    while ((n = ReadTextLine(in, line, cut)) >= 0) {
        // The count is that of the text handed back, after any cut: "w 10 3F ; contrast" gives 8
        // with cut on. An empty line gives 0, so the loop has to go on at 0 and stop only below
        // it.
        EXPECT_EQ(static_cast<std::size_t>(n), line.size());
        lines.push_back(line);
        // Ends the loop at the 101st line if the reader never reports its end. The check below
        // then fails, where the test would otherwise hang.
        if (lines.size() > 100)
            break;
    }
    EXPECT_EQ(ReadTextLine(in, line, cut), -1) << "input stays at its end";
    return lines;
}

struct LineCase {
    const char* name;
    std::string input;
    bool cut;
    std::vector<std::string> lines;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of LineCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadTextLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadTextLineTest, SplitsInputIntoLines) {
    EXPECT_EQ(readAll(GetParam().input, GetParam().cut), GetParam().lines);
}

// In "\n\r\n\rx" the LF ends the first line, the CR LF pair the second and the lone CR the third,
// which leaves x as the fourth. The NUL case passes its length of 3, since a plain literal would
// stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTextLineTest,
    ::testing::Values(
        LineCase{"EmptyInput", "", false, {}},
        LineCase{"CrLfIsOneLineEnd", "a\r\nb\r\n", false, {"a", "b"}},
        LineCase{"LoneCrAndLoneLf", "a\rb\nc", false, {"a", "b", "c"}},
        LineCase{"LfCrIsTwoLineEnds", "a\n\rb", false, {"a", "", "b"}},
        LineCase{"NulEndsLine", std::string("a\0b", 3), false, {"a", "b"}},
        LineCase{"EmptyLinesInBetween", "\n\r\n\rx", false, {"", "", "", "x"}},
        LineCase{"CommentCut", "w 10 3F ; contrast\r\n;only\r\nx", true, {"w 10 3F ", "", "x"}},
        LineCase{"CommentKept", "w 10 ;c\n", false, {"w 10 ;c"}}),
    [](const auto& info) { return info.param.name; });

TEST(ReadTextLine, LongLineComesBackInPiecesOfTheLimit) {
    const std::string longLine(kMaxTextLine + 5, 'x');
    auto lines = readAll(longLine + "\r\nend", false);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), kMaxTextLine);
    EXPECT_EQ(lines[1], "xxxxx");
    EXPECT_EQ(lines[2], "end");
}

TEST(ReadTextLine, LineOfExactlyTheLimitIsOneLine) {
    // The read that fills up to the limit must also take the line end behind it. If it did not, an
    // empty line would show up between the two and the count would be 3.
    const std::string full(kMaxTextLine, 'y');
    auto lines = readAll(full + "\r\nend", false);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], full);
    EXPECT_EQ(lines[1], "end");
}

TEST(ReadTextLine, LongCommentDoesNotBecomeALine) {
    // The comment alone is twice the limit, so a reader that returned at the limit while still
    // dropping text would hand back the rest of it as lines of their own.
    const std::string line = "w 10 20 ;" + std::string(2 * kMaxTextLine, 'c') + "\nnext";
    EXPECT_EQ(readAll(line, true), (std::vector<std::string>{"w 10 20 ", "next"}));
}

struct SplitCase {
    const char* name;
    std::string line;
    bool cStyle;
    std::vector<std::string> fields;
    std::string comment;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitFieldsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFieldsTest, GivesFieldsAndComment) {
    const auto& c = GetParam();
    const SplitResult r = c.cStyle ? SplitFieldsC(c.line) : SplitFields(c.line);
    EXPECT_EQ(r.fields, c.fields);
    EXPECT_EQ(r.count, static_cast<int>(c.fields.size()));
    EXPECT_EQ(r.comment, c.comment);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitFieldsTest,
    ::testing::Values(
        SplitCase{"Empty", "", false, {}, ""}, SplitCase{"BlanksOnly", " \t ", false, {}, ""},
        SplitCase{"CommentOnly", "; Page 1", false, {}, " Page 1"},
        SplitCase{"IndentedComment", "\t ;x", false, {}, "x"},
        SplitCase{
            "ThreeFieldsAndComment", "w 10 3F ; contrast", false, {"w", "10", "3F"}, " contrast"},
        SplitCase{"TabsAndRuns", "\tc \t 88", false, {"c", "88"}, ""},
        SplitCase{"SemicolonEndsField", "w 10;x", false, {"w", "10"}, "x"},
        SplitCase{"AtMostThreeFields", "a b c d ;e", false, {"a", "b", "c"}, "e"},
        SplitCase{"CommaIsTextOutsideC", "0x10, 0x3F,", false, {"0x10,", "0x3F,"}, ""},
        SplitCase{"CArrayLine", "0x10, 0x3F,  //; Page 0", true, {"0x10", "0x3F"}, "; Page 0"},
        SplitCase{"CNoBlanks", "0x10,0x3F// x", true, {"0x10", "0x3F"}, " x"},
        SplitCase{"CCommentOnly", "  // only", true, {}, " only"},
        SplitCase{"CSemicolonIsText", "a;b", true, {"a;b"}, ""},
        SplitCase{"CSingleSlashIsText", "a/b c", true, {"a/b", "c"}, ""},
        SplitCase{"CHeader", "CODE BYTE tab[] = {", true, {"CODE", "BYTE", "tab[]"}, ""}),
    [](const auto& info) { return info.param.name; });

TEST(FindAfter, GivesPositionAfterFirstOccurrence) {
    // The result lies one past the match: the first "bc" starts at 1 and is 2 long, so 3 and not
    // 6, which the second one would give.
    EXPECT_EQ(FindAfter("abcabc", "bc"), 3u);
    EXPECT_EQ(FindAfter("Index=0x5a", "Index=0x"), 8u);
    EXPECT_EQ(FindAfter("abc", "abc"), 3u);
    EXPECT_FALSE(FindAfter("abc", "x").has_value());
    EXPECT_FALSE(FindAfter("", "x").has_value());
}

TEST(Crc16Xmodem, MatchesCheckValueAndRunsOn) {
    const std::string s = "123456789";
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    EXPECT_EQ(Crc16Xmodem(p, s.size()), 0x31C3);
    // The third argument carries the CRC so far. Four bytes and then the other five, starting from
    // the first result, must equal one pass over all nine.
    EXPECT_EQ(Crc16Xmodem(p + 4, 5, Crc16Xmodem(p, 4)), 0x31C3);
    EXPECT_EQ(Crc16Xmodem(p, 0), 0);
}

} // namespace
} // namespace zu
