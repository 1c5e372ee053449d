// The register save formats, the reference rewrite, the panel variant and
// the save flows against small expected files.
#include "BoardFakes.h"
#include "TempDir.h"

#include "regtable/PanelRegisterSave.h"
#include "regtable/ReferenceValues.h"
#include "regtable/RegTableTexts.h"
#include "regtable/RegisterSave.h"

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <sstream>

namespace zu {
namespace {

// Every line gets its own CR LF, the last one too, so an empty string in the list stands for a
// blank line and an empty list gives an empty text.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines)
        s += l + "\r\n";
    return s;
}

// Two pages: page 0 has 00 = 12 and 11 = AB valid, page 1 nothing.
RegisterValues smallTable() {
    RegisterValues v;
    v.resize(2);
    // `valid` is indexed flat, page * 256 + register, so 0x00 and 0x11 are both registers of page
    // 0.
    v.valid[0x00] = v.valid[0x11] = 1;
    v.setCurrent(0, 0x00, 0x12);
    v.setCurrent(0, 0x11, 0xAB);
    v.setCurrent(1, 0x05, 0x55); // not valid: never written by the table formats
    return v;
}

// The small numbers show the padding: 9 and 3 come out in the title as they are, 5 and 7 as 05 and
// 07.
const SaveTime kTime{9, 5, 3, 7, 2024};

const std::string kTitle = "                              Saved at 9:05   3/07/2024\r\n"
                           "             ==== Register Table ====           \r\n";
const std::string kHeader = "   \\ |  0  1  2  3  4  5  6  7 =  8  9  A  B  C  D  E  F\r\n"
                            " ----+--------------------------------------------------\r\n";

// Builds one table line from 16 cells of three characters each, 48 in all. The cut at 24 puts the
// " =" between columns 7 and 8. Row 1 starts with "  10 |", the number of its first register.
// Fewer than 24 characters would make the second substr throw.
std::string row(int r, const std::string& cells16) {
    char b[16];
    std::snprintf(b, sizeof b, "  %02X |", r * 16);
    return b + cells16.substr(0, 24) + " =" + cells16.substr(24) + "\r\n";
}
// Sixteen cells of a space and two dashes. The first is a std::string because two plain literals
// cannot be added with +.
const std::string kEmptyRow = std::string(" --") + " --" + " --" + " --" + " --" + " --" + " --" +
                              " --" + " --" + " --" + " --" + " --" + " --" + " --" + " --" + " --";

// Puts a value in one column of an otherwise empty row. The value must be two characters long, or
// the later columns shift and row() cuts in the wrong place.
std::string withCell(int col, const std::string& value) {
    std::string r = kEmptyRow;
    // The + 1 skips the space that leads each cell: column 1 starts at position 3, so its digits
    // go to 4 and 5.
    r.replace(std::size_t(col) * 3 + 1, 2, value);
    return r;
}

// Page 1 holds 55 in register 05 but has no valid flag, so the expected text ends after page 0,
// without even a heading for page 1. Within page 0 the registers that are not valid show as
// dashes.
TEST(SaveFormats, TableWritesOnlyPagesWithValidRegisters) {
    std::string expected = kTitle + " (Page 00)" + std::string(44, ' ') + "\r\n" + kHeader;
    expected += row(0, withCell(0, "12"));
    expected += row(1, withCell(1, "AB"));
    for (int r = 2; r < 16; ++r)
        expected += row(r, kEmptyRow);
    expected += "\r\n";
    EXPECT_EQ(TableText(smallTable(), kTime), expected);
}

TEST(SaveFormats, DownloadableAndFirmwarePairs) {
    RegisterValues v = smallTable();
    // 0x120 is 1 * 256 + 0x20, so page 1 now has a valid register and must appear. Its register 05
    // is still not valid and stays out of both texts.
    v.valid[0x120] = 1;
    v.setCurrent(1, 0x20, 0x0C);
    EXPECT_EQ(DownloadableText(v, 0xFF, false), joined({"w FF 00  ; Page 00", "w 00 12", "w 11 AB",
                                                        "", "w FF 01  ; Page 01", "w 20 0C", ""}));
    // The page number stands twice on the page line, in hexadecimal as the byte to write and in
    // decimal in the comment. Pages 0 and 1 cannot tell the two apart; the test with page 26 does.
    EXPECT_EQ(FirmwareText(v, 0xFF, false),
              joined({"0xFF, 0x00,  //; Page 0", "0x00, 0x12,", "0x11, 0xAB,", "",
                      "0xFF, 0x01,  //; Page 1", "0x20, 0x0C,", ""}));
    // Before any reference everything differs; afterwards only changes go.
    EXPECT_EQ(DownloadableText(v, 0xFF, true), DownloadableText(v, 0xFF, false));
    // Copying current to reference makes every register equal, so the AC set next in register 11
    // of page 0 is the single difference left.
    v.reference = v.current;
    v.current[0x11] = 0xAC;
    // Page 1 has a valid register but no changed one. It still gets its page line and its blank
    // line, only without register lines.
    EXPECT_EQ(DownloadableText(v, 0xFF, true),
              joined({"w FF 00  ; Page 00", "w 11 AC", "", "w FF 01  ; Page 01", ""}));
}

TEST(SaveFormats, PageNumbersInTheirFormsFromPageSixteenOn) {
    RegisterValues v;
    v.resize(0x20);
    // Page 0x1A is 26 in decimal, which makes each notation visible: "1a" in the Downloadable
    // comment, "26" in the Firmware comment and "1A" in the table heading.
    v.valid[std::size_t(0x1A * 256 + 3)] = 1;
    // The value is zero on purpose: the valid flag decides whether a register is written, so "w 03
    // 00" must still appear.
    v.setCurrent(0x1A, 3, 0x00);
    EXPECT_EQ(DownloadableText(v, 0xFE, false), joined({"w FE 1A  ; Page 1a", "w 03 00", ""}));
    EXPECT_EQ(FirmwareText(v, 0xFE, false),
              joined({"0xFE, 0x1A,  //; Page 26", "0x03, 0x00,", ""}));
    EXPECT_NE(TableText(v, kTime).find(" (Page 1A) "), std::string::npos);
}

// ---- reference rewrite -------------------------------------------------------

struct RewriteCase {
    const char* name;
    // Both lists hold lines without their endings; joined() adds CR LF to the input as well as to
    // the expected output.
    std::vector<std::string> reference;
    // `firmware` selects byte pairs with // comments in place of w lines. `onlyDifference` leaves
    // out the w lines whose value already equals the current one.
    bool firmware, onlyDifference;
    std::vector<std::string> expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name when a
// case fails, not a dump of the struct's bytes.
void PrintTo(const RewriteCase& c, std::ostream* os) {
    *os << c.name;
}

class Rewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(Rewrite, CopiesTheScriptWithCurrentValues) {
    const RewriteCase& c = GetParam();
    RegisterValues v;
    v.resize(2);
    // Register 10 differs between the pages, 3A on page 0 and 4B on page 1, so the value in the
    // output tells which page the rewrite took to be selected. No valid flag is set, and the
    // values are used all the same.
    v.setCurrent(0, 0x10, 0x3A);
    v.setCurrent(0, 0x20, 0x5C);
    v.setCurrent(1, 0x10, 0x4B);
    PageSettings s; // 88, pages in use, page register FF
    // The page field is bits 1 to 0 of the page register, so a script can name pages 0 to 3 while
    // the table has only 0 and 1. "w ff 03" therefore selects page 3, which is held to page 1, and
    // the next "w 10 00" becomes "w 10 4B".
    s.pageBitHigh = 1;
    s.pageBitLow = 0;
    std::istringstream in(joined(c.reference));
    EXPECT_EQ(RewriteReference(in, v, s, c.firmware, c.onlyDifference), joined(c.expected));
}

// Lines that are rewritten come out in one form, with a small w, capital hex digits and single
// spaces, while copied lines keep their spelling. The last argument names each test after its
// case, so case names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rewrite,
    ::testing::Values(
        RewriteCase{"ValuesReplaced",
                    {"w 10 00", "W 20 ff ; gain"},
                    false,
                    false,
                    {"w 10 3A", "w 20 5C ; gain"}},
        RewriteCase{"OtherDeviceCopied",
                    {"c 8A", "w 10 00", "c 88", "w 10 00"},
                    false,
                    false,
                    {"c 8A", "w 10 00", "c 88", "w 10 3A"}},
        RewriteCase{"PageRegisterKeepsItsValueAndSetsThePage",
                    {"w 10 00", "w FF 01 ; page one", "w 10 00"},
                    false,
                    false,
                    {"w 10 3A", "w FF 01 ; page one", "w 10 4B"}},
        RewriteCase{"PageBeyondTheTableIsItsLastPage",
                    {"w ff 03", "w 10 00"},
                    false,
                    false,
                    {"w FF 03", "w 10 4B"}},
        RewriteCase{
            "OnlyDifferenceDropsEqualValues", {"w 10 3A", "w 20 00"}, false, true, {"w 20 5C"}},
        RewriteCase{
            "EqualValueWrittenWithoutOnlyDifference", {"w 10 3A"}, false, false, {"w 10 3A"}},
        RewriteCase{"FirmwareComments",
                    {"", "; header", "c 88", "w 10 00 ;x", "delay 5", "w FF 00"},
                    true,
                    false,
                    {"", "; header", "//c 88", "0x10, 0x3A, //;x", "//delay 5", "0xFF, 0x00,"}},
        RewriteCase{"IncompleteWLinesAreCopied",
                    {"w", "w 10", "w 10 ;v", "w zz 10", "w 10 100", "w 100 10"},
                    false,
                    false,
                    {"w", "w 10", "w 10 ;v", "w zz 10", "w 10 100", "w 100 10"}},
        RewriteCase{"IncompleteWLinesInFirmwareAreComments", {"w 10"}, true, false, {"//w 10"}},
        // A token with text after its digits is no byte: the line is copied,
        // as the reference reader and the convertor also take it.
        RewriteCase{"TrailingTextMakesNoByte",
                    {"w 10z 00", "w 20 00z", "c 88z", "w 10 00"},
                    false,
                    false,
                    {"w 10z 00", "w 20 00z", "c 88z", "w 10 3A"}},
        RewriteCase{"HexWithPrefixAndTabs", {"\tw\t0x10\t0X00"}, false, false, {"w 10 3A"}}),
    [](const auto& info) { return info.param.name; });

// A reader with a fixed buffer would split these lines. The tail "w 10 00" of the second one would
// then look like a line of its own and be rewritten to 3A, though it belongs to a comment.
TEST(RewriteLines, LongLinesAreHandledWhole) {
    RegisterValues v;
    v.resize(1);
    v.setCurrent(0, 0x10, 0x3A);
    PageSettings s;
    const std::string comment(25000, 'c');
    // A long comment on a w line, and a long line whose tail looks like a w line.
    const std::string longLine = ";" + std::string(12000, 'x') + "w 10 00";
    // The three lines end in CR LF, in LF alone and at the end of the input. Each must come out
    // with CR LF.
    std::istringstream in("w 10 00 ;" + comment + "\r\n" + longLine + "\nw 10 00");
    EXPECT_EQ(RewriteReference(in, v, s, false, false),
              "w 10 3A ;" + comment + "\r\n" + longLine + "\r\nw 10 3A\r\n");
}

TEST(RewriteLines, NulEndsALineLikeALineEnd) {
    RegisterValues v;
    v.resize(1);
    v.setCurrent(0, 0x10, 0x5A);
    v.setCurrent(0, 0x11, 0x5B);
    PageSettings s;
    // The length is given because a std::string made from the bare literal would stop at the NUL.
    // It counts 7 characters, the NUL, 7 more and the CR, 16 in all. The CR at the end closes the
    // second line and adds no blank one.
    std::istringstream in(std::string("w 10 01\0w 11 02\r", 16));
    EXPECT_EQ(RewriteReference(in, v, s, false, false), "w 10 5A\r\nw 11 5B\r\n");
}

// ---- reading them back as a reference -----------------------------------------

// A file that dump or Save Registers wrote reads back to the values it was
// written from, on a chip whose page field is bits 7 to 4: a save's page line
// holds the bare page number (hexadecimal in Downloadable, decimal in
// Firmware), a script's page register write the register's content.
TEST(ReferenceFiles, EverySavedFormatReadsBackToItsValues) {
    PageSettings s;
    s.pageBitHigh = 7;
    s.pageBitLow = 4;
    RegisterValues v;
    // Twelve pages, so that page 11 exists. It is the one whose spellings all differ: 0B in a
    // Downloadable save, 11 in a Firmware comment, and B0 as register content with the field in
    // bits 7 to 4.
    v.resize(12);
    for (int page : {0, 1, 11})
        for (int i : {0x00, 0x10, 0x7F}) {
            v.valid[std::size_t(RegisterValues::at(page, i))] = 1;
            // Gives nine different bytes, so a value read back to the wrong page or register shows
            // up. Page 11, register 10: 11 * 37 + 16 + 5 = 428, and & 0xFF leaves AC.
            v.setCurrent(page, i, (page * 37 + i + 5) & 0xFF);
        }
    // The values 01, 02 and 03 occur nowhere in the table, so reading one of them back would mean
    // that the rewrite had not replaced it.
    const std::string script = "c 88\r\nw ff 00 ; page 0\r\nw 00 01\r\nw 10 02\r\nw 7f 03\r\n"
                               "w ff 10 ; page 1\r\nw 00 01\r\nw 10 02\r\nw 7f 03\r\n"
                               "w ff b0\r\nw 00 01\r\nw 10 02\r\nw 7f 03\r\n";
    // The stream is made anew in each call because a rewrite reads it to its end.
    auto rewritten = [&](bool firmware) {
        std::istringstream in(script);
        return RewriteReference(in, v, s, firmware, false);
    };
    const std::vector<std::pair<const char*, std::string>> files = {
        {"Table", TableText(v, kTime)},
        {"Downloadable", DownloadableText(v, 0xFF, false)},
        {"Firmware", FirmwareText(v, 0xFF, false)},
        {"Downloadable from a reference", rewritten(false)},
        {"Firmware from a reference", rewritten(true)},
    };
    for (const auto& [name, text] : files) {
        RegisterValues back;
        back.resize(12);
        std::istringstream in(text);
        // The reader returns how many values it took: three pages with three registers each. The
        // page lines do not count, and neither do the dashes of the table form.
        EXPECT_EQ(ReadReferenceValues(in, s, back), 9) << name << ":\n" << text;
        for (int page : {0, 1, 11})
            for (int i : {0x00, 0x10, 0x7F})
                EXPECT_EQ(back.referenceValue(page, i),
                          v.current[std::size_t(RegisterValues::at(page, i))])
                    << name << ": page " << page << " register " << i;
    }
}

// ---- the Save Registers flow ------------------------------------------------

class SaveFlow : public test::TempDirTest {
  protected:
    // Runs a save with the fixture's settings, folder and prompts and the fixed time, so a test
    // sets only what matters to it. The request is taken by value, and the name with its extension
    // is found in the result, not in the request.
    SaveRegistersResult save(const RegisterValues* table, SaveRegistersRequest r) {
        return SaveRegisters(table, r, settings, folder(), kTime, prompts);
    }
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_dir))
            names.push_back(e.path().filename().string());
        // The order in which a directory_iterator gives its entries is unspecified, so the names
        // are sorted before tests compare them with a list.
        std::sort(names.begin(), names.end());
        return names;
    }
    LinkSettings settings;
    // Messages pile up over all calls in a test, so a test that checks them after a second save
    // clears them first or expects both.
    test::RecordingPrompts prompts;
    RegisterValues values = smallTable();
};

