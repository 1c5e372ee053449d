// The definition file reader: tokens, the page carried between files, the
// all-valid fallback, and texts that end or misbehave anywhere.
#include "TempDir.h"

#include "project/ProjectFile.h"
#include "regtable/RegisterDefinitions.h"

#include <gtest/gtest.h>

#include <ostream>

#include <set>
#include <sstream>

namespace zu {
namespace {

// What one scan left behind: the marked registers as flat indices, so that page 1, register 0x10
// is 0x110, and the page in force at the end of the text.
struct Marked {
    std::set<int> regs; // page * 256 + index
    int endPage = 0;
    bool any = false;
};

// Runs the scanner over a string with nothing marked beforehand. endPage goes in as the start page
// and comes out as the last page named, because the scanner updates it in place.
Marked scan(const std::string& text, int totalPage, int startPage = 0) {
    std::vector<std::uint8_t> valid(std::size_t(totalPage) * 256, 0);
    std::istringstream in(text);
    Marked m;
    m.endPage = startPage;
    m.any = ScanDefinitionText(in, totalPage, m.endPage, valid);
    for (std::size_t i = 0; i < valid.size(); ++i)
        if (valid[i])
            m.regs.insert(int(i));
    return m;
}

// The expected set holds flat indices, page * 256 + index.
struct TokenCase {
    const char* name;
    std::string text;
    int totalPage;
    std::set<int> expected;
};

void PrintTo(const TokenCase& c, std::ostream* os) {
    *os << c.name;
}

class Tokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Tokens, MarkTheRegistersTheRulesName) {
    EXPECT_EQ(scan(GetParam().text, GetParam().totalPage).regs, GetParam().expected);
}

// Page numbers are read as hexadecimal: "Page 10" is page 16, so its register 0x01 is expected at
// 16 * 256 + 1 = 0x1001. A page at or beyond the total falls back to page 0 instead of being
// dropped. BinaryBytes passes its length, 15, because the text contains zero bytes at which a
// plain string literal would end.
INSTANTIATE_TEST_SUITE_P(
    Text, Tokens,
    ::testing::Values(
        TokenCase{"TwoDigits", "#define A 0x1F\n", 2, {0x1F}},
        TokenCase{"OneDigitBeforeBlank", "0x5 ", 2, {0x05}},
        TokenCase{"EitherCaseOfX", "0X1a 0x1A", 2, {0x1A}},
        TokenCase{"ZeroBeforeTokenIsSkipped", "00x12", 2, {0x12}},
        TokenCase{"LongerLiteralTakesTwoCharacters", "0x1234", 2, {0x12}},
        TokenCase{"NoDigitMarksNothing", "0xZZ 0x", 2, {}},
        TokenCase{"PageSelectsPage", "Page 1\n0x10", 2, {0x110}},
        TokenCase{"LowerCasePage", "page 1 0x10", 2, {0x110}},
        TokenCase{"PPageStillAPage", "PPage 1 0x10", 2, {0x110}},
        TokenCase{"PageWithTabIsNoToken", "Page\t1 0x10", 2, {0x010}},
        TokenCase{"TwoDigitPage", "Page 10 0x01", 32, {0x1001}},
        TokenCase{"PageBeyondTotalIsPageZero", "Page 1 0x01 Page 5 0x02", 4, {0x101, 0x002}},
        TokenCase{"PageWithoutDigitKeepsPage", "Page 1 0x01 Page xy 0x02", 2, {0x101, 0x102}},
        TokenCase{"PageBelowZeroIsPageZero", "Page 1 0x01 Page -1 0x02", 2, {0x101, 0x002}},
        TokenCase{"PageNumberAfterABlank", "Page  1 0x03", 2, {0x103}},
        TokenCase{"OnePageCollectsAll", "Page 1 0x01 Page 3 0x02", 1, {0x001, 0x002}},
        TokenCase{"ValuesCountAsRegisters", "{0x10, 0x80},", 2, {0x10, 0x80}},
        TokenCase{"EndsWithLoneZero", "0x01 0", 2, {0x01}},
        TokenCase{"EndsInsidePage", "0x01 Pag", 2, {0x01}},
        TokenCase{"EndsRightAfterX", "0x01 0x", 2, {0x01}},
        TokenCase{"BinaryBytes", std::string("\0\xff\x80 0x7f\0Page \x01", 15), 2, {0x7F}}),
    [](const auto& info) { return info.param.name; });

// The same page variable goes into both scans. The first text ends on page 1, so 0x05 of the
// second lands at 0x105 and not at 0x005.
TEST(Definitions, ThePageCarriesOverIntoTheNextText) {
    std::vector<std::uint8_t> valid(2 * 256, 0);
    int page = 0;
    std::istringstream first("0x00 Page 1 0x03 0x04");
    std::istringstream second("0x05 0x06");
    ScanDefinitionText(first, 2, page, valid);
    EXPECT_EQ(page, 1);
    ScanDefinitionText(second, 2, page, valid);
    EXPECT_TRUE(valid[0x105] && valid[0x106]);
    EXPECT_FALSE(valid[0x005]);
}

TEST(Definitions, ATokenAcrossABlockBoundaryIsSeenWhole) {
    // The reader works in 64 KiB blocks; put a token across each boundary.
    for (std::size_t at : {65534u, 65535u, 65536u}) {
        // With 65534 blanks the first block ends after "0x", with 65535 after the "0", and with
        // 65536 just before the token.
        std::string text(at, ' ');
        text += "0x3c";
        const Marked m = scan(text, 1);
        EXPECT_EQ(m.regs, std::set<int>{0x3C}) << at;
    }
}

class DefinitionFiles : public test::TempDirTest {};

// Three pages give 3 * 256 = 768 flags, all set, and fromFiles tells this fallback apart from
// definitions that were really read.
TEST_F(DefinitionFiles, NoFileEnabledMakesEveryRegisterOfEveryPageValid) {
    const RegisterDefinitions d = ReadRegisterDefinitions({}, 3);
    EXPECT_FALSE(d.fromFiles);
    EXPECT_EQ(d.pageList, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(std::count(d.valid.begin(), d.valid.end(), 1), 3 * 256);
}

// The first two files can be read but hold no token, so they are not listed as unreadable; the
// missing file and the folder are, with the system's reason after the path. Neither kind marks a
// register, hence the fallback.
TEST_F(DefinitionFiles, FilesWithoutTokensOrMissingFilesFallBackToAllValid) {
    const auto empty = writeFile("empty.fmt", "");
    const auto words = writeFile("words.fmt", "registers: none\n");
    const RegisterDefinitions d =
        ReadRegisterDefinitions({empty, words, pathOf("missing.fmt"), folder()}, 2);
    EXPECT_FALSE(d.fromFiles);
    EXPECT_EQ(d.pageList, (std::vector<int>{0, 1}));
    EXPECT_EQ(d.unreadable,
              (std::vector<std::string>{pathOf("missing.fmt") + ": No such file or directory",
                                        folder() + ": Is a directory"}));
}

TEST_F(DefinitionFiles, PagesWithoutRegistersGetNoTabAndTheSecondFileContinuesThePage) {
    const auto a = writeFile("a.fmt", "Page 0\n0x10\nPage 1\n0x20 0x21\nPage 3\nPage 2\n");
    const auto b = writeFile("b.fmt", "0x30\n");
    const RegisterDefinitions d = ReadRegisterDefinitions({a, b}, 4);
    EXPECT_TRUE(d.fromFiles);
    // Page 2 was named last, so the second file's register lands there.
    EXPECT_EQ(d.pageList, (std::vector<int>{0, 1, 2}));
    // Flat index of page 2, register 0x30: 2 * 256 + 0x30.
    EXPECT_TRUE(d.valid[0x230]);
    EXPECT_FALSE(d.valid[0x130]);
}

// A slot needs both a name and its enable flag: slot 2 lacks the flag and slot 3 the name, so both
// are left out. The order of the slots is kept.
TEST_F(DefinitionFiles, EnabledFilesResolveAgainstTheProjectFolder) {
    ProjectData p;
    p.formatRegisterTable[0] = "a.fmt";
    p.enFormatRegisterTable[0] = 1;
    p.formatRegisterTable[1] = "/abs/b.fmt";
    p.enFormatRegisterTable[1] = 1;
    p.formatRegisterTable[2] = "c.fmt"; // not enabled
    p.enFormatRegisterTable[3] = 1;     // enabled without a name
    EXPECT_EQ(EnabledDefinitionFiles(p, "/proj/"),
              (std::vector<std::string>{"/proj/a.fmt", "/abs/b.fmt"}));
}

// The filler keeps starting tokens that never complete, "Pag", lone zeros and a lone x, for 8 MiB.
// The one real register stands at the very end without a line end, so stopping early or losing the
// tail would leave page 1 empty.
TEST_F(DefinitionFiles, AHugeFileIsReadToItsEnd) {
    std::string text;
    text.reserve(8u << 20);
    while (text.size() < (8u << 20))
        text += "junk junk Pag 0 0 x ";
    text += "Page 1 0xAB";
    const auto f = writeFile("huge.fmt", text);
    const RegisterDefinitions d = ReadRegisterDefinitions({f}, 2);
    EXPECT_EQ(d.pageList, std::vector<int>{1});
    EXPECT_TRUE(d.valid[0x1AB]);
}

// The result stays within 1 to 256: zero and negative totals give 1, a huge one gives 256, and
// with IncludePage at 0 the total is ignored.
TEST(EffectivePages, FollowIncludePagesAndStayWithinOneByte) {
    LinkSettings s;
    s.TotalPage = 4;
    EXPECT_EQ(EffectiveTotalPage(s), 4);
    s.IncludePage = 0;
    EXPECT_EQ(EffectiveTotalPage(s), 1);
    s.IncludePage = 1;
    s.TotalPage = 0;
    EXPECT_EQ(EffectiveTotalPage(s), 1);
    s.TotalPage = -3;
    EXPECT_EQ(EffectiveTotalPage(s), 1);
    s.TotalPage = 0x7FFFFFFF;
    EXPECT_EQ(EffectiveTotalPage(s), 256);
}

} // namespace
} // namespace zu
