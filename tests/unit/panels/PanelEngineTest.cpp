// The panel engine against the emulator's monitor in-process: the lines it
// sends, the read-back wait, field assembly, passes and command lists.
#include "BoardFakes.h"

#include "board/SimulationImage.h"
#include "panels/PanelControls.h"
#include "panels/PanelEngine.h"
#include "panels/PanelTexts.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace zu::panels {
namespace {

using test::Bench;

// Text in extra goes in front of Index within the register section, so each of its lines must
// bring its own line end.
std::string comp(const std::string& index, const std::string& controls = "[TEdit]\r\n---\r\n",
                 const std::string& extra = "") {
    return "=== Component ===\r\n[Register]\r\n" + extra + "Index=0x" + index + "\r\n---\r\n" +
           controls + "=== End ===\r\n";
}

// The engine is declared after what it is given and so is destroyed first. Tests may change the
// link settings and the simulation flag after construction.
struct Panel {
    // paged: the Default Device 0x88 has its page register FF (whole byte).
    explicit Panel(const std::string& text, bool paged = false) {
        // Bits 7 to 0 make the page field the whole byte, so a page is selected by one plain write
        // with no read before it.
        bench.project.link.PageIndexS = 7;
        bench.project.link.PageIndexE = 0;
        std::istringstream in(text);
        PanelConfig cfg;
        LoadOptions o;
        o.defaultAddress = 0x88;
        o.defaultPageRegister = paged ? 0xFF : -1;
        LoadConfigurationText(in, o, cfg);
        engine = std::make_unique<PanelEngine>(
            std::move(cfg),
            PanelLink{bench.engine, bench.rx, bench.pump, bench.prompts, bench.project.link, image,
                      [this] { return simulation; }, [] { return std::string("/dev/pts/9"); }});
    }
    // The command lines sent since the last call, CR removed.
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (std::size_t i = seen; i < bench.port.lines.size(); ++i) {
            std::string l = bench.port.lines[i];
            l.pop_back();
            out.push_back(l);
        }
        // Moves the mark, so the next call starts after these lines and a bare call discards them.
        seen = bench.port.lines.size();
        return out;
    }
    Bench bench;
    SimulationImage image;
    bool simulation = false;
    std::unique_ptr<PanelEngine> engine;
    std::size_t seen = 0;
};

using Lines = std::vector<std::string>;

// Parts stay at their position in the register: A5 splits into A0 for bits 7 to 4 and 05 for bits
// 3 to 0.
TEST(PanelFields, SplitAndAssemble) {
    stReg r;
    r.fields[0] = Field{0x10, 7, 4};
    r.fields[1] = Field{0x10, 3, 0};
    const auto parts = SplitValue(r, 0xA5);
    EXPECT_EQ(parts[0], 0xA0u);
    EXPECT_EQ(parts[1], 0x05u);
    // Only the field's own bits of each byte count. A7 gives A, 35 gives 5, and together they make
    // A5.
    EXPECT_EQ(AssembleValue(r, {0xA7, 0x35, 0, 0}), 0xA5u);

    stReg wide;
    // Fields 0 to 3 get registers 13 down to 10; field 0 is the most significant byte, so 12 34 56
    // 78 assembles in that order.
    for (int k = 0; k < 4; ++k)
        wide.fields[std::size_t(k)] = Field{0x13 - k, 7, 0};
    const auto bytes = SplitValue(wide, 0xFFFFFFFF);
    EXPECT_EQ(bytes[0], 0xFFu);
    EXPECT_EQ(bytes[3], 0xFFu);
    EXPECT_EQ(AssembleValue(wide, {0x12, 0x34, 0x56, 0x78}), 0x12345678u);
}

// The write's own reply carries the value the register now holds, so one line is enough both to
// write the field and to show it. A separate read line appears only for ReadValue.
TEST(PanelEngine, EnterWritesAndShowsTheReadBack) {
    Panel p(comp("12[7:0]"));
    const Value v = p.engine->WriteValue(0, 0x3F);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, 0x3Fu);
    EXPECT_EQ(p.sent(), (Lines{") 88 12 3f"}));
    EXPECT_EQ(p.engine->values(0).editText, "3F");
    EXPECT_EQ(p.engine->ReadValue(0).value_or(0), 0x3Fu);
    EXPECT_EQ(p.sent(), (Lines{"( 88 12"}));
}