// A null table is answered with a message before any output is created, so the folder stays empty.
TEST_F(SaveFlow, WithoutTheTableNothingHappens) {
    SaveRegistersRequest r;
    r.fileName = "out";
    EXPECT_EQ(save(nullptr, r).outcome, SaveOutcome::NoTable);
    EXPECT_EQ(prompts.messages, std::vector<std::string>{texts::kTryAfterOpen});
    EXPECT_TRUE(folderEntries().empty());
}

TEST_F(SaveFlow, ANameWithoutExtensionGetsTxtAndLandsInTheProjectFolder) {
    SaveRegistersRequest r;
    r.fileName = "out";
    r.format = SaveFormat::Firmware;
    const auto result = save(&values, r);
    EXPECT_EQ(result.outcome, SaveOutcome::Saved);
    EXPECT_EQ(result.fileName, "out.txt");
    EXPECT_EQ(readFile(pathOf("out.txt")), FirmwareText(values, 0xFF, false));
    // The whole listing is compared, not just the presence of out.txt, so anything else the save
    // left behind would fail here.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"out.txt"}) << "no temporary file left";

    r.fileName = pathOf("table.dat");
    r.format = SaveFormat::Table;
    // No reference file is named, so a Table save that tried to use one could not succeed.
    r.useReference = true; // no effect on a Table
    EXPECT_EQ(save(&values, r).fileName, pathOf("table.dat"));
    EXPECT_EQ(readFile(pathOf("table.dat")), TableText(values, kTime));
}

