// The panel engine through the Qt serial adapter against the board emulator
// on a pseudo-terminal: Read All and Write All with preloaded values, a write
// as Enter does it, a macro, a pre/post pair and a calculated field, each
// checked against the emulator's log of the lines it executed.
#include "LinkFixture.h"

#include "board/SimulationImage.h"
#include "panels/PanelControls.h"
#include "panels/PanelEngine.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>

namespace zu::panels {
namespace {

using Lines = std::vector<std::string>;

// Builds one component as configuration text. The index holds hex digits and a bit range, so
// "1a5[7:0]" is register A5 on page 1. Each line in extra must end with its own CR LF, because
// Index= is appended directly after it.
std::string comp(const std::string& index, const std::string& controls = "[TEdit]\r\n---\r\n",
                 const std::string& extra = "") {
    return "=== Component ===\r\n[Register]\r\n" + extra + "Index=0x" + index + "\r\n---\r\n" +
           controls + "=== End ===\r\n";
}

// Feeds configuration text to a PanelEngine wired to the emulated board, and keeps the emulator's
// line log for exact comparison. Inside this class its own name hides the engine's PanelLink
// struct, hence the PanelLink_ alias.
class PanelLink : public test::PtyLinkFixture {
  protected:
    void start(const std::string& text, sim::ServerOptions options = {}) {
        startPtyBoard(options, 300, [this](std::string_view news) {
            if (news.substr(0, 6) == "line: ") {
                std::lock_guard lock(m_mutex);
                m_log.emplace_back(news.substr(6));
            }
        });
        // A fatal assertion in startPtyBoard returns only from that function, so without this
        // check the setup would go on with no working board.
        if (HasFatalFailure())
            return;
        // The Default Device 0x88 with its page register FF, page bit 0.
        settings.PageIndexS = 0;
        settings.PageIndexE = 0;
        std::istringstream in(text);
        PanelConfig cfg;
        LoadConfigurationText(in, LoadOptions{}, cfg);
        engine = std::make_unique<PanelEngine>(
            std::move(cfg), PanelLink_{this->engine_(), rx, pump, prompts, settings, image,
                                       [] { return false; }, [this] { return settings.Port; }});
    }
    // The panel engine member hides the base fixture's send engine of the same name; this still
    // reaches it.
    SendEngine& engine_() { return PtyLinkFixture::engine; }
    using PanelLink_ = zu::panels::PanelLink;
    // The panel engine was built on the base fixture's objects, so it goes before they are torn
    // down.
    void TearDown() override {
        engine.reset();
        PtyLinkFixture::TearDown();
    }
    // The lines the emulator executed since the last call.
    Lines log() {
        // Lines stay in m_log, and m_seen marks the first one not yet returned. A call therefore
        // uses up what it returns.
        std::lock_guard lock(m_mutex);
        Lines out(m_log.begin() + long(m_seen), m_log.end());
        m_seen = m_log.size();
        return out;
    }
    // Goes straight to the monitor, not over the link, so it adds nothing to the log the tests
    // compare.
    void set(int page, int index, int value) {
        server->withMonitor([&](sim::BoardMonitor& m) {
            return m.setReg(0x88, page, std::uint8_t(index), std::uint8_t(value));
        });
    }
    // A missing register gives 0xFFFF, which no byte value can equal.
    int reg(int page, int index) {
        return server->withMonitor([&](sim::BoardMonitor& m) {
            return int(m.reg(0x88, page, std::uint8_t(index)).value_or(0xFFFF));
        });
    }

    SimulationImage image;
    std::unique_ptr<PanelEngine> engine;

