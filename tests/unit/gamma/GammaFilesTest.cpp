// The gamma files: Downloadable script, C arrays, the C loader and the
// calibration reader.
#include "gamma/GammaFiles.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace zu::gamma {
namespace {

// Fills all three colours from one exponent. With 1.0 the result is the identity, where level i
// holds i in the 8-bit table and 4 * i in the 10-bit one, so the tests use it as a known start and
// as the state a refused load must leave behind.
GammaTables Gamma(double g) {
    GammaTables t;
    ApplyGamma(t, kAll, g);
    return t;
}

// Cuts only at CR LF, so an empty line stays in the result as an empty string and the line indexes
// in the tests count it. A bare LF does not split.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> r;
    std::size_t from = 0;
    for (auto p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", from)) {
        r.push_back(text.substr(from, p - from));
        from = p + 2;
    }
    // After the loop, from stands just past the last CR LF. It equals the text size only when
    // nothing follows, so a last line without its line end is reported here and not silently
    // dropped.
    EXPECT_EQ(from, text.size()) << "every line ends in CR LF";
    return r;
}

// The compiler's date macro pads a one-digit day with a space, so the day has to be rewritten with
// a zero. Either way the date keeps 11 characters: 3 + 1 + 2 + 1 + 4.
TEST(GammaFiles, BuildDateIsMonthDayYear) {
    EXPECT_EQ(BuildDateFrom("Jan 19 2011"), "Jan 19 2011");
    EXPECT_EQ(BuildDateFrom("Dec  6 2026"), "Dec 06 2026");
    EXPECT_EQ(BuildDate().size(), 11u);
}

// Equal red, green and blue tables go out as a single block whose select line addresses all three
// colours, so the script has 256 data lines and not 768.
TEST(GammaFiles, DownloadableScriptOfIdenticalEightBitTables) {
    const std::string text = DownloadableText(SelectChip(12), Gamma(1.0), false, "Jan 19 2011");
    std::string expected = "; Gamma Data for QM7012,13, Jan 19 2011\r\n\r\n"
                           "w FF 02 ;Page\r\n"
                           "w e0 e8 ;--- R/G/B ---\r\n"
                           "w e1 00\r\n";
    // The index line is written once, before the loop; after it the data lines rely on their order
    // alone, so level i must be the i-th value, in two lower-case hex digits.
    for (int i = 0; i < 256; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "w e3 %02x\r\n", i);
        expected += line;
    }
    EXPECT_EQ(text, expected);
}

TEST(GammaFiles, DownloadableScriptOfDifferentTenBitTables) {
    GammaTables t = Gamma(1.0);
    // The identity holds 12 here. This one changed entry makes green differ from the other
    // colours, which must be enough to turn the shared block into three.
    t.t10[kGreen][3] = 0x2C1;
    // Entry 4 is selected with entry 11 as its predecessor and takes over registers from it, so
    // the c7 and f1 to f3 expected below depend on this choice.
    ChipParams previous = SelectChip(11);
    const auto lines =
        SplitCrLf(DownloadableText(SelectChip(4, &previous), t, true, "Feb 02 2020"));
    // Title, empty line and page line come first. Then each colour has a select line, an index
    // line and 256 pairs of data lines, so 3 + 3 * 514 = 1545.
    ASSERT_EQ(lines.size(), 3u + 3 * (2 + 512));
    EXPECT_EQ(lines[2], "w FF 02 ;Page");
    EXPECT_EQ(lines[3], "w c7 e9 ;--- Red ---");
    EXPECT_EQ(lines[4], "w f1 00");
    // Behind the two block lines, level i has its high bits at offset 2 * i and its low byte at 2
    // * i + 1. Level 1 holds 4, hence 00 and 04 at offsets 2 and 3.
    EXPECT_EQ(lines[5 + 2], "w f2 00");
    EXPECT_EQ(lines[5 + 3], "w f3 04");
    EXPECT_EQ(lines[3 + 514], "w c7 ea ;--- Green ---");
    // Level 3 sits at offsets 6 and 7: 0x2C1 gives 0x2C1 >> 8 = 02 and 0x2C1 & 0xFF = c1.
    EXPECT_EQ(lines[3 + 514 + 2 + 6], "w f2 02");
    EXPECT_EQ(lines[3 + 514 + 2 + 7], "w f3 c1");
    EXPECT_EQ(lines[3 + 2 * 514], "w c7 eb ;--- Blue ---");
}