TEST_F(SaveFlow, AnExistingFileIsReplacedWhole) {
    // The old content is far longer than the new text, so a save that wrote over it without
    // cutting the file would leave z's at the end.
    writeFile("out.txt", std::string(100000, 'z'));
    SaveRegistersRequest r;
    r.fileName = "out.txt";
    EXPECT_EQ(save(&values, r).outcome, SaveOutcome::Saved);
    // The request sets neither format nor reference, so this also pins the defaults: Downloadable,
    // with all valid registers.
    EXPECT_EQ(readFile(pathOf("out.txt")), DownloadableText(values, 0xFF, false));
}

TEST_F(SaveFlow, AnUnwritablePlaceGivesTheMessageAndLeavesNothing) {
    SaveRegistersRequest r;
    // The folder "missing" does not exist and must not be created by the save. The system's own
    // error text follows the name in the message.
    r.fileName = pathOf("missing/out.txt");
    EXPECT_EQ(save(&values, r).outcome, SaveOutcome::CannotOpenFile);
    EXPECT_EQ(prompts.messages, std::vector<std::string>{"Cannot open file [" + r.fileName +
                                                         "]\nNo such file or directory"});
    EXPECT_TRUE(folderEntries().empty());
}

// A name box that names no file would make a hidden ".txt" (and then
// ".txt.txt") in the project folder.
TEST_F(SaveFlow, ANameThatNamesNoFileIsRefused) {
    // The folder has to exist, so that "sub/" names a real directory and is refused for lacking a
    // file name.
    std::filesystem::create_directories(m_dir / "sub");
    for (const std::string name : {"", "   ", "sub/", ".txt"}) {
        prompts.messages.clear();
        SaveRegistersRequest r;
        r.fileName = name;
        const auto result = save(&values, r);
        // For std::filesystem a leading dot starts a name, not an extension. The name thus counts
        // as one without extension and gets .txt added, which gives the ".txt.txt" expected in the
        // listing below.
        if (name == ".txt") {
            // A name of its own that happens to start with a dot is a name.
            EXPECT_EQ(result.outcome, SaveOutcome::Saved);
            continue;
        }
        EXPECT_EQ(result.outcome, SaveOutcome::NoFileName) << "[" << name << "]";
        EXPECT_EQ(result.fileName, name) << "the box is left as typed";
        EXPECT_EQ(prompts.messages,
                  std::vector<std::string>{"Cannot open file [" + name + "]\nNo file name given"});
        EXPECT_TRUE(std::filesystem::is_empty(m_dir / "sub"));
    }
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{".txt.txt", "sub"}));

    // The panel save has to refuse a blank name in the same way, with the same message and no new
    // file.
    PanelSaveOptions o;
    o.fileName = " ";
    o.view = false;
    prompts.messages.clear();
    const PanelSaveResult pr =
        SavePanelRegisters(&values, {}, o, settings, folder(), kTime, prompts);
    EXPECT_FALSE(pr.ok);
    EXPECT_EQ(prompts.messages,
              std::vector<std::string>{"Cannot open file [ ]\nNo file name given"});
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{".txt.txt", "sub"}));
}