TEST(PanelEngine, TwoFieldsOnOneRegisterAreWrittenThenReadAgain) {
    Panel p(comp("10[7:4]0x10[3:0]"));
    EXPECT_EQ(p.engine->WriteValue(0, 0xA5).value_or(0), 0xA5u);
    // The reply to the first write cannot yet show the second field, so the register is read once
    // more after both. The data sit at the field's position: a0 for bits 7 to 4, 05 for bits 3 to
    // 0.
    EXPECT_EQ(p.sent(), (Lines{"b 88 10 74 a0", "b 88 10 30 05", "( 88 10"}));
}

TEST(PanelEngine, PagedFieldSelectsThePageFirst) {
    Panel p(comp("1a5[7:0]"), true);
    // Index 1a5 means register a5 on page 1. With page 0 recorded as current, the write has to
    // select page 1 first.
    p.engine->config().devices[0].currentPage = 0;
    EXPECT_EQ(p.engine->WriteValue(0, 0x42).value_or(0), 0x42u);
    EXPECT_EQ(p.sent(), (Lines{") 88 ff 01", ") 88 a5 42"}));
    EXPECT_EQ(p.bench.port.reg(1, 0xA5), 0x42);
    // Known page: no page write the second time.
    p.engine->ReadValue(0);
    EXPECT_EQ(p.sent(), (Lines{"( 88 a5"}));
}

// The page register's bits outside a narrow page field are written back as
// read, so they count only once two reads in a row agree; without that,
// nothing is written, neither the page nor the field.
TEST(PanelEngine, ANarrowPageFieldIsWrittenBackOnlyFromTwoAgreeingReads) {
    Panel p(comp("1a5[7:0]"), true);
    // Narrows the page field to bits 1 and 0, so the other six bits of register FF have to be
    // preserved.
    p.bench.project.link.PageIndexS = 1;
    p.bench.project.link.PageIndexE = 0;
    p.bench.port.board.setReg(0x88, 0, 0xFF, 0xA4);
    // Counts the replies that carry register FF, so that only the first one is damaged.
    int answers = 0;
    bool lose = false;
    p.bench.port.damageReply = [&](std::string out) {
        if (out.find("<R>88[ff]=") == std::string::npos)
            return out;
        // The first read-back arrives damaged, later ones as sent (or lost).
        if (lose)
            return std::string("\r\nI2C[88]>");
        return ++answers == 1 ? std::string("<R>88[ff]=5a\r\nI2C[88]>") : out;
    };
    EXPECT_EQ(p.engine->WriteValue(0, 0x42).value_or(0), 0x42u);
    // The reads give 5a, a4 and a4. The first two disagree, so a third is needed. Then page 1 goes
    // into the low two bits of a4, which makes a5, and only after that is the field written.
    EXPECT_EQ(p.sent(), (Lines{"( 88 ff", "( 88 ff", "( 88 ff", ") 88 ff a5", ") 88 a5 42"}));

    lose = true;
    p.engine->activated(); // the page is unknown again
    EXPECT_FALSE(p.engine->WriteValue(0, 0x43).has_value());
    // A board that answers neither of two reads is not asked again.
    EXPECT_EQ(p.sent(), (Lines{"( 88 ff", "( 88 ff"}));
    // Still the value from the first write: 43 never went out.
    EXPECT_EQ(p.bench.port.reg(1, 0xA5), 0x42);
    // A selection that failed leaves the page unknown, so the next access has to select it again.
    EXPECT_EQ(p.engine->config().devices[0].currentPage, -1);
    EXPECT_NE(p.engine->lastFailure().find(
                  "page 1 of 88 not selected: no answer from the board to `( 88 ff`"),
              std::string::npos)
        << p.engine->lastFailure();
}

