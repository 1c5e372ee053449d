// The register table core against the emulator's monitor in-process: runs,
// page selection, the wait pass and its limits, keys, the bit row, colours,
// and settings that change under an open table.
#include "BoardFakes.h"
#include "TempDir.h"

#include "board/RegisterCommands.h"
#include "regtable/RegTableTexts.h"
#include "regtable/RegisterTable.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <memory>

namespace zu {
namespace {

using test::Bench;
using test::Chip;

// Upper-case digits, as the cells show them; the command lines use lower case.
std::string hex2(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v);
    return b;
}

// "0xA 0xB ..." for first..last.
std::string regs(int first, int last) {
    std::string s;
    for (int i = first; i <= last; ++i) {
        char b[8];
        std::snprintf(b, sizeof b, "0x%02x ", i);
        s += b;
    }
    // The trailing blank stays, so that two lists can be joined with + and still be separate
    // tokens.
    return s;
}

// Records the callbacks in the order they arrive, so a test can tell that a refused command was
// not announced or that the tabs were rebuilt just once.
struct RecordingView : IRegisterTableView {
    std::vector<TableCommand> started, finished;
    int cellChanges = 0, tabChanges = 0;
    void cellChanged(int, bool) override { ++cellChanges; }
    void tabsChanged() override { ++tabChanges; }
    void commandStarted(TableCommand c) override { started.push_back(c); }
    void commandFinished(TableCommand c) override { finished.push_back(c); }
};

// Fixture for one board and one table on it. A test calls makeBoard() first, changes settings or
// calls definitions() if it needs to, then open(), which builds the table from all of these.
class Table : public test::TempDirTest {
  protected:
    // A bench whose 0x88 is the given chip; the project's settings follow it.
    void makeBoard(sim::MonitorConfig config = sim::DefaultMonitorConfig()) {
        // The bench's folder is replaced by the temporary one so that bare definition names
        // resolve to files the test has written.
        bench = std::make_unique<Bench>(config);
        bench->state.folder = folder();
        auto& s = bench->project.link;
        // The config must hold at least one device, since front() of an empty list is undefined.
        const auto& d = config.devices.front();
        s.IncludePage = d.pages > 1 ? 1 : 0;
        s.TotalPage = d.pages;
        s.PageIndex = d.pageReg;
        // PageIndexS takes the high bit of the page field and PageIndexE the low one.
        s.PageIndexS = d.pageBitHigh;
        s.PageIndexE = d.pageBitLow;
    }
    // Enables one definition file in slot 0. A table that is already open does not see it at once;
    // call this before open().
    void definitions(const std::string& text) {
        writeFile("regs.fmt", text);
        bench->project.formatRegisterTable[0] = "regs.fmt";
        bench->project.enFormatRegisterTable[0] = 1;
    }
    // Builds a fresh table and destroys the one before, so a reference from an earlier call must
    // not be used afterwards. The view is attached after construction and hears nothing from the
    // constructor.
    RegisterTable& open() {
        table = std::make_unique<RegisterTable>(bench->engine, bench->rx, bench->pump,
                                                bench->prompts, bench->project, bench->state);
        table->setView(&view);
        return *table;
    }
    std::vector<std::string> lines(const std::string& prefix) {
        return bench->port.linesStartingWith(prefix);
    }
    // Sends a line as the terminal or a script would, then lets the timer run.
    void typed(const std::string& line) {
        // The reply is taken in by drain(), not by sending: without it the cells would still show
        // the old state.
        bench->engine.SendCommand(line);
        table->drain();
    }