TEST_F(SaveFlow, AMissingReferenceLeavesTheOutputAsItWas) {
    writeFile("out.txt", "old");
    SaveRegistersRequest r;
    r.fileName = "out.txt";
    r.useReference = true;
    r.referenceFile = "ref.txt";
    // The reference has to be opened before the output is touched; in the other order the old
    // content would be lost when the reference is missing.
    EXPECT_EQ(save(&values, r).outcome, SaveOutcome::CannotOpenReference);
    EXPECT_EQ(prompts.messages, std::vector<std::string>{texts::kCannotOpenReference});
    EXPECT_EQ(readFile(pathOf("out.txt")), "old");

    writeFile("ref.txt", "w 11 00 ; gain\r\n");
    prompts.messages.clear();
    EXPECT_EQ(save(&values, r).outcome, SaveOutcome::Saved);
    // With a reference the output follows the script, not the table: register 11 gets AB and keeps
    // its comment, while the valid register 00 is absent because the script does not name it.
    EXPECT_EQ(readFile(pathOf("out.txt")), "w 11 AB ; gain\r\n");
}

// ---- the panel variant ------------------------------------------------------

PanelUsedMap usedMap() {
    PanelUsedMap m;
    m.deviceAddress = 0x8A;
    // The keys are page * 256 + register: 0x011 is register 11 of page 0, 0x105 is register 05 of
    // page 1. The second is not valid in smallTable(), and register 00 of page 0 is valid but not
    // used here, so the tests can tell the two conditions apart.
    m.used[0x011] = true;
    // The comment carries its own leading spaces and semicolon; the Downloadable form appends it
    // to the register line as it is.
    m.comment[0x011] = "  ; Gain, Mode";
    m.used[0x105] = true;
    m.comment[0x105] = "  ; Level";
    return m;
}

