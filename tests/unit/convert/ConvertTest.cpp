/*
 * Checks the converters between register scripts, C arrays and register tables by their exact
 * output. The first tests pass strings through run, which needs no files; the last ones use
 * ConvertFile on real files in a temporary folder of their own. Expected lines end in CR LF even
 * where the input has a bare LF. Input that a converter can't use is expected to vanish from the
 * output without ending the conversion.
 */
#include "convert/ConvertTexts.h"
#include "convert/FormatConvertor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace zu {
namespace {

std::string run(void (*convert)(std::istream&, std::ostream&), const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    convert(in, out);
    return out.str();
}

TEST(TextToC, WritesPairsKeepsCommentLinesDropsTheRest) {
    const std::string in = "; header comment\r\n"
                           "c 88\r\n"
                           "w 10 3F ; contrast\r\n"
                           "W ff 01\n"
                           "\n"
                           "( 88 10\n"
                           "w 11\n"             // no value
                           "w 12 zz ; bad\n"    // not hexadecimal
                           "w 13 100\n"         // above FF
                           "w 4 CCCCCCCC\n"     // beyond an int: still above FF
                           "w 5 0000000000ff\n" // leading zeros are no overflow
                           "w 0x14 0x2a\n";
    // Both w and W lines count, with or without 0x, and come out as two upper-case digits: "w 5
    // 0000000000ff" becomes 0x05, 0xFF. The comment line and the empty line stay in place, while
    // the c and ( lines and the unusable w lines leave nothing behind.
    EXPECT_EQ(run(ConvertTextToC, in), "; header comment\r\n"
                                       "0x10, 0x3F, // contrast\r\n"
                                       "0xFF, 0x01,\r\n"
                                       "\r\n"
                                       "0x05, 0xFF,\r\n"
                                       "0x14, 0x2A,\r\n");
}

TEST(CToText, WritesWLinesFromPairs) {
    const std::string in = "CODE BYTE table[] = {\n"
                           "0x10, 0x3F, // contrast\n"
                           "  0xff,0x01,\n"
                           "// just a comment\n"
                           "c 88\n"
                           "0x10, 3F,\n"   // second number lacks its 0x
                           "0x1G, 0x00,\n" // not a number
                           "0x, 0x00,\n"
                           "0x04, 0xCCCCCCCC,\n" // beyond an int
                           "};\n";
    // Both numbers need their 0x and have to fit a byte. A trailing comment changes its mark from
    // // to ;, but a line that is only a comment is copied with its slashes.
    EXPECT_EQ(run(ConvertCToText, in), "w 10 3F ; contrast\r\n"
                                       "w FF 01\r\n"
                                       "// just a comment\r\n");
}

// The script is already in the form that the way back produces, with upper-case digits and CR LF,
// so the two texts can be compared byte for byte.
TEST(TextAndC, RoundTripKeepsTheRegisters) {
    const std::string script = "w 10 3F ; a\r\nw FF 01\r\n";
    const std::string c = run(ConvertTextToC, script);
    EXPECT_EQ(run(ConvertCToText, c), "w 10 3F ; a\r\nw FF 01\r\n");
}

// A block in the Table format as the register table writes it.
std::string tableBlock(const std::string& pageText, int firstRows = 16) {
    // With firstRows at 0 the block is just the page line, the two header lines and the closing
    // empty line.
    std::string s = " (Page " + pageText +
                    ")                                            \r\n"
                    "   \\ |  0  1  2  3  4  5  6  7 =  8  9  A  B  C  D  E  F\r\n"
                    " ----+--------------------------------------------------\r\n";
    for (int r = 0; r < firstRows; ++r) {
        char row[80];
        std::snprintf(row, sizeof row, "  %02X |", r * 16);
        s += row;
        for (int c = 0; c < 16; ++c) {
            // The divider moves the right half by two characters. Digits of column c start at 7 +
            // 3c in the left half and at 9 + 3c in the right, so column 8 starts at 33. A reader
            // that goes by position has to allow for that.
            if (c == 8)
                s += " =";
            char v[8];
            // Registers 20 to 23 hold dashes, which leaves 252 values a page. The others hold
            // their address XOR 5A, so that no two in a page are equal and a shifted read shows:
            // 1F holds 45 and 24 holds 7E.
            if (r == 2 && c < 4)
                std::snprintf(v, sizeof v, " --");
            else
                std::snprintf(v, sizeof v, " %02X", (r * 16 + c) ^ 0x5A);
            s += v;
        }
        s += "\r\n";
    }
    return s + "\r\n";
}

TEST(TableToText, ReadsEveryPageBlockByPosition) {
    const std::string table = "                              Saved at 9:05   1/02/2024\r\n"
                              "             ==== Register Table ====           \r\n" +
                              tableBlock("00") + tableBlock("01");
    const std::string out = run(ConvertTableToText, table);
    EXPECT_EQ(out.find("W ff 00 ; page 0\r\nW 00 5a\r\nW 01 5b\r\n"), 0u) << out.substr(0, 80);
    EXPECT_NE(out.find("W 1f 45\r\nW 24 7e\r\n"), std::string::npos) << "20 to 23 hold --";
    EXPECT_EQ(out.find("W 20 "), std::string::npos);
    EXPECT_NE(out.find("W ff a5\r\n\r\nW ff 01 ; page 1\r\n"), std::string::npos);
    // 2 page lines + 2 x 252 registers + 2 empty lines.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2 + 2 * 252 + 2);
}

TEST(TableToText, DecimalPageNumbersOfAPanelTableReadAsHex) {
    // The digits come back unchanged in both the register write and the label. A label printed in
    // decimal would read 16 here.
    EXPECT_EQ(run(ConvertTableToText, tableBlock("10", 0)), "W ff 10 ; page 10\r\n\r\n");
}

TEST(TableToText, MalformedTablesSkipWrongValues) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // The two lines after the page line stand where the column header and the rule would be. Their
    // text has no effect on the expected output.
    const std::string head = " (Page 00)\n hdr\n rule\n";
    // Values are found by their place in the row. In "11 zz    -- 44" column 1 is no number,
    // column 2 is blank and column 3 holds dashes, so 44 still lands in register 04. The binary
    // case gives its length because the string starts with a NUL.
    const std::vector<Case> cases = {
        {"no page block", "just text\n  00 | 01 02\n", ""},
        {"page without a number", " (Page zz)\n", ""},
        {"page above FF", " (Page 100)\n", ""},
        {"short row", head + "  00 | 11 22\n", "W ff 00 ; page 0\r\nW 00 11\r\nW 01 22\r\n\r\n"},
        {"letters and blanks", head + "  00 | 11 zz    -- 44\n",
         "W ff 00 ; page 0\r\nW 00 11\r\nW 04 44\r\n\r\n"},
        {"ends inside the header", " (Page 03)\n hdr\n", "W ff 03 ; page 3\r\n\r\n"},
        {"short block before the next page", head + "  00 | 11\n (Page 01)\n h\n r\n  00 | 22\n",
         "W ff 00 ; page 0\r\nW 00 11\r\n\r\nW ff 01 ; page 1\r\nW 00 22\r\n\r\n"},
        {"binary bytes", head + std::string("\0\x01\xff\x80 | \xff\xfe", 10),
         "W ff 00 ; page 0\r\n\r\n"},
    };
    // The name in the message tells which case failed, and EXPECT lets the later ones run all the
    // same.
    for (const auto& c : cases)
        EXPECT_EQ(run(ConvertTableToText, c.in), c.out) << c.name;
}

class ConvertFileTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so each one gets its own folder. The random
    // number keeps test processes that run side by side out of each other's files.
    ConvertFileTest() {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("zu_convert_" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
    }
    ~ConvertFileTest() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::string& bytes) {
        const auto p = (dir / name).string();
        // The unnamed stream is closed at the end of this statement, so the bytes are in the file
        // before the path is returned. Binary mode keeps a bare LF as it is on Windows.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string read(const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    std::size_t entries() const {
        return std::size_t(std::distance(std::filesystem::directory_iterator(dir),
                                         std::filesystem::directory_iterator()));
    }
    std::filesystem::path dir;
};

TEST_F(ConvertFileTest, WritesTheOutputAndReplacesAnOldOne) {
    const auto in = write("in.txt", "w 10 3F\n");
    const auto out = write("out.c", "old contents\n");
    EXPECT_EQ(ConvertFile(ConvertKind::TextToC, in, out), ConvertResult::Ok);
    EXPECT_EQ(read(out), "0x10, 0x3F,\r\n");
    EXPECT_EQ(entries(), 2u) << "no temporary file left behind";
    // In place: the input is read whole before the output replaces it.
    EXPECT_EQ(ConvertFile(ConvertKind::CToText, out, out), ConvertResult::Ok);
    // The file written above, "0x10, 0x3F,", was both input and output here. Opening the output
    // for writing before the input was read would have emptied it.
    EXPECT_EQ(read(out), "w 10 3F\r\n");
}

TEST_F(ConvertFileTest, FailuresLeaveTheOutputAsItWasAndNameTheFile) {
    const auto out = write("out.c", "old\n");
    EXPECT_EQ(ConvertFile(ConvertKind::TextToC, (dir / "missing.txt").string(), out),
              ConvertResult::CannotOpenInput);
    EXPECT_EQ(ConvertFile(ConvertKind::TextToC, dir.string(), out), ConvertResult::CannotOpenInput)
        << "a folder is no input";
    const auto in = write("in.txt", "w 10 3F\n");
    // Missing parent folders are not created, which the entry count below confirms.
    EXPECT_EQ(ConvertFile(ConvertKind::TextToC, in, (dir / "no/such/dir/out.c").string()),
              ConvertResult::CannotOpenOutput);
    EXPECT_EQ(ConvertFile(ConvertKind::TextToC, in, dir.string()), ConvertResult::CannotOpenOutput);
    EXPECT_EQ(read(out), "old\n");
    // Still only in.txt and out.c: a failed run leaves no temporary file either.
    EXPECT_EQ(entries(), 2u);

    using K = ConvertKind;
    using R = ConvertResult;
    EXPECT_STREQ(ConvertMessage(K::TextToC, R::CannotOpenInput), "Cannot open Input file...");
    EXPECT_STREQ(ConvertMessage(K::TableToText, R::CannotOpenOutput), "Cannot open Output file...");
    EXPECT_STREQ(ConvertMessage(K::CToText, R::CannotOpenInput), "Cannot open Firmware file...");
    EXPECT_STREQ(ConvertMessage(K::CToText, R::CannotOpenOutput),
                 "Cannot open Downloadable file...");
    // Success gives an empty text and not a null pointer; EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(ConvertMessage(K::CToText, R::Ok), "");
}

} // namespace
} // namespace zu