    // Declared before the table so that it is destroyed after it: the table is built on the
    // bench's engine, pump, prompts and project.
    std::unique_ptr<Bench> bench;
    std::unique_ptr<RegisterTable> table;
    RecordingView view;
};

// Page 0 has no valid register here, so page 1 gets the only tab and is shown first. In the hint,
// 105 is page 1 followed by index 05, and FFFFFFFF is the missing reference, -1, as 32 bits.
TEST_F(Table, OpensWithoutSendingAndWithGreyEmptyCells) {
    makeBoard();
    definitions("Page 1 0x10");
    RegisterTable& t = open();
    EXPECT_TRUE(bench->port.lines.empty());
    EXPECT_EQ(t.pageList(), std::vector<int>{1});
    EXPECT_EQ(t.displayedPage(), 1);
    EXPECT_EQ(t.cellText(0x10), "  ");
    EXPECT_EQ(t.cellColour(0x10), CellColour::Grey);
    EXPECT_EQ(t.values().referenceValue(1, 0x10), -1);
    EXPECT_EQ(t.cellMouseHint(5), " 105\n(FFFFFFFF)");
    EXPECT_EQ(RegisterTable::cellHint(0x3C), "3C");
}

// A project made on Windows names its definition file with '\\'; one that
// cannot be opened is named in one warning instead of making every register
// valid without a word.
TEST_F(Table, DefinitionFilesWithWindowsSeparatorsAreFoundAndMissingOnesAreNamed) {
    makeBoard();
    writeFile("tables/regs.txt", "0x10 0x11");
    bench->project.formatRegisterTable[0] = "tables\\regs.txt";
    bench->project.enFormatRegisterTable[0] = 1;
    RegisterTable& t = open();
    EXPECT_EQ(std::count(t.values().valid.begin(), t.values().valid.end(), 1), 2);
    EXPECT_TRUE(t.values().isValid(0, 0x10) && t.values().isValid(0, 0x11));
    EXPECT_TRUE(bench->prompts.messages.empty());

    // Slot 0 still names a readable file, so the warning lists the two missing ones and the two
    // valid registers stay. Slot 3 must not appear, as its flag is off.
    bench->project.formatRegisterTable[1] = "missing.fmt";
    bench->project.enFormatRegisterTable[1] = 1;
    bench->project.formatRegisterTable[2] = "gone\\too.fmt";
    bench->project.enFormatRegisterTable[2] = 1;
    bench->project.formatRegisterTable[3] = "off.fmt"; // not enabled: not opened
    open();
    EXPECT_EQ(bench->prompts.messages,
              std::vector<std::string>{"Cannot open register table definition files:\n" + folder() +
                                       "missing.fmt: No such file or directory\n" + folder() +
                                       "gone/too.fmt: No such file or directory"});
    // Goes through the member because t refers to the table that open() has just replaced.
    EXPECT_EQ(std::count(table->values().valid.begin(), table->values().valid.end(), 1), 2);

    // An empty name is skipped without a complaint although its flag is still set. With that, no
    // enabled file can be read, and the one warning also has to say that every register now counts
    // as valid.
    bench->prompts.messages.clear();
    bench->project.formatRegisterTable[0] = "";
    open();
    EXPECT_EQ(bench->prompts.messages.size(), 1u);
    EXPECT_NE(bench->prompts.messages[0].find("\nEvery register of every page counts as valid."),
              std::string::npos);
}

// Two blocks of sixteen registers with a gap between them take two range reads. One read from 00
// to 2f would also fetch the registers of the gap, which are not valid.
TEST_F(Table, EachRunOfValidRegistersIsOneRangeRead) {
    makeBoard();
    definitions(regs(0x00, 0x0F) + regs(0x20, 0x2F));
    RegisterTable& t = open();
    EXPECT_EQ(t.readPage(), CommandResult::Done);
    EXPECT_EQ(lines("&"), (std::vector<std::string>{"& 88 00 0f\r", "& 88 20 2f\r"}));
    // The page is selected first: the page register is read until two reads
    // agree, then written.
    ASSERT_GE(bench->port.lines.size(), 3u);
    EXPECT_EQ(bench->port.lines[0], "( 88 ff\r");
    EXPECT_EQ(bench->port.lines[1], "( 88 ff\r");
    EXPECT_EQ(bench->port.lines[2], ") 88 ff 00\r");
    for (int i : {0x00, 0x0F, 0x20, 0x2F})
        EXPECT_EQ(t.cellText(i), hex2(bench->port.reg(0, i))) << i;
    // Register 10 lies in the gap between the runs and must stay blank.
    EXPECT_EQ(t.cellText(0x10), "  ");
    EXPECT_EQ(t.cellColour(0x2F), CellColour::White);
    EXPECT_EQ(view.started, std::vector<TableCommand>{TableCommand::ReadPage});
    EXPECT_EQ(view.finished, view.started);
    EXPECT_TRUE(bench->prompts.messages.empty());
}

// The first part ends a run one short of FF and the second has a run at each end of the page. A
// run of one register is sent with the same first and last index, and the run at FF must stop
// there rather than go on past the page.
TEST_F(Table, RunsEndWhereTheValidRegistersEnd) {
    // One page, so that FF is a plain register.
    makeBoard(Chip(1));
    definitions(regs(0xF0, 0xFE));
    open().readPage();
    EXPECT_EQ(lines("&"), std::vector<std::string>{"& 88 f0 fe\r"});

    makeBoard(Chip(1));
    definitions("0x00 0xff");
    RegisterTable& t = open();
    EXPECT_EQ(t.readAll(), CommandResult::Done);
    EXPECT_EQ(lines("&"), (std::vector<std::string>{"& 88 00 00\r", "& 88 ff ff\r"}));
    t.drain(); // a lone register's reply is the timer's
    EXPECT_EQ(t.cellText(0xFF), hex2(bench->port.reg(0, 0xFF)));
    EXPECT_TRUE(lines(") 88 ff").empty()) << "no page traffic with pages off";
}

// The page register starts at old, page is the tab to select, and written is the one write line
// that may go out.
struct SelectCase {
    int high, low, pages, old, page;
    const char* written;
};

// Cases print as their fields, not as raw bytes.
void PrintTo(const SelectCase& c, std::ostream* os) {
    *os << "bits " << c.high << ".." << c.low << ", " << c.pages << " pages, old " << c.old
        << ", page " << c.page;
}

class PageSelection : public Table, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(PageSelection, KeepsTheBitsOutsideThePageField) {
    const SelectCase c = GetParam();
    makeBoard(Chip(c.pages, c.high, c.low));
    // Set straight on the board, so no line is sent and the table has to find the value out by
    // reading.
    bench->port.board.setReg(0x88, 0, 0xFF, std::uint8_t(c.old));
    definitions("Page 0 0x01 Page 1 0x01 Page 2 0x01 Page 3 0x01");
    RegisterTable& t = open();
    // selectTab() takes the position of a tab. The definitions give each page of the chip a
    // register, so here position and page number agree.
    ASSERT_TRUE(t.selectTab(c.page));
    EXPECT_EQ(lines(") 88 ff"), std::vector<std::string>{c.written});
    EXPECT_EQ(t.chipPage(), c.page);
    EXPECT_EQ(t.displayedPage(), c.page);
    EXPECT_EQ(t.pagePanelText(), "Page: " + std::to_string(c.page));
}

// For bits 5..4 the mask is 0x30: 0xFF without it is 0xCF, and page 2 shifted up by four adds
// 0x20, which gives 0xEF. Writing just the page number would wipe the other six bits.
INSTANTIATE_TEST_SUITE_P(Fields, PageSelection,
                         ::testing::Values(SelectCase{1, 0, 4, 0xA5, 2, ") 88 ff a6\r"},
                                           SelectCase{5, 4, 4, 0xFF, 2, ") 88 ff ef\r"},
                                           SelectCase{0, 0, 2, 0x00, 1, ") 88 ff 01\r"}));

// The page register's other bits go back to the chip as read, so a read-back
// lost or damaged on the line must never be what is written: the value
// counts once two reads in a row agree, and the page once the write reads
// back with it. Each case gives what becomes of the page register's answers
// in turn ("" lost, "ok" as sent, else the line that arrives instead).
struct NoisyPageCase {
    const char* name;
    std::vector<std::string> answers;
    const char* written; // every write line sent, "" when none may be sent
    bool selected;
};

void PrintTo(const NoisyPageCase& c, std::ostream* os) {
    *os << c.name;
}

class NoisyPageSelection : public Table, public ::testing::WithParamInterface<NoisyPageCase> {};

// The register starts at 0xA4, so page 2 in bits 1..0 makes it 0xA6. If a damaged 0x5A had been
// trusted, 0x5A would have gone back to the chip in place of 0xA6, changing bits that have nothing
// to do with the page.
TEST_P(NoisyPageSelection, WritesOnlyWhatTwoReadsAgreedOn) {
    const NoisyPageCase c = GetParam();
    makeBoard(Chip(4, 1, 0));
    bench->port.board.setReg(0x88, 0, 0xFF, 0xA4);
    definitions("Page 0 0x01 Page 1 0x01 Page 2 0x01");
    RegisterTable& t = open();
    std::size_t answer = 0;
    bench->port.damageReply = [&](std::string out) {
        // Read-backs after a write match this too, so they also use up an answer. Once the list is
        // used up, replies pass through as sent.
        if (out.find("<R>88[ff]=") == std::string::npos || answer >= c.answers.size())
            return out;
        const std::string& a = c.answers[answer++];
        // The prompt is kept behind a lost or damaged line, so the board still looks finished and
        // only the value is missing.
        return a == "ok" ? out : a + "\r\nI2C[88]>";
    };
    // True means that the tab change was accepted, not that the chip followed; chipPage() tells
    // the latter, with -1 for unknown.
    ASSERT_TRUE(t.selectTab(2));
    std::string written;
    for (const std::string& l : lines(") 88 ff"))
        written += l;
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(t.chipPage(), c.selected ? 2 : -1);
    // In WriteNotReadBack the chip did change to 0xA6, yet the table may not count on it, because
    // no read-back showed it. The first character of written is zero in the cases where no write
    // is allowed.
    EXPECT_EQ(bench->port.reg(0, 0xFF), c.written[0] ? 0xA6 : 0xA4);

    // An edit on a page that could not be selected is not sent: it could
    // land on another page's register.
    bench->port.damageReply = [](std::string out) {
        return out.find("<R>88[ff]=") == std::string::npos ? out : std::string("\r\nI2C[88]>");
    };
    // From here on page register read-backs are lost. If the page is already known the edit needs
    // none and goes out; if not, selecting page 2 has to fail first and hold the edit back.
    bench->port.lines.clear();
    t.setCurrentValue(2, 0x01, 0x40);
    t.cellFocusIn(0x01);
    t.cellKey(0x01, RegisterTable::Key::Char, '.');
    EXPECT_EQ(lines(") 88 01").size(), c.selected ? 1u : 0u);
    EXPECT_EQ(bench->prompts.messages.empty(), c.selected);
    if (!c.selected) {
        EXPECT_EQ(bench->prompts.messages.back(),
                  "fake: page 2 not selected: no two read-backs of page register FF in a row "
                  "agreed");
    }
}

// ReadsDisagreeThrice also bounds the attempts. Its fourth answer is whole, and a fifth read would
// pass through whole as well and agree with it, so the table must have given up by then. In
// WriteNotReadBack the first two answers settle the value, and the last two are the lost
// read-backs of the two writes.
INSTANTIATE_TEST_SUITE_P(
    Faults, NoisyPageSelection,
    ::testing::Values(
        NoisyPageCase{"Clean", {}, ") 88 ff a6\r", true},
        NoisyPageCase{"FirstReadLost", {""}, ") 88 ff a6\r", true},
        NoisyPageCase{"FirstReadDamaged", {"<R>88[ff]=5a"}, ") 88 ff a6\r", true},
        NoisyPageCase{
            "ReadsDisagreeThrice", {"<R>88[ff]=5a", "ok", "<R>88[ff]=00", "ok"}, "", false},
        NoisyPageCase{"EveryReadLost", {"", "", "", ""}, "", false},
        // The write went out, but its read-back never showed the page.
        NoisyPageCase{"WriteNotReadBack", {"ok", "ok", "", ""}, ") 88 ff a6\r) 88 ff a6\r", false}),
    [](const auto& info) { return info.param.name; });

TEST_F(Table, APageRegisterReplyBeyondTheLastPageMeansTheLastPage) {
    makeBoard(Chip(4, 1, 0));
    // Makes the project know fewer pages than the chip has. Register value 0x03 then means page 3,
    // and using it unchecked would index past the two pages of values.
    bench->project.link.TotalPage = 2;
    RegisterTable& t = open();
    bench->port.board.setReg(0x88, 0, 0xFF, 0x03);
    typed("( 88 ff\r");
    EXPECT_EQ(t.chipPage(), 1);
    // The byte itself is stored unchanged; only the page it stands for is limited.
    EXPECT_EQ(t.values().currentValue(1, 0xFF), 0x03);
}

TEST_F(Table, TrafficFromElsewhereUpdatesTheShownPage) {
    makeBoard();
    RegisterTable& t = open();
    typed("( 88 12\r");
    EXPECT_EQ(t.cellText(0x12), hex2(bench->port.reg(0, 0x12)));
    EXPECT_EQ(view.cellChanges, 1);
    // Another device's reply touches nothing.
    typed("( 8a 13\r");
    EXPECT_EQ(t.cellText(0x13), "  ");
    // The other device's reply was still consumed. Had it been left in the ring, the table would
    // meet it again on the next pass.
    EXPECT_EQ(t.readPosition(), bench->ring.writePos());
}

// Without a known page a reply cannot be assigned: register 12 exists on both pages, and storing
// it under the shown one could put a foreign value there.
TEST_F(Table, RepliesWhileTheChipPageIsUnknownAreDiscarded) {
    makeBoard();
    RegisterTable& t = open();
    t.deactivated();
    EXPECT_EQ(t.chipPage(), -1);
    typed("( 88 12\r");
    EXPECT_EQ(t.cellText(0x12), "  ");
    EXPECT_EQ(t.values().currentValue(0, 0x12), 0);
    // A reply from the page register tells the page again.
    typed("( 88 ff\r( 88 12\r");
    // The page register is read first in that line, so its reply makes page 0 known before the
    // reply for register 12 arrives.
    EXPECT_EQ(t.chipPage(), 0);
    EXPECT_EQ(t.cellText(0x12), hex2(bench->port.reg(0, 0x12)));
}

TEST_F(Table, LosingActivationDuringACommandTakesEffectWhenItEnds) {
    makeBoard();
    RegisterTable& t = open();
    // Deactivates on every event pass, that is, in the middle of the reads. If the page were
    // forgotten at once, the replies still to come would be discarded and the values below would
    // be missing.
    bench->pump.onEvents = [&] { t.deactivated(); };
    EXPECT_EQ(t.readAll(), CommandResult::Done);
    bench->pump.onEvents = nullptr;
    for (int page : {0, 1})
        EXPECT_EQ(t.values().currentValue(page, 0x40), bench->port.reg(page, 0x40)) << page;
    // The deactivation was held back, not lost: the page counts as unknown once the command is
    // over.
    EXPECT_EQ(t.chipPage(), -1);
}

TEST_F(Table, ReadAllVisitsEveryTabAndComesBackToTheSelectedOne) {
    makeBoard();
    RegisterTable& t = open();
    ASSERT_TRUE(t.selectTab(1));
    // Drops the lines of the tab selection, leaving just those of Read All.
    bench->port.lines.clear();
    EXPECT_EQ(t.readAll(), CommandResult::Done);
    // One full range for each of the two pages, as no definitions are given and every register is
    // valid.
    EXPECT_EQ(lines("&"), (std::vector<std::string>{"& 88 00 ff\r", "& 88 00 ff\r"}));
    EXPECT_EQ(t.displayedTab(), 1);
    EXPECT_EQ(t.chipPage(), 1);
    // FE stands in for the end of the page because FF is the page register, whose value changes as
    // the pages are selected.
    for (int page : {0, 1})
        for (int i : {0x00, 0x7F, 0xFE})
            EXPECT_EQ(t.values().currentValue(page, i), bench->port.reg(page, i)) << page << i;
}

TEST_F(Table, WriteAllAndWritePageWriteCurrentValues) {
    makeBoard();
    definitions("Page 0 0x10 0x11 Page 1 0x20");
    RegisterTable& t = open();
    t.setCurrentValue(0, 0x10, 0xA1);
    t.setCurrentValue(0, 0x11, 0xA2);
    t.setCurrentValue(1, 0x20, 0xB1);
    EXPECT_EQ(t.writeAll(), CommandResult::Done);
    EXPECT_EQ(bench->port.reg(0, 0x10), 0xA1);
    EXPECT_EQ(bench->port.reg(0, 0x11), 0xA2);
    EXPECT_EQ(bench->port.reg(1, 0x20), 0xB1);
    // Unlike Read All, Write All does not go back to the tab it started from.
    EXPECT_EQ(t.displayedTab(), 1) << "the last page's tab stays";
    // Write Page works on the displayed page, and Write All has left page 1 on show.
    ASSERT_TRUE(t.selectTab(0));
    t.setCurrentValue(0, 0x11, 0x33);
    EXPECT_EQ(t.writePage(), CommandResult::Done);
    EXPECT_EQ(bench->port.reg(0, 0x11), 0x33);
    EXPECT_TRUE(bench->prompts.messages.empty());
}

// An unset reference is -1, which no byte can equal, so each register that was read differs and is
// written with the value it already has.
TEST_F(Table, WriteDifferenceBeforeAnyReferenceWritesEveryRegisterRead) {
    makeBoard();
    definitions("Page 0 0x10 0x11 Page 1 0x20");
    bench->port.board.setReg(0x88, 0, 0x10, 0x01);
    bench->port.board.setReg(0x88, 0, 0x11, 0x5A);
    bench->port.board.setReg(0x88, 1, 0x20, 0x02);
    RegisterTable& t = open();
    EXPECT_EQ(t.readAll(), CommandResult::Done);
    // Page 1 has a single register, and such a run is not waited for; its reply arrives with this
    // call. Without it Write Difference would send an old value for 20.
    t.drain();
    bench->port.lines.clear();
    EXPECT_EQ(t.writeDifference(), CommandResult::Done);
    // The prefix catches registers 10 to 1f, which covers page 0 here and leaves out the page
    // register's lines.
    EXPECT_EQ(lines(") 88 1"), (std::vector<std::string>{") 88 10 01\r", ") 88 11 5a\r"}));
    EXPECT_EQ(lines(") 88 20"), std::vector<std::string>{") 88 20 02\r"});
    EXPECT_EQ(t.displayedTab(), 0);

    // With a reference, only what differs goes out.
    t.setCurrentAsReference();
    // Now page 1 has the only difference, so nothing may go out for page 0.
    t.setCurrentValue(1, 0x20, 0x44);
    bench->port.lines.clear();
    EXPECT_EQ(t.writeDifference(), CommandResult::Done);
    EXPECT_EQ(lines(") 88 1"), std::vector<std::string>{});
    EXPECT_EQ(lines(") 88 20"), std::vector<std::string>{") 88 20 44\r"});
    EXPECT_EQ(bench->port.reg(1, 0x20), 0x44);
}

// The chip still has its pages and only the project setting is off. Reading, writing and a key
// edit are all run, because each of them would select a page first if pages were on.
TEST_F(Table, WithPagesOffThereIsOneTabAndNoPageTraffic) {
    makeBoard();
    bench->project.link.IncludePage = 0;
    RegisterTable& t = open();
    EXPECT_EQ(t.pageList(), std::vector<int>{0});
    EXPECT_EQ(RegisterTable::tabLabel(0, 0), "0");
    t.readAll();
    t.writeAll();
    t.writeDifference();
    t.cellFocusIn(0x20);
    t.cellKey(0x20, RegisterTable::Key::Char, '.');
    EXPECT_TRUE(lines("( 88 ff").empty()) << "no page register read";
    // Register FF is a plain register here: Write All and Write Difference
    // write it once each, as every other.
    EXPECT_EQ(lines(") 88 ff").size(), 2u);
    EXPECT_EQ(lines(") 88 00").size(), 2u);
}

TEST_F(Table, DifferenceColoursFollowTheModeAndTheReference) {
    makeBoard();
    RegisterTable& t = open();
    t.readPage();
    t.toggleDisplayDifference();
    // The page has just been read, yet each value differs from a reference of -1.
    EXPECT_EQ(t.cellColour(0x12), CellColour::Aqua) << "no reference yet: everything differs";
    t.setCurrentAsReference();
    EXPECT_TRUE(t.displayDifference());
    EXPECT_EQ(t.cellColour(0x12), CellColour::White);
    // Changing the board alone does not recolour the cell; the read that follows brings the new
    // value in, and it then differs from the reference.
    bench->port.board.setReg(0x88, 0, 0x12, 0x77);
    typed("( 88 12\r");
    EXPECT_EQ(t.cellColour(0x12), CellColour::Aqua);
    EXPECT_EQ(t.cellColour(0x13), CellColour::White);
    t.toggleDisplayDifference();
    EXPECT_EQ(t.cellColour(0x12), CellColour::White);
    // On page 0 the hint shows the bare index, where page 1 would show 112.
    EXPECT_EQ(t.cellMouseHint(0x12).substr(0, 4), " 12\n");
}

// Cases for editing one cell. They rely on the page having been read first: the chip's page is
// then known, and an edit sends its own line without any page traffic before it.
class Keys : public Table {
  protected:
    // A read page whose register k holds value, with cell k focused.
    RegisterTable& focused(int k, int value) {
        makeBoard();
        // Has to come before the page read, which is what carries the value into the table.
        bench->port.board.setReg(0x88, 0, std::uint8_t(k), std::uint8_t(value));
        RegisterTable& t = open();
        t.readPage();
        t.cellFocusIn(k);
        // Leaves an empty record, so the tests can compare all lines with what their keys sent.
        bench->port.lines.clear();
        return t;
    }
    // Sends the key to the selected cell and then takes in the reply, so that the cell, the data
    // box and the bit row show the read-back.
    void key(char c) {
        table->cellKey(table->selected(), RegisterTable::Key::Char, c);
        table->drain();
    }
};

// The first digit is only text: nothing is sent and the caret moves to the end so that the next
// digit follows it. The second one completes 37 and writes it.
TEST_F(Keys, TwoDigitsWriteOnTheSecond) {
    RegisterTable& t = focused(0x40, 0x5A);
    EXPECT_EQ(t.cellText(0x40), "5A");
    EXPECT_EQ(t.bitRow(), "01011010");
    EXPECT_EQ(t.indexPanelText(), "Index: 40 = 5A");
    auto out = t.cellKey(0x40, RegisterTable::Key::Char, '3');
    EXPECT_TRUE(out.handled && out.caretToEnd);
    EXPECT_EQ(t.cellText(0x40), "3");
    EXPECT_TRUE(bench->port.lines.empty());
    key('7');
    EXPECT_EQ(bench->port.lines, std::vector<std::string>{") 88 40 37\r"});
    EXPECT_EQ(t.cellText(0x40), "37");
    EXPECT_EQ(t.dataText(), "37");
    EXPECT_EQ(t.bitRow(), "00110111") << "the read-back updates the selection";
}

// The single digit typed before Enter is thrown away: the line carries 5a, the value the selection
// held, and the cell returns to it.
TEST_F(Keys, EnterWritesTheSelectedValue) {
    RegisterTable& t = focused(0x40, 0x5A);
    key('3');
    t.cellKey(0x40, RegisterTable::Key::Enter);
    t.drain();
    EXPECT_EQ(bench->port.lines, std::vector<std::string>{") 88 40 5a\r"});
    EXPECT_EQ(t.cellText(0x40), "5A");
}

struct StepCase {
    char key;
    int from, to;
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << "key '" << c.key << "' from " << c.from << " to " << c.to;
}

class StepKeys : public Keys, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepKeys, WrapAndWriteAtOnce) {
    const StepCase c = GetParam();
    RegisterTable& t = focused(0x21, c.from);
    key(c.key);
    char expected[32];
    // The line on the wire has lower-case digits, while the cell is compared in upper case through
    // hex2().
    std::snprintf(expected, sizeof expected, ") 88 21 %02x\r", c.to);
    EXPECT_EQ(bench->port.lines, std::vector<std::string>{expected});
    EXPECT_EQ(t.cellText(0x21), hex2(c.to));
    EXPECT_EQ(t.selectedValue(), c.to);
}