// Slots 0 and 1 share register 20, and one read serves both: 5A shows as 5 and A. FFFFFFFF in slot
// 2 is a real value here and must not be taken for a failed read.
TEST(PanelEngine, ReadAllReadsASharedRegisterOnceAndShowsAllOnes) {
    const std::string text =
        comp("20[7:4]") + comp("20[3:0]") + comp("13[7:0]0x12[7:0]0x11[7:0]0x10[7:0]");
    Panel p(text);
    for (int i = 0x10; i <= 0x13; ++i)
        p.bench.port.board.setReg(0x88, 0, std::uint8_t(i), 0xFF);
    p.bench.port.board.setReg(0x88, 0, 0x20, 0x5A);
    EXPECT_EQ(p.engine->ReadAll(), PassResult::Done);
    EXPECT_EQ(p.sent(), (Lines{"( 88 20", "( 88 13", "( 88 12", "( 88 11", "( 88 10"}));
    EXPECT_EQ(p.engine->values(0).editText, "5");
    EXPECT_EQ(p.engine->values(1).editText, "A");
    EXPECT_EQ(p.engine->values(2).editText, "FFFFFFFF");
    EXPECT_FALSE(p.engine->values(2).failed);
    EXPECT_TRUE(p.bench.prompts.messages.empty());
    EXPECT_FALSE(p.engine->reading());
}

TEST(PanelEngine, SilentBoardStopsReadAllWithOneMessageAndKeepsValues) {
    Panel p(comp("10[7:0]") + comp("11[7:0]") + comp("12[7:0]"));
    p.bench.project.link.LineDelay = 20;
    // Slot 0 gets its answer, slot 1 does not, and slot 2 is never asked.
    p.bench.port.silentAfterLines = 1;
    EXPECT_EQ(p.engine->ReadAll(), PassResult::Failed);
    ASSERT_EQ(p.bench.prompts.messages.size(), 1u);
    EXPECT_EQ(p.bench.prompts.messages[0].rfind(kReadTimeout, 0), 0u);
    // What happened on the wire, on which port.
    EXPECT_NE(p.bench.prompts.messages[0].find("/dev/pts/9: no answer from the board to `( 88 11`"),
              std::string::npos)
        << p.bench.prompts.messages[0];
    EXPECT_FALSE(p.engine->values(0).editText.empty());
    // The failure marks only the slot that was not answered; what slot 0 has already shown stays.
    EXPECT_FALSE(p.engine->values(0).failed);
    EXPECT_TRUE(p.engine->values(1).failed);
    EXPECT_TRUE(p.engine->values(2).editText.empty()); // never read, never shown
    EXPECT_FALSE(p.engine->busy());
}

TEST(PanelEngine, StopEndsReadAllAfterTheCurrentSlot) {
    Panel p(comp("10[7:0]") + comp("11[7:0]") + comp("12[7:0]"));
    int reads = 0;
    // The events run while the first read waits. The counter makes sure Stop is pressed once, and
    // only after a line has gone out. The slot in progress is completed before the pass ends.
    p.bench.pump.onEvents = [&] {
        if (p.bench.port.lines.size() > 0 && ++reads == 1)
            p.engine->Stop();
    };
    EXPECT_EQ(p.engine->ReadAll(), PassResult::Stopped);
    EXPECT_EQ(p.sent().size(), 1u);
    EXPECT_FALSE(p.engine->reading());
}

// Each kind of control supplies its value in its own way: the edit its text in either letter case,
// the combo box its index, the check box its state. The same pass is first tried in simulation,
// where it must be refused before it sends anything.
TEST(PanelEngine, WriteAllTakesControlValuesAndIsIgnoredInSimulation) {
    Panel p(comp("10[7:0]") + comp("11[0:0]", "[TCheckBox]\r\nCaption=On\r\n---\r\n") +
            comp("12[1:0]", "[TComboBox]\r\nItems=a/b/c/\r\n---\r\n") + comp("13[7:0]"));
    p.engine->values(0).editText = "7e";
    p.engine->values(1).checked = true;
    p.engine->values(1).known = true; // a check box counts once it was read
    p.engine->values(2).comboIndex = 2;
    p.engine->values(3).editText = "zz"; // no number: skipped
    p.simulation = true;
    EXPECT_EQ(p.engine->WriteAll(), PassResult::Refused);
    EXPECT_TRUE(p.sent().empty());
    p.simulation = false;
    EXPECT_EQ(p.engine->WriteAll(), PassResult::Done);
    // Slot 3 is missing because its text is no number, and that does not fail the pass. The narrow
    // fields name their bits: 00 for bit 0, 10 for bits 1 to 0.
    EXPECT_EQ(p.sent(), (Lines{") 88 10 7e", "b 88 11 00 01", "b 88 12 10 02"}));
}

