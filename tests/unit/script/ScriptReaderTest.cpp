/*
 * Checks how the bytes of a script are cut into lines, first with ReadScriptLine on streams in
 * memory and then with ScriptReader on a real file. The helper below reads until the result is
 * negative, which is what tells the end of the input from an empty line. The file test adds the
 * byte position and the line count.
 */
#include "board/TextUtil.h"
#include "script/ScriptReader.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zu {
namespace {

using namespace std::string_literals;
using V = std::vector<std::string>;

V lines(const std::string& bytes, std::vector<bool>* overlong = nullptr) {
    std::istringstream in(bytes);
    V out;
    std::string line;
    bool o = false;
    while (ReadScriptLine(in, line, &o) >= 0) {
        out.push_back(line);
        if (overlong)
            overlong->push_back(o);
    }
    return out;
}

TEST(ReadScriptLine, EndsLinesAsReadTextLineDoes) {
    EXPECT_EQ(lines("a\r\nb\nc\rd"), (V{"a", "b", "c", "d"}));
    // The s suffix keeps the zero byte inside the string, where a plain literal would stop. A zero
    // byte ends a line as a newline does.
    EXPECT_EQ(lines("a\0b\n"s), (V{"a", "b"}));
    EXPECT_EQ(lines("\n\n\r\n"), (V{"", "", ""}));
    EXPECT_EQ(lines(""), V{});
}

TEST(ReadScriptLine, AnOverlongLineIsOneLineAndItsTailIsSkipped) {
    const std::string max(kMaxTextLine, 'a');
    std::vector<bool> o;
    // Exactly the limit, then its line end: one ordinary line.
    EXPECT_EQ(lines(max + "\nb", &o), (V{max, "b"}));
    EXPECT_EQ(o, (std::vector<bool>{false, false}));
    // Over the limit, even over twice the limit: the stored part, flagged.
    o.clear();
    // The tail uses another letter, so any part of it taken as stored text or as a line would
    // show.
    EXPECT_EQ(lines(max + std::string(kMaxTextLine + 7, 'w') + "\r\nb", &o), (V{max, "b"}));
    EXPECT_EQ(o, (std::vector<bool>{true, false}));
    // The limit at the very end of the input, without a line end.
    o.clear();
    EXPECT_EQ(lines(max, &o), V{max});
    EXPECT_EQ(o, std::vector<bool>{false});
}

TEST(ScriptReader, CountsBytesAndLines) {
    const std::string path = ::testing::TempDir() + "zu_reader_test.txt";
    {
        std::ofstream f(path, std::ios::binary);
        f << "w 10 01\r\nw 11 02";
    }
    ScriptReader r;
    ASSERT_TRUE(r.open(path));
    // "w 10 01" with CR LF is 9 bytes and "w 11 02" is 7, so the position after a line includes
    // its line end.
    EXPECT_EQ(r.size(), 16);
    std::string line;
    ASSERT_TRUE(r.readLine(line));
    EXPECT_EQ(r.position(), 9);
    ASSERT_TRUE(r.readLine(line));
    EXPECT_EQ(r.position(), 16);
    EXPECT_EQ(r.lineNumber(), 2);
    EXPECT_FALSE(r.readLine(line));
    r.close();
    EXPECT_FALSE(r.readLine(line)) << "reading a closed script is the end";
    EXPECT_EQ(ScriptReader::FileSize(path), 16);
    EXPECT_FALSE(ScriptReader::FileSize(::testing::TempDir()).has_value()) << "a folder";
    std::remove(path.c_str());
}

} // namespace
} // namespace zu
