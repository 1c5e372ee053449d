// Registers that were never read have no value: the table shows none, the
// writes send none and the save formats write none, while every register
// that was read comes out as before.
#include "BoardFakes.h"
#include "TempDir.h"

#include "regtable/PanelRegisterSave.h"
#include "regtable/RegTableTexts.h"
#include "regtable/RegisterSave.h"
#include "regtable/RegisterTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>

namespace zu {
namespace {

using test::Bench;

// Page 0: 10 and 11 valid; page 1: 20 and 21 valid. The chip holds 10 = 3A,
// 11 = 3B, 20 = 4A, 21 = 4B.
class Unread : public test::TempDirTest {
  protected:
    // The page register and its bit range are taken from the simulator's first default device, so
    // the page selections the table sends land on the register that the simulated board decodes.
    // The format file is written into the same folder that the state names, because the project
    // refers to it by bare file name.
    RegisterTable& open() {
        bench = std::make_unique<Bench>();
        auto& s = bench->project.link;
        const sim::DeviceConfig d = sim::DefaultMonitorConfig().devices.front();
        s.IncludePage = 1;
        s.TotalPage = 2;
        s.PageIndex = d.pageReg;
        s.PageIndexS = d.pageBitHigh;
        s.PageIndexE = d.pageBitLow;
        bench->state.folder = folder();
        writeFile("regs.fmt", "Page 0 0x10 0x11 Page 1 0x20 0x21");
        bench->project.formatRegisterTable[0] = "regs.fmt";
        bench->project.enFormatRegisterTable[0] = 1;
        // The tuple written out in full gives the braced list its element type; the plain brace
        // groups after it are converted to that type.
        for (auto [page, index, value] :
             {std::tuple{0, 0x10, 0x3A}, {0, 0x11, 0x3B}, {1, 0x20, 0x4A}, {1, 0x21, 0x4B}})
            bench->port.board.setReg(0x88, page, std::uint8_t(index), std::uint8_t(value));
        table = std::make_unique<RegisterTable>(bench->engine, bench->rx, bench->pump,
                                                bench->prompts, bench->project, bench->state);
        return *table;
    }
    // Page 0 read, page 1 never: the state a Read All that stopped part-way
    // leaves behind, without its marks.
    RegisterTable& firstPageRead() {
        // A fresh table stands on page 0, so readPage fetches 10 and 11. The drain lets the
        // replies reach the table, and the log is cleared last so that the set-up traffic does not
        // show up in what a test compares.
        RegisterTable& t = open();
        EXPECT_EQ(t.readPage(), CommandResult::Done);
        t.drain();
        bench->port.lines.clear();
        return t;
    }
    // In the port log a write begins with ")" and a read with "(", so this prefix picks the writes
    // to device 88, page selections included.
    std::vector<std::string> writes() { return bench->port.linesStartingWith(") 88 "); }
    // Page selections go to register ff and depend on how a command moves between pages. Leaving
    // them out lets a test compare just the values sent. The rfind with position 0 is a "starts
    // with" test.
    std::vector<std::string> registerWrites() {
        std::vector<std::string> out;
        for (const auto& l : writes())
            if (l.rfind(") 88 ff", 0) != 0)
                out.push_back(l);
        return out;
    }