// Comma and period step by one, the angle brackets by sixteen, and results are kept to one byte:
// 0x05 - 0x10 wraps to 0xF5, and 0xF8 + 0x10 = 0x108 becomes 0x08.
INSTANTIATE_TEST_SUITE_P(Steps, StepKeys,
                         ::testing::Values(StepCase{',', 0x00, 0xFF}, StepCase{'.', 0xFF, 0x00},
                                           StepCase{'<', 0x05, 0xF5}, StepCase{'>', 0xF8, 0x08},
                                           StepCase{'.', 0x41, 0x42}));

// Escape and space send one read of the cell each. A letter beyond f and a plus sign are reported
// as not handled and send nothing.
TEST_F(Keys, EscapeAndSpaceReadOtherKeysAreDropped) {
    RegisterTable& t = focused(0x40, 0x5A);
    t.cellKey(0x40, RegisterTable::Key::Escape);
    t.cellKey(0x40, RegisterTable::Key::Char, ' ');
    EXPECT_FALSE(t.cellKey(0x40, RegisterTable::Key::Char, 'g').handled);
    EXPECT_FALSE(t.cellKey(0x40, RegisterTable::Key::Char, '+').handled);
    EXPECT_EQ(bench->port.lines, (std::vector<std::string>{"( 88 40\r", "( 88 40\r"}));
}

