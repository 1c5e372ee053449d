/*
 * Runs the send engine against a port double, a fake pump that supplies the time, and a real
 * receive path. A command written to the port makes the double prepare an answer; the pump's wait
 * step delivers it, and the receive path fills the terminal and the ring and notes the prompt that
 * ends the wait. The tests cover lines sent and waited for, directives carried out locally,
 * time-outs, port failures, nested calls and the modes in which nothing is sent. Those that need
 * another course of events replace onWait or switch the answer off.
 */
#include "board/SendEngine.h"
#include "board/BoardTexts.h"
#include "board/ReceivePath.h"
#include "board/RegisterCommands.h"

#include "Fakes.h"

#include <gtest/gtest.h>

#include <ostream>

namespace zu {
namespace {

// The engine with its fakes and a scripted monitor behind the board double:
// every CR or ESC is answered with the echo, optional reply lines and a
// prompt, delivered on the next wait step as a real receive event would be.
class SendEngineTest : public ::testing::Test {
  protected:
    SendEngineTest() {
        settings.CharDelay = 0;
        settings.LineDelay = 100;
        // The members are read when a line is answered, not here, so a test can change answer,
        // reply or prompt after construction. An empty string stands for a board that stays quiet.
        port.answer = [this](const std::string& line) {
            return answer ? line + "\r\n" + reply + prompt : std::string();
        };
        test::WireReceive(port, rx);
        // Answers arrive only while the engine waits. Tests that replace onWait lose this step and
        // must deliver the text or run the port's events themselves.
        pump.onWait = [this] { port.runEvents(); };
    }

    // Order matters here: rx and engine are constructed from the members above them.
    LinkSettings settings;
    test::BoardDouble port;
    test::FakePump pump;
    test::FakePrompts prompts;
    TerminalModel terminal;
    ReplyRing ring;
    ReceivePath rx{terminal, ring, prompts};
    SendEngine engine{port, pump, prompts, rx, settings};

