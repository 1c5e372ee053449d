/*
 * Runs small scripts through the send engine against the simulated board and compares the bytes
 * written, the registers, the prompts and the outcome. Send goes to the end of the file by itself
 * or, with lineBreak set, stops at the first line, after which WriteLine, SkipLine and WriteAll
 * move on. Tests that must act in the middle of a run do so from onTurn, which is called inside
 * the engine's waits. In simulation the writes go to the image and the terminal and not to the
 * port.
 */
#include "ScriptFixture.h"

#include "script/ScriptTexts.h"

namespace zu {
namespace {

using test::ScriptTest;
using O = SendTextOutcome;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(ScriptTest, NormalRunSendsEveryLineWithCrAndWaitsForEachPrompt) {
    // DOS, Unix and bare-CR line ends in one file; an empty line; a ";" line.
    const auto path = script("w 10 55\r\n; note <QM>\nw 11 66\r\rw 12 77");
    std::vector<std::int64_t> progress;
    sender.hooks.progress = [&](std::int64_t pos, std::int64_t) { progress.push_back(pos); };
    // Cleared first, so that finding it set afterwards shows the run did it.
    rx.promptSeen = false;

    EXPECT_EQ(sender.Send(path), O::Finished);
    // CR LF, LF and a bare CR each come out as one CR. The empty line after "w 11 66" is sent as a
    // CR alone, and the comment line goes out unchanged.
    EXPECT_EQ(port.written, "w 10 55\r; note <QM>\rw 11 66\r\rw 12 77\r");
    EXPECT_EQ(boardReg(0x10), 0x55);
    EXPECT_EQ(boardReg(0x12), 0x77) << "the last line, without a line end, is sent too";
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(progress.back(), sender.fileSize());
    EXPECT_TRUE(rx.promptSeen) << "set when the run ends";
    EXPECT_EQ(sender.mode(), SendTextEngine::Mode::Idle);
    EXPECT_FALSE(sender.scriptOpen());
}

TEST_F(ScriptTest, LineModeFollowsDisplayDebugString) {
    const auto path = script("w 10 55\n");
    settings.DisplayDebugString = 1;
    // Each run starts from the opposite mode, so the result must come from the setting that Send
    // applies.
    rx.setLineMode(false);
    sender.Send(path);
    EXPECT_TRUE(rx.lineMode());
    settings.DisplayDebugString = 0;
    sender.Send(path);
    EXPECT_FALSE(rx.lineMode());
}

TEST_F(ScriptTest, DelayLineWaitsAndIsNotSentUnlessItIsAComment) {
    const auto path = script("DELAY=50\n;DELAY=50\n");
    EXPECT_EQ(sender.Send(path), O::Finished);
    // The first line is used up as a wait. The second starts with ";", so it goes to the board as
    // text.
    EXPECT_EQ(port.written, ";DELAY=50\r");
    EXPECT_GE(pump.now, 50);
    EXPECT_TRUE(contains(terminal.text(), "*DELAY 50 msec...\n\n")) << terminal.text();
}

TEST_F(ScriptTest, DelayInACommentWinsUnlessCommentsAreCut) {
    // A DELAY found anywhere after the command turns the whole line into a wait, so "w 10 20" is
    // not sent. With cutComment the comment is removed before the search, the command goes out,
    // and the blank before the ";" stays.
    const auto path = script("w 10 20 ; DELAY=5\n");
    sender.Send(path);
    EXPECT_EQ(port.written, "");
    EXPECT_GE(pump.now, 5);

    sender.options.cutComment = true;
    sender.Send(path);
    EXPECT_EQ(port.written, "w 10 20 \r");
    EXPECT_EQ(boardReg(0x10), 0x20);
}

TEST_F(ScriptTest, NoHandshakeSendsCrLfLinesWithoutWaiting) {
    const auto path = script("w 10 01\nw 11 02\nw 12 03\n");
    sender.options.noHandshake = true;
    EXPECT_EQ(sender.Send(path), O::Finished);
    EXPECT_EQ(port.written, "w 10 01\r\nw 11 02\r\nw 12 03\r\n");
    // No prompt is awaited, so the fake clock never has to turn, and the lines end in CR LF where
    // the handshake run uses CR alone.
    EXPECT_EQ(pump.waits, 0);
    EXPECT_EQ(boardReg(0x12), 0x03);
}

TEST_F(ScriptTest, EchoOffWrapsTheRun) {
    const auto path = script("w 10 01\n");
    sender.options.echoOff = true;
    EXPECT_EQ(sender.Send(path), O::Finished);
    EXPECT_EQ(port.written, "echo off\rw 10 01\recho on\r");
    // The closing "echo on" must reach the monitor, or the board would stay mute for later
    // commands.
    EXPECT_TRUE(monitor.echoOn());
}

TEST_F(ScriptTest, TimeOutStopsTheRunReportsAndStillSendsEchoOn) {
    const auto path = script("w 10 01\nw 11 02\nw 12 03\nw 13 04\n");
    sender.options.echoOff = true;
    port.setPortName("/dev/ttyUSB0");
    // The board answers "echo off" and two lines, then goes quiet.
    onTurn = [this] { silent = monitor.linesExecuted() >= 3; };
    EXPECT_EQ(sender.Send(path), O::Failed);
    // The specified text, where the run stopped so the user can resume, and
    // the line that got no prompt on which port.
    EXPECT_EQ(prompts.messages,
              std::vector<std::string>{"Communication Error (Timeout) at line 3 of " + path +
                                       ": no prompt after `w 12 03` on /dev/ttyUSB0"});
    EXPECT_EQ(port.written, "echo off\rw 10 01\rw 11 02\rw 12 03\recho on\r");
    EXPECT_FALSE(sender.scriptOpen());
}

TEST_F(ScriptTest, AHangUpIsReportedAsTheLostPortAtItsLine) {
    const auto path = script("w 10 01\nw 11 02\nw 12 03\n");
    sender.options.echoOff = true;
    port.setPortName("/dev/ttyUSB0");
    // The board answers "echo off" and the first line, then hangs up.
    onTurn = [this] {
        if (monitor.linesExecuted() >= 2) {
            silent = true;
            port.close();
        }
    };
    EXPECT_EQ(sender.Send(path), O::Failed);
    EXPECT_EQ(prompts.messages,
              std::vector<std::string>{"Connection to /dev/ttyUSB0 lost at line 2 of " + path});
    EXPECT_EQ(port.written, "echo off\rw 10 01\rw 11 02\r") << "no echo on without a port";
}

TEST_F(ScriptTest, CancelDuringAWaitStopsAfterTheLineInProgress) {
    const auto path = script("w 10 01\nw 11 02\nw 12 03\n");
    sender.options.echoOff = true;
    onTurn = [this] {
        // The scriptOpen test matters: waits can go on after the script is closed, and Cancel with
        // nothing running returns true, which would fail the check inside.
        if (contains(port.written, "w 11 02\r") && sender.scriptOpen()) {
            EXPECT_FALSE(sender.Cancel()) << "a running send keeps the dialog open";
        }
    };
    EXPECT_EQ(sender.Send(path), O::Cancelled);
    EXPECT_FALSE(contains(port.written, "w 12 03"));
    EXPECT_TRUE(contains(port.written, "echo on\r"));
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_TRUE(sender.Cancel()) << "nothing running: Cancel closes the dialog";
}

TEST_F(ScriptTest, CannotOpenAndEmptyScripts) {
    // A script that cannot be opened must leave the engine Idle, so that the Send below can start.
    EXPECT_EQ(sender.Send("/nonexistent/zu/script.txt"), O::CannotOpen);
    EXPECT_EQ(prompts.messages, std::vector<std::string>{texts::kCannotOpenScript});
    EXPECT_EQ(sender.mode(), SendTextEngine::Mode::Idle);

    prompts.messages.clear();
    EXPECT_EQ(sender.Send(script("")), O::Finished) << "an empty script closes at once";
    EXPECT_EQ(port.written, "");
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ScriptTest, SimulationFillsTheImageAndListsTheWrites) {
    simulation = true;
    settings.I2CAddress = 0x88;
    settings.PageIndex = 0xFF;
    settings.TotalPage = 2;
    // Traced: 55 goes to device 8a and is ignored; after "c 88", 66 lands at 010; "w ff 01"
    // selects page 1, so 1AB is cut to AB and lands at 120; page 07 is not below 2 and falls back
    // to page 0, so 02 lands at 021.
    const auto path = script("c 8a\nw 10 55\nc 88\nw 10 66 ; comment w 20 77\n"
                             "w ff 01\nw 20 1AB\nw ff 07\nw 21 02\n");
    EXPECT_EQ(sender.Send(path), O::Finished);
    EXPECT_EQ(port.written, "");
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(image.value(0x010), 0x66);
    EXPECT_EQ(image.value(0x120), 0xAB) << "page 1 after the page write; value modulo 256";
    EXPECT_EQ(image.value(0x020), 0) << "a write in a comment is not taken";
    EXPECT_EQ(image.value(0x021), 0x02) << "a page at or above Total Page is page 0";
    const std::string t = terminal.text();
    EXPECT_TRUE(contains(t, "Simulation Data ==>88  010  66\n")) << t;
    // The page write is listed under the page it selects, hence 1FF and not 0FF.
    EXPECT_TRUE(contains(t, "Simulation Data ==>88  1FF  01\n")) << t;
    EXPECT_TRUE(contains(t, "Simulation Data ==>88  120  AB\n")) << t;
    EXPECT_FALSE(contains(t, "55")) << "writes to another device are not listed";
}

// The listed writes go through the terminal's own limit like the board's text.
TEST_F(ScriptTest, ALongSimulationKeepsTheTerminalWithinItsLimit) {
    simulation = true;
    std::string text;
    // Three times the limit forces old lines out. The last value is 99 as long as three times
    // kMaxLines is a multiple of 100.
    for (int i = 0; i < 3 * TerminalModel::kMaxLines; ++i)
        text += "w 10 " + std::to_string(i % 100) + "\n";
    EXPECT_EQ(sender.Send(script(text)), O::Finished);
    EXPECT_LE(terminal.lineCount(), TerminalModel::kMaxLines);
    EXPECT_TRUE(terminal.text().ends_with("Simulation Data ==>88  010  99\n"));
}

TEST_F(ScriptTest, SimulationIgnoresTheSendingOptions) {
    simulation = true;
    sender.options = {true, true, true, true};
    const auto path = script("DELAY=100\nw 10 01\n");
    EXPECT_EQ(sender.Send(path), O::Finished);
    EXPECT_EQ(port.written, "");
    // Even the DELAY line must not move the clock in simulation.
    EXPECT_EQ(pump.now, 0);
    EXPECT_EQ(image.value(0x10), 0x01);
}

// Stepping: Send opens the file and shows its first line.
class SteppingTest : public ScriptTest {
  protected:
    // The hook is set before Send because Send itself shows the first line. A failed ASSERT here
    // leaves just this helper, and the test goes on.
    void start(const std::string& text) {
        sender.hooks.showLine = [this](const std::string& l) { shown.push_back(l); };
        sender.options.lineBreak = true;
        ASSERT_EQ(sender.Send(script(text)), O::Stepping);
    }
    std::vector<std::string> shown;
};

TEST_F(SteppingTest, WriteLineSendsTheEditedLineAndSkipLineSkips) {
    sender.options.echoOff = true;
    start("w 10 01 ; one\nw 11 02\nw 12 03\n");
    EXPECT_EQ(port.written, "echo off\r");
    EXPECT_EQ(shown, std::vector<std::string>{"w 10 01 ; one"});

    // Set after the start, so the line was shown with its comment; the cut is applied when the
    // line is sent. The edited text replaces the line for this send.
    sender.options.cutComment = true;
    sender.setCurrentLine("w 10 0f ; edited");
    EXPECT_EQ(sender.WriteLine(), O::Stepping);
    EXPECT_EQ(port.written, "echo off\rw 10 0f \r") << "the line, then a CR of its own";
    EXPECT_EQ(boardReg(0x10), 0x0f);
    EXPECT_EQ(sender.SkipLine(), O::Stepping);
    EXPECT_EQ(sender.currentLine(), "w 12 03");
    EXPECT_EQ(sender.WriteLine(), O::Finished) << "the end of the file ends the run";
    EXPECT_EQ(port.written, "echo off\rw 10 0f \rw 12 03\recho on\r");
    // 0x11 ^ 0x88 is 0x99, the value the register holds on the simulated board when nothing has
    // written to it.
    EXPECT_EQ(boardReg(0x11), 0x11 ^ 0x88) << "skipped";
    EXPECT_EQ(sender.mode(), SendTextEngine::Mode::Idle);
}

TEST_F(SteppingTest, CancelEndsSteppingAndKeepsTheDialog) {
    sender.options.echoOff = true;
    start("w 10 01\nw 11 02\n");
    // The first Cancel ends the stepping, sends the "echo on" that is still owed and returns
    // false. With nothing left to stop, the second one returns true.
    EXPECT_FALSE(sender.Cancel());
    EXPECT_EQ(sender.mode(), SendTextEngine::Mode::Idle);
    EXPECT_EQ(port.written, "echo off\recho on\r");
    EXPECT_EQ(sender.WriteLine(), O::Ignored);
    EXPECT_TRUE(sender.Cancel());
}

TEST_F(SteppingTest, WriteAllRunsToTheEndAndCanBePausedAndResumed) {
    start("w 10 01\nw 11 02\nw 12 03\nw 13 04\n");
    std::vector<bool> captions;
    sender.hooks.writeAllChanged = [&](bool running) { captions.push_back(running); };
    // The pause arrives while the second line waits for its prompt.
    onTurn = [this] {
        // A second WriteAll during a running one asks for a pause, and both calls return Paused.
        // Without the writeAllRunning test, a later turn could call it again when it no longer
        // means a pause.
        if (contains(port.written, "w 11 02") && sender.writeAllRunning()) {
            EXPECT_EQ(sender.WriteAll(), O::Paused);
        }
    };
    EXPECT_EQ(sender.WriteAll(), O::Paused);
    EXPECT_EQ(port.written, "w 10 01\rw 11 02\r") << "stops after the line in progress";
    EXPECT_EQ(sender.currentLine(), "w 12 03");
    EXPECT_EQ(captions, (std::vector<bool>{true, false}));

    // The log still contains "w 11 02", so with the hook in place the resumed run would be paused
    // again at its first wait.
    onTurn = nullptr;
    EXPECT_EQ(sender.WriteAll(), O::Finished);
    EXPECT_EQ(port.written, "w 10 01\rw 11 02\rw 12 03\rw 13 04\r");
    EXPECT_FALSE(sender.writeAllRunning());
}

TEST_F(SteppingTest, AWriteLineDuringAWriteLineIsDropped) {
    start("w 10 01\nw 11 02\nw 12 03\n");
    int nested = 0;
    onTurn = [&] {
        // The nested calls are made once, and the counter later proves that a wait with a line in
        // flight really happened. They are dropped, not queued: afterwards the current line is the
        // second, not the third.
        if (sender.lineInFlight() && nested == 0) {
            ++nested;
            EXPECT_EQ(sender.WriteLine(), O::Ignored);
            EXPECT_EQ(sender.SkipLine(), O::Ignored);
            EXPECT_EQ(sender.WriteAll(), O::Ignored);
        }
    };
    EXPECT_EQ(sender.WriteLine(), O::Stepping);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(port.written, "w 10 01\r");
    EXPECT_EQ(sender.currentLine(), "w 11 02");
}

TEST_F(SteppingTest, CheckingLineBreakDuringANormalRunSwitchesToStepping) {
    sender.hooks.showLine = [this](const std::string& l) { shown.push_back(l); };
    // The option is changed while the first line waits for its prompt. That line is completed, and
    // the next one is shown for stepping and not sent.
    onTurn = [this] {
        if (contains(port.written, "w 10 01\r"))
            sender.options.lineBreak = true;
    };
    EXPECT_EQ(sender.Send(script("w 10 01\nw 11 02\nw 12 03\n")), O::Stepping);
    EXPECT_EQ(port.written, "w 10 01\r");
    EXPECT_EQ(sender.currentLine(), "w 11 02");
}

// Lines over the buffers: never half a command, never a tail as a command.
TEST_F(ScriptTest, LongLinesLoseTheirCommentOrAreRefusedWhole) {
    const std::string longComment(300, 'x');
    const std::string hugeComment(25000, 'w');
    const auto path = script("w 10 01   ; " + longComment + "\n" + "; " + longComment + "\n" +
                             "w 11 02 ;" + hugeComment + " w 13 99\n" + "w 12 03\n" + "w 14 " +
                             std::string(300, '0') + "5\n" + "w 15 05\n");
    EXPECT_EQ(sender.Send(path), O::Failed);
    EXPECT_EQ(port.written, "w 10 01\r\rw 11 02\rw 12 03\r");
    EXPECT_EQ(prompts.messages, std::vector<std::string>{
                                    texts::LineTooLongMessage(5, SendTextEngine::kSendLineLimit)});
    EXPECT_NE(boardReg(0x13), 0x99);
    EXPECT_NE(boardReg(0x15), 0x05) << "the run stops at the line that cannot go whole";
}

TEST_F(SteppingTest, AnOverlongStepLineIsRefusedAndCanBeSkipped) {
    start("w 10 " + std::string(1200, '0') + "1\nw 11 02\n");
    // A refusal keeps the line current and the script open, which is what allows the SkipLine
    // below to get past it.
    EXPECT_EQ(sender.WriteLine(), O::Paused);
    EXPECT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(port.written, "");
    EXPECT_EQ(sender.WriteAll(), O::Paused) << "Write All stops at it too";
    EXPECT_EQ(sender.SkipLine(), O::Stepping);
    EXPECT_EQ(sender.WriteLine(), O::Finished);
    EXPECT_EQ(port.written, "w 11 02\r");
}

TEST(FitLine, Cases) {
    struct Case {
        std::string in;
        std::size_t limit;
        bool fits;
        std::string out;
    };
    // The limit is inclusive: "w 10 20" has 7 characters and fits in 7. A longer line gives up its
    // comment with the blanks and tabs before it, and if the command alone is still too long, as
    // with 300 characters against 255, it does not fit.
    const std::string c300(300, 'c');
    const std::vector<Case> cases = {
        {"w 10 20", 7, true, "w 10 20"},
        {"w 10 20 ;x", 7, true, "w 10 20"},
        {"w 10 20\t ;x", 7, true, "w 10 20"},
        {";" + c300, 255, true, ""},
        {c300, 255, false, c300},
        {c300 + ";x", 255, false, c300},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(SendTextEngine::FitLine(s, c.limit), c.fits) << c.in.substr(0, 20);
        // After a refusal the text is not compared, so the out values of those cases do not count.
        if (c.fits) {
            EXPECT_EQ(s, c.out);
        }
    }
}

} // namespace
} // namespace zu
