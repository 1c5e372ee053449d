/*
 * Checks that a project's settings survive being written to a text file and read back, and what is
 * left in memory and on disk when either step fails. WriteProjectFile shortens toolbar paths below
 * the given folder, in the caller's data too, and ReadProjectFile puts the folder back in front,
 * so both need the folder the project lies in. A successful read changes the values whose keys it
 * can parse and replaces the toolbar, while a failed one changes nothing. Tests about kept values
 * therefore start from NonDefaultData, and tests about set values from a fresh ProjectData. Single
 * lines and unusable files are tables run through parameterized fixtures.
 */
#include "project/ProjectFile.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "TempDir.h"
#include "project/ProjectTexts.h"

namespace zu {
namespace {

namespace fs = std::filesystem;
using test::TempDirTest;

// Project files use CRLF, while the raw string below holds bare line feeds. Input that already has
// CRLF would end up with a doubled carriage return.
std::string Crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The reader accepts a file only with this text in its first line, so handmade files start with
// it.
std::string Header() {
    return std::string(kProjectHeader) + "\r\n";
}

// Every value differs from its start value, so a key read into the wrong
// field or not written at all shows up.
ProjectData NonDefaultData(const std::string& folder) {
    ProjectData d;
    d.link.ConnectType = 0;
    d.link.BaudRate = 7;
    d.link.Port = "/dev/ttyUSB3";
    d.link.CharDelay = 3;
    d.link.LineDelay = 2500;
    d.link.DisplayDebugString = 1;
    d.link.I2CAddress = 0x4A;
    // Must stay nonzero: with 0 the reader forces TotalPage to 1, and the 0x1C below would not
    // survive the round trip.
    d.link.IncludePage = 1;
    d.link.TotalPage = 0x1C;
    d.link.PageIndex = 0x0F;
    d.link.PageIndexS = 6;
    d.link.PageIndexE = 4;
    d.IncludeIndirect = 1;
    d.I2CAddress_i = 140;
    d.IndirectIndexPort = 10;
    d.IndirectDataPort = 11;
    d.QM70xx = 3;
    // The index is part of the name and the flags alternate, so a value stored one place off is
    // noticed.
    for (int i = 0; i < kRegisterTableFiles; ++i) {
        d.formatRegisterTable[i] = "table" + std::to_string(i) + ".txt";
        d.enFormatRegisterTable[i] = i % 2;
    }
    d.FormatDownloadable = "/refs/golden download.txt";
    d.CustomControl = "custom thing";
    d.FormWidth = 1111;
    d.FormHeight = 777;
    // A negative position checks that the sign survives writing and reading.
    d.FormLeft = -8;
    d.FormTop = 33;
    d.FontName = "DejaVu Sans Mono";
    d.FontSize = 11;
    d.ToolBarPosition = 1;
    // For k = 0 this gives enabled, start 100000, type 0 and file bank0.h00; for k = 1 disabled,
    // 110000, type 1 and bank1.h01. Neighbouring banks thus differ in all four values.
    for (int k = 0; k < kBanks; ++k) {
        d.BankEn[k] = (k + 1) % 2;
        d.BankStart[k] = "1" + std::to_string(k) + "0000";
        d.BankType[k] = k % 2;
        d.BankFileName[k] = "bank" + std::to_string(k) + ".h0" + std::to_string(k);
    }
    d.BankSaveEn = 1;
    d.BankSaveType = 1;
    d.BankOutputFileName = "out/merged.bin";
    // Mixes the path kinds: directly in the folder, in a subfolder, outside it, and a separator
    // without a path. The two below the folder are shortened on writing and completed again on
    // reading.
    d.toolbar = {{false, folder + "gamma.cfg"},
                 {true, ""},
                 {false, folder + "panels/video.cfg"},
                 {false, "/elsewhere/shared.cfg"}};
    return d;
}

TEST_F(TempDirTest, DefaultProjectIsWrittenInTheExactLayout) {
    ProjectData d;
    // One path below the project folder and one outside it: the first is written relative to the
    // folder, the second in full.
    d.toolbar = {{true, ""}, {false, folder() + "panels/a.cfg"}, {false, "/opt/b.cfg"}};
    const std::string path = pathOf("p.qm");
    ASSERT_TRUE(WriteProjectFile(path, d, folder()));

    // The comparison is byte for byte, so key order, blank lines and the --- dividers count as
    // part of the format. A new key or a changed start value has to be entered here as well. The
    // text begins right after the opening parenthesis and ends with a line break after the last
    // entry.
    const std::string expected = Crlf(R"(*** ZU_Zidurire Project ***

[ConnectType]=1
[BaudRate]=13
[Port]=COM1
[CharDelay]=10
[LineDelay]=1000
[DisplayDebugString]=0

[I2CAddress]=88
[IncludePage]=1
[TotalPage]=2
[PageIndex]=FF
[PageIndexS]=0
[PageIndexE]=0

[IncludeIndirect]=0
[I2CAddress_i]=136
[IndirectIndexPort]=197
[IndirectDataPort]=198

[QM70xx]=0

[FormatRegisterTable]=
[FormatRegisterTable1]=
[FormatRegisterTable2]=
[FormatRegisterTable3]=
[FormatRegisterTable4]=
[FormatRegisterTable5]=
[FormatRegisterTable6]=
[FormatRegisterTable7]=
[EnFormatRegisterTable]=0
[EnFormatRegisterTable1]=0
[EnFormatRegisterTable2]=0
[EnFormatRegisterTable3]=0
[EnFormatRegisterTable4]=0
[EnFormatRegisterTable5]=0
[EnFormatRegisterTable6]=0
[EnFormatRegisterTable7]=0
[FormatDownloadable]=
[CustomControl]=

[FormWidth]=800
[FormHeight]=600
[FormLeft]=50
[FormTop]=50

[FontName]=Courier New
[FontSize]=9
[ToolBarPosition]=0

---
[BankEn1]=0
[BankEn2]=0
[BankEn3]=0
[BankEn4]=0
[BankEn5]=0
[BankEn6]=0
[BankEn7]=0
[BankEn8]=0
[BankStart1]=000000
[BankStart2]=010000
[BankStart3]=020000
[BankStart4]=030000
[BankStart5]=040000
[BankStart6]=050000
[BankStart7]=060000
[BankStart8]=070000
[BankType1]=0
[BankType2]=0
[BankType3]=0
[BankType4]=0
[BankType5]=0
[BankType6]=0
[BankType7]=0
[BankType8]=0
[BankFileName1]=
[BankFileName2]=
[BankFileName3]=
[BankFileName4]=
[BankFileName5]=
[BankFileName6]=
[BankFileName7]=
[BankFileName8]=
[BankSaveEn]=0
[BankSaveType]=0
[BankOutputFileName]=

---
<Separator>
[Config]=panels/a.cfg
[Config]=/opt/b.cfg
)");
    EXPECT_EQ(readFile(path), expected);
    // The entry keeps the shortened path from now on.
    EXPECT_EQ(d.toolbar[1].path, "panels/a.cfg");
    // A path outside the project folder stays as it was, in the file and in memory.
    EXPECT_EQ(d.toolbar[2].path, "/opt/b.cfg");
}

// Address and page index are padded to two digits, so 0x3 becomes 03, while the default layout
// shows TotalPage as a plain 2. A nonzero flag is written as 1, whether it was 5 or -1.
TEST_F(TempDirTest, HexValuesAreWrittenUpperCaseAndFlagsAsZeroOrOne) {
    ProjectData d;
    d.link.I2CAddress = 0x0a;
    d.link.PageIndex = 0x3;
    d.link.TotalPage = 0xab;
    d.ToolBarPosition = 5;
    d.BankEn[2] = -1;
    const std::string path = pathOf("p.qm");
    ASSERT_TRUE(WriteProjectFile(path, d, folder()));
    const std::string text = readFile(path);
    // The line breaks around each text make it match a whole line; without them a longer value
    // could pass. BankEn[2] appears as BankEn3 because the keys count from 1.
    for (const char* line :
         {"\r\n[I2CAddress]=0A\r\n", "\r\n[PageIndex]=03\r\n", "\r\n[TotalPage]=AB\r\n",
          "\r\n[ToolBarPosition]=1\r\n", "\r\n[BankEn3]=1\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(TempDirTest, WrittenProjectReadsBackToTheSameData) {
    const ProjectData original = NonDefaultData(folder());
    // The writer shortens the toolbar paths in the data it is given. It gets a copy, so that
    // original keeps the full paths the reader must restore.
    ProjectData toWrite = original;
    const std::string path = pathOf("round.qm");
    ASSERT_TRUE(WriteProjectFile(path, toWrite, folder()));

    ProjectData read;
    ASSERT_EQ(ReadProjectFile(path, read, folder()), ProjectLoadResult::Ok);
    EXPECT_EQ(read, original);
}

TEST_F(TempDirTest, HeaderOnlyFileKeepsEveryValueAndEmptiesTheToolbar) {
    // The header may have other text around it on the first line, and that line needs no line
    // break at its end.
    const std::string path = writeFile("h.qm", "xx *** ZU_Zidurire Project *** yy");
    const ProjectData before = NonDefaultData(folder());
    ProjectData d = before;
    ASSERT_EQ(ReadProjectFile(path, d, folder()), ProjectLoadResult::Ok);
    ProjectData expected = before;
    // The toolbar is a list that the file replaces as a whole, so a file without entries leaves it
    // empty, unlike single values, which stay.
    expected.toolbar.clear();
    EXPECT_EQ(d, expected);
}

// get picks the value under test and turns it into text, so numbers, strings and combinations of
// several fields fit in one table.
struct ValueCase {
    const char* name;
    const char* line;
    std::function<std::string(const ProjectData&)> get;
    std::string expected;
};

// GoogleTest finds this through the argument's namespace, so it has to stay in the same one as
// ValueCase.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Num(int v) {
    return std::to_string(v);
}

// TempDirTest already brings in the GoogleTest base class. WithParamInterface adds just the
// parameter, where TestWithParam would bring in that base a second time.
class ProjectValueTest : public TempDirTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ProjectValueTest, LineSetsTheValue) {
    const ValueCase& c = GetParam();
    // The tested line is the single one after the header, so the other fields keep their start
    // values.
    const std::string path = writeFile("v.qm", Header() + c.line + "\r\n");
    ProjectData d;
    ASSERT_EQ(ReadProjectFile(path, d, folder()), ProjectLoadResult::Ok);
    EXPECT_EQ(c.get(d), c.expected);
}

// Num prints decimal whatever base the file uses, so [TotalPage]=10, which is hex, is expected as
// 16.
auto TotalPage = [](const ProjectData& d) { return Num(d.link.TotalPage); };
auto I2CAddress = [](const ProjectData& d) { return Num(d.link.I2CAddress); };
auto LineDelay = [](const ProjectData& d) { return Num(d.link.LineDelay); };
auto CharDelay = [](const ProjectData& d) { return Num(d.link.CharDelay); };
auto BaudRate = [](const ProjectData& d) { return Num(d.link.BaudRate); };
auto Port = [](const ProjectData& d) { return d.link.Port; };
auto FontName = [](const ProjectData& d) { return d.FontName; };
// Returning both fields shows which key took the line and that the other field kept its start
// value.
auto PortAndFont = [](const ProjectData& d) { return d.link.Port + "|" + d.FontName; };
// Covers the neighbours a loose key match could hit: the key without a number and the flag whose
// name contains this key's name.
auto Table0And1 = [](const ProjectData& d) {
    return d.formatRegisterTable[0] + "|" + d.formatRegisterTable[1] + "|" +
           Num(d.enFormatRegisterTable[0]);
};
// Keys count from 1 and the arrays from 0, so bank 8 is index 7. The four values together show
// that [BankStart8] sets the start address and nothing else.
auto Bank8 = [](const ProjectData& d) {
    return Num(d.BankEn[7]) + "|" + d.BankStart[7] + "|" + Num(d.BankType[7]) + "|" +
           d.BankFileName[7];
};

// Numbers are read up to the first character that does not fit: 3g gives 3 and -5ms gives -5. A
// number too large for int ends at 2147483647 instead of wrapping. Port stops at the first blank,
// while other texts keep inner blanks and lose trailing ones. In EarlierKeyWins the port is set
// although [FontName] stands first in the line, because [Port] comes earlier in the key table. The
// font then stays at Courier New.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProjectValueTest,
    ::testing::Values(
        ValueCase{"TotalPageIsHex", "[TotalPage]=10", TotalPage, "16"},
        ValueCase{"LowerCaseHex", "[I2CAddress]=8a", I2CAddress, "138"},
        ValueCase{"UpperCaseHex", "[I2CAddress]=8A", I2CAddress, "138"},
        ValueCase{"HexWithPrefixAndBlanks", "[I2CAddress]=  0x1f", I2CAddress, "31"},
        ValueCase{"HexStopsAtNonDigit", "[TotalPage]=3g", TotalPage, "3"},
        ValueCase{"CommentIsCut", "[LineDelay]=2000 ; slow board", LineDelay, "2000"},
        ValueCase{"DecimalStopsAtNonDigit", "[CharDelay]=  -5ms", CharDelay, "-5"},
        ValueCase{"DecimalSaturates", "[LineDelay]=99999999999", LineDelay, "2147483647"},
        ValueCase{"KeyFoundAnywhereInLine", "junk[BaudRate]=7", BaudRate, "7"},
        ValueCase{"PortTakesFirstWord", "[Port]=  /dev/ttyS1 spare", Port, "/dev/ttyS1"},
        ValueCase{"TextLosesTrailingBlanks", "[FontName]=Lucida Console \t ; c", FontName,
                  "Lucida Console"},
        // The table order decides between two keys on one line.
        ValueCase{"EarlierKeyWins", "[FontName]=x [Port]=COM3", PortAndFont, "COM3|Courier New"},
        ValueCase{"NumberedKeysAreDistinct", "[FormatRegisterTable1]=b.txt", Table0And1,
                  "|b.txt|0"},
        ValueCase{"BankKeyNumberEightIsBankSeven", "[BankStart8]=7F0000", Bank8, "0|7F0000|0|"}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

TEST_F(TempDirTest, UnparsableValuesKeepThePreviousValues) {
    const std::string path = writeFile("u.qm", Header() + "[CharDelay]=abc\r\n"
                                                          "[TotalPage]=zz\r\n"
                                                          "[I2CAddress]=0x\r\n"
                                                          "[LineDelay]=-\r\n"
                                                          "[Port]=   \r\n"
                                                          "[FontSize]=\r\n");
    // Starting from other than default values separates a kept value from one that was reset:
    // CharDelay must still be 3, not 10.
    const ProjectData before = NonDefaultData(folder());
    ProjectData d = before;
    ASSERT_EQ(ReadProjectFile(path, d, folder()), ProjectLoadResult::Ok);
    EXPECT_EQ(d.link.CharDelay, before.link.CharDelay);
    EXPECT_EQ(d.link.TotalPage, before.link.TotalPage);
    EXPECT_EQ(d.link.LineDelay, before.link.LineDelay);
    EXPECT_EQ(d.link.Port, before.link.Port);
    EXPECT_EQ(d.FontSize, before.FontSize);
    // "0x" without digits reads as 0, as scanf does.
    EXPECT_EQ(d.link.I2CAddress, 0);
}

TEST_F(TempDirTest, IncludePageZeroMeansOnePage) {
    // TotalPage comes after the zero and reads as 16, yet ends as 1. The rule is therefore applied
    // after the keys, not when [IncludePage] is met.
    const std::string path = writeFile("p.qm", Header() + "[IncludePage]=0\r\n[TotalPage]=10\r\n");
    ProjectData d;
    ASSERT_EQ(ReadProjectFile(path, d, folder()), ProjectLoadResult::Ok);
    EXPECT_EQ(d.link.TotalPage, 1);

    // Also when the zero was there before and the file does not mention it.
    const std::string path2 = writeFile("q.qm", Header() + "[TotalPage]=5\r\n");
    // Reuses d on purpose: it still holds IncludePage 0 from the first load. A fresh ProjectData
    // has 1 there and would give 5 pages.
    ASSERT_EQ(ReadProjectFile(path2, d, folder()), ProjectLoadResult::Ok);
    EXPECT_EQ(d.link.TotalPage, 1);
}

struct FailCase {
    const char* name;
    std::string bytes; // file content; "<none>" = no file, "<dir>" = a folder
    ProjectLoadResult result;
};

// Keeps the test list readable: the case's name instead of its bytes.
void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

class ProjectFailTest : public TempDirTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(ProjectFailTest, FailedLoadLeavesDataUnchanged) {
    const FailCase& c = GetParam();
    std::string path = pathOf("f.qm");
    if (c.bytes == "<dir>")
        fs::create_directories(path);
    else if (c.bytes != "<none>")
        writeFile("f.qm", c.bytes);
    // With nondefault data, a reader that reset the fields before looking at the header would fail
    // the comparison.
    const ProjectData before = NonDefaultData(folder());
    ProjectData d = before;
    EXPECT_EQ(ReadProjectFile(path, d, folder()), c.result);
    EXPECT_EQ(d, before);
}

// Since 131 is odd, 256 steps in a row give each byte value once, and the 4096 bytes repeat that
// 16 times. NUL, CR, LF and bytes above 7F are all in it, and the content is the same in each run.
std::string Binary() {
    std::string s;
    for (int i = 0; i < 4096; ++i)
        s += static_cast<char>((i * 131 + 7) & 0xFF);
    return s;
}

// The header counts only in the first line and outside a comment, so a valid one after a blank
// line or behind a semicolon is refused. LeadingNul passes the length, 27 characters and the NUL,
// because a string built from the literal alone would end at the NUL and be empty.
INSTANTIATE_TEST_SUITE_P(
    Files, ProjectFailTest,
    ::testing::Values(FailCase{"Missing", "<none>", ProjectLoadResult::CannotOpen},
                      FailCase{"Folder", "<dir>", ProjectLoadResult::CannotOpen},
                      FailCase{"Empty", "", ProjectLoadResult::Empty},
                      FailCase{"OtherText", "[ConnectType]=0\r\n*** ZU_Zidurire Project ***\r\n",
                               ProjectLoadResult::NotAProject},
                      FailCase{"BlankFirstLine", "\r\n*** ZU_Zidurire Project ***\r\n",
                               ProjectLoadResult::NotAProject},
                      FailCase{"TruncatedHeader", "*** ZU_Zidurire Pro",
                               ProjectLoadResult::NotAProject},
                      FailCase{"HeaderAfterComment", "; *** ZU_Zidurire Project ***\r\n",
                               ProjectLoadResult::NotAProject},
                      FailCase{"LeadingNul", std::string("\0*** ZU_Zidurire Project ***", 28),
                               ProjectLoadResult::NotAProject},
                      FailCase{"Binary", Binary(), ProjectLoadResult::NotAProject}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return info.param.name; });

// Once the header is accepted, damage further down is skipped and never turns the result into a
// failure.
TEST_F(TempDirTest, DamagedBodyLoadsWhatItCanRead) {
    std::string body = Header();
    body += std::string(25000, 'A') + "[CharDelay]=33\r\n"; // past the line limit
    const char nuls[] = "\0\0\xff\xfe[LineDelay]=44\0junk\r\n";
    // The explicit length keeps the NULs inside the array, and the minus 1 drops just the
    // terminator added by the compiler. Appending it as a C string would add nothing, as its first
    // byte is NUL.
    body.append(nuls, sizeof nuls - 1);
    // The line break ends the binary part, so [BaudRate] starts on a line of its own.
    body += Binary() + "\r\n";
    body += "[BaudRate]=9\r\n[FontSiz"; // cut off mid-key
    const std::string path = writeFile("d.qm", body);
    ProjectData d;
    ASSERT_EQ(ReadProjectFile(path, d, folder()), ProjectLoadResult::Ok);
    EXPECT_EQ(d.link.CharDelay, 33);
    EXPECT_EQ(d.link.LineDelay, 44);
    EXPECT_EQ(d.link.BaudRate, 9);
    // The cut-off [FontSiz matches no key, so the font size keeps its start value.
    EXPECT_EQ(d.FontSize, ProjectData{}.FontSize);
}

// Each third entry is a separator, starting with the second: p0, separator, p2, p3, separator.
// Entry 255 is a path, because 255 % 3 is 0, and entry 256 is a separator.
std::string Entries(int count) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += (i % 3 == 1) ? "<Separator>\r\n" : "[Config]=p" + std::to_string(i) + ".cfg\r\n";
    return s;
}

TEST_F(TempDirTest, ReadingStopsAtTheToolbarEntryPastTheLimit) {
    // Entry 257 is a separator, so separators count toward the limit too. Reading ends there, and
    // the key after it is not reached: CharDelay keeps its start value 10.
    const std::string path = writeFile("t.qm", Header() + Entries(257) + "[CharDelay]=77\r\n");
    ProjectData d;
    ASSERT_EQ(ReadProjectFile(path, d, folder()), ProjectLoadResult::Ok);
    EXPECT_EQ(d.toolbar.size(), 256u);
    EXPECT_EQ(d.link.CharDelay, 10);
    EXPECT_EQ(d.toolbar.back().path, folder() + "p255.cfg");
}

// A full toolbar does not end the reading by itself; it takes one more entry. With 256 entries the
// key behind them still sets 77.
TEST_F(TempDirTest, KeysAfterExactlyTheLimitAreStillRead) {
    const std::string path = writeFile("t.qm", Header() + Entries(256) + "[CharDelay]=77\r\n");
    ProjectData d;
    ASSERT_EQ(ReadProjectFile(path, d, folder()), ProjectLoadResult::Ok);
    EXPECT_EQ(d.toolbar.size(), 256u);
    EXPECT_EQ(d.link.CharDelay, 77);
}

TEST_F(TempDirTest, WriterStopsAtTheToolbarLimit) {
    ProjectData d;
    // The paths lie outside the project folder, so they are neither shortened nor prefixed, and
    // the last one kept is index 255.
    for (int i = 0; i < 300; ++i)
        d.toolbar.push_back({false, "/x/p" + std::to_string(i)});
    const std::string path = pathOf("w.qm");
    ASSERT_TRUE(WriteProjectFile(path, d, folder()));
    ProjectData read;
    ASSERT_EQ(ReadProjectFile(path, read, folder()), ProjectLoadResult::Ok);
    ASSERT_EQ(read.toolbar.size(), 256u);
    EXPECT_EQ(read.toolbar.back().path, "/x/p255");
}

TEST_F(TempDirTest, ConfigPathsWithADrivePartAreNotPrefixed) {
    // A drive letter, a leading double backslash or a leading slash marks a full path, which is
    // taken as it stands apart from trailing blanks. Just sub/d.cfg gets the folder in front. The
    // separator mark is found anywhere in its line, as keys are.
    const std::string path = writeFile("c.qm", Header() + "[Config]=C:\\qm\\a.cfg\r\n"
                                                          "[Config]=\\\\server\\b.cfg\r\n"
                                                          "[Config]=/abs/c.cfg  \r\n"
                                                          "[Config]=sub/d.cfg\r\n"
                                                          "x <Separator> y\r\n");
    ProjectData d;
    ASSERT_EQ(ReadProjectFile(path, d, folder()), ProjectLoadResult::Ok);
    const std::vector<ToolbarEntry> expected = {{false, "C:\\qm\\a.cfg"},
                                                {false, "\\\\server\\b.cfg"},
                                                {false, "/abs/c.cfg"},
                                                {false, folder() + "sub/d.cfg"},
                                                {true, ""}};
    EXPECT_EQ(d.toolbar, expected);
}

TEST_F(TempDirTest, SubfolderEntrySurvivesMovingTheProjectFolder) {
    const fs::path a = m_dir / "a";
    // The slash belongs to the folder text: it is put directly in front of a relative path, so
    // without it the result would be apanels/video.cfg.
    const std::string folderA = a.string() + "/";
    fs::create_directories(a / "panels");
    // A real file, so that the check at the end can find it under the new folder. The unnamed
    // stream closes at the end of this statement, before the folder is moved.
    std::ofstream(a / "panels" / "video.cfg") << "cfg";
    ProjectData d;
    d.toolbar = {{false, folderA + "panels/video.cfg"}};
    ASSERT_TRUE(WriteProjectFile(folderA + "p.qm", d, folderA));
    EXPECT_NE(readFile(folderA + "p.qm").find("\r\n[Config]=panels/video.cfg\r\n"),
              std::string::npos);

    const fs::path b = m_dir / "moved" / "b";
    // The rename creates the last folder name itself but needs the parent to exist.
    fs::create_directories(b.parent_path());
    fs::rename(a, b);
    const std::string folderB = b.string() + "/";
    ProjectData read;
    ASSERT_EQ(ReadProjectFile(folderB + "p.qm", read, folderB), ProjectLoadResult::Ok);
    ASSERT_EQ(read.toolbar.size(), 1u);
    // The stored path has no trace of the old place, so it follows the folder given to the reader.
    EXPECT_EQ(read.toolbar[0].path, folderB + "panels/video.cfg");
    EXPECT_TRUE(fs::exists(read.toolbar[0].path));
}

TEST_F(TempDirTest, FolderTextInsideAnotherPathIsNotShortened) {
    ProjectData d;
    // The folder text occurs in the middle of this path. Cutting it out would leave a path to a
    // different file, so it may be removed at the beginning only.
    const std::string other = "/backup" + folder() + "x.cfg";
    d.toolbar = {{false, other}};
    ASSERT_TRUE(WriteProjectFile(pathOf("p.qm"), d, folder()));
    EXPECT_EQ(d.toolbar[0].path, other);
}

TEST_F(TempDirTest, LineBreaksInsideTextValuesDoNotShiftTheLayout) {
    ProjectData d;
    // Written as it stands, the second half would become a line of its own and load as a toolbar
    // separator. The writer drops the two break characters, which leaves one line,
    // [FontName]=Mono<Separator>, and the key takes that line before the separator mark is looked
    // for.
    d.FontName = "Mono\r\n<Separator>";
    const std::string path = pathOf("p.qm");
    ASSERT_TRUE(WriteProjectFile(path, d, folder()));
    ProjectData read;
    ASSERT_EQ(ReadProjectFile(path, read, folder()), ProjectLoadResult::Ok);
    EXPECT_EQ(read.FontName, "Mono<Separator>");
    EXPECT_TRUE(read.toolbar.empty());
}

// Files of a folder, to see that no temporary file is left behind.
std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // The directory iterator has no defined order, so sorting is needed for a stable comparison.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(TempDirTest, SaveReplacesTheOldFileAndLeavesNoTemporaryFile) {
    const std::string path = writeFile("p.qm", "old contents");
    ProjectData d;
    std::string error;
    ASSERT_TRUE(WriteProjectFile(path, d, folder(), &error)) << error;
    // rfind with position 0 can match only at the beginning, so a result of 0 means the text
    // starts with the header.
    EXPECT_EQ(readFile(path).rfind(std::string(kProjectHeader), 0), 0u);
    EXPECT_EQ(Listing(m_dir), std::vector<std::string>{"p.qm"});
}

TEST_F(TempDirTest, SaveIntoAMissingFolderFails) {
    ProjectData d;
    // The path lies below the folder passed to the writer, so a successful save would shorten it
    // to x.cfg. That makes an early change to the data visible.
    d.toolbar = {{false, folder() + "missing/x.cfg"}};
    std::string error;
    EXPECT_FALSE(WriteProjectFile(pathOf("missing/p.qm"), d, folder() + "missing/", &error));
    EXPECT_FALSE(error.empty());
    // The writer reports the missing folder and does not create it.
    EXPECT_FALSE(fs::exists(m_dir / "missing"));
    // A failed save shortens nothing.
    EXPECT_EQ(d.toolbar[0].path, folder() + "missing/x.cfg");
}

TEST_F(TempDirTest, FailedRenameRemovesTheTemporaryFile) {
    // A folder in the project's place: the temporary file is written, the
    // rename cannot replace a folder.
    fs::create_directories(m_dir / "p.qm" / "inner");
    ProjectData d;
    EXPECT_FALSE(WriteProjectFile(pathOf("p.qm"), d, folder()));
    // The one name left is the folder itself; a leftover temporary file would be a second one.
    EXPECT_EQ(Listing(m_dir), std::vector<std::string>{"p.qm"});
    EXPECT_TRUE(fs::is_directory(m_dir / "p.qm" / "inner"));
}

TEST_F(TempDirTest, ReadOnlyProjectFileIsKept) {
    const std::string path = writeFile("p.qm", "old contents");
    // On POSIX systems a rename asks for write permission on the folder, not on the file it
    // replaces. The writer therefore has to respect the file's own permission separately, or the
    // old contents would be lost.
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ProjectData d;
    EXPECT_FALSE(WriteProjectFile(path, d, folder()));
    EXPECT_EQ(readFile(path), "old contents");
    EXPECT_EQ(Listing(m_dir), std::vector<std::string>{"p.qm"});
}

TEST_F(TempDirTest, SaveIntoAReadOnlyFolderFailsAndKeepsTheOldFile) {
    const std::string path = writeFile("ro/p.qm", "old contents");
    const fs::path ro = m_dir / "ro";
    // Reading and entering the folder stay allowed, so the old file can still be checked, but no
    // new file can be created in it.
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
    {
        // Privileged users write into read-only folders anyway.
        std::ofstream probe(ro / "probe");
        if (probe) {
            // The probe was created after all, so it is closed and removed before the test is
            // skipped.
            probe.close();
            fs::remove(ro / "probe");
            GTEST_SKIP() << "folder permissions are not enforced for this user";
        }
    }
    ProjectData d;
    EXPECT_FALSE(WriteProjectFile(path, d, folder() + "ro/"));
    EXPECT_EQ(readFile(path), "old contents");
}

TEST_F(TempDirTest, SaveThroughALinkReplacesTheLinkedFile) {
    const std::string real = writeFile("real.qm", "old");
    const std::string link = pathOf("link.qm");
    // Renaming onto the link's own name would put a plain file in its place and leave real.qm old.
    // The link has to be followed first, which the two checks at the end show from both sides.
    fs::create_symlink(real, link);
    ProjectData d;
    ASSERT_TRUE(WriteProjectFile(link, d, folder()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(real).rfind(std::string(kProjectHeader), 0), 0u);
}

} // namespace
} // namespace zu