TEST(PanelEngine, SimulationReadsTheImage) {
    Panel p(comp("1a5[7:0]0x10[3:0]"));
    p.simulation = true;
    // The image is addressed by the full index, page included. Byte 12 followed by the low four
    // bits of 34 gives 124.
    p.image.set(0x1A5, 0x12);
    p.image.set(0x10, 0x34);
    EXPECT_EQ(p.engine->ReadAll(), PassResult::Done);
    EXPECT_EQ(p.engine->values(0).editText, "124");
    EXPECT_TRUE(p.sent().empty());
}

TEST(PanelEngine, CommandListsSteerWritesAndReads) {
    Panel p(comp("10[7:0]", "[TEdit]\r\n---\r\n", "PreCommand=NOWRITE\r\n") +
            comp("11[7:0]", "[TEdit]\r\n---\r\n", "PostCommand=) 88 30 01\\nNOREAD\r\n") +
            comp("12[7:0]", "[TEdit]\r\n---\r\n", "PreCommand=) 88 31 02\\n) 88 32 03\r\n"));
    p.bench.port.board.setReg(0x88, 0, 0x10, 0x44);
    // NOWRITE skips the write, so the value returned is the 44 the board holds and not the 99
    // asked for.
    EXPECT_EQ(p.engine->WriteValue(0, 0x99).value_or(0), 0x44u);
    EXPECT_EQ(p.sent(), (Lines{"( 88 10"}));
    // The post-command goes out after the field. With NOREAD no read follows it, and the result is
    // still the 55 that was written.
    EXPECT_EQ(p.engine->WriteValue(1, 0x55).value_or(0), 0x55u);
    EXPECT_EQ(p.sent(), (Lines{") 88 11 55", ") 88 30 01"}));
    // Pre-commands run ahead of a plain read too, in their order.
    EXPECT_EQ(p.engine->ReadValue(2).value_or(0), p.bench.port.reg(0, 0x12));
    EXPECT_EQ(p.sent(), (Lines{") 88 31 02", ") 88 32 03", "( 88 12"}));
}

// A pre-command prepares the board for the access. If it gets no answer, the field's own write
// must not follow, and the slot is marked as failed.
TEST(PanelEngine, FailedPreCommandWritesNothing) {
    Panel p(comp("10[7:0]", "[TEdit]\r\n---\r\n", "PreCommand=) 88 31 02\r\n"));
    p.bench.project.link.LineDelay = 20;
    p.bench.port.silent = true;
    EXPECT_FALSE(p.engine->WriteValue(0, 0x12));
    EXPECT_EQ(p.sent(), (Lines{") 88 31 02"}));
    EXPECT_TRUE(p.engine->values(0).failed);
}

// Writing takes one line that names the index port c5, the data port c6, the index 05 and the
// value 21. Reading takes two: the index is written to c5, then the data is read from c6, so their
// order matters.
TEST(PanelEngine, IndirectAccessUsesThePorts) {
    Panel p(comp("05[7:0]", "[TEdit]\r\n---\r\n", "IndirectAddr=0xc5\r\nIndirectData=0xc6\r\n"));
    EXPECT_TRUE(p.engine->WriteValue(0, 0x21));
    EXPECT_EQ(p.sent(), (Lines{"! 88 c5 c6 05 21"}));
    EXPECT_TRUE(p.engine->ReadValue(0));
    EXPECT_EQ(p.sent(), (Lines{") 88 c5 05", "( 88 c6"}));
}

