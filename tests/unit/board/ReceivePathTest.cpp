/*
 * Checks the way bytes from the board travel: from the port through ComPort1RxChar or
 * handleReceived into the terminal text, the reply ring and the prompt state. Completed lines are
 * parsed for register read-backs, which land in the ReplyRing as device, index and value. In
 * transfer mode the bytes bypass all this and go to a separate byte ring, which a worker thread
 * can wait on. The tests look at the results through Rx, which holds the receive path together
 * with the objects it writes to. Much of the weight lies on damaged input, which must store
 * nothing, and on input split over several events.
 */
#include "board/ReceivePath.h"
#include "board/BoardTexts.h"

#include "Fakes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>
#include <tuple>

namespace zu {
namespace {

// Members are initialized in the order of declaration, so the receive path must stay last: it is
// built from the three objects above it.
struct Rx {
    TerminalModel terminal;
    ReplyRing ring;
    test::FakePrompts prompts;
    ReceivePath rx{terminal, ring, prompts};
};

// (device, index, value) of every entry written so far.
using Entry = std::tuple<int, int, int>;

// Copies the entries in the order they were stored, oldest first, so that a test can compare
// values and order in one step.
std::vector<Entry> entries(const ReplyRing& ring) {
    std::vector<Entry> out;
    for (int i = 0; i < ring.writePos(); ++i) {
        const ReplyEntry e = ring.entry(i);
        out.emplace_back(e.device, e.index, e.value);
    }
    return out;
}

// ---- ParseReplyLine ------------------------------------------------------

struct ParseCase {
    const char* name;
    // The device that an earlier prompt or address line left behind. The "Read 12h:34h" form names
    // no device, so its entry is stored under this one.
    int deviceBefore;
    std::string line;
    std::vector<Entry> stored;
    // Expected current device afterwards. A "<R>" read-back carries its own device and leaves this
    // alone; a damaged prompt must leave it alone too, or later "Read" lines would be stored under
    // the wrong device.
    int deviceAfter;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseReplyLineTest : public ::testing::TestWithParam<ParseCase> {};

// Calls the line parser directly, without terminal or line splitting, so a failure points at the
// parsing itself.
TEST_P(ParseReplyLineTest, StoresReadBacks) {
    const auto& c = GetParam();
    Rx r;
    r.rx.currentDevice = c.deviceBefore;
    r.rx.ParseReplyLine(c.line);
    EXPECT_EQ(entries(r.ring), c.stored);
    EXPECT_EQ(r.rx.currentDevice.load(), c.deviceAfter);
}

// Hex fields need exactly two digits: a lost or doubled character makes "=4" or "=345", and
// storing either would pass off damage as a register value. In "I2C[8A]><R>88[01]=02" both parts
// count: the prompt sets the device to 8A, while the entry goes under 88.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseReplyLineTest,
    ::testing::Values(
        ParseCase{"ReadBack", 0, "<R>88[12]=34", {{0x88, 0x12, 0x34}}, 0},
        ParseCase{"ReadBackUpperCaseAfterEcho", 0, "( 88 12<R>8A[FF]=0f", {{0x8A, 0xFF, 0x0F}}, 0},
        ParseCase{"ReadBackTrailingBlank", 0, "<R>88[12]=34 ", {{0x88, 0x12, 0x34}}, 0},
        // Damaged lines store nothing: no field may be guessed.
        ParseCase{"ReadBackBadIndex", 0, "<R>88[zz]=34", {}, 0},
        ParseCase{"ReadBackControlByteInIndex", 0, "<R>88[\x18 30]=b0", {}, 0},
        ParseCase{"ReadBackOneDigitDevice", 0, "<R>8[12]=34", {}, 0},
        ParseCase{"ReadBackOneDigitIndex", 0, "<R>88[2]=34", {}, 0},
        ParseCase{"ReadBackOneDigitValue", 0, "<R>88[12]=4", {}, 0},
        ParseCase{"ReadBackValueLost", 0, "<R>88[12]=", {}, 0},
        ParseCase{"ReadBackThreeDigitValue", 0, "<R>88[12]=345", {}, 0},
        ParseCase{"ReadBackThreeDigitDevice", 0, "<R>123[45]=67", {}, 0},
        ParseCase{"ReadBackBlankBeforeNumber", 0, "<R> 88[12]=34", {}, 0},
        ParseCase{"ReadBackSeparatorDamaged", 0, "<R>88[12]<34", {}, 0},
        ParseCase{"ReadBackNothingParses", 0, "<R>", {}, 0},
        ParseCase{"SpiAnswerIsNoReadBack", 0, "<R>SPI=12 34", {}, 0},
        ParseCase{"PromptNamesDevice", 0, "I2C[8A]>", {}, 0x8A},
        ParseCase{"PromptWithoutNumberKeepsDevice", 0x88, "I2C[]>", {}, 0x88},
        ParseCase{"PromptOneDigitKeepsDevice", 0x88, "I2C[8]>", {}, 0x88},
        ParseCase{"AddressLine", 0, "I2C address : 5c", {}, 0x5C},
        ParseCase{"AddressLineDamagedKeepsDevice", 0x88, "I2C address : 5", {}, 0x88},
        ParseCase{"ReadForm", 0x8A, "Read 12h:34h", {{0x8A, 0x12, 0x34}}, 0x8A},
        ParseCase{"ReadFormOneDigit", 0x8A, "Read 1h:2h", {}, 0x8A},
        ParseCase{"ReadFormOtherText", 0x8A, "Read failed", {}, 0x8A},
        ParseCase{"ReadFormHalf", 0x8A, "Read 12h:", {}, 0x8A},
        ParseCase{"ReadFormNoClosingH", 0x8A, "Read 12h:34", {}, 0x8A},
        ParseCase{"ReadFormThreeDigits", 0x8A, "Read 123h:45h", {}, 0x8A},
        ParseCase{"AdrsForm", 0x5C, "Read [Adrs:5C] 12h: 34h", {{0x5C, 0x12, 0x34}}, 0x5C},
        ParseCase{"AdrsFormShort", 0x5C, "Read [Adrs:5C]", {}, 0x5C},
        ParseCase{"AdrsFormOneDigitValue", 0x5C, "Read [Adrs:5C] 12h: 4h", {}, 0x5C},
        ParseCase{"ReadBackWinsOverRead", 0x5C, "Read <R>88[01]=02", {{0x88, 1, 2}}, 0x5C},
        ParseCase{"PromptThenReadBack", 0, "I2C[8A]><R>88[01]=02", {{0x88, 1, 2}}, 0x8A},
        ParseCase{"Nothing", 0, "hello", {}, 0}),
    [](const auto& info) { return info.param.name; });

// The device is state that outlives a line: the prompt sets 8A, and the following line, which has
// no device of its own, is stored under it.
TEST(ReceivePath, ReadFormUsesDeviceOfAnEarlierPromptLine) {
    Rx r;
    r.rx.setLineMode(true);
    r.rx.handleReceived("I2C[8A]>\r\nRead 12h:34h\r\n");
    EXPECT_EQ(entries(r.ring), (std::vector<Entry>{{0x8A, 0x12, 0x34}}));
}

// ---- Terminal mode -------------------------------------------------------

struct Snapshot {
    // What a run leaves behind, gathered so that two runs can be compared as a whole.
    std::string text;
    bool promptSeen, lineArrived;
    std::string kind, lastLine;
    std::vector<Entry> ring;
    bool operator==(const Snapshot&) const = default;
};

// Runs the data through a fresh receive path, in one event or in one event per byte, so nothing is
// carried over between the runs compared.
Snapshot feed(const std::string& data, bool lineMode, bool byteByByte) {
    Rx r;
    r.rx.setLineMode(lineMode);
    if (byteByByte) {
        for (char c : data)
            r.rx.handleReceived(std::string(1, c));
    } else {
        r.rx.handleReceived(data);
    }
    return {r.terminal.text(), r.rx.promptSeen,         r.rx.lineArrived,
            r.rx.promptKind(), r.rx.lastReceivedLine(), entries(r.ring)};
}

TEST(ReceivePath, ByteByByteGivesTheSameResultAsOneBlock) {
    // Holds the sequences that are hard to split: CR and LF arriving in separate events, a BS, a
    // bare CR, an empty line, and a prompt without a line end. In line mode "ab", BS, "c" gives
    // "ac", and the bare CR then lets "xy" replace it.
    const std::string reply = "( 88 12\r\n<R>88[12]=34\r\nab\bc\rxy\r\n\nI2C[88]> ";
    for (bool lineMode : {false, true}) {
        const Snapshot whole = feed(reply, lineMode, false);
        EXPECT_EQ(feed(reply, lineMode, true), whole);
        EXPECT_TRUE(whole.promptSeen);
        EXPECT_EQ(whole.kind, "I2C");
        EXPECT_EQ(whole.ring, (std::vector<Entry>{{0x88, 0x12, 0x34}}));
    }
    EXPECT_EQ(feed(reply, true, false).text, "( 88 12\n<R>88[12]=34\nxy\n\nI2C[88]> ");
    // Without line mode completed lines are cleared from the terminal, which leaves the unfinished
    // prompt. The ring and the prompt state are the same in both modes.
    EXPECT_EQ(feed(reply, false, false).text, "I2C[88]> ");
}

struct PromptCase {
    const char* name;
    std::string data;
    const char* kind; // nullptr: not a prompt
};

void PrintTo(const PromptCase& c, std::ostream* os) {
    *os << c.name;
}

class PromptTest : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptTest, RecognisesMonitorPrompts) {
    const auto& c = GetParam();
    Rx r;
    r.rx.handleReceived(c.data);
    // The kind stays empty when no prompt was seen, so both are checked to rule out a half-updated
    // state.
    EXPECT_EQ(r.rx.promptSeen.load(), c.kind != nullptr);
    EXPECT_EQ(r.rx.promptKind(), c.kind ? c.kind : "");
}

// The parallel prompt must stand at the start of the line, though text may follow it; the others
// may have text before them. I2C is preferred over SPI when a line holds both. The ">" is required
// and must be on the same line, so a ">" after a line break does not complete "I2C[88]".
INSTANTIATE_TEST_SUITE_P(
    Cases, PromptTest,
    ::testing::Values(PromptCase{"I2c", "I2C[88]>", "I2C"},
                      PromptCase{"I2cWithTextBefore", "echo I2C[5c] >", "I2C"},
                      PromptCase{"OrdinaryLine", "abc>", nullptr},
                      PromptCase{"ParallelExactly", "[Parallel]>", "Parallel"},
                      PromptCase{"ParallelWithMoreText", "[Parallel]>more text", "Parallel"},
                      PromptCase{"ParallelNotAlone", "x[Parallel]>", nullptr},
                      PromptCase{"Spi", "[SPI]>", "SPI"}, PromptCase{"Isp", "QM [ISP] >", "ISP"},
                      PromptCase{"I2cBeforeSpi", "[SPI] I2C[88]>", "I2C"},
                      PromptCase{"NoGreaterSign", "I2C[88]", nullptr},
                      PromptCase{"PromptOnPreviousLine", "I2C[88]\r\n>", nullptr}),
    [](const auto& info) { return info.param.name; });

TEST(ReceivePath, BareCrOverwritesTheLineAlsoAcrossEvents) {
    Rx r;
    r.rx.setLineMode(true);
    r.rx.handleReceived("first\r\nabcdef\r");
    // A CR at the end of an event cannot be judged yet: an LF would make it a line end, other text
    // an overwrite. It is therefore remembered until the next event.
    EXPECT_EQ(r.rx.lastControl(), LastControl::CR);
    r.rx.handleReceived("xy");
    EXPECT_EQ(r.terminal.text(), "first\nxy");
    // The line is "xy" here. The BS removes the "y" instead of letting the text start over, and "
    // z" is then added to "x".
    r.rx.handleReceived("\r\b z");
    EXPECT_EQ(r.terminal.text(), "first\nx z") << "a BS after CR cancels the overwrite";
}

// The monitor never backspaces in its own answers; a BS in one is damage,
// and the text it leaves may join pieces of two answers into a line that
// looks whole. Only what follows the last BS is read.
TEST(ReceivePath, NoValueIsTakenFromTextABackspaceJoined) {
    struct Case {
        const char* bytes;
        std::vector<Entry> stored;
    };
    // In the second case the BS removes the "X" and the terminal line reads "<R>88[12]=34", a
    // perfect read-back that the board never sent. In the fourth the BS lies before the "<R>", so
    // what follows it still holds a complete answer and is stored.
    const Case cases[] = {
        // CR, BS, and an answer whose "<" was lost: "=8" + "B" read as 8B.
        {"<R>88[01]=89\r\bBR>88[02]=8a\r\n", {}},
        {"<R>88[12]=3X\b4\r\n", {}},
        {"<R>88[12]=\n\b34\r\n", {}},
        // A command the user corrected, answered on the echo's line.
        {"( 88 13\b2<R>88[12]=34\r\n", {{0x88, 0x12, 0x34}}},
        // The next line is read as usual.
        {"<R>88[12]=3X\b4\r\n<R>88[13]=56\r\n", {{0x88, 0x13, 0x56}}},
    };
    for (const Case& c : cases)
        for (bool lineMode : {false, true}) {
            Rx r;
            r.rx.setLineMode(lineMode);
            r.rx.handleReceived(c.bytes);
            EXPECT_EQ(entries(r.ring), c.stored) << c.bytes;
        }
}

TEST(ReceivePath, LineModeClearLeavesOnlyTheLastIncompleteLine) {
    Rx r;
    std::vector<std::string> completed;
    // The callback receives a view, which does not own its text, so the line is copied into a
    // string at once.
    r.rx.onLineCompleted = [&](std::string_view l) { completed.emplace_back(l); };
    r.rx.handleReceived("<R>88[00]=01\r\n<R>88[01]=02\r\n<R>88[02]=03\r\nI2C[88]>");
    EXPECT_EQ(r.terminal.text(), "I2C[88]>");
    EXPECT_EQ(completed,
              (std::vector<std::string>{"<R>88[00]=01", "<R>88[01]=02", "<R>88[02]=03"}));
    // The prompt has no line end yet, so the last received line is still the one completed before
    // it.
    EXPECT_EQ(r.rx.lastReceivedLine(), "<R>88[02]=03");
    EXPECT_TRUE(r.rx.lineArrived);
    EXPECT_EQ(r.ring.writePos(), 3);
}

TEST(ReceivePath, TheLineAboveTheLimitTrimsAndKeepsTheNewestText) {
    Rx r;
    r.rx.setLineMode(true);
    std::string lines;
    // One line fewer than the limit, because the empty line after the last line end counts as
    // well. Starting at 100000 keeps the numbers equally wide.
    for (int i = 0; i < TerminalModel::kMaxLines - 1; ++i)
        lines += "line " + std::to_string(100000 + i) + "\r\n";
    r.rx.handleReceived(lines);
    EXPECT_EQ(r.terminal.lineCount(), TerminalModel::kMaxLines);
    r.rx.handleReceived("newest\r\n");
    // The next line end goes over the limit. The model then has to drop old lines and end up below
    // it, and the text just received must survive.
    EXPECT_LT(r.terminal.lineCount(), TerminalModel::kMaxLines);
    const std::string text = r.terminal.text();
    EXPECT_EQ(text.substr(text.size() - 7), "newest\n");
}

TEST(ReceivePath, TransferModeFillsTheReceiveRingOnly) {
    Rx r;
    r.rx.transferMode = true;
    std::string data;
    // The values 0 to 132 include BS, LF and CR, which the terminal would act on; here they must
    // come out of the ring unchanged.
    for (int i = 0; i < 133; ++i)
        data += static_cast<char>(i);
    r.rx.handleReceived(data);
    EXPECT_EQ(r.terminal.text(), "");
    EXPECT_FALSE(r.rx.lineArrived);
    std::string got;
    std::uint8_t b = 0;
    while (r.rx.RingGetByte(b))
        got += static_cast<char>(b);
    EXPECT_EQ(got, data) << "a whole block fits";
}

// A transfer on a worker thread sleeps until the receive path has stored
// bytes. The waits are long, so a lost wake-up shows as a wait that ran out.
TEST(ReceivePath, WaitForReceivedEndsWhenBytesLandOrOnAWake) {
    using namespace std::chrono;
    Rx r;
    r.rx.transferMode = true;
    constexpr auto kLong = seconds(20);
    // The producer may store its byte before or after the wait begins, and repeating the race
    // gives both orders a chance. Either way the wait must report data.
    for (int i = 0; i < 50; ++i) {
        std::thread producer([&] { r.rx.handleReceived("\x06"); });
        const auto start = steady_clock::now();
        EXPECT_TRUE(r.rx.waitForReceived(kLong));
        EXPECT_LT(steady_clock::now() - start, kLong / 2) << "round " << i;
        // Joined before the ASSERT below, which returns from the test when it fails; destroying a
        // thread that is still joinable would end the whole program.
        producer.join();
        std::uint8_t b = 0;
        // Also empties the ring, since a byte left over would satisfy the next round's wait at
        // once.
        ASSERT_TRUE(r.rx.RingGetByte(b));
        EXPECT_EQ(b, 0x06);
    }
    // A stop request ends a wait on an empty ring, also one that starts later.
    std::thread stopper([&] { r.rx.wakeReceiveWaiter(); });
    const auto start = steady_clock::now();
    // False means that no bytes are there, which is how the caller tells a wake from data. The
    // time check below then shows that the wake ended the wait, not the timeout.
    EXPECT_FALSE(r.rx.waitForReceived(kLong));
    EXPECT_LT(steady_clock::now() - start, kLong / 2);
    stopper.join();
    // Outside transfer mode the bytes go to the terminal: nothing to wake for.
    r.rx.transferMode = false;
    r.rx.handleReceived("text");
    EXPECT_FALSE(r.rx.waitForReceived(milliseconds(1)));
}

TEST(ReceivePath, FullReceiveRingLeavesTheRestInThePort) {
    Rx r;
    r.rx.transferMode = true;
    test::BoardDouble port;
    port.open();
    std::string data;
    // Steps of 7 run through all 256 byte values before repeating, so a lost, doubled or shifted
    // byte changes the sequence.
    for (int i = 0; i < ReceivePath::kReceiveRingSize + 500; ++i)
        data += static_cast<char>(i * 7);
    port.send(data);
    r.rx.ComPort1RxChar(port);
    // The first event stops reading when the ring is full. The rest must stay in the port, because
    // a byte once read has nowhere to go but over older data.
    EXPECT_EQ(r.rx.receiveRingFree(), 0);
    std::string got;
    std::uint8_t b = 0;
    while (r.rx.RingGetByte(b))
        got += static_cast<char>(b);
    // With the ring drained, a second event fetches what was left, and the order across the two
    // events must hold.
    r.rx.ComPort1RxChar(port);
    while (r.rx.RingGetByte(b))
        got += static_cast<char>(b);
    EXPECT_EQ(got, data) << "no byte overwritten or lost";
}

// One event may stand for any number of waiting bytes, so the handler has to read until the port
// is empty; stopping after one chunk would leave the prompt at the end unseen.
TEST(ReceivePath, ReadsEverythingWaitingInOneEvent) {
    Rx r;
    test::BoardDouble port;
    port.open();
    std::string data(9000, 'x');
    data += "\r\nI2C[88]>";
    port.send(data);
    r.rx.ComPort1RxChar(port);
    EXPECT_EQ(port.bytesAvailable(), 0);
    EXPECT_EQ(r.rx.lastReceivedLine(), std::string(9000, 'x'));
    EXPECT_TRUE(r.rx.promptSeen);
}

TEST(ReceivePath, ReenteredEventWarnsAndLeavesTheBytesWaiting) {
    Rx r;
    test::BoardDouble port;
    port.open();
    port.send("abc");
    // Raises the receive event again from inside the port's read, as happens when events are
    // processed while a handler is still running.
    port.onRead = [&] { r.rx.ComPort1RxChar(port); };
    r.rx.ComPort1RxChar(port);
    EXPECT_EQ(r.prompts.messages, (std::vector<std::string>{texts::kReceiveReentered}));
    // The inner call warns and returns without reading; the outer one then delivers the text once
    // and in order.
    EXPECT_EQ(r.terminal.text(), "abc");

    port.send("d");
    // Were the guard still held, "d" would stay in the port and a second warning would be added.
    r.rx.ComPort1RxChar(port); // the guard was released
    EXPECT_EQ(r.terminal.text(), "abcd");
    EXPECT_EQ(r.prompts.messages.size(), 1u);
}

} // namespace
} // namespace zu