    // Members are destroyed in reverse order, so the table goes before the bench whose engine,
    // pump and prompts it was built with. Keep the bench declared first.
    std::unique_ptr<Bench> bench;
    std::unique_ptr<RegisterTable> table;
};

// Follows register 20 of page 1 from no value to a value. Without one the cell holds two blanks
// and the bit row eight, the same widths as a real value. White still tells a valid register from
// 22, which the format file does not list and which is Grey.
TEST_F(Unread, ANeverReadRegisterShowsNoValueUntilItIsRead) {
    RegisterTable& t = open();
    ASSERT_TRUE(t.selectTab(1));
    t.cellFocusIn(0x20);
    EXPECT_EQ(t.cellText(0x20), "  ");
    EXPECT_EQ(t.cellColour(0x20), CellColour::White);
    EXPECT_EQ(t.cellColour(0x22), CellColour::Grey);
    EXPECT_EQ(t.indexPanelText(), "Index: 20 = --");
    EXPECT_EQ(t.bitRow(), "        ");
    t.toggleDisplayDifference();
    EXPECT_EQ(t.cellColour(0x20), CellColour::White) << "no value: nothing to compare";
    t.cellFocusOut(0x20);
    EXPECT_EQ(t.cellText(0x20), "  ");

    // Read once, it shows as every other register.
    bench->engine.SendCommand("( 88 20\r");
    // The read goes straight to the engine and not through a table command, so the value can reach
    // the cell just by way of the received reply. 4A is 0100 1010, which is the bit row expected
    // below. Register 21 stays blank, as one reply fills one register.
    t.drain();
    t.cellFocusIn(0x20);
    EXPECT_EQ(t.cellText(0x20), "4A");
    EXPECT_EQ(t.indexPanelText(), "Index: 20 = 4A");
    EXPECT_EQ(t.bitRow(), "01001010");
    EXPECT_EQ(t.cellText(0x21), "  ");
}

TEST_F(Unread, AReadAllThatStoppedPartWayShowsThePagesNotReachedEmptyAndMissing) {
    RegisterTable& t = open();
    // Page 0: its selection (3 lines) and one range read; nothing after.
    bench->port.silentAfterLines = 4;
    EXPECT_EQ(t.readAll(), CommandResult::TimedOut);
    bench->port.silentAfterLines = -1;
    EXPECT_EQ(t.cellText(0x10), "3A");
    ASSERT_TRUE(t.selectTab(1));
    // Missing sets these apart from the White of the test above, where nobody had asked for the
    // registers yet.
    for (int k : {0x20, 0x21}) {
        EXPECT_EQ(t.cellText(k), "  ") << k;
        EXPECT_EQ(t.cellColour(k), CellColour::Missing) << k;
    }
}

// One write command, run with page 0 read and page 1 not, and what it must send.
struct WriteCase {
    const char* name;
    int tab; // shown when the command runs
    std::function<CommandResult(RegisterTable&)> run;
    std::vector<std::string> written; // register writes, page register aside
    // Valid registers the command covers but skips for want of a value, such as 2 for page 1 with
    // its 20 and 21.
    int notWritten;
};

// GoogleTest finds this overload by argument lookup and prints the case name in failure output in
// place of the raw bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class UnreadWrites : public Unread, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(UnreadWrites, LeaveOutWhatWasNeverRead) {
    const WriteCase& c = GetParam();
    RegisterTable& t = firstPageRead();
    ASSERT_TRUE(t.selectTab(c.tab));
    // Cleared again after the tab change, so the comparison starts at the command under test.
    bench->port.lines.clear();
    EXPECT_EQ(c.run(t), CommandResult::Done);
    EXPECT_EQ(registerWrites(), c.written);
    EXPECT_EQ(t.notWrittenCount(), c.notWritten);
    EXPECT_EQ(t.statusText(), texts::NotWrittenText(c.notWritten));
    EXPECT_TRUE(bench->prompts.messages.empty());
    // Had a blank or a zero been sent for the unread register, the chip's 4A would be gone.
    EXPECT_EQ(bench->port.reg(1, 0x20), 0x4A) << "the chip keeps its value";
}

// The count covers the command's own range: Write Page on page 0 skips nothing, on page 1 it skips
// 20 and 21, and Write All from page 0 still counts those two. Write Difference sends 10 and 11
// because no reference was taken in this set-up, so neither can pass as unchanged.
INSTANTIATE_TEST_SUITE_P(
    Commands, UnreadWrites,
    ::testing::Values(
        WriteCase{"WritePageOfAPageRead",
                  0,
                  [](RegisterTable& t) { return t.writePage(); },
                  {") 88 10 3a\r", ") 88 11 3b\r"},
                  0},
        WriteCase{
            "WritePageOfAPageNeverRead", 1, [](RegisterTable& t) { return t.writePage(); }, {}, 2},
        WriteCase{"WriteAll",
                  0,
                  [](RegisterTable& t) { return t.writeAll(); },
                  {") 88 10 3a\r", ") 88 11 3b\r"},
                  2},
        WriteCase{"WriteDifference",
                  0,
                  [](RegisterTable& t) { return t.writeDifference(); },
                  {") 88 10 3a\r", ") 88 11 3b\r"},
                  2}),
    [](const auto& info) { return info.param.name; });

// The count describes the last command alone. Write All leaves out 20 and 21, and the read that
// follows must reset both the number and the text, or the status would speak of an older command.
TEST_F(Unread, TheNextCommandClearsTheCountOfRegistersLeftOut) {
    RegisterTable& t = firstPageRead();
    t.writeAll();
    EXPECT_EQ(t.statusText(), "2 not written (never read)");
    t.readPage();
    EXPECT_EQ(t.notWrittenCount(), 0);
    EXPECT_EQ(t.statusText(), "");
}

TEST_F(Unread, EditsMadeFromNoValueSendNothing) {
    RegisterTable& t = firstPageRead();
    ASSERT_TRUE(t.selectTab(1));
    t.cellFocusIn(0x20);
    bench->port.lines.clear();
    // Enter, the step keys, the wheel and a bit click all work from the present value, so with
    // none there is nothing to send. The step keys also report themselves as not handled.
    t.cellKey(0x20, RegisterTable::Key::Enter);
    for (char c : {',', '.', '<', '>'})
        EXPECT_FALSE(t.cellKey(0x20, RegisterTable::Key::Char, c).handled) << c;
    t.wheel(0x20, true);
    t.bitClick(0);
    EXPECT_TRUE(writes().empty());
    // A value typed in full, and a read, still go out.
    t.cellKey(0x20, RegisterTable::Key::Char, '5');
    t.cellKey(0x20, RegisterTable::Key::Char, 'C');
    t.cellKey(0x20, RegisterTable::Key::Escape);
    // The log has not been cleared since before the first key, so this exact list also proves that
    // the earlier keys sent no reads either. The two digits give the write of 5c, and the read
    // follows it.
    EXPECT_EQ(bench->port.lines, (std::vector<std::string>{") 88 20 5c\r", "( 88 20\r"}));
    t.drain();
    EXPECT_EQ(t.cellText(0x20), "5C");
}

TEST_F(Unread, AReferenceIsTakenOnlyFromValuesRead) {
    RegisterTable& t = firstPageRead();
    t.setCurrentAsReference();
    EXPECT_EQ(t.values().referenceValue(0, 0x10), 0x3A);
    // -1 stands for "no reference", which no byte value from 0 to FF can be mistaken for.
    EXPECT_EQ(t.values().referenceValue(1, 0x20), -1);
}

// ---- the save formats -----------------------------------------------------------

// Page 0: 10 = 3A read, 11 valid and never read; page 1: 20 valid, never read.
RegisterValues partlyRead() {
    RegisterValues v;
    v.resize(2);
    // The key is page times 0x100 plus register, so 0x120 is register 20 of page 1. Marking a
    // register valid gives it no value; that takes the setCurrent below.
    v.valid[0x010] = v.valid[0x011] = v.valid[0x120] = 1;
    v.setCurrent(0, 0x10, 0x3A);
    return v;
}

// Every entry gets its own CR LF, so a closing "" in an expected list stands for a blank line at
// the end of the output.
std::string lines(const std::vector<std::string>& ls) {
    std::string s;
    for (const auto& l : ls)
        s += l + "\r\n";
    return s;
}

// The row of a Table's page block (counted from 0) that begins with label.
std::string tableRow(const std::string& text, const std::string& label, int block) {
    std::size_t at = 0;
    // Starting one past the last match moves the search on to the next block. For label 20 and
    // block 1 the first hit is the row of page 0 and the second that of page 1. This relies on the
    // label heading one row per block; too few hits give an empty string.
    for (int b = 0; b <= block && at != std::string::npos; ++b)
        at = text.find("\r\n  " + label + " |", at + 1);
    return at == std::string::npos ? "" : text.substr(at + 2, text.find("\r\n", at + 2) - at - 2);
}

// The save function turns the partly read values into text, and the check holds the full
// expectation for that format.
struct SaveCase {
    const char* name;
    std::function<std::string(const RegisterValues&)> save;
    std::function<void(const std::string&)> check;
};

void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

class UnreadSaves : public ::testing::TestWithParam<SaveCase> {};

TEST_P(UnreadSaves, WriteOnlyWhatWasRead) {
    GetParam().check(GetParam().save(partlyRead()));
}

// Eight cells of three characters. In the expected row of 10, substr(6) drops two of them to make
// room for "3A --", which leaves 2 + 6 = 8 cells.
const std::string kDashes8 = " -- -- -- -- -- -- -- --";

INSTANTIATE_TEST_SUITE_P(
    Formats, UnreadSaves,
    ::testing::Values(
        SaveCase{"Table", [](const RegisterValues& v) { return TableText(v, SaveTime{}); },
                 [](const std::string& out) {
                     // Both pages keep their block; 11 and 20 show "--".
                     EXPECT_EQ(tableRow(out, "10", 0),
                               "  10 | 3A --" + kDashes8.substr(6) + " =" + kDashes8);
                     EXPECT_NE(out.find(" (Page 01)"), std::string::npos);
                     EXPECT_EQ(tableRow(out, "20", 1), "  20 |" + kDashes8 + " =" + kDashes8);
                 }},
        SaveCase{"Downloadable",
                 [](const RegisterValues& v) { return DownloadableText(v, 0xFF, false); },
                 [](const std::string& out) {
                     // Page 1 gets no page line at all, since its one valid register was never
                     // read.
                     EXPECT_EQ(out, lines({"w FF 00  ; Page 00", "w 10 3A", ""}));
                 }},
        SaveCase{"DownloadableOnlyDifference",
                 [](const RegisterValues& v) { return DownloadableText(v, 0xFF, true); },
                 [](const std::string& out) {
                     // No reference was set, so 10 counts as different and is kept.
                     EXPECT_EQ(out, lines({"w FF 00  ; Page 00", "w 10 3A", ""}));
                 }},
        SaveCase{"Firmware", [](const RegisterValues& v) { return FirmwareText(v, 0xFF, false); },
                 [](const std::string& out) {
                     EXPECT_EQ(out, lines({"0xFF, 0x00,  //; Page 0", "0x10, 0x3A,", ""}));
                 }},
        SaveCase{"ReferenceKeepsItsValueForRegistersNeverRead",
                 [](const RegisterValues& v) {
                     // Five different fates: 10 was read and takes 3A; 11 is valid but unread and
                     // keeps 77 with its comment; the page line passes through; 20 is unread on
                     // page 1 and keeps 55; 30 is not valid and keeps 66.
                     std::istringstream in(
                         lines({"w 10 00", "w 11 77 ; gain", "w FF 01", "w 20 55", "w 30 66"}));
                     PageSettings s;
                     s.pageBitHigh = 1;
                     s.pageBitLow = 0;
                     return RewriteReference(in, v, s, false, false);
                 },
                 [](const std::string& out) {
                     EXPECT_EQ(out, lines({"w 10 3A", "w 11 77 ; gain", "w FF 01", "w 20 55",
                                           "w 30 66"}));
                 }},
        SaveCase{"ReferenceInFirmwareOnlyDifference",
                 [](const RegisterValues& v) {
                     // Here 10 goes from 00 to 3A and is written. Register 11 is dropped and not
                     // kept as above, because without a value no difference can be shown.
                     std::istringstream in(lines({"w 10 00", "w 11 77"}));
                     return RewriteReference(in, v, PageSettings{}, true, true);
                 },
                 [](const std::string& out) { EXPECT_EQ(out, lines({"0x10, 0x3A,"})); }},
        SaveCase{"PanelTable",
                 [](const RegisterValues& v) {
                     PanelUsedMap m;
                     m.used[0x010] = m.used[0x011] = true;
                     return PanelTableText(v, m, SaveTime{});
                 },
                 [](const std::string& out) {
                     EXPECT_EQ(tableRow(out, "10", 0),
                               "  10 | 3A --" + kDashes8.substr(6) + " =" + kDashes8);
                 }},
        SaveCase{"PanelDownloadable",
                 [](const RegisterValues& v) {
                     PanelUsedMap m;
                     m.used[0x010] = m.used[0x011] = m.used[0x120] = true;
                     return PanelDownloadableText(v, m, 0xFF, false);
                 },
                 [](const std::string& out) {
                     EXPECT_EQ(out, lines({"c 88", "w FF 00  ;--- Page 0", "w 10 3A", "", ""}));
                 }},
        SaveCase{"PanelFirmware",
                 [](const RegisterValues& v) {
                     PanelUsedMap m;
                     // Register 10 has a value but is not marked used, while the two used
                     // registers have none. No value line may appear, yet this format still writes
                     // both page headings.
                     m.used[0x011] = m.used[0x120] = true;
                     return PanelFirmwareText(v, m, 0xFF);
                 },
                 [](const std::string& out) {
                     EXPECT_EQ(out, lines({"0xFF, 0x00,  //; Page 0", "", "0xFF, 0x01,  //; Page 1",
                                           ""}));
                 }}),
    [](const auto& info) { return info.param.name; });

class UnreadSaveFlow : public test::TempDirTest {};

TEST_F(UnreadSaveFlow, NothingReadIsNothingToSave) {
    RegisterValues v;
    v.resize(2);
    v.valid[0x010] = 1;
    test::RecordingPrompts prompts;
    SaveRegistersRequest r;
    r.fileName = "out.txt";
    // A valid register alone is not enough to save. The messages are cleared in each round so that
    // every format must give exactly one prompt of its own.
    for (SaveFormat f : {SaveFormat::Table, SaveFormat::Downloadable, SaveFormat::Firmware}) {
        r.format = f;
        prompts.messages.clear();
        EXPECT_EQ(SaveRegisters(&v, r, LinkSettings{}, folder(), SaveTime{}, prompts).outcome,
                  SaveOutcome::NoTable);
        EXPECT_EQ(prompts.messages, std::vector<std::string>{texts::kTryAfterOpen});
    }
    EXPECT_FALSE(std::filesystem::exists(pathOf("out.txt")));

    // Zero is a value like any other once it has been read. The request still carries Firmware,
    // the last format of the loop, so the file is compared with that text.
    v.setCurrent(0, 0x10, 0x00);
    EXPECT_EQ(SaveRegisters(&v, r, LinkSettings{}, folder(), SaveTime{}, prompts).outcome,
              SaveOutcome::Saved);
    EXPECT_EQ(readFile(pathOf("out.txt")), FirmwareText(v, 0xFF, false));
}

} // namespace
} // namespace zu