TEST(PanelEngine, MacroPageWriteIsSeenThroughDrainReplies) {
    Panel p(comp("1a5[7:0]"), true);
    // The engine starts out believing in page 1, while the command list selects page 0 behind its
    // back.
    p.engine->config().devices[0].currentPage = 1;
    p.engine->RunCommandList(") 88 ff 00", nullptr);
    // Picks up the page from the reply to that write. Without this the engine would still assume
    // page 1 and read a5 on the wrong page.
    p.engine->DrainReplies();
    EXPECT_EQ(p.engine->config().devices[0].currentPage, 0);
    p.sent();
    p.engine->ReadValue(0);
    EXPECT_EQ(p.sent(), (Lines{") 88 ff 01", "( 88 a5"}));
}

TEST(PanelEngine, HexAndDecimalConvertTheEditTexts) {
    Panel p(comp("10[7:0]") + comp("13[7:0]0x12[7:0]0x11[7:0]0x10[7:0]"));
    p.engine->values(0).editText = "FF";
    p.engine->values(1).editText = "FFFFFFFF";
    EXPECT_TRUE(p.engine->setDecimal(true));
    EXPECT_EQ(p.engine->values(0).editText, "255");
    EXPECT_EQ(p.engine->values(1).editText, "4294967295");
    // False means the display was already decimal. The texts are then left alone; converting 255 a
    // second time would spoil it.
    EXPECT_FALSE(p.engine->setDecimal(true));
    EXPECT_TRUE(p.engine->setDecimal(false));
    EXPECT_EQ(p.engine->values(0).editText, "FF");
    EXPECT_EQ(p.engine->values(1).editText, "FFFFFFFF");
}

// A component whose register description was unusable sends nothing.
TEST(PanelEngine, BadNumbersInTheFileSendNothing) {
    // Four components, each with one unreadable number: the index port, the data port, the
    // device's address and the device's page register. Each raises one message on loading.
    Panel p(comp("10[7:0]", "[TEdit]\r\n---\r\n", "IndirectAddr=0xZZ\r\nIndirectData=0xc6\r\n") +
            comp("11[7:0]", "[TEdit]\r\n---\r\n", "IndirectAddr=0x30\r\nIndirectData=0xZZ\r\n") +
            comp("12[7:0]", "[TEdit]\r\n---\r\n", "Device=1\r\n") +
            comp("13[7:0]", "[TEdit]\r\n---\r\n", "Device=2\r\n") +
            "=== Configuration ===\r\n[Device 1]\r\nAddress=ZZ\r\n---\r\n[Device 2]\r\n"
            "Address=8a\r\nPageControl=zz\r\n---\r\n=== End ===\r\n");
    EXPECT_EQ(p.engine->config().messages.size(), 4u);
    for (int slot = 0; slot < 4; ++slot) {
        // The text is a proper number, so only the unusable component can be what keeps the write
        // back.
        p.engine->values(slot).editText = "22";
        EXPECT_EQ(EditKey(*p.engine, slot, '\r'), React::Passed);
    }
    // Unusable components are passed over and do not make a pass fail.
    EXPECT_EQ(p.engine->ReadAll(), PassResult::Done);
    EXPECT_EQ(p.engine->WriteAll(), PassResult::Done);
    EXPECT_TRUE(p.sent().empty());
}