TEST(GammaFiles, CArraysOfEightBitTables) {
    const std::string text = CArrayText(SelectChip(0), Gamma(1.0), false, "Jan 19 2011");
    const auto lines = SplitCrLf(text);
    // Each table takes 19 lines: the opening line, 16 rows of 16 values, the closing line and an
    // empty line. Red therefore begins at index 5, green at 24 and blue at 43.
    ASSERT_EQ(lines.size(), 5u + 3 * 19);
    EXPECT_EQ(lines[0].substr(0, 4), "////");
    EXPECT_EQ(lines[1], "//// Gamma Data for QM7001, Jan 19 2011");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "//// RGB Gamma Text File ");
    EXPECT_EQ(lines[5], "CODE BYTE GammaRed[]={");
    EXPECT_EQ(lines[6], "0x00,0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,0x0A,0x0B,0x0C,0x0D,"
                        "0x0E,0x0F,");
    // The last of the 16 rows, at 6 + 15. It ends in a comma like the others, so the loader has to
    // accept a comma right before the closing brace.
    EXPECT_EQ(lines[21], "0xF0,0xF1,0xF2,0xF3,0xF4,0xF5,0xF6,0xF7,0xF8,0xF9,0xFA,0xFB,0xFC,0xFD,"
                         "0xFE,0xFF,");
    EXPECT_EQ(lines[22], "};");
    EXPECT_EQ(lines[23], "");
    EXPECT_EQ(lines[24], "CODE BYTE GammaGreen[]={");
    EXPECT_EQ(lines[43], "CODE BYTE GammaBlue[]={");
}

TEST(GammaFiles, CArraysOfTenBitTablesPairTheHalves) {
    GammaTables t = Gamma(1.0);
    t.t10[kRed][1] = 1000;
    const auto lines = SplitCrLf(CArrayText(SelectChip(1), t, true, "Jan 19 2011"));
    // Six values of five characters each make the 30 compared. Level 1 is 1000 = 0x03E8, written
    // as 0x03,0xE8, and level 2 is 8, written as 0x00,0x08.
    EXPECT_EQ(lines[6].substr(0, 30), "0x00,0x00,0x03,0xE8,0x00,0x08,");
}

class CRoundTrip : public ::testing::TestWithParam<bool> {};

// Writes tables as C text and reads them into tables that start as the identity, so a value the
// loader fails to set shows up as a difference.
TEST_P(CRoundTrip, WhatIsSavedLoadsBackTheSame) {
    const bool tenBit = GetParam();
    GammaTables t = Gamma(2.2);
    // Green gets another exponent than red and blue, so a loader that mixes up green and its
    // neighbours cannot pass.
    ApplyGamma(t, kGreen, 0.45);
    // Blue is changed at one level in both depths; without this, red and blue would be equal and
    // swapping them would go unnoticed.
    t.t10[kBlue][200] = 1023;
    t.t8[kBlue][200] = 255;
    GammaTables loaded = Gamma(1.0);
    const LoadResult r = LoadCArrays(CArrayText(SelectChip(0), t, tenBit, "x"), tenBit, loaded);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "");
    // The two modes treat the other depth differently. A 10-bit load also derives the 8-bit table
    // by whole division, for example 82 / 4 = 20 at level 1 of red, while an 8-bit load has no
    // finer values to offer and leaves the 10-bit table alone.
    if (tenBit) {
        EXPECT_EQ(loaded.t10, t.t10);
        for (int i = 0; i < kLevels; ++i)
            EXPECT_EQ(loaded.t8[kRed][i], t.t10[kRed][i] / 4);
    } else {
        EXPECT_EQ(loaded.t8, t.t8);
        EXPECT_EQ(loaded.t10, Gamma(1.0).t10) << "8-bit loads leave the 10-bit tables";
    }
}