    bool answer = true;
    std::string reply = "<R>88[12]=34\r\n";
    std::string prompt = "I2C[88]>";
};

TEST_F(SendEngineTest, SendsALineAndReturnsAtThePrompt) {
    EXPECT_TRUE(I2CReadByte(engine, 0x88, 0x12));
    EXPECT_EQ(port.written, "( 88 12\r");
    EXPECT_EQ(port.opens, 1) << "opened on demand";
    EXPECT_EQ(port.clearOutputCalls, 1);
    // One reply line was received, so one entry was stored.
    EXPECT_EQ(ring.writePos(), 1);
    EXPECT_EQ(ring.entry(0).value, 0x34) << "the read-back is in when the call returns";
    EXPECT_FALSE(engine.busy());
}

TEST_F(SendEngineTest, EscWaitsForThePromptToo) {
    answer = false;
    EXPECT_FALSE(engine.SendCommand("\x1b"));
    // The time has advanced by exactly LineDelay, which shows that ESC starts a wait just as CR
    // does.
    EXPECT_EQ(pump.now, settings.LineDelay);
}

// A line holding a directive and the traces it must leave: time slept, rate index and whether the
// flush action ran.
struct DirectiveCase {
    const char* name;
    std::string line;
    int slept; // -1: no delay directive
    int baud;  // port's rate index afterwards
    bool flushed;
};

void PrintTo(const DirectiveCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the engine fixture with a parameter, which is why it uses WithParamInterface;
// TestWithParam would bring in a second Test base.
class DirectiveTest : public SendEngineTest, public ::testing::WithParamInterface<DirectiveCase> {};

TEST_P(DirectiveTest, IsCarriedOutAndNothingIsSent) {
    const auto& c = GetParam();
    // The configured rate differs from the port's present one, so a rate left alone (13) can be
    // told from one restored from the settings (9).
    settings.BaudRate = 9;
    port.setBaudIndex(13);
    bool flushed = false;
    engine.flushAction = [&] { flushed = true; };

    EXPECT_TRUE(engine.SendCommand(c.line));
    EXPECT_EQ(port.written, "");
    EXPECT_EQ(port.opens, 0);
    EXPECT_EQ(port.baudIndex(), c.baud);
    EXPECT_EQ(flushed, c.flushed);
    if (c.slept >= 0) {
        EXPECT_EQ(pump.slept, c.slept);
        EXPECT_EQ(pump.processEventsCalls, 1);
        EXPECT_EQ(terminal.text(), "*DELAY " + std::to_string(c.slept) + " msec...\n\n");
    } else {
        EXPECT_EQ(pump.slept, 0);
        EXPECT_EQ(terminal.text(), "");
    }
}

// The view is asked to show the "*DELAY" line before the wait, not after it.
TEST_F(SendEngineTest, DelayLineIsRenderedBeforeTheWait) {
    std::string seenAtRender;
    // Starts at -1 so that a callback that was not called cannot pass for one called with nothing
    // slept.
    std::int64_t sleptAtRender = -1;
    engine.renderTerminal = [&] {
        seenAtRender = terminal.text();
        sleptAtRender = pump.slept;
    };
    EXPECT_TRUE(engine.SendCommand("DELAY=40\r"));
    EXPECT_EQ(seenAtRender, "*DELAY 40 msec...\n\n");
    EXPECT_EQ(sleptAtRender, 0);
    EXPECT_EQ(pump.slept, 40);
}

// A directive is found anywhere in the line and the rest of the line is dropped. Only one is
// carried out: with <CLEAR> and DELAY=3 together the delay runs and the flush does not. A missing
// number counts as 0 and is still announced.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectiveTest,
    ::testing::Values(DirectiveCase{"Delay", "DELAY=25\r", 25, 13, false},
                      DirectiveCase{"DelayInsideACommand", ") 88 10 DELAY=7 ff\r", 7, 13, false},
                      DirectiveCase{"DelayWithoutNumber", "DELAY=\r", 0, 13, false},
                      DirectiveCase{"DelayFirstInTableOrder", "<CLEAR> DELAY=3", 3, 13, false},
                      DirectiveCase{"Clear", "<CLEAR>\r", -1, 13, true},
                      DirectiveCase{"ModeNormal", "<MODE=NORMAL>\r", -1, 9, false},
                      DirectiveCase{"ModeSpi", "<MODE=SPI>", -1, kBaudIndexSpi, false},
                      DirectiveCase{"ModeI2c", "x <MODE=I2C> y\r", -1, kBaudIndexI2c, false}),
    [](const auto& info) { return info.param.name; });

// The number is shown as written, but the pump is not asked to sleep for a negative time.
TEST_F(SendEngineTest, NegativeDelayWaitsNothing) {
    EXPECT_TRUE(engine.SendCommand("DELAY=-5"));
    EXPECT_EQ(pump.slept, 0);
    EXPECT_EQ(terminal.text(), "*DELAY -5 msec...\n\n");
}

TEST_F(SendEngineTest, CommentLineIsSentUnchanged) {
    // The leading semicolon turns off both the substitution of marks and the directive, though the
    // line still goes to the port and is waited for.
    EXPECT_TRUE(engine.SendCommand("; <QM> <PAGE> DELAY=5\r"));
    EXPECT_EQ(port.written, "; <QM> <PAGE> DELAY=5\r");
    EXPECT_EQ(pump.slept, 0);
}

TEST_F(SendEngineTest, SubstitutesOnlyTheFirstDeviceAndPageMarks) {
    EXPECT_TRUE(engine.SendCommand(") <QM> <PAGE> 01 <QM> <PAGE>\r"));
    EXPECT_EQ(port.written, ") 88 FF 01 <QM> <PAGE>\r");

    settings.I2CAddress = 0x5;
    settings.PageIndex = 0x1a;
    EXPECT_TRUE(engine.SendCommand("<PAGE><QM>\r"));
    // The first line put 23 characters into written, so this looks at the second one alone. The
    // marks may come in either order, and 0x5 is padded to 05.
    EXPECT_EQ(port.written.substr(23), "1A05\r");
}

TEST_F(SendEngineTest, LineWithoutCrReturnsWithoutWaiting) {
    answer = false;
    // True with a silent board: without a CR there is no reply to wait for.
    EXPECT_TRUE(engine.SendCommand("abc"));
    EXPECT_EQ(port.written, "abc");
    EXPECT_EQ(pump.waitCalls, 0);
}

TEST_F(SendEngineTest, WaitsAfterEachCommandOfALine) {
    // Two CRs give two waits, and each reply has been stored by the time the call returns.
    EXPECT_TRUE(engine.SendCommand("( 88 00\r( 88 01\r"));
    EXPECT_EQ(port.written, "( 88 00\r( 88 01\r");
    EXPECT_EQ(ring.writePos(), 2);
}

TEST_F(SendEngineTest, TimeOutStopsTheRestOfTheLine) {
    answer = false;
    EXPECT_FALSE(engine.SendCommand("a\rb\r"));
    // The first CR gets no prompt, so b is not written.
    EXPECT_EQ(port.written, "a\r");
    EXPECT_EQ(pump.now, settings.LineDelay);
    EXPECT_FALSE(engine.busy());
    EXPECT_TRUE(prompts.messages.empty()) << "a time-out shows nothing";
}

TEST_F(SendEngineTest, OrdinaryTextEndingInGreaterSignDoesNotEndTheWait) {
    // Ending in ">" is not enough to be taken for a prompt.
    prompt = "abc>";
    EXPECT_FALSE(engine.SendCommand("x\r"));
}

TEST_F(SendEngineTest, EarlierPromptDoesNotSatisfyALaterWait) {
    answer = false;
    // A flag left over from earlier text must be cleared when a new wait begins, or this call
    // would return at once.
    rx.promptSeen = true;
    EXPECT_FALSE(engine.SendCommand("x\r"));
}

TEST_F(SendEngineTest, ClosingThePortWhileWaitingFails) {
    answer = false;
    pump.onWait = [this] {
        if (pump.now == 10)
            port.close();
    };
    EXPECT_FALSE(engine.SendCommand("x\r"));
    EXPECT_EQ(pump.now, 10) << "ends at the next step";
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(SendEngineTest, LinesKeepTheWaitGoingUntilThePrompt) {
    // One line every LineDelay - 1 ms for far longer than LineDelay.
    const int64_t promptAt = 20 * settings.LineDelay;
    int64_t last = 0;
    pump.onWait = [&] {
        if (pump.now >= promptAt) {
            rx.handleReceived("I2C[88]>");
        } else if (pump.now - last >= settings.LineDelay - 1) {
            rx.handleReceived("busy\r\n");
            last = pump.now;
        }
    };
    EXPECT_TRUE(engine.SendCommand("long\r"));
    EXPECT_EQ(pump.now, promptAt);
}

TEST_F(SendEngineTest, SilenceOfLineDelayEndsTheWaitDespiteEarlierLines) {
    pump.onWait = [&] {
        if (pump.now <= 300 && pump.now % 50 == 0)
            rx.handleReceived("busy\r\n");
    };
    EXPECT_FALSE(engine.SendCommand("long\r"));
    // The last line comes at 300 ms, so with a LineDelay of 100 the wait ends at 400 ms.
    EXPECT_EQ(pump.now, 300 + settings.LineDelay);
}

TEST_F(SendEngineTest, ZeroLineDelayFailsRightAfterTheCr) {
    // Zero and negative limits behave alike: the CR goes out, then the call fails without a single
    // wait step.
    for (int delay : {0, -1}) {
        port.written.clear();
        settings.LineDelay = delay;
        EXPECT_FALSE(engine.SendCommand("a\rb\r"));
        EXPECT_EQ(port.written, "a\r");
        EXPECT_EQ(pump.waitCalls, 0);
    }
}

TEST_F(SendEngineTest, SimulationSendsNothingAndRunsNoDirective) {
    engine.simulationMode = true;
    bool flushed = false;
    engine.flushAction = [&] { flushed = true; };
    // Each call reports success, so a script can run on; the checks below show that neither the
    // port, the pump nor the terminal was touched.
    for (const char* line : {"( 88 12\r", "DELAY=100", "<CLEAR>", "<MODE=SPI>"})
        EXPECT_TRUE(engine.SendCommand(line)) << line;
    EXPECT_EQ(port.opens, 0);
    EXPECT_EQ(port.baudIndex(), 13);
    EXPECT_EQ(pump.slept, 0);
    EXPECT_FALSE(flushed);
    EXPECT_EQ(terminal.text(), "");

    EXPECT_TRUE(engine.SendRaw("ab")) << "the raw send ignores simulation";
    EXPECT_EQ(port.written, "ab");
}

TEST_F(SendEngineTest, PortOwnedByTransferSendsNothing) {
    // Unlike simulation, this also holds back the raw send. The calls still return true.
    engine.portOwnedByTransfer = true;
    EXPECT_TRUE(engine.SendCommand("( 88 12\r"));
    EXPECT_TRUE(engine.SendCommand("DELAY=50"));
    EXPECT_TRUE(engine.SendRaw("abc"));
    EXPECT_EQ(port.opens, 0);
    EXPECT_EQ(port.written, "");
    EXPECT_EQ(pump.slept, 0);
    EXPECT_FALSE(engine.busy());
}

TEST_F(SendEngineTest, OpenFailureReportsNamingThePortAndCloses) {
    port.unplugged = true;
    port.setPortName("/dev/ttyUSB7");
    EXPECT_FALSE(engine.SendCommand("x\r"));
    EXPECT_FALSE(engine.SendRaw("x"));
    const std::string expected =
        std::string(texts::kComPortConnectionError) + "\nCannot open /dev/ttyUSB7: No such device";
    // Both kinds of send report the same text, and each failed open closes the port once.
    EXPECT_EQ(prompts.messages, (std::vector<std::string>{expected, expected}));
    EXPECT_EQ(port.closes, 2);
    EXPECT_FALSE(engine.busy());
}

TEST_F(SendEngineTest, WriteFailureReportsAndCloses) {
    // Two characters get through before the failure, and the port is closed afterwards.
    port.failWriteAt = 2;
    EXPECT_FALSE(engine.SendCommand("abcd\r"));
    EXPECT_EQ(port.written, "ab");
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(prompts.messages, (std::vector<std::string>{texts::kComPortConnectionError}));
}

TEST_F(SendEngineTest, RawWriteFailureIsASendError) {
    // Opened beforehand so that the failure comes from the write and not from the open.
    ASSERT_TRUE(port.open());
    port.failWriteAt = 1;
    EXPECT_FALSE(engine.SendRaw("abc"));
    EXPECT_EQ(prompts.messages, (std::vector<std::string>{texts::kSendError}));
    EXPECT_TRUE(port.isOpen()) << "the raw send leaves the port open";
}

TEST_F(SendEngineTest, RawSendWritesWithoutHandshake) {
    answer = false;
    ASSERT_TRUE(port.open());
    // CR and ESC are ordinary bytes here and start no wait.
    EXPECT_TRUE(engine.SendRaw("a\rb\x1b"));
    EXPECT_EQ(port.written, "a\rb\x1b");
    EXPECT_EQ(pump.waitCalls, 0);
    EXPECT_EQ(port.clearOutputCalls, 1) << "output is cleared also when already open";
}

TEST_F(SendEngineTest, SecondCallDuringAWaitIsRefused) {
    std::vector<bool> nested;
    // Calls back into the engine from inside its own wait. The nested command is refused, whereas
    // the raw send goes through and puts z after x CR. Running the port's events then delivers the
    // prompt that frees the outer call.
    pump.onWait = [&] {
        nested.push_back(engine.SendCommand("y\r"));
        nested.push_back(engine.SendRaw("z"));
        port.runEvents();
    };
    EXPECT_TRUE(engine.SendCommand("x\r"));
    EXPECT_EQ(nested, (std::vector<bool>{false, true}));
    EXPECT_EQ(port.written, "x\rz");
    EXPECT_TRUE(engine.SendCommand("x\r")) << "free again afterwards";
}

TEST_F(SendEngineTest, StopsAtNulAndAtTheLineLimit) {
    answer = false;
    // The length is given because the text contains a NUL. The CR behind it is not sent, so the
    // call succeeds although the board is silent.
    EXPECT_TRUE(engine.SendCommand(std::string("ab\0\r", 4)));
    EXPECT_EQ(port.written, "ab");

    port.written.clear();
    EXPECT_TRUE(engine.SendCommand(std::string(SendEngine::kMaxLine, 'x') + "\r"));
    EXPECT_EQ(port.written.size(), SendEngine::kMaxLine) << "the CR beyond the limit is not sent";
}

} // namespace
} // namespace zu