// False steps down and true steps up. The drain between them brings 59 back first, so the second
// step returns to 5A.
TEST_F(Keys, WheelActsLikeCommaAndPeriod) {
    RegisterTable& t = focused(0x40, 0x5A);
    t.wheel(0x40, false);
    t.drain();
    t.wheel(0x40, true);
    t.drain();
    EXPECT_EQ(bench->port.lines, (std::vector<std::string>{") 88 40 59\r", ") 88 40 5a\r"}));
}

TEST_F(Keys, AKeyAfterLosingActivationSelectsThePageFirst) {
    RegisterTable& t = focused(0x40, 0x5A);
    t.deactivated();
    key('.');
    // Two agreeing reads and the write select page 0 before the edit goes out. Sent without them,
    // 5b could land on whichever page the chip had been left on.
    EXPECT_EQ(bench->port.lines,
              (std::vector<std::string>{"( 88 ff\r", "( 88 ff\r", ") 88 ff 00\r", ") 88 40 5b\r"}));
    EXPECT_EQ(t.cellText(0x40), "5B") << "the read-back lands: the page is known again";
}

// Register 11 is outside the definitions. It can take the focus, but it shows no value and its
// keys must not reach the chip.
TEST_F(Keys, KeysOnAnInvalidCellAreDropped) {
    makeBoard();
    definitions("0x10");
    RegisterTable& t = open();
    t.cellFocusIn(0x11);
    EXPECT_EQ(t.indexPanelText(), "Index: 11 = --");
    EXPECT_FALSE(t.cellKey(0x11, RegisterTable::Key::Char, '.').handled);
    EXPECT_TRUE(lines(") 88 11").empty());
}