INSTANTIATE_TEST_SUITE_P(BitModes, CRoundTrip, ::testing::Bool());

// Builds one C array whose entry i is (first + i) & 0xFF, so each table can be told from the
// others by its shift. The format must take one int, and its result must fit the 16-byte buffer.
std::string Block(const char* name, int first, const char* fmt = "0x%02x, ") {
    std::string s = std::string("const unsigned char ") + name + "[256] = {\n";
    for (int i = 0; i < 256; ++i) {
        char b[16];
        std::snprintf(b, sizeof b, fmt, (first + i) & 0xFF);
        s += b;
        // The comment after each eighth value holds braces. A loader that did not skip comments
        // would see the table end after its first row.
        if (i % 8 == 7)
            s += "  // row of eight, see { }\n";
    }
    return s + "};\n";
}

TEST(GammaCLoader, ReadsLowerCaseHexAndSkipsComments) {
    // The leading comment holds a braced 0xAB. If it counted as a block, it would be taken for the
    // red table and the real tables would move one colour on.
    const std::string text = "/* gamma from another tool { 0xAB } */\n" + Block("r", 1) +
                             Block("g", 2) + Block("b", 3, "0X%02X,");
    GammaTables t = Gamma(1.0);
    const LoadResult r = LoadCArrays(text, false, t);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(t.t8[kRed][0], 1);
    // Green is shifted by 2, so the entry at 0xab - 2 holds 0xab; the letters check lower-case
    // digits. Blue's last entry wraps: (3 + 255) & 0xFF = 2.
    EXPECT_EQ(t.t8[kGreen][0xab - 2], 0xab);
    EXPECT_EQ(t.t8[kBlue][255], 2);
}

// One file the C loader must refuse, with the mode it is read in and the exact message expected.
struct BadC {
    const char* what;
    // A std::string and not a C string, because the binary case has a zero byte inside it.
    std::string text;
    bool tenBit;
    const char* message;
};

// GoogleTest finds this overload by argument type and prints the short name, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const BadC& c, std::ostream* os) {
    *os << c.what;
}

class CLoaderRefuses : public ::testing::TestWithParam<BadC> {};

// The tables must be untouched even when the fault comes late. In the short green case red has
// already been read in full, so the loader may not store a colour before all three have passed.
TEST_P(CLoaderRefuses, AndLeavesTheTables) {
    const BadC& c = GetParam();
    GammaTables t = Gamma(1.0);
    const LoadResult r = LoadCArrays(c.text, c.tenBit, t);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.message, c.message) << c.what;
    EXPECT_EQ(t, Gamma(1.0)) << c.what;
}

std::string Short(int n) {
    std::string s = "{";
    for (int i = 0; i < n; ++i)
        s += "0x10,";
    return s + "}";
}

// The same without 0x prefixes.
std::string Plain(int n) {
    std::string s = "{";
    for (int i = 0; i < n; ++i)
        s += "10,";
    return s + "}";
}

