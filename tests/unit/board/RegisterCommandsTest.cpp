/*
 * Checks the text lines that register reads, writes and bit-field writes turn into, and that the
 * matching I2C calls push such a line through the send engine. The table cases compare plain
 * strings and need no port. The last test wires an engine to fakes, lets the pump play the board
 * by handing a prompt to the receive path, and then compares everything the port was given.
 */
#include "board/RegisterCommands.h"
#include "board/ReceivePath.h"
#include "board/SendEngine.h"

#include "Fakes.h"

#include <gtest/gtest.h>

#include <ostream>

namespace zu {
namespace {

struct LineCase {
    const char* name;
    std::string line;
    std::string expected;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, IsFormattedForTheMonitor) {
    EXPECT_EQ(GetParam().line, GetParam().expected);
}

// The second argument of WriteBitsLine picks the form: -1 gives the direct commands, while 0
// already counts as a register and gives the indirect ones. With 0x70 a plain write goes out
// without that number; with 0x30 or 0x74 the bit command carries it.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(
        LineCase{"Read", ReadCommandLine(0x88, 0x12), "( 88 12\r"},
        LineCase{"ReadSmallNumbers", ReadCommandLine(0x5, 0), "( 05 00\r"},
        LineCase{"RangeRead", RangeReadCommandLine(0x88, 0x00, 0x0f), "& 88 00 0f\r"},
        LineCase{"Write", WriteCommandLine(0x88, 0xFF, 0x0F), ") 88 ff 0f\r"},
        LineCase{"Bits", BitsCommandLine(0x88, 0x10, 0x52, 0x14), "b 88 10 52 14\r"},
        LineCase{"Indirect", IndirectWriteLine(0x88, 0xF0, 0xF1, 0x20, 0xAB), "! 88 f0 f1 20 ab\r"},
        LineCase{"IndirectBits", IndirectBitsLine(0x88, 0xF0, 0xF1, 0x20, 0x30, 0x0c),
                 "@ 88 f0 f1 20 30 0c\r"},
        LineCase{"WriteBitsWholeByteDirect", WriteBitsLine(0x88, -1, 0, 0x12, 0x70, 0x3f),
                 ") 88 12 3f\r"},
        LineCase{"WriteBitsFieldDirect", WriteBitsLine(0x88, -1, 0, 0x12, 0x30, 0x0a),
                 "b 88 12 30 0a\r"},
        LineCase{"WriteBitsWholeByteIndirect", WriteBitsLine(0x88, 0, 1, 0x12, 0x70, 0x3f),
                 "! 88 00 01 12 3f\r"},
        LineCase{"WriteBitsFieldIndirect", WriteBitsLine(0x88, 0xF0, 0xF1, 0x12, 0x74, 0xa0),
                 "@ 88 f0 f1 12 74 a0\r"}),
    [](const auto& info) { return info.param.name; });

TEST(RegisterOperations, SendTheirLineThroughTheEngine) {
    LinkSettings settings;
    settings.CharDelay = 0;
    settings.LineDelay = 10;
    test::BoardDouble port;
    port.silent = true; // the pump answers
    test::FakePump pump;
    test::FakePrompts prompts;
    TerminalModel terminal;
    ReplyRing ring;
    ReceivePath rx(terminal, ring, prompts);
    SendEngine engine(port, pump, prompts, rx, settings);
    // Each wait step delivers a prompt, which is what lets the three calls below return true.
    pump.onWait = [&] { rx.handleReceived("\r\nI2C[88]>"); };

    EXPECT_TRUE(I2CReadRange(engine, 0x88, 0x00, 0x0f));
    EXPECT_TRUE(I2CWriteByte(engine, 0x88, 0xff, 0x0f));
    EXPECT_TRUE(I2CWriteBits(engine, 0x88, -1, 0, 0x10, 0x30, 0x05));
    EXPECT_EQ(port.written, "& 88 00 0f\r) 88 ff 0f\rb 88 10 30 05\r");

    // Without a prompt the wait runs out after LineDelay, so the call fails, yet no message is
    // shown.
    pump.onWait = nullptr;
    EXPECT_FALSE(I2CReadByte(engine, 0x88, 0x12)) << "the engine's result is passed on";
    EXPECT_TRUE(prompts.messages.empty());
}

} // namespace
} // namespace zu
