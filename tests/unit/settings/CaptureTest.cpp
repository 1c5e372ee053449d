/*
 * Runs a CaptureFile through its states and compares the state, the panel text, the menu and the
 * exact bytes in the file. The table suite replays a list of operations on a new object and looks
 * at the outcome after the last one. The other tests read the captured file back while the capture
 * runs or after Stop, or make opening and writing fail. Stop takes the text of the unfinished
 * line, so its effect on the file is checked along with that of writeLine.
 */
#include "main/core/Capture.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <ostream>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace zu {
namespace {

class Capture : public test::TempDirTest {};

// ---- states, menu and panel -----------------------------------------------------

enum class Op { Start, Pause, Resume, Stop };

// The operations run in order on one object. The expected state, panel and menu describe the end
// of the list, not the steps between.
struct StateCase {
    const char* name;
    std::vector<Op> ops;
    CaptureState state;
    const char* panel;
    CaptureMenu menu; // start, pause, resume, stop
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing case is reported by
// its name instead of a dump of the struct's bytes.
void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.name;
}

// TempDirTest already brings in the GoogleTest fixture base, so the parameter comes from
// WithParamInterface. TestWithParam would add a second ::testing::Test base.
class CaptureStates : public test::TempDirTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(CaptureStates, MenuAndPanelFollowTheState) {
    const StateCase& c = GetParam();
    CaptureFile cap;
    for (Op op : c.ops) {
        switch (op) {
        case Op::Start:
            cap.Start(pathOf("c.txt"), CaptureMode::New);
            break;
        case Op::Pause:
            cap.Pause();
            break;
        case Op::Resume:
            cap.Resume();
            break;
        case Op::Stop:
            cap.Stop("");
            break;
        }
    }
    EXPECT_EQ(cap.state(), c.state);
    EXPECT_EQ(cap.panelText(), c.panel);
    EXPECT_EQ(cap.menu(), c.menu);
}

using O = Op;
// The last argument turns each name into part of the test's name, so names must be unique and hold
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CaptureStates,
    ::testing::Values(
        StateCase{"AtStart", {}, CaptureState::Idle, "", {true, false, false, false}},
        StateCase{
            "Started", {O::Start}, CaptureState::Capturing, "Capture", {false, true, false, true}},
        StateCase{"Paused",
                  {O::Start, O::Pause},
                  CaptureState::Paused,
                  "(Pause)",
                  {false, false, true, true}},
        StateCase{"Resumed",
                  {O::Start, O::Pause, O::Resume},
                  CaptureState::Capturing,
                  "Capture",
                  {false, true, false, true}},
        StateCase{"StoppedWhileCapturing",
                  {O::Start, O::Stop},
                  CaptureState::Idle,
                  "",
                  {true, false, false, false}},
        StateCase{"StoppedWhilePaused",
                  {O::Start, O::Pause, O::Stop},
                  CaptureState::Idle,
                  "",
                  {true, false, false, false}},
        StateCase{"PauseWhenIdleDoesNothing",
                  {O::Pause},
                  CaptureState::Idle,
                  "",
                  {true, false, false, false}},
        StateCase{"ResumeWhenIdleDoesNothing",
                  {O::Resume},
                  CaptureState::Idle,
                  "",
                  {true, false, false, false}},
        StateCase{"StopWhenIdle", {O::Stop}, CaptureState::Idle, "", {true, false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- what reaches the file ------------------------------------------------------

TEST_F(Capture, PausedLinesAreDroppedAndStopWritesTheUnfinishedLine) {
    CaptureFile cap;
    ASSERT_TRUE(cap.Start(pathOf("c.txt"), CaptureMode::New));
    EXPECT_TRUE(cap.writeLine("( 88 00"));
    EXPECT_TRUE(cap.writeLine("<R> 88[00]=12"));
    cap.Pause();
    // The line is dropped, not held back: it does not turn up in the file after Resume either.
    cap.writeLine("while paused");
    // Written lines are on disk at once, not only at Stop.
    EXPECT_EQ(readFile(pathOf("c.txt")), "( 88 00\r\n<R> 88[00]=12\r\n");
    cap.Resume();
    cap.writeLine("after resume");
    // The unfinished line gets its own CR LF, so the prompt "I2C>" ends the file as a full line.
    EXPECT_TRUE(cap.Stop("I2C>"));
    EXPECT_FALSE(cap.fileOpen());
    cap.writeLine("after stop");
    EXPECT_EQ(readFile(pathOf("c.txt")), "( 88 00\r\n<R> 88[00]=12\r\nafter resume\r\nI2C>\r\n");
}

TEST_F(Capture, StopWritesAnEmptyUnfinishedLineAsALineEnd) {
    CaptureFile cap;
    cap.Start(pathOf("c.txt"), CaptureMode::New);
    // Pause holds back writeLine but not the final write in Stop, so two bytes reach the file even
    // from the paused state.
    cap.Pause();
    cap.Stop("");
    EXPECT_EQ(readFile(pathOf("c.txt")), "\r\n");
}

TEST_F(Capture, AppendKeepsTheFileAndNewEmptiesIt) {
    const std::string p = writeFile("c.txt", "old\r\n");
    CaptureFile cap;
    ASSERT_TRUE(cap.Start(p, CaptureMode::Append));
    cap.writeLine("one");
    cap.Stop(">");
    EXPECT_EQ(readFile(p), "old\r\none\r\n>\r\n");

    // The same object can start again after Stop. New drops the three lines of the append run,
    // leaving "two" and the empty unfinished line.
    ASSERT_TRUE(cap.Start(p, CaptureMode::New));
    cap.writeLine("two");
    cap.Stop("");
    EXPECT_EQ(readFile(p), "two\r\n\r\n");
}

TEST_F(Capture, AFileThatCannotBeOpenedCapturesNothing) {
    CaptureFile cap;
    // Start does not create missing folders. It returns false yet still enters the capturing
    // state, so the return value and fileOpen() are what tell the two outcomes apart.
    EXPECT_FALSE(cap.Start(pathOf("no/such/folder/c.txt"), CaptureMode::New));
    EXPECT_EQ(cap.state(), CaptureState::Capturing);
    EXPECT_EQ(cap.panelText(), "Capture");
    EXPECT_FALSE(cap.fileOpen());
    // Having no open file does not count as a write error, so the result stays true.
    EXPECT_TRUE(cap.writeLine("nothing to write to"));
    // Resume needs a file.
    cap.Pause();
    cap.Resume();
    EXPECT_EQ(cap.state(), CaptureState::Paused);
    // Stop returns to idle, so Start is offered again.
    EXPECT_TRUE(cap.Stop("x"));
    EXPECT_EQ(cap.state(), CaptureState::Idle);
    EXPECT_EQ(cap.panelText(), "");
    EXPECT_EQ(cap.menu(), (CaptureMenu{true, false, false, false}));
}

TEST_F(Capture, AFullDiskStopsTheCaptureWithAStatusText) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    CaptureFile cap;
    // /dev/full can be opened, but writes to it fail with "no space left", so Start succeeds and
    // the error appears at the first line.
    ASSERT_TRUE(cap.Start("/dev/full", CaptureMode::New));
    EXPECT_FALSE(cap.writeLine("line"));
    // The failed write itself closes the file and goes back to idle; no Stop is needed before the
    // next Start.
    EXPECT_EQ(cap.state(), CaptureState::Idle);
    EXPECT_FALSE(cap.fileOpen());
    EXPECT_EQ(cap.failureText(), "Capture stopped: disk full");
    EXPECT_EQ(cap.panelText(), "Capture stopped: disk full");
    EXPECT_EQ(cap.menu(), (CaptureMenu{true, false, false, false}));
    // Later lines are ignored; Stop clears the text.
    EXPECT_TRUE(cap.writeLine("more"));
    cap.Stop("");
    EXPECT_EQ(cap.panelText(), "");

    // The unfinished line at Stop can fail as well.
    ASSERT_TRUE(cap.Start("/dev/full", CaptureMode::New));
    // Here the error is told by the return value alone: the panel stays empty, unlike after a
    // failed writeLine.
    EXPECT_FALSE(cap.Stop("I2C>"));
    EXPECT_EQ(cap.state(), CaptureState::Idle);
    EXPECT_EQ(cap.panelText(), "");
}

TEST_F(Capture, TimeStampsPrefixEachLineWhenChosen) {
    // 12:34:56.789 local time today.
    std::tm local{};
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &local);
    local.tm_hour = 12;
    local.tm_min = 34;
    local.tm_sec = 56;
    // The flag copied from the present moment may not hold at 12:34:56 on a day when the clocks
    // change. With -1, mktime works it out, which keeps the hour at 12.
    local.tm_isdst = -1;
    // mktime gives whole seconds, so the milliseconds are added afterwards.
    const auto t = std::chrono::system_clock::from_time_t(std::mktime(&local)) +
                   std::chrono::milliseconds(789);
    EXPECT_EQ(CaptureTimeStamp(t), "[12:34:56.789] ");

    CaptureFile cap;
    // A fixed clock makes the stamps predictable, including the one Stop puts before the
    // unfinished line.
    cap.now = [t] { return t; };
    cap.Start(pathOf("c.txt"), CaptureMode::New, true);
    EXPECT_TRUE(cap.timeStamps());
    cap.writeLine("<R> 88[00]=12");
    cap.Stop("I2C>");
    EXPECT_EQ(readFile(pathOf("c.txt")), "[12:34:56.789] <R> 88[00]=12\r\n[12:34:56.789] I2C>\r\n");

    // Off unless chosen at Start.
    cap.Start(pathOf("d.txt"), CaptureMode::New);
    // This is the same object that stamped its lines before, so the choice does not carry over
    // from one Start to the next.
    cap.writeLine("plain");
    cap.Stop("");
    EXPECT_EQ(readFile(pathOf("d.txt")), "plain\r\n\r\n");
}

} // namespace
} // namespace zu