// A half-typed number must not stay behind looking like the register's value, as nothing was
// written.
TEST_F(Keys, LeavingACellPutsTheSelectedValueBack) {
    RegisterTable& t = focused(0x40, 0x5A);
    t.cellKey(0x40, RegisterTable::Key::Char, '3');
    t.cellFocusOut(0x40);
    EXPECT_EQ(t.cellText(0x40), "5A");
}

// Column 0 is bit 7, so the columns run opposite to the bit numbers. 5A with bit 7 inverted is DA,
// inverting bit 6 gives 9A, and doing so again gives DA. Each drain matters, since the next click
// inverts the value that was read back.
TEST_F(Keys, BitRowInvertsOneBitAndEscapeReads) {
    RegisterTable& t = focused(0x40, 0x5A);
    t.bitClick(0); // bit 7 shows 0: set it
    t.drain();
    t.bitClick(1); // bit 6 shows 1: clear it
    t.drain();
    t.bitSpace(); // column 1 again: bit 6 now shows 0
    t.drain();
    t.bitEscape();
    EXPECT_EQ(bench->port.lines, (std::vector<std::string>{") 88 40 da\r", ") 88 40 9a\r",
                                                           ") 88 40 da\r", "( 88 40\r"}));
}

// The box starts empty, ignores x, and returns no index after the first digit. The second digit
// completes A5, but the selected cell remains 40; the index is just handed back to the caller.
TEST_F(Keys, IndexBoxTakesTwoHexDigits) {
    RegisterTable& t = focused(0x40, 0x5A);
    t.addrFocusIn();
    EXPECT_EQ(t.addrText(), "");
    EXPECT_FALSE(t.addrKey('x'));
    EXPECT_FALSE(t.addrKey('a'));
    EXPECT_EQ(t.addrKey('5'), std::optional<int>(0xA5));
    EXPECT_EQ(t.addrText(), "A5");
    EXPECT_EQ(t.selectedCell(), std::optional<int>(0x40));
}

