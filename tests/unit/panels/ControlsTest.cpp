// What each control does when worked, through the core; calculated fields.
#include "BoardFakes.h"

#include "board/SimulationImage.h"
#include "panels/Calculation.h"
#include "panels/PanelControls.h"
#include "panels/PanelEngine.h"
#include "panels/PanelTexts.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace zu::panels {
namespace {

using test::Bench;
using Lines = std::vector<std::string>;

// Builds one component's text. Index gets its first 0x here, so a caller writes the first field
// bare and later fields with their own prefix, as in 13[7:0]0x12[7:0]. Texts joined with + become
// slots 0, 1, 2 in the order they are joined, and the tests address them by those numbers.
std::string comp(const std::string& index, const std::string& controls = "[TEdit]\r\n---\r\n") {
    return "=== Component ===\r\n[Register]\r\nIndex=0x" + index + "\r\n---\r\n" + controls +
           "=== End ===\r\n";
}

// A component with an edit and a button but no register section. The macro's lines are joined by a
// backslash and an n, two characters, because a real line break would end the Macro entry.
std::string calc(const std::string& macro) {
    return "=== Component ===\r\n[TEdit]\r\n---\r\n[TButton]\r\nCaption=C\r\nMacro=" + macro +
           "\r\n---\r\n=== End ===\r\n";
}

// One engine with its own board, image and view. The engine is declared after the objects it is
// given, so it is destroyed before them. One callback captures this, so a Panel has to stay where
// it was built.
struct Panel {
    explicit Panel(const std::string& text) {
        bench.project.link.PageIndexS = 7;
        std::istringstream in(text);
        PanelConfig cfg;
        LoadOptions o;
        // With -1 the default device has no page register, so no page selection appears among the
        // expected lines.
        o.defaultPageRegister = -1;
        LoadConfigurationText(in, o, cfg);
        // The simulation callback reads the member at each call, so a test can switch the mode
        // after construction.
        engine = std::make_unique<PanelEngine>(
            std::move(cfg),
            PanelLink{bench.engine, bench.rx, bench.pump, bench.prompts, bench.project.link, image,
                      [this] { return simulation; }, [] { return std::string("pty"); }});
        engine->setView(&view);
    }
    // Returns the lines sent since the last call, without their closing CR. Each call moves the
    // mark forward, so a bare call serves to drop lines a test does not want to compare.
    Lines sent() {
        Lines out;
        for (std::size_t i = seen; i < bench.port.lines.size(); ++i)
            out.push_back(bench.port.lines[i].substr(0, bench.port.lines[i].size() - 1));
        seen = bench.port.lines.size();
        return out;
    }
    // Keeps what a calculation prints, in order; it overrides nothing else of the view interface.
    struct View : IPanelView {
        Lines terminal;
        void terminalLine(const std::string& l) override { terminal.push_back(l); }
    } view;
    Bench bench;
    SimulationImage image;
    bool simulation = false;
    std::unique_ptr<PanelEngine> engine;
    // Index of the first line in the port's log that sent() has not handed out yet.
    std::size_t seen = 0;
};

// Enter writes the text as it is, '.' and ',' step by 1, '>' and '<' by 16. Steps clamp to the
// field: FF plus 16 stays FF, and 0C minus 16 gives 00. A typed 1FF is clamped to FF as well.
TEST(PanelControls, EditKeysStepClampAndWrite) {
    struct Case {
        const char* text;
        char key;
        bool decimal;
        const char* written; // the write line, or "" for none
        const char* shown;
    } cases[] = {
        {"3F", '\r', false, ") 88 10 3f", "3F"},
        {"3F", '.', false, ") 88 10 40", "40"},
        {"FF", '>', false, ") 88 10 ff", "FF"},
        {"0C", '<', false, ") 88 10 00", "00"},
        {"00", ',', false, ") 88 10 00", "00"},
        {"1FF", '\r', false, ") 88 10 ff", "FF"},
        {"12", '\r', true, ") 88 10 0c", "12"},
        {"20", '>', false, ") 88 10 30", "30"},
        // No number, no write: the text stays and the user is told.
        {"", '\r', false, "", ""},
        {"-1", '\r', false, "", "-1"},
        {"-1", '\r', true, "", "-1"},
        {"3G", '\r', false, "", "3G"},
        {"12a", '.', true, "", "12a"},
        {"", ',', false, "", ""},
    };
    // A new panel for each row keeps the messages and sent lines of one row out of the next.
    for (const Case& c : cases) {
        Panel p(comp("10[7:0]"));
        p.engine->setDecimal(c.decimal);
        // Set after the display base, since switching the base converts the text already in the
        // edit.
        p.engine->values(0).editText = c.text;
        const React r = EditKey(*p.engine, 0, c.key);
        const Lines written = *c.written ? Lines{c.written} : Lines{};
        EXPECT_EQ(p.sent(), written) << c.text << " " << c.key;
        EXPECT_EQ(p.engine->values(0).editText, c.shown) << c.text << " " << c.key;
        // A row without a write line must return BadValue and raise exactly one message; a row
        // with one must do neither.
        EXPECT_EQ(r == React::BadValue, written.empty()) << c.text << " " << c.key;
        EXPECT_EQ(p.bench.prompts.messages.size(), written.empty() ? 1u : 0u) << c.text;
    }
    // Decimal takes a 32-bit field's whole unsigned range, clamped only at
    // the mask; it shows the value unsigned, so it can be typed back.
    {
        // 3000000000 is B2D05E00 in hexadecimal. The first field named is the most significant
        // byte, so b2 goes to register 13 and 00 to register 10.
        Panel p(comp("13[7:0]0x12[7:0]0x11[7:0]0x10[7:0]") + comp("20[3:0]"));
        p.engine->setDecimal(true);
        p.engine->values(0).editText = "3000000000";
        EXPECT_EQ(EditKey(*p.engine, 0, '\r'), React::Done);
        EXPECT_EQ(p.sent(),
                  (Lines{") 88 13 b2", ") 88 12 d0", ") 88 11 5e", ") 88 10 00", "( 88 13"}));
        EXPECT_EQ(p.engine->values(0).editText, "3000000000");
        // This is more than 32 bits hold, so the value is clamped to FFFFFFFF, shown as
        // 4294967295.
        p.engine->values(0).editText = "99999999999";
        EXPECT_EQ(EditKey(*p.engine, 0, '\r'), React::Done);
        EXPECT_EQ(p.sent().front(), ") 88 13 ff");
        EXPECT_EQ(p.engine->values(0).editText, "4294967295");
        // Slot 1 is four bits wide, so 300 is clamped to 15. A field narrower than its register is
        // written with the b form: the 30 there names bits 3 to 0, and 0f is the data.
        p.engine->values(1).editText = "300";
        EXPECT_EQ(EditKey(*p.engine, 1, '\r'), React::Done);
        EXPECT_EQ(p.sent(), (Lines{"b 88 20 30 0f"}));
    }
    // Any other key goes to the edit; in Simulation Mode keys are swallowed.
    Panel p(comp("10[7:0]"));
    EXPECT_EQ(EditKey(*p.engine, 0, 'A'), React::Passed);
    p.simulation = true;
    // Enter would write 00 or raise a message on a live panel; here it does neither and no line
    // goes out.
    EXPECT_EQ(EditKey(*p.engine, 0, '\r'), React::Swallowed);
    EXPECT_TRUE(p.sent().empty());
}

// CheckRead and ChoiceRead must fetch the value and show it, using only lines that begin with an
// opening bracket, which read.
TEST(PanelControls, ClicksThatReadNeverWrite) {
    Panel p(comp("10[0:0]", "[TCheckBox]\r\nCaption=On\r\n---\r\n") +
            comp("11[1:0]", "[TComboBox]\r\nItems=a/b/c/d/\r\n---\r\n"));
    p.bench.port.board.setReg(0x88, 0, 0x10, 0x01);
    p.bench.port.board.setReg(0x88, 0, 0x11, 0x02);
    EXPECT_EQ(CheckRead(*p.engine, 0), React::Done);
    EXPECT_TRUE(p.engine->values(0).checked);
    EXPECT_EQ(ChoiceRead(*p.engine, 1, Kind::Combo), React::Done);
    // The field holds 2, which selects the item at index 2, the third one.
    EXPECT_EQ(p.engine->values(1).comboIndex, 2);
    EXPECT_EQ(p.sent(), (Lines{"( 88 10", "( 88 11"}));
    // Shift forces 1 and Ctrl forces 0, whatever the box's new state.
    CheckLeftUp(*p.engine, 0, false, true, false);
    CheckLeftUp(*p.engine, 0, true, false, true);
    CheckLeftUp(*p.engine, 0, true, false, false);
    // The first click passes state false with Shift and writes 01, the second passes true with
    // Ctrl and writes 00. The third has no key held, so the state itself is written.
    EXPECT_EQ(p.sent(), (Lines{"b 88 10 00 01", "b 88 10 00 00", "b 88 10 00 01"}));
}

TEST(PanelControls, FailedReadsShowNothingAndBitGridsMerge) {
    Panel p(
        comp("10[0:0]", "[TCheckBox]\r\nCaption=On\r\n---\r\n") +
        comp("13[7:0]0x12[7:0]0x11[7:0]0x10[7:0]", "[TEdit]\r\n---\r\n[TStringGrid]\r\n---\r\n"));
    p.bench.project.link.LineDelay = 20;
    p.bench.port.silent = true;
    EXPECT_EQ(CheckRead(*p.engine, 0), React::Failed);
    // The box is left clear and flagged as failed, so a read without an answer can be told from a
    // register that holds 0.
    EXPECT_FALSE(p.engine->values(0).checked);
    EXPECT_TRUE(p.engine->values(0).failed);
    p.bench.port.silent = false;
    // A grid of 8 columns on a 32-bit field changes only its own bits.
    EXPECT_EQ(GridColumns(p.engine->config(), 1), 8);
    // Gives the grid a known value; without one the click below would read the register first.
    p.engine->ShowValue(1, 0x12345600u);
    p.sent();
    // Column 7 of 8 is bit 0, so 12345600 becomes 12345601. All four bytes are written, the upper
    // three unchanged.
    EXPECT_EQ(GridToggle(*p.engine, 1, 7), React::Done);
    const Lines l = p.sent();
    // More lines may follow the writes, so only the first four are compared. The ASSERT keeps the
    // iterators below inside the list.
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(Lines(l.begin(), l.begin() + 4),
              (Lines{") 88 13 12", ") 88 12 34", ") 88 11 56", ") 88 10 01"}));
}

// A click flips one bit of the value the grid holds. When none is held, the register has to be
// read first, or the other bits would be written from a value nobody read.
TEST(PanelControls, AGridNeverReadReadsBeforeItWrites) {
    Panel p(comp("10[7:0]", "[TEdit]\r\n---\r\n[TStringGrid]\r\n---\r\n"));
    p.bench.port.board.setReg(0x88, 0, 0x10, 0xA0);
    // Column 7 is bit 0: A0 is read, the bit is flipped and A1 is written.
    EXPECT_EQ(GridToggle(*p.engine, 0, 7), React::Done);
    const Lines l = p.sent();
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(Lines(l.begin(), l.begin() + 2), (Lines{"( 88 10", ") 88 10 a1"}));
    // Known now: the next click writes at once.
    EXPECT_EQ(GridToggle(*p.engine, 0, 0), React::Done);
    // Column 0 is bit 7, so the remembered A1 becomes 21, with no read ahead of the write.
    EXPECT_EQ(p.sent().front(), ") 88 10 21");
    // A read that fails writes nothing.
    p.bench.project.link.LineDelay = 20;
    // Makes the value unknown again. Otherwise the click would write from the remembered one and
    // the failing read would not be reached.
    p.engine->ShowValue(0, std::nullopt);
    p.bench.port.silent = true;
    EXPECT_EQ(GridToggle(*p.engine, 0, 7), React::Failed);
    // Write lines start with a closing bracket. The number of attempted reads is left open.
    for (const std::string& line : p.sent())
        EXPECT_NE(line.front(), ')') << line;
}

TEST(PanelControls, WheelMovesAFocusedRadioGroupWithinItsItems) {
    Panel p(comp("10[1:0]", "[TRadioGroup]\r\nItems=a/b/c/\r\n---\r\n"));
    // Index 2 is the last of the three items, so a step down has nowhere to go: it is handled, but
    // nothing is written.
    p.engine->values(0).radioIndex = 2;
    EXPECT_EQ(Wheel(*p.engine, -1, 0, false), React::Done);
    EXPECT_TRUE(p.sent().empty());
    EXPECT_EQ(Wheel(*p.engine, -1, 0, true), React::Done);
    // The first 10 is the register, the second means bits 1 to 0, and 01 is the new index.
    EXPECT_EQ(p.sent(), (Lines{"b 88 10 10 01"}));
    EXPECT_EQ(p.engine->values(0).radioIndex, 1);
    // With no selection yet, the wheel selects the first item and writes it.
    for (bool up : {false, true}) {
        // Both directions are tried from no selection. Each has to land on item 0 and write 00
        // rather than step from an index that does not exist.
        Panel q(comp("10[1:0]", "[TRadioGroup]\r\nItems=a/b/c/\r\n---\r\n"));
        EXPECT_EQ(Wheel(*q.engine, -1, 0, up), React::Done);
        EXPECT_EQ(q.sent(), (Lines{"b 88 10 10 00"})) << up;
        EXPECT_EQ(q.engine->values(0).radioIndex, 0);
    }
}

// A box is left, top, right, bottom. The box from -10 to 200 has no corner inside the bevel and
// still meets it, so testing corners alone would not do. A box starting exactly on the bevel's top
// left corner is not taken, even though it overlaps.
TEST(PanelControls, BlockReadTakesOnlyTheBoxesThatMeetTheBevel) {
    const Box bevel{0, 0, 100, 100};
    struct Case {
        Box box;
        bool meets;
    } cases[] = {
        {{10, 10, 20, 20}, true},   {{0, 0, 20, 20}, false}, // edges do not count
        {{-10, -10, 5, 5}, true},   {{100, 10, 120, 20}, false},
        {{-10, 50, 200, 60}, true}, {{10, 100, 20, 120}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BoxMeets(c.box, bevel), c.meets) << c.box.left << "," << c.box.top;
    Panel p(comp("10[7:0]") + comp("11[7:0]") + comp("12[7:0]"));
    // One entry per slot, empty where the slot has no box. Slot 1 is left empty and slot 2 starts
    // at 200, below the bevel's bottom at 100, so only register 10 is read.
    std::vector<std::optional<Box>> boxes(kSlots);
    boxes[0] = Box{10, 10, 50, 30};
    boxes[2] = Box{10, 200, 50, 230};
    EXPECT_EQ(BlockRead(*p.engine, bevel, boxes), React::Done);
    EXPECT_EQ(p.sent(), (Lines{"( 88 10"}));
    EXPECT_FALSE(p.engine->reading());
}

// A block pass ends after the slot in progress when Stop is pressed, and at
// the first read or write the board does not answer, with one message.
TEST(PanelControls, BlockPassesEndOnStopAndOnTheFirstSilence) {
    // Every slot gets a box inside the bevel, so the passes can end early only through Stop or
    // silence.
    const std::vector<std::optional<Box>> boxes(kSlots, Box{10, 10, 50, 30});
    const std::string three = comp("10[7:0]") + comp("11[7:0]") + comp("12[7:0]");
    for (const bool reading : {true, false}) {
        SCOPED_TRACE(reading ? "block read" : "block write");
        // Fills the edits before either pass. A write pass takes its values from them, and without
        // a text it would find nothing to write.
        const auto run = [&](Panel& p) {
            for (int slot = 0; slot < 3; ++slot)
                p.engine->values(slot).editText = "5";
            return reading ? BlockRead(*p.engine, Box{0, 0, 100, 100}, boxes)
                           : BlockWrite(*p.engine, Box{0, 0, 100, 100}, boxes);
        };
        {
            Panel p(three);
            // Stop is pressed only after a line has gone out, so it arrives while the first slot
            // is in progress. That slot finishes, the other two are not started, and the result is
            // Done with no message.
            p.bench.pump.onEvents = [&] {
                if (!p.bench.port.lines.empty())
                    p.engine->Stop();
            };
            EXPECT_EQ(run(p), React::Done);
            EXPECT_EQ(p.sent().size(), 1u);
            EXPECT_TRUE(p.bench.prompts.messages.empty());
            EXPECT_FALSE(p.engine->reading() || p.engine->writing());
        }
        {
            Panel p(three);
            p.bench.project.link.LineDelay = 20;
            // The first line is answered and the second is not, so two lines go out and the third
            // slot is never tried.
            p.bench.port.silentAfterLines = 1;
            EXPECT_EQ(run(p), React::Failed);
            EXPECT_EQ(p.sent().size(), 2u);
            ASSERT_EQ(p.bench.prompts.messages.size(), 1u);
            // Searching backwards from position 0 tests whether the message starts with the
            // time-out text; what follows is left open.
            EXPECT_EQ(p.bench.prompts.messages[0].rfind(reading ? kReadTimeout : kWriteTimeout, 0),
                      0u);
            EXPECT_FALSE(p.engine->reading() || p.engine->writing());
        }
    }
}

// The event pump runs while a macro waits for the board, so a second click on the button can
// arrive in the middle of it. That click has to be refused and must send nothing.
TEST(PanelControls, AMacroCannotStartItselfAgain) {
    Panel p(
        "=== Component ===\r\n[TButton]\r\nCaption=M\r\nMacro=) 88 10 01\\n) 88 11 02\r\n---\r\n"
        "=== End ===\r\n");
    int refused = 0;
    p.bench.pump.onEvents = [&] {
        if (RunMacro(*p.engine, 0) == React::Refused)
            ++refused;
    };
    EXPECT_EQ(RunMacro(*p.engine, 0), React::Done);
    // Shows that the handler really ran during the macro; otherwise the two expected lines would
    // prove nothing.
    EXPECT_GT(refused, 0);
    EXPECT_EQ(p.sent(), (Lines{") 88 10 01", ") 88 11 02"}));
    // Macros are split at line breaks only. A semicolon stays part of its line.
    EXPECT_EQ(MacroLines("a\r\nb;c"), (Lines{"a", "b;c"}));
}

// A control that was never read stands for nothing: it adds nothing to a
// write, and an up-down without an edit box has no text to step from.
TEST(PanelControls, NeverReadControlsWriteNothing) {
    // Slot 0 pairs the up-down with a combo box, not an edit. All three components start without a
    // value.
    Panel p(comp("10[1:0]", "[TComboBox]\r\nItems=a/b/c/d/\r\n---\r\n[TUpDown]\r\n---\r\n") +
            comp("11[0:0]", "[TCheckBox]\r\nCaption=On\r\n---\r\n") +
            comp("12[7:0]", "[TStringGrid]\r\n---\r\n"));
    std::vector<std::optional<Box>> boxes(kSlots, Box{10, 10, 50, 30});
    EXPECT_EQ(UpDownStep(*p.engine, 0, true), React::Refused);
    EXPECT_EQ(UpDownStep(*p.engine, 0, false), React::Refused);
    EXPECT_EQ(p.engine->WriteAll(), PassResult::Done);
    EXPECT_EQ(BlockWrite(*p.engine, Box{0, 0, 100, 100}, boxes), React::Done);
    // Both write passes cover all three components and report Done, yet nothing may go out, or
    // made-up zeros would reach the registers.
    EXPECT_TRUE(p.sent().empty());
    p.bench.port.board.setReg(0x88, 0, 0x10, 0x02);
    p.bench.port.board.setReg(0x88, 0, 0x11, 0x01);
    p.bench.port.board.setReg(0x88, 0, 0x12, 0xA5);
    EXPECT_EQ(p.engine->ReadAll(), PassResult::Done);
    // Drops the read lines so that only the writes are compared below.
    p.sent();
    EXPECT_EQ(p.engine->WriteAll(), PassResult::Done);
    // Once read, the same controls count: combo index 2 gives 02, the checked box 01 and the grid
    // a5. The grid's field fills its register, so it uses the plain write form.
    EXPECT_EQ(p.sent(), (Lines{"b 88 10 10 02", "b 88 11 00 01", ") 88 12 a5"}));
}

// After a macro the components whose registers its lines wrote show what
// the board holds now; lines that write nothing of the panel's change
// nothing on it.
TEST(PanelControls, AMacroRereadsWhatItWrote) {
    // The button is slot 3. Its third line writes register 30 of device 8a, not of 88 where slot 2
    // lives, and DELAY sends nothing, so only slots 0 and 1 are read again.
    Panel p(comp("10[7:0]") + comp("11[3:0]") + comp("30[7:0]") +
            "=== Component ===\r\n[TButton]\r\nCaption=Defaults\r\nMacro=) 88 10 80\\n"
            "b 88 11 30 07\\n) 8a 30 01\\nDELAY=1\r\n---\r\n=== End ===\r\n");
    for (int slot : {0, 1, 2})
        p.engine->ShowValue(slot, 0u);
    p.bench.port.board.setReg(0x88, 0, 0x30, 0x44); // changed behind the panel's back
    EXPECT_EQ(RunMacro(*p.engine, 3), React::Done);
    EXPECT_EQ(p.sent(), (Lines{") 88 10 80", "b 88 11 30 07", ") 8a 30 01", "( 88 10", "( 88 11"}));
    EXPECT_EQ(p.engine->values(0).editText, "80");
    EXPECT_EQ(p.engine->values(1).editText, "7");
    // Still the value shown before the macro. Had slot 2 been read again, it would show 44.
    EXPECT_EQ(p.engine->values(2).editText, "00");
}

// A line whose prompt does not come back is passed over; a board that
// answers none of the lines ends the macro once, with one message.
TEST(PanelControls, MacroLinesGoOnPastASilentLine) {
    const std::string macro = "=== Component ===\r\n[TButton]\r\nCaption=M\r\nMacro=) 88 10 01"
                              "\\n) 88 11 02\\n) 88 12 03\\n) 88 13 04\r\n---\r\n=== End ===\r\n";
    {
        Panel p(macro);
        p.bench.project.link.LineDelay = 20;
        // The fake passes the line with its CR still on, so the comparison has to include it.
        p.bench.port.dropReply = [](const std::string& l) { return l == ") 88 11 02\r"; };
        EXPECT_EQ(RunMacro(*p.engine, 0), React::Done);
        EXPECT_EQ(p.sent().size(), 4u);
        EXPECT_TRUE(p.bench.prompts.messages.empty());
    }
    Panel p(macro);
    p.bench.project.link.LineDelay = 20;
    p.bench.port.silent = true;
    EXPECT_EQ(RunMacro(*p.engine, 0), React::Failed);
    // Two unanswered lines in a row from the start are enough to give up; the remaining two of the
    // four are not sent.
    EXPECT_EQ(p.sent().size(), 2u);
    ASSERT_EQ(p.bench.prompts.messages.size(), 1u);
    EXPECT_NE(p.bench.prompts.messages[0].find("answered none"), std::string::npos);
}

// Each variable is replaced by its register's value in decimal and in brackets: 0x12 gives (18)
// and 5 gives (5), so 18*16+5 is 293. Switching to hexadecimal afterwards converts the shown text
// to 125.
TEST(Calculation, FieldsReadTheirRegistersAndShowTheResult) {
    Panel p(calc("a=REG(0x10[7:0])\\nb=REG(0x11[3:0])\\nresult=a*16+b"));
    p.bench.port.board.setReg(0x88, 0, 0x10, 0x12);
    p.bench.port.board.setReg(0x88, 0, 0x11, 0x05);
    p.engine->setDecimal(true);
    EXPECT_EQ(CalculateField(*p.engine, 0), React::Done);
    EXPECT_EQ(p.view.terminal, (Lines{"(18)*16+(5)", "= 293"}));
    EXPECT_EQ(p.engine->values(0).editText, "293");
    EXPECT_EQ(p.sent(), (Lines{"( 88 10", "( 88 11"}));
    EXPECT_EQ(p.bench.port.written.back(), '\x1b'); // the monitor's prompt ends the field
    p.engine->setDecimal(false);
    EXPECT_EQ(p.engine->values(0).editText, "125");
}

TEST(Calculation, ASignedTextIsNoHexadecimalResultToShowInDecimal) {
    Panel p(calc("result=1"));
    // What the hexadecimal display shows never has a sign: "-1" typed into
    // it is no value, and is not shown as 4,294,967,295.
    p.engine->values(0).editText = "-1";
    p.engine->setDecimal(true);
    EXPECT_EQ(p.engine->values(0).editText, "-1");
    p.engine->setDecimal(false);
    // A leading space does not spoil the number: 1F is 31.
    p.engine->values(0).editText = " 1F";
    p.engine->setDecimal(true);
    EXPECT_EQ(p.engine->values(0).editText, "31");
}

// After the # only digits count. A letter behind the number, a blank before it or a sign gives -1,
// even where the value would still be 0.
TEST(Calculation, AComponentNumberIsAWholeNumber) {
    Panel p(calc("result=1"));
    EXPECT_EQ(p.engine->findComponent("#0"), 0);
    EXPECT_EQ(p.engine->findComponent("#0x"), -1);
    EXPECT_EQ(p.engine->findComponent("# 0"), -1);
    EXPECT_EQ(p.engine->findComponent("#-0"), -1);
}

// Error 1 is an assignment that cannot be used: a repeated name, bit 9 of a byte, an open bracket,
// no REG or no equals sign. Error 2 is a result that cannot be expanded, through an unknown name
// or a value beyond its list. Error 3 is too many variables, here eleven.
TEST(Calculation, ErrorsAreNumberedAsTheTerminalShowsThem) {
    struct Case {
        const char* text;
        int error;
    } cases[] = {
        {"m=REG(0x20[1:0]){100,200,400}\r\nresult=m", 2}, // value 3 beyond the list
        {"result=x", 2},
        {"result=0x10", 2},
        {"a=REG(0x10[7:0])\r\na=REG(0x11[7:0])\r\nresult=a", 1},
        {"a=REG(0x10[9:0])\r\nresult=a", 1},
        {"a=REG(0x10[7:0]\r\nresult=a", 1},
        {"a=Rx\r\nresult=a", 1},
        {"a\r\nresult=1", 1},
        {"a=REG(0x10[7:0])\r\nb=REG(0x10[7:0])\r\nc=REG(0x10[7:0])\r\nd=REG(0x10[7:0])\r\n"
         "e=REG(0x10[7:0])\r\nf=REG(0x10[7:0])\r\ng=REG(0x10[7:0])\r\nh=REG(0x10[7:0])\r\n"
         "i=REG(0x10[7:0])\r\nj=REG(0x10[7:0])\r\nk=REG(0x10[7:0])\r\nresult=a",
         3},
    };
    for (const Case& c : cases) {
        Panel p("");
        // In the first row this 3 asks for the fourth entry of a three-entry list.
        p.bench.port.board.setReg(0x88, 0, 0x20, 0x03);
        const Expansion e = ExpandCalculation(*p.engine, c.text);
        EXPECT_EQ(e.error, c.error) << c.text << ": " << e.why;
    }
    Panel p("");
    p.bench.port.board.setReg(0x88, 0, 0x20, 0x02);
    // Register value 2 picks the third entry, 400. The comment line is skipped, and blanks in a
    // name do not count, so "my value" matches myvalue.
    EXPECT_EQ(ExpandCalculation(*p.engine,
                                "; comment\r\nmy value = REG(0x20[1:0]){100,200,400,800}\r\n"
                                "result=myvalue/4")
                  .expression,
              "(400)/4");
    // A failure while evaluating prints the expanded expression first. One while expanding, as in
    // the next check, has no expression to print and shows only the error number.
    const CalcOutcome failed = Calculate(*p.engine, "result=7%0", true);
    EXPECT_EQ(failed.terminal, (Lines{"7%0", ">>> Calculation Failed: Divide by Zero???"}));
    EXPECT_EQ(Calculate(*p.engine, "result=x", true).terminal, (Lines{">>> Equation Error 2"}));
}

} // namespace
} // namespace zu::panels