INSTANTIATE_TEST_SUITE_P(
    Files, CLoaderRefuses,
    ::testing::Values(BadC{"empty", "", false, "No gamma table found: the file has no { } block."},
                      BadC{"binary", std::string("{\0\x01\x02}", 5), false,
                           "The file is not a text file."},
                      BadC{"two tables", Short(256) + Short(256), false,
                           "Only 2 of the three tables (red, green, blue) were found."},
                      BadC{"short green", Short(256) + Short(255) + "\n" + Short(256), false,
                           "Line 1: the green table has 255 entries; 8-bit mode takes 256."},
                      BadC{"more entries than the mode takes", Short(300) + Short(256) + Short(256),
                           false, "Line 1: the red table has 300 entries; 8-bit mode takes 256."},
                      BadC{"8-bit file read as 10-bit", Short(256) + Short(256) + Short(256), true,
                           "Line 1: the red table has 256 values; 10-bit mode takes 256 entries "
                           "of two (0xHH,0xLL), 512 values. Is it an 8-bit table?"},
                      BadC{"no prefixes, read as 10-bit", Plain(256) + Plain(256) + Plain(256),
                           true, "Line 1: the red table has 85 entries; 10-bit mode takes 256."},
                      BadC{"a token above a byte", "{0x00,\n0x1FF,}{}{}", false,
                           "Line 2: \"0x1FF\" in the red table is not a byte from 0x00 to 0xFF."},
                      BadC{"a token that is no number", "{0x00,\n\n 12,}{}{}", false,
                           "Line 3: \"12\" in the red table is not a byte from 0x00 to 0xFF."},
                      BadC{"an empty 0x", "{0x, 0x01}{}{}", false,
                           "Line 1: \"0x\" in the red table is not a byte from 0x00 to 0xFF."}));

// The entries of "0x%X," files are whole tokens: 0x1 is 1, not the first
// digit of an entry that takes the 0 of the next "0x".
TEST(GammaCLoader, ShortTokensAreReadWhole) {
    std::string text;
    for (const char* name : {"GammaRed", "GammaGreen", "GammaBlue"}) {
        text += std::string("CODE BYTE ") + name + "[]={\n";
        // Values below 16 come out with a single digit, such as "0x1,", and those from 16 on with
        // two. The tables start at gamma 2.2, so they equal the identity at the end only if the
        // loader has replaced the entries.
        for (int i = 0; i < 256; ++i) {
            char b[16];
            std::snprintf(b, sizeof b, "0x%X,", i);
            text += b;
        }
        text += "\n};\n";
    }
    GammaTables t = Gamma(2.2);
    const LoadResult r = LoadCArrays(text, false, t);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.message.empty()) << r.message;
    EXPECT_EQ(t.t8, Gamma(1.0).t8);
}

// A file without 0x prefixes keeps the digit pairing.
TEST(GammaCLoader, DigitsWithoutPrefixesArePaired) {
    std::string block = "{";
    for (int i = 0; i < 256; ++i) {
        char b[8];
        // Only odd values are followed by a separator, so the text runs "0001,", "0203," and so
        // on. Each group of four digits must be split into two entries, 0x00 and 0x01 for the
        // first.
        std::snprintf(b, sizeof b, "%02X%s", i, i % 2 ? ",\n" : "");
        block += b;
    }
    block += "}";
    GammaTables t = Gamma(2.2);
    const LoadResult r = LoadCArrays(block + block + block, false, t);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(t.t8, Gamma(1.0).t8);
}

// A 10-bit file in 8-bit mode would be alternating high and low bytes.
TEST(GammaCLoader, ATableOfTheOtherBitModeIsRefused) {
    GammaTables tenBit = Gamma(0.5);
    // Each 10-bit entry is written as two values, so a table has 512 of them. That is exactly
    // twice what 8-bit mode takes, which lets the loader add its question about the other mode.
    const std::string file = CArrayText(SelectChip(1), tenBit, true, "x");
    GammaTables t = Gamma(2.2);
    LoadResult r = LoadCArrays(file, false, t);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message,
              "Line 6: the red table has 512 entries; 8-bit mode takes 256. Is it a 10-bit table?");
    EXPECT_EQ(t, Gamma(2.2));
    // The same text now loads in the mode it was written for, so the refusal above came from the
    // mode and not from the contents.
    r = LoadCArrays(file, true, t);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(t.t10, tenBit.t10);
}