// The table is 16 by 16, with the row in the high digit and the column in the low one. Left of 00
// is therefore 0F in the same row, not FF, and above 03 is F3 in the same column.
TEST(Neighbours, WrapWithinRowAndColumn) {
    EXPECT_EQ(RegisterTable::neighbour(0x00, Direction::Left), 0x0F);
    EXPECT_EQ(RegisterTable::neighbour(0x0F, Direction::Right), 0x00);
    EXPECT_EQ(RegisterTable::neighbour(0x03, Direction::Up), 0xF3);
    EXPECT_EQ(RegisterTable::neighbour(0xF3, Direction::Down), 0x03);
    EXPECT_EQ(RegisterTable::neighbour(0x55, Direction::Right), 0x56);
}

// ---- limits and faults ------------------------------------------------------

TEST_F(Table, ReadPageTimesOutWithItsMessage) {
    makeBoard();
    RegisterTable& t = open();
    bench->port.silent = true;
    EXPECT_EQ(t.readPage(), CommandResult::TimedOut);
    // The message's first line is the command's; the second names the port
    // and what stopped it. Nothing is read on a page that was not selected.
    EXPECT_EQ(bench->prompts.messages,
              std::vector<std::string>{std::string(texts::kTimeout4) + "\n" +
                                       "fake: page 0 not selected: the board did not answer"});
    EXPECT_TRUE(lines(")").empty());
    EXPECT_TRUE(lines("&").empty());
}