TEST(PanelFormats, TableShowsEveryPageWithUsedRegistersOnly) {
    std::string expected = kTitle;
    // The page number has one digit here and two in the plain table, and the padding differs too,
    // 46 spaces against 44, so the two headings are not interchangeable.
    expected += " (Page 0)" + std::string(46, ' ') + "\r\n" + kHeader;
    // Register 00 is valid with the value 12, yet it shows as dashes because the panel does not
    // use it. On page 1 register 05 shows its 55 without being valid.
    expected += row(0, kEmptyRow) + row(1, withCell(1, "AB"));
    for (int r = 2; r < 16; ++r)
        expected += row(r, kEmptyRow);
    expected += "\r\n";
    expected += " (Page 1)" + std::string(46, ' ') + "\r\n" + kHeader;
    expected += row(0, withCell(5, "55"));
    for (int r = 1; r < 16; ++r)
        expected += row(r, kEmptyRow);
    expected += "\r\n";
    EXPECT_EQ(PanelTableText(smallTable(), usedMap(), kTime), expected);
}

TEST(PanelFormats, DownloadableAndFirmware) {
    RegisterValues v = smallTable();
    // The forms treat an unused page differently. Downloadable leaves only a blank line for page
    // 2, the second one at the end, while Firmware still writes its page line.
    v.resize(3); // page 2 used by nothing
    EXPECT_EQ(PanelDownloadableText(v, usedMap(), 0xFF, true),
              joined({"c 8A", "w FF 00  ;--- Page 0", "w 11 AB  ; Gain, Mode", "",
                      "w FF 01  ;--- Page 1", "w 05 55  ; Level", "", ""}));
    // The flag governs only the register comments; the page lines keep theirs.
    EXPECT_EQ(PanelDownloadableText(v, usedMap(), 0xFF, false),
              joined({"c 8A", "w FF 00  ;--- Page 0", "w 11 AB", "", "w FF 01  ;--- Page 1",
                      "w 05 55", "", ""}));
    // The Firmware form has no line for the device address and no register comments.
    EXPECT_EQ(PanelFirmwareText(v, usedMap(), 0xFF),
              joined({"0xFF, 0x00,  //; Page 0", "0x11, 0xAB,", "", "0xFF, 0x01,  //; Page 1",
                      "0x05, 0x55,", "", "0xFF, 0x02,  //; Page 2", ""}));
}