TEST(GammaCLoader, TenBitValuesAboveTheRangeAreRefused) {
    std::string block = "{";
    // Entry 4 is 0x0400 = 1024, one above the limit; the others are 0x0010 = 16. Both bytes of
    // 1024 are valid alone, so the range must be checked on the joined value. The message counts
    // entries from 0.
    for (int i = 0; i < 256; ++i)
        block += i == 4 ? "0x04,0x00," : "0x00,0x10,";
    block += "}";
    GammaTables t = Gamma(1.0);
    const LoadResult r = LoadCArrays(block + block + block, true, t);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Line 1: the red table has a value above 1023 at entry 4.");
    EXPECT_EQ(t, Gamma(1.0));
}

std::string Cal(const std::string& rows, const std::string& format = "RGB_I RGB_R RGB_G RGB_B",
                const std::string& sets = "3") {
    return "CAL\n\nDESCRIPTOR \"test\"\nKEYWORD \"DEVICE_CLASS\"\nDEVICE_CLASS \"DISPLAY\"\n"
           "COLOR_REP \"RGB\"\n\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\n" +
           format + "\nEND_DATA_FORMAT\n\nNUMBER_OF_SETS " + sets + "\nBEGIN_DATA\n" + rows +
           "END_DATA\n";
}

TEST(GammaCalibration, InterpolatesToEveryLevelAndScalesToBothModes) {
    GammaTables t;
    // Input 0.4 lies four fifths of the way from 0 to 0.5. Red is 0.8 * 0.25 = 0.2, giving 51 of
    // 255 and 204.6, rounded to 205, of 1023. Blue falls from 1 to 0.5 and gives 0.6, so 153 and
    // 613.8, rounded to 614. The rows also mix in CR LF ends and a trailing comment.
    const LoadResult r =
        LoadCalibration(Cal("0 0 0 1\r\n0.5 0.25 0.5 0.5\r\n1.0 1 1 0 # end\r\n"), t);
    ASSERT_TRUE(r.ok) << r.message;
    // Level 102 is input 0.4, level 153 input 0.6.
    EXPECT_EQ(t.t8[kRed][102], 51);
    // 205 is not 4 * 51 = 204: the 10-bit entry is scaled from the interpolated value itself, not
    // from the rounded 8-bit one.
    EXPECT_EQ(t.t10[kRed][102], 205);
    EXPECT_EQ(t.t8[kGreen][102], 102);
    EXPECT_EQ(t.t10[kGreen][102], 409);
    EXPECT_EQ(t.t8[kBlue][102], 153);
    EXPECT_EQ(t.t10[kBlue][102], 614);
    EXPECT_EQ(t.t8[kRed][153], 102);
    EXPECT_EQ(t.t8[kBlue][153], 102);
    EXPECT_EQ(t.t8[kRed][0], 0);
    EXPECT_EQ(t.t10[kRed][255], 1023);
    EXPECT_EQ(t.t8[kBlue][255], 0);
}

TEST(GammaCalibration, ColumnsMayComeInAnyOrderAmongOthers) {
    GammaTables t;
    // The first column is 1 in each row. Taken for the input it would not rise, so the load
    // succeeds only if columns are found by name.
    const std::string rows = "1 0 0 0 0\n1 0.5 0.5 0.5 0.5\n1 1 1 1 1\n";
    const LoadResult r = LoadCalibration(Cal(rows, "SAMPLE_ID RGB_I RGB_B RGB_G RGB_R"), t);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(t.t8[kRed][255], 255);
}

// Keywords are words wherever they stand: the format on one line, quoted
// texts that hold keywords, data right after BEGIN_DATA.
TEST(GammaCalibration, KeywordsAreReadWhereverTheyStand) {
    GammaTables t;
    // The quoted text must be skipped as one token, or its BEGIN_DATA would open the data too
    // early and its # would hide the closing quote.
    const LoadResult r =
        LoadCalibration("CAL\nDESCRIPTOR \"BEGIN_DATA END_DATA # not a comment\"\n"
                        "BEGIN_DATA_FORMAT RGB_I RGB_R RGB_G RGB_B END_DATA_FORMAT\n"
                        "NUMBER_OF_SETS 2 BEGIN_DATA\n0.0 0.0 0.0 0.0\n1.0 0.5 1.0 1.0 END_DATA\n",
                        t);
    ASSERT_TRUE(r.ok) << r.message;
    // 0.5 * 255 = 127.5, and the half is rounded up.
    EXPECT_EQ(t.t8[kRed][255], 128);
    EXPECT_EQ(t.t10[kGreen][255], 1023);
}