// The page field of the Default Device is written read-modify-write; a page
// it cannot hold is never sent (it would select another page). Devices
// without a page field take the page as a whole byte.
TEST(PanelEngine, APageThatDoesNotFitThePageFieldIsRefused) {
    Panel p(comp("210[7:0]") + comp("110[7:0]") +
                comp("210[7:0]", "[TEdit]\r\n---\r\n", "Device=1\r\n") +
                "=== Configuration ===\r\n[Device 1]\r\nAddress=8a\r\nPageControl=ff\r\n---\r\n"
                "=== End ===\r\n",
            true);
    p.bench.project.link.PageIndexS = 0;
    p.bench.project.link.PageIndexE = 0;
    p.bench.port.board.setReg(0x88, 0, 0xFF, 0x02);
    // A field of one bit holds pages 0 and 1 only, and index 210 needs page 2. Its low bit alone
    // would select page 0.
    EXPECT_FALSE(p.engine->WriteValue(0, 0x42));
    EXPECT_TRUE(p.sent().empty());
    const std::string why = p.engine->lastFailure();
    for (const char* part : {"page 2", "bits 0:0", "register FF", "Preference"})
        EXPECT_NE(why.find(part), std::string::npos) << why;
    EXPECT_EQ(p.engine->ReadAll(), PassResult::Failed);
    ASSERT_EQ(p.bench.prompts.messages.size(), 1u);
    EXPECT_EQ(p.bench.prompts.messages[0], why); // no time-out: nothing was sent
    EXPECT_TRUE(p.sent().empty());
    // Page 1 fits: the field's bit goes in, the other bits stay as read.
    EXPECT_TRUE(p.engine->WriteValue(1, 0x43));
    const Lines l = p.sent();
    ASSERT_GE(l.size(), 2u);
    // Register FF held 02, and setting bit 0 gives 03. Only the last two lines are compared,
    // because the reads of the page register come before them.
    EXPECT_EQ(Lines(l.end() - 2, l.end()), (Lines{") 88 ff 03", ") 88 10 43"}));
    // Device 8a names its own page register without a page field, so page 2 goes out as the whole
    // byte 02.
    EXPECT_TRUE(p.engine->WriteValue(2, 0x44));
    EXPECT_EQ(p.sent(), (Lines{") 8a ff 02", ") 8a 10 44"}));
}

// A pre- or post-command line that goes unanswered is passed over; a
// board that answers none of them ends the list with one failure.
TEST(PanelEngine, CommandListsGoOnPastASilentLine) {
    Panel p(comp("10[7:0]"));
    p.bench.project.link.LineDelay = 20;
    p.bench.port.dropReply = [](const std::string& l) { return l == ") 88 31 02\r"; };
    // Command lists are separated by semicolons. The middle line goes unanswered, yet the last one
    // is still sent and the list counts as sent.
    EXPECT_TRUE(p.engine->RunCommandList(") 88 30 01;) 88 31 02;) 88 32 03", nullptr).sent);
    EXPECT_EQ(p.sent().size(), 3u);
    p.bench.port.dropReply = nullptr;
    p.bench.port.silent = true;
    EXPECT_FALSE(p.engine->RunCommandList(") 88 30 01;) 88 31 02;) 88 32 03", nullptr).sent);
    // After two silent lines from the start the third is not tried.
    EXPECT_EQ(p.sent().size(), 2u);
    EXPECT_NE(p.engine->lastFailure().find("answered none"), std::string::npos);
    // A list of a single line fails when that line gets no answer, since nothing in it was
    // answered.
    EXPECT_FALSE(p.engine->RunCommandList(") 88 30 01", nullptr).sent);
}

// Registers of other components that a post-command writes are read again.
TEST(PanelEngine, APostCommandsWritesShowOnTheirComponents) {
    Panel p(comp("10[7:0]") + comp("11[7:0]", "[TEdit]\r\n---\r\n", "PostCommand=) 88 10 55\r\n"));
    // Gives slot 0 a known 00, so the 55 at the end can only come from the board.
    p.engine->ShowValue(0, 0u);
    EXPECT_TRUE(p.engine->WriteValue(1, 0x21));
    // The reads wait until the post-command is through: first the component's own register 11,
    // then register 10, which the post-command changed and slot 0 shows.
    EXPECT_EQ(p.sent(), (Lines{") 88 11 21", ") 88 10 55", "( 88 11", "( 88 10"}));
    EXPECT_EQ(p.engine->values(0).editText, "55");
}

TEST(PanelEngine, AbortEndsAWaitAtOnce) {
    Panel p(comp("10[7:0]"));
    p.bench.port.dropReply = [](const std::string&) { return false; };
    // Abort comes from inside the wait, as the events are handled. The read then returns no value,
    // even though no reply was dropped, and the engine must be free for the next request.
    p.bench.pump.onEvents = [&] { p.engine->abort(); };
    EXPECT_FALSE(p.engine->ReadValue(0));
    EXPECT_FALSE(p.engine->busy());
}

} // namespace
} // namespace zu::panels