TEST(PanelFormats, PagesFromSixteenOnHaveNoUsedEntries) {
    PanelUsedMap m;
    // Pages outside 0 to 15 and registers outside 0 to 255 must answer false and not reach an
    // entry. Register 256 of page 0 in particular must not pass for register 0 of page 1.
    EXPECT_FALSE(m.isUsed(16, 0));
    EXPECT_FALSE(m.isUsed(0, 256));
    EXPECT_FALSE(m.isUsed(-1, 0));
    RegisterValues v;
    v.resize(20);
    // Nothing is used, so no register line may appear on any of the 20 pages. The pair searched
    // for is what register 00 with the value 0 would give; page lines do not match, as they begin
    // with 0xFF.
    EXPECT_EQ(PanelFirmwareText(v, m, 0xFF).find("0x00, 0x00,\r\n"), std::string::npos);
}

// Adds nothing to the fixture and only gives the panel tests a suite name of their own.
class PanelFlow : public SaveFlow {};

TEST_F(PanelFlow, ViewWithoutSaveToFileShowsTheTextAndLeavesNoFile) {
    PanelSaveOptions o;
    o.format = SaveFormat::Downloadable;
    o.saveToFile = false;
    o.view = true;
    const PanelSaveResult r =
        SavePanelRegisters(&values, usedMap(), o, settings, folder(), kTime, prompts);
    ASSERT_TRUE(r.ok);
    // The lines come without their CR LF, and the text's final line ending adds no further entry:
    // the one empty string at the end is the blank line after page 1.
    EXPECT_EQ(r.viewLines, (std::vector<std::string>{"c 8A", "w FF 00  ;--- Page 0", "w 11 AB", "",
                                                     "w FF 01  ;--- Page 1", "w 05 55", ""}));
    EXPECT_TRUE(folderEntries().empty());
}