  private:
    // Guards m_log and m_seen, as the server's callback appends while the test reads.
    std::mutex m_mutex;
    Lines m_log;
    std::size_t m_seen = 0;
};

// The first two components share register 10, so one read serves both: 5A splits into 5 and A.
// Going from page 0 to 1 and back takes three selections of three lines, plus three reads: twelve
// lines.
TEST_F(PanelLink, ReadAllReadsEachRegisterOnceAndSelectsPages) {
    start(comp("10[7:4]") + comp("10[3:0]") + comp("1a5[7:0]") + comp("11[7:0]"));
    set(0, 0x10, 0x5A);
    set(1, 0xA5, 0xC3);
    set(0, 0x11, 0xFF);
    ASSERT_EQ(engine->ReadAll(), PassResult::Done);
    // Each page selection reads the page register until two reads agree.
    EXPECT_EQ(log(),
              (Lines{"( 88 ff", "( 88 ff", ") 88 ff 00", "( 88 10", "( 88 ff", "( 88 ff",
                     ") 88 ff 01", "( 88 a5", "( 88 ff", "( 88 ff", ") 88 ff 00", "( 88 11"}));
    EXPECT_EQ(engine->values(0).editText, "5");
    EXPECT_EQ(engine->values(1).editText, "A");
    EXPECT_EQ(engine->values(2).editText, "C3");
    EXPECT_EQ(engine->values(3).editText, "FF");
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(PanelLink, WriteAllAndEnterWriteWhatTheControlsHold) {
    start(comp("12[7:0]") + comp("13[0:0]", "[TCheckBox]\r\nCaption=On\r\n---\r\n"));
    engine->config().devices[0].currentPage = 0;
    engine->values(0).editText = "3F";
    engine->values(1).checked = true;
    engine->values(1).known = true; // as after a read
    ASSERT_EQ(engine->WriteAll(), PassResult::Done);
    Lines l = log();
    // Only the last two lines are compared, so there must be at least two before stepping back
    // from the end.
    ASSERT_GE(l.size(), 2u);
    // The whole byte goes out as a register write, the one-bit field as a bit write: bit 00, value
    // 01.
    EXPECT_EQ(Lines(l.end() - 2, l.end()), (Lines{") 88 12 3f", "b 88 13 00 01"}));
    EXPECT_EQ(reg(0, 0x12), 0x3F);
    // Enter on an empty edit box writes nothing; "<" steps down by 16.
    engine->values(0).editText.clear();
    EXPECT_EQ(EditKey(*engine, 0, '\r'), React::BadValue);
    EXPECT_TRUE(log().empty());
    engine->values(0).editText = "FF";
    EXPECT_EQ(EditKey(*engine, 0, '\r'), React::Done);
    EXPECT_EQ(log(), (Lines{") 88 12 ff"}));
    // The step is written at once, without Enter: FF - 10 = EF.
    EXPECT_EQ(EditKey(*engine, 0, '<'), React::Swallowed);
    EXPECT_EQ(log(), (Lines{") 88 12 ef"}));
    EXPECT_EQ(engine->values(0).editText, "EF");
}

TEST_F(PanelLink, MacroPrePostAndCalculation) {
    sim::ServerOptions options;
    const std::string text =
        comp("20[7:0]", "[TEdit]\r\n---\r\n",
             "PreCommand=) 88 30 01\r\nPostCommand=) 88 31 01\\nNOREAD\r\n") +
        "=== Component ===\r\n[TButton]\r\nCaption=Go\r\nMacro=) 88 40 11\\n) 88 41 "
        "22\r\n---\r\n=== End ===\r\n"
        "=== Component ===\r\n[TEdit]\r\n---\r\n[TButton]\r\nCaption=Calc\r\n"
        "Macro=a=REG(PRE(w 30 02)0x21[7:0])\\nresult=a*2\r\n---\r\n=== End ===\r\n";
    start(text, options);
    // With page 0 recorded as current, the exact logs below hold no page selection lines.
    engine->config().devices[0].currentPage = 0;
    ASSERT_TRUE(engine->WriteValue(0, 0x42));
    // NOREAD is not sent as a line, and no read follows the post command.
    EXPECT_EQ(log(), (Lines{") 88 30 01", ") 88 20 42", ") 88 31 01"}));
    EXPECT_EQ(engine->values(0).editText, "42");
    EXPECT_EQ(RunMacro(*engine, 1), React::Done);
    EXPECT_EQ(log(), (Lines{") 88 40 11", ") 88 41 22"}));
    EXPECT_EQ(reg(0, 0x41), 0x22);
    set(0, 0x21, 100);
    ASSERT_TRUE(engine->setDecimal(true));
    // PRE sends its line before register 21 is read; a = 100, so the result is 200, shown in
    // decimal.
    EXPECT_EQ(CalculateField(*engine, 2), React::Done);
    EXPECT_EQ(log(), (Lines{"w 30 02", "( 88 21", "<ESC>"}));
    EXPECT_EQ(engine->values(2).editText, "200");
}

TEST_F(PanelLink, SilentBoardEndsReadAllWithOneMessage) {
    start(comp("10[7:0]") + comp("11[7:0]") + comp("12[7:0]"));
    engine->config().devices[0].currentPage = 0;
    // Proves the link works first, so the later failure comes from the silence.
    ASSERT_TRUE(engine->ReadValue(0));
    server->setSilent(true);
    EXPECT_EQ(engine->ReadAll(), PassResult::Failed);
    // Three registers are configured, yet one message is expected: the pass must not prompt again
    // for each register.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].rfind("Communication Error2 (Timeout)", 0), 0u);
    EXPECT_NE(prompts.messages[0].find(settings.Port), std::string::npos);
    // The panel stays usable once the board answers again.
    server->setSilent(false);
    EXPECT_EQ(engine->ReadAll(), PassResult::Done);
}

} // namespace
} // namespace zu::panels