// A noisy line: one read-back arrives damaged, another not at all, while the
// range's last line comes through. Both registers keep their old value and
// are marked, and a later good read clears the marks.
TEST_F(Table, RegistersWhoseReadBacksWereLostAreMarkedNotStale) {
    makeBoard();
    definitions(regs(0x10, 0x1F));
    RegisterTable& t = open();
    // A known old value, so that keeping it can be told apart from storing a zero or a piece of
    // the damaged line.
    t.setCurrentValue(0, 0x12, 0x5A);
    t.setCurrentValue(0, 0x13, 0x5A);
    bench->port.damageReply = [](std::string out) {
        // Replaces the text from the match to the end of its line, line feed included. Without a
        // match the output is left alone. If no line feed follows, the arithmetic wraps to a huge
        // count, which replace() cuts to the rest of the string.
        auto cut = [&](const std::string& from, const std::string& by) {
            if (const auto p = out.find(from); p != std::string::npos)
                out.replace(p, out.find('\n', p) + 1 - p, by);
        };
        // The damaged line keeps its line end but has an unreadable index; the next call removes a
        // line completely. Both must count as unanswered.
        cut("<R>88[12]=", "<R>88[\x18 2]=\r\n");
        cut("<R>88[13]=", "");
        return out;
    };
    // The command still succeeds, so a caller that wants to know whether values are missing has to
    // look at unansweredCount().
    EXPECT_EQ(t.readPage(), CommandResult::Done);
    EXPECT_EQ(t.unansweredCount(), 2);
    for (int i : {0x12, 0x13}) {
        EXPECT_TRUE(t.unanswered(0, i)) << i;
        EXPECT_EQ(t.values().currentValue(0, i), 0x5A) << "no made-up value";
        EXPECT_EQ(t.cellColour(i), CellColour::Missing) << i;
    }
    EXPECT_EQ(t.values().currentValue(0, 0x1F), bench->port.reg(0, 0x1F));
    EXPECT_FALSE(t.unanswered(0, 0x1F));
    EXPECT_EQ(t.cellColour(0x1F), CellColour::White);
    EXPECT_EQ(texts::UnansweredText(2), "2 registers did not answer");

    // With the line undisturbed again, a second read must clear both marks and replace the old
    // values.
    bench->port.damageReply = nullptr;
    EXPECT_EQ(t.readPage(), CommandResult::Done);
    EXPECT_EQ(t.unansweredCount(), 0);
    EXPECT_EQ(t.values().currentValue(0, 0x12), bench->port.reg(0, 0x12));
    EXPECT_EQ(t.cellColour(0x12), CellColour::White);
}

TEST_F(Table, ASilentBoardInReadAllKeepsWhatWasReadAndSendsNothingMore) {
    makeBoard();
    RegisterTable& t = open();
    // Page 0: select (3 lines) and one range read; then page 1's lines go unanswered.
    bench->port.silentAfterLines = 4;
    // Fails on selecting page 1. That page is given up without a range read, since the values
    // could come from whichever page the chip is on, and its 256 registers count as unanswered
    // while page 0 keeps what was read.
    EXPECT_EQ(t.readAll(), CommandResult::TimedOut);
    ASSERT_EQ(bench->prompts.messages.size(), 1u);
    EXPECT_EQ(bench->prompts.messages[0].rfind(std::string(texts::kTimeout5) + "\n", 0), 0u);
    EXPECT_EQ(t.values().currentValue(0, 0x80), bench->port.reg(0, 0x80));
    // The failed command still goes back to the tab it started from.
    EXPECT_EQ(t.displayedTab(), 0);
    EXPECT_EQ(lines("&").size(), 1u) << "page 1 was never selected: nothing read on it";
    EXPECT_EQ(lines(")").size(), 1u) << "and nothing written to its page register";
    EXPECT_EQ(t.unansweredCount(), 256) << "every register of page 1";
    EXPECT_FALSE(t.unanswered(0, 0x80));
    EXPECT_FALSE(t.running());
    // The table stays usable once the board answers again.
    bench->port.silentAfterLines = -1;
    bench->prompts.messages.clear();
    EXPECT_EQ(t.readPage(), CommandResult::Done);
    EXPECT_TRUE(bench->prompts.messages.empty());
}

TEST_F(Table, AnUnpluggedBoardEndsReadAllWithTheTimeoutMessage) {
    makeBoard();
    RegisterTable& t = open();
    bench->port.silentAfterLines = 4;
    bench->pump.onEvents = [&] {
        // The fifth line is the first one sent for page 1 and gets no answer, so the port is lost
        // while the table is waiting. The isOpen() check makes this happen once.
        if (bench->port.lines.size() >= 5 && bench->port.isOpen()) {
            bench->port.close();
            bench->port.unplugged = true;
        }
    };
    EXPECT_EQ(t.readAll(), CommandResult::TimedOut);
    ASSERT_FALSE(bench->prompts.messages.empty());
    EXPECT_EQ(bench->prompts.messages.back().rfind(std::string(texts::kTimeout5) + "\n", 0), 0u);
    EXPECT_NE(bench->prompts.messages.back().find("the port was lost"), std::string::npos);
    // Values read before the port was lost stay in the table.
    EXPECT_EQ(t.values().currentValue(0, 0x80), bench->port.reg(0, 0x80));
    EXPECT_FALSE(t.running());
}

// lineDelay sets how long a missing reply is tolerated, writeAll picks the command, and message is
// the full text expected.
struct WriteLimitCase {
    const char* name;
    int lineDelay;
    bool writeAll;
    const char* message;
};