TEST_F(PanelFlow, SaveToFileAppendsTxtAndReportsFailures) {
    PanelSaveOptions o;
    o.fileName = "panel";
    o.view = false;
    PanelSaveResult r =
        SavePanelRegisters(&values, usedMap(), o, settings, folder(), kTime, prompts);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.fileName, "panel.txt");
    EXPECT_TRUE(r.viewLines.empty());
    // The options name no format and do not set saveToFile, so this also pins their defaults: a
    // Table, written to the file.
    EXPECT_EQ(readFile(pathOf("panel.txt")), PanelTableText(values, usedMap(), kTime));

    r = SavePanelRegisters(nullptr, usedMap(), o, settings, folder(), kTime, prompts);
    EXPECT_FALSE(r.ok);
    // The same options are used again with a folder that does not exist, and the expected message
    // below is built from this name.
    o.fileName = pathOf("no/such/panel.txt");
    r = SavePanelRegisters(&values, usedMap(), o, settings, folder(), kTime, prompts);
    EXPECT_FALSE(r.ok);
    // The messages are never cleared in this test, so the list also shows that the first,
    // successful save gave none.
    EXPECT_EQ(prompts.messages,
              (std::vector<std::string>{texts::kTryAfterOpen, "Cannot open file [" + o.fileName +
                                                                  "]\nNo such file or directory"}));
}

} // namespace
} // namespace zu