// One calibration text that must be refused, and the exact message it must give.
struct BadCal {
    const char* what;
    std::string text;
    const char* message;
};

void PrintTo(const BadCal& c, std::ostream* os) {
    *os << c.what;
}

class CalibrationRefuses : public ::testing::TestWithParam<BadCal> {};

// A bad row may come after good ones, so the tables may change only once the whole text has been
// accepted.
TEST_P(CalibrationRefuses, AndLeavesTheTables) {
    GammaTables t = Gamma(1.0);
    const LoadResult r = LoadCalibration(GetParam().text, t);
    EXPECT_FALSE(r.ok) << GetParam().what;
    EXPECT_EQ(r.message, GetParam().message) << GetParam().what;
    EXPECT_EQ(t, Gamma(1.0));
}

// Each text is valid up to the check it aims at. "One row" declares 1 set, so the count agrees and
// only the minimum of 2 can fail; "no blue" declares 2 for the same reason. "Falling input"
// repeats 0.5, which shows that an equal input is refused as well as a lower one.
INSTANTIATE_TEST_SUITE_P(
    Files, CalibrationRefuses,
    ::testing::Values(
        BadCal{"empty", "", "No calibration header: the file has no BEGIN_DATA_FORMAT section."},
        BadCal{"no header", "0 0 0 0\n1 1 1 1\n",
               "No calibration header: the file has no BEGIN_DATA_FORMAT section."},
        BadCal{"binary", std::string("CAL\0\xff", 5), "The file is not a text file."},
        BadCal{"no blue", Cal("0 0 0\n1 1 1\n", "RGB_I RGB_R RGB_G", "2"),
               "The calibration has no RGB_B column."},
        BadCal{"NaN", Cal("0 0 0 0\n0.5 nan 0.5 0.5\n1 1 1 1\n"),
               "A value of RGB_R is not a number in data row 2, line 16."},
        BadCal{"decimal comma", Cal("0 0 0 0\n0,5 0.5 0.5 0.5\n1 1 1 1\n"),
               "A value of RGB_I is not a number in data row 2, line 16."},
        BadCal{"out of range", Cal("0 0 0 0\n0.5 0.5 1.5 0.5\n1 1 1 1\n"),
               "A value of RGB_G is outside 0..1 in data row 2, line 16."},
        BadCal{"falling input", Cal("0 0 0 0\n0.5 0.5 0.5 0.5\n0.5 1 1 1\n"),
               "RGB_I does not rise in data row 3, line 17."},
        BadCal{"short row", Cal("0 0 0 0\n0.5 0.5 0.5\n1 1 1 1\n"),
               "Wrong number of values in data row 2, line 16."},
        BadCal{"bad set count", Cal("0 0 0 0\n1 1 1 1\n", "RGB_I RGB_R RGB_G RGB_B", "2x"),
               "Line 13: NUMBER_OF_SETS \"2x\" is not a number."},
        BadCal{"sets differ", Cal("0 0 0 0\n1 1 1 1\n"),
               "The calibration declares 3 rows but has 2."},
        BadCal{"one row", Cal("0 0 0 0\n", "RGB_I RGB_R RGB_G RGB_B", "1"),
               "The calibration has 1 rows; at least 2 are needed."},
        BadCal{"no end",
               "BEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
               "BEGIN_DATA\n0 0 0 0\n",
               "The calibration data is missing or has no END_DATA."}));

} // namespace
} // namespace zu::gamma