void PrintTo(const WriteLimitCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteLimits : public Table, public ::testing::WithParamInterface<WriteLimitCase> {};

TEST_P(WriteLimits, EndWithTheirMessage) {
    const auto c = GetParam();
    makeBoard();
    definitions(regs(0x10, 0x1F));
    RegisterTable& t = open();
    for (int i = 0x10; i <= 0x1F; ++i)
        t.setCurrentValue(0, i, 0x00);
    // Changed once the table is open, so the command has to use the setting as it is when it runs.
    bench->project.link.LineDelay = c.lineDelay;
    // The page selection is answered, the register writes are not.
    bench->port.dropReply = [](const std::string& l) { return l.rfind(") 88 1", 0) == 0; };
    EXPECT_EQ(c.writeAll ? t.writeAll() : t.writePage(), CommandResult::TimedOut);
    // The whole text is compared: unlike a failed page selection, these limits add no second line
    // naming the port.
    EXPECT_EQ(bench->prompts.messages, std::vector<std::string>{c.message});
}

// Two limits compete. With a Line Delay of 1000 the 20 passes of Write Page run out first, while
// with 10 the missing reply is noticed before that. The two endings have different messages.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteLimits,
    ::testing::Values(
        // 20 passes go by before the no-reply count reaches Line Delay.
        WriteLimitCase{"WritePagePassLimit", 1000, false, texts::kTimeout6},
        WriteLimitCase{"WritePageNoReply", 10, false, texts::kTimeout5},
        // Write All moves on after 50 passes; the count carries on until Line Delay.
        WriteLimitCase{"WriteAllNoReply", 120, true, texts::kTimeout6}),
    [](const auto& info) { return info.param.name; });

TEST_F(Table, WriteAllMovesOnAfterFiftyPassesWithoutAMessage) {
    makeBoard();
    definitions(regs(0x10, 0x12));
    RegisterTable& t = open();
    for (int i = 0x10; i <= 0x12; ++i)
        t.setCurrentValue(0, i, 0x00);
    // High enough that 50 passes on one register do not use up the Line Delay, which would end the
    // command with a message as in WriteAllNoReply.
    bench->project.link.LineDelay = 1000;
    bench->port.dropReply = [](const std::string& l) { return l == ") 88 11 00\r"; };
    EXPECT_EQ(t.writeAll(), CommandResult::Done);
    // The register after the unanswered one is still written: one lost reply must not cost the
    // rest of the page.
    EXPECT_EQ(lines(") 88 12").size(), 1u);
    EXPECT_TRUE(bench->prompts.messages.empty());
}

TEST_F(Table, ASecondCommandOrATabWhileOneRunsIsRefused) {
    makeBoard();
    RegisterTable& t = open();
    std::vector<CommandResult> nested;
    bool tab = true;
    bench->pump.onEvents = [&] {
        // Acts on the first event pass only, while Read Page is still waiting for its replies.
        if (nested.empty()) {
            nested.push_back(t.readAll());
            tab = t.selectTab(1);
            t.drain();
            EXPECT_FALSE(t.cellKey(0x10, RegisterTable::Key::Char, '.').handled);
        }
    };
    EXPECT_EQ(t.readPage(), CommandResult::Done);
    EXPECT_EQ(nested, std::vector<CommandResult>{CommandResult::Refused});
    EXPECT_FALSE(tab);
    // The refused Read All was not announced, so a view that disables its buttons on start and
    // enables them on finish stays in step.
    EXPECT_EQ(view.started, std::vector<TableCommand>{TableCommand::ReadPage});
}

TEST_F(Table, ANewPageCountReReadsTheDefinitionsAndResizes) {
    makeBoard(Chip(4, 1, 0));
    // The project starts with fewer pages than the chip has, so that raising the count later
    // brings in pages the chip really has.
    bench->project.link.TotalPage = 2;
    definitions("Page 0 0x01 Page 1 0x02 Page 3 0x03");
    RegisterTable& t = open();
    EXPECT_EQ(t.pageList(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(t.values().isValid(0, 0x03)) << "page 3 is beyond 2 pages: page 0";
    ASSERT_TRUE(t.selectTab(1));
    t.setCurrentValue(1, 0x02, 0x22);

    // Changing the setting does nothing by itself; the next drain() notices it, reads the
    // definitions again and rebuilds the tabs. Page 3 then exists and gets back the register that
    // had fallen to page 0.
    bench->project.link.TotalPage = 4;
    t.drain();
    EXPECT_EQ(view.tabChanges, 1);
    EXPECT_EQ(t.values().pages, 4);
    EXPECT_EQ(t.pageList(), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(t.displayedPage(), 1);
    EXPECT_EQ(t.values().currentValue(1, 0x02), 0x22) << "values of remaining pages stay";
    // Tab 2 is page 3: page 2 has no register and no tab, so positions and page numbers part here.
    ASSERT_TRUE(t.selectTab(2));
    EXPECT_EQ(t.readPage(), CommandResult::Done);
    t.drain(); // a run of one register gets no wait passes
    EXPECT_EQ(t.cellText(0x03), hex2(bench->port.reg(3, 0x03)));

    // Back to one page while the chip sits on page 3: every index stays inside.
    bench->project.link.IncludePage = 0;
    t.drain();
    EXPECT_EQ(t.values().pages, 1);
    EXPECT_EQ(t.pageList(), std::vector<int>{0});
    // Page 3 no longer exists in the table, so the chip page has to come down with the count; kept
    // at 3 it would index past the one page left.
    EXPECT_EQ(t.chipPage(), 0);
    typed("( 88 03\r");
    EXPECT_EQ(t.readPage(), CommandResult::Done);
    EXPECT_EQ(t.writeDifference(), CommandResult::Done);
}

TEST_F(Table, PageBitsOutOfRangeNeverLeaveTheArrays) {
    makeBoard();
    auto& s = bench->project.link;
    RegisterTable& t = open();
    // The pairs lie beyond a byte, run backwards, are negative, or cover the full byte. With bits
    // 7..0, register value 0xFF reads as page 255 although the table has just two pages.
    for (auto [hi, lo] : {std::pair{40, 33}, {0, 3}, {-1, -9}, {7, 0}}) {
        s.PageIndexS = hi;
        s.PageIndexE = lo;
        // Sets all bits before each round, so the page field reads as high as its mask allows.
        bench->port.board.setReg(0x88, 0, 0xFF, 0xFF);
        EXPECT_EQ(t.readAll(), CommandResult::Done) << hi << "," << lo;
        EXPECT_GE(t.chipPage(), 0);
        EXPECT_LT(t.chipPage(), 2);
    }
}

} // namespace
} // namespace zu
