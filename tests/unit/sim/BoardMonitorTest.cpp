/*
 * Types characters into a simulated board monitor and compares its output byte for byte: the echo,
 * the reply lines and the prompt. The table runs single commands and short scripts on a new
 * monitor; the tests after it set up their own devices, look at registers directly, or move the
 * clock to check time limits on the way into and inside the boot loader. Registers, selected page,
 * current device and echo setting last from one feed to the next, so results depend on what was
 * typed earlier on the same object.
 */
#include "sim/BoardMonitor.h"

#include <gtest/gtest.h>

#include <ostream>

using zu::sim::BoardMonitor;
using zu::sim::DeviceConfig;
using zu::sim::MonitorConfig;

namespace {

// Both texts are C strings and end at the first NUL, so a zero byte cannot be part of a case.
struct Exchange {
    const char* name;
    const char* input;
    const char* output;
};

void PrintTo(const Exchange& c, std::ostream* os) {
    *os << c.name;
}

// The bit-field cases start from 0x10 ^ 0x88 = 0x98. Spec 52 covers bits 5 to 2, mask 0x3c:
// clearing them leaves 0x80, and setting them gives 0xbc. Spec 30 covers the low four bits, so of
// f5 just the 5 is used and 0x98 becomes 0x95.
class MonitorAnswers : public ::testing::TestWithParam<Exchange> {};

// Register 0x88[i] starts as i ^ 0x88 on page 0 and i ^ 0x5a ^ 0x88 on page 1.
const Exchange kExchanges[] = {
    {"Read", "( 88 12\r", "( 88 12\r\n<R>88[12]=9a\r\nI2C[88]>"},
    {"CommentAfterACommandIsIgnored", "( 88 12 ; note\r",
     "( 88 12 ; note\r\n<R>88[12]=9a\r\nI2C[88]>"},
    {"CommentLineGetsAPrompt", "; a comment\r", "; a comment\r\nI2C[88]>"},
    {"ReadAcceptsUpperCaseAndOneDigit", "( 88 A\r", "( 88 A\r\n<R>88[0a]=82\r\nI2C[88]>"},
    {"RangeRead", "& 88 10 12\r",
     "& 88 10 12\r\n<R>88[10]=98\r\n<R>88[11]=99\r\n<R>88[12]=9a\r\nI2C[88]>"},
    {"Write", ") 88 12 34\r( 88 12\r",
     ") 88 12 34\r\n<R>88[12]=34\r\nI2C[88]>( 88 12\r\n<R>88[12]=34\r\nI2C[88]>"},
    {"BitFieldWriteKeepsOtherBits", "b 88 10 52 ff\r", "b 88 10 52 ff\r\n<R>88[10]=bc\r\nI2C[88]>"},
    {"BitFieldWriteIgnoresBitsOutsideField", "b 88 10 30 f5\r",
     "b 88 10 30 f5\r\n<R>88[10]=95\r\nI2C[88]>"},
    {"BitSpec70IsWholeByte", "b 88 10 70 5a\r", "b 88 10 70 5a\r\n<R>88[10]=5a\r\nI2C[88]>"},
    {"PageSelectChangesRegisters", ") 88 ff 01\r( 88 12\r( 88 ff\r",
     ") 88 ff 01\r\n<R>88[ff]=01\r\nI2C[88]>( 88 12\r\n<R>88[12]=c0\r\nI2C[88]>"
     "( 88 ff\r\n<R>88[ff]=01\r\nI2C[88]>"},
    {"PagesKeepTheirOwnValues", ") 88 ff 01\r) 88 12 77\r) 88 ff 00\r( 88 12\r",
     ") 88 ff 01\r\n<R>88[ff]=01\r\nI2C[88]>) 88 12 77\r\n<R>88[12]=77\r\nI2C[88]>"
     ") 88 ff 00\r\n<R>88[ff]=00\r\nI2C[88]>( 88 12\r\n<R>88[12]=9a\r\nI2C[88]>"},
    {"SinglePageDeviceHasPlainFF", "( 8a ff\r", "( 8a ff\r\n<R>8a[ff]=75\r\nI2C[88]>"},
    {"ChangeDevice", "c 8a\rw 05 77\r",
     "c 8a\r\nI2C address : 8a\r\nI2C[8a]>w 05 77\r\n<R>8a[05]=77\r\nI2C[8a]>"},
    {"IndirectWrite", "! 88 c5 c6 20 ab\r",
     "! 88 c5 c6 20 ab\r\n<R>88[c5]=20\r\n<R>88[c6]=ab\r\nI2C[88]>"},
    {"IndirectBitFieldWrite", "@ 88 c5 c6 20 30 0f\r",
     "@ 88 c5 c6 20 30 0f\r\n<R>88[c5]=20\r\n<R>88[c6]=0f\r\nI2C[88]>"},
    {"EmptyLineGivesPrompt", "\r", "\r\nI2C[88]>"},
    {"LineFeedIgnored", "( 88 12\r\n", "( 88 12\r\n<R>88[12]=9a\r\nI2C[88]>"},
    {"BackspaceErases", "( 88 1x\b2\r", "( 88 1x\b \b2\r\n<R>88[12]=9a\r\nI2C[88]>"},
    {"BackspaceOnEmptyLineIsSilent", "\b\x7f\r", "\r\nI2C[88]>"},
    {"EscapeDiscardsLineAndPrompts", "( 88\x1b\r", "( 88\r\nI2C[88]>\r\nI2C[88]>"},
    {"EchoOffHidesTyping", "echo off\r( 88 00\recho on\r( 88 00\r",
     "echo off\r\nI2C[88]>\r\n<R>88[00]=88\r\nI2C[88]>\r\nI2C[88]>"
     "( 88 00\r\n<R>88[00]=88\r\nI2C[88]>"},
    {"UnknownCommand", "zz 1\r", "zz 1\r\nUnknown command\r\nI2C[88]>"},
    {"MissingArgument", "( 88\r", "( 88\r\nSyntax error\r\nI2C[88]>"},
    {"ExtraArgument", "( 88 00 01\r", "( 88 00 01\r\nSyntax error\r\nI2C[88]>"},
    {"NumberAboveByte", ") 88 00 100\r", ") 88 00 100\r\nSyntax error\r\nI2C[88]>"},
    {"RangeBackwards", "& 88 12 10\r", "& 88 12 10\r\nSyntax error\r\nI2C[88]>"},
    {"BadBitSpec", "b 88 10 25 00\r", "b 88 10 25 00\r\nSyntax error\r\nI2C[88]>"},
    {"ReadUnknownDevice", "( 90 00\r", "( 90 00\r\nNo ACK from device 90\r\nI2C[88]>"},
    {"WriteUnknownDevice", ") 90 00 01\r", ") 90 00 01\r\nNo ACK from device 90\r\nI2C[88]>"},
    {"ChangeToUnknownDeviceKeepsCurrent", "c 90\r", "c 90\r\nNo ACK from device 90\r\nI2C[88]>"},
};

// A new monitor for each case keeps register writes, page choice and "echo off" from leaking into
// the next. With echo off the typed text is hidden, but the line end is still sent, which is why
// those replies begin with CR LF.
TEST_P(MonitorAnswers, ByteExactly) {
    BoardMonitor m;
    EXPECT_EQ(m.feed(GetParam().input), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Commands, MonitorAnswers, ::testing::ValuesIn(kExchanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BoardMonitor, ByteByByteGivesTheSameOutputAsOneBlock) {
    std::string script;
    // Here the cases do share state: register 12 keeps the value of an earlier write, for example.
    // The output then differs from the table, so the two monitors are compared with each other.
    for (const Exchange& e : kExchanges)
        script += e.input;
    BoardMonitor block;
    BoardMonitor single;
    std::string bytewise;
    for (char c : script)
        bytewise += single.feed(std::string_view(&c, 1));
    EXPECT_EQ(block.feed(script), bytewise);
    EXPECT_EQ(block.linesExecuted(), single.linesExecuted());
}

TEST(BoardMonitor, StepSeparatesEchoFromReply) {
    BoardMonitor m;
    // No CR yet, so the command waits in the line buffer and the next step runs it.
    m.feed("( 88 00");
    const BoardMonitor::Step s = m.step('\r');
    EXPECT_EQ(s.echo, "\r\n");
    EXPECT_EQ(s.reply, "<R>88[00]=88\r\nI2C[88]>");
    EXPECT_TRUE(s.executed);
    // The executed line is reported without its CR.
    EXPECT_EQ(s.line, "( 88 00");
}

TEST(BoardMonitor, PageFieldUsesConfiguredBits) {
    DeviceConfig d;
    d.address = 0x20;
    d.pages = 4;
    d.pageReg = 0x00;
    // Bits 2 and 1 together count from 0 to 3, enough for the four pages.
    d.pageBitHigh = 2;
    d.pageBitLow = 1;
    MonitorConfig config;
    config.devices = {d};
    BoardMonitor m(config);
    // The first configured device is the current one at start.
    EXPECT_EQ(m.prompt(), "I2C[20]>");
    // 0xf5: bits 2..1 hold 2.
    EXPECT_EQ(m.feed(") 20 00 f5\r"), ") 20 00 f5\r\n<R>20[00]=f5\r\nI2C[20]>");
    // 0xf5 is 1111 0101 in binary; shifted right by one and masked with 3 it gives 2. The register
    // still keeps the whole byte, as the next checks show.
    EXPECT_EQ(m.currentPage(0x20), 2);
    EXPECT_EQ(m.reg(0x20, 2, 0x00), 0xf5); // the page register reads the same on every page
    EXPECT_EQ(m.reg(0x20, 0, 0x00), 0xf5);
    // The read goes to page 2, whose start pattern uses 0xb4, twice the 0x5a of page 1.
    EXPECT_EQ(m.feed("( 20 33\r"), "( 20 33\r\n<R>20[33]=a7\r\nI2C[20]>"); // 0x33 ^ 0xb4 ^ 0x20
}

TEST(BoardMonitor, ConfiguredPortsReachIndirectRegistersByPlainCommands) {
    DeviceConfig d;
    d.address = 0x88;
    // With these two ports set, a write to c5 selects an indirect register and an access to c6
    // reaches it.
    d.indexPort = 0xc5;
    d.dataPort = 0xc6;
    MonitorConfig config;
    config.devices = {d};
    BoardMonitor m(config);
    m.feed("! 88 c5 c6 20 ab\r");
    EXPECT_EQ(m.indirectReg(0x88, 0x20), 0xab);
    EXPECT_EQ(m.reg(0x88, 0, 0x20), 0x20 ^ 0x88); // the direct register is untouched
    // Select another indirect register (it starts as 0x21 ^ 0x88 ^ 0xa5) and read it
    // through the data port.
    EXPECT_EQ(m.feed(") 88 c5 21\r( 88 c6\r"),
              ") 88 c5 21\r\n<R>88[c5]=21\r\nI2C[88]>( 88 c6\r\n<R>88[c6]=0c\r\nI2C[88]>");
    // Going back to 0x20 finds the value written before, so selecting another register did not
    // disturb it.
    EXPECT_EQ(m.feed(") 88 c5 20\r( 88 c6\r"),
              ") 88 c5 20\r\n<R>88[c5]=20\r\nI2C[88]>( 88 c6\r\n<R>88[c6]=ab\r\nI2C[88]>");
}

TEST(BoardMonitor, OverlongLineKeepsItsHeadAndStopsEchoing) {
    BoardMonitor m;
    // The command is 7 characters long and blanks fill the line up to its limit, so the kept part
    // still parses as a read.
    const std::string head = "( 88 12" + std::string(zu::sim::kMaxLineLength - 7, ' ');
    EXPECT_EQ(m.feed(head + "xyz"), head);
    // Had "xyz" been kept, it would have been an extra argument and the reply a syntax error.
    EXPECT_EQ(m.feed("\r"), "\r\n<R>88[12]=9a\r\nI2C[88]>");
}

TEST(BoardMonitor, StateAccessorsSeeCommandsAndPatterns) {
    BoardMonitor m;
    // Page 1 can be looked at while page 0 is selected; the accessor does not switch pages.
    EXPECT_EQ(m.reg(0x88, 1, 0x12), zu::sim::InitialRegister(0x88, 1, 0x12));
    // This is the page register, so it starts at 0 for page 0 and not at the pattern value 0xff ^
    // 0x88 = 0x77.
    EXPECT_EQ(m.reg(0x88, 0, 0xff), 0x00);
    // An empty optional marks a page or device that does not exist, which keeps it apart from a
    // register holding 0.
    EXPECT_FALSE(m.reg(0x88, 2, 0x00).has_value());
    EXPECT_FALSE(m.reg(0x90, 0, 0x00).has_value());
    EXPECT_TRUE(m.setReg(0x8a, 0, 0x40, 0x12));
    // The value set from outside is what a typed command reads back.
    EXPECT_EQ(m.feed("( 8a 40\r"), "( 8a 40\r\n<R>8a[40]=12\r\nI2C[88]>");
    EXPECT_FALSE(m.setReg(0x90, 0, 0, 0));
}

TEST(BitSpecMask, NamesFieldsFromHighAndLowBit) {
    EXPECT_EQ(zu::sim::BitSpecMask(0x70), 0xff);
    // The high digit is the top bit and the low digit the bottom bit: 5 and 2 select bits 5 to 2,
    // which is 0x3c.
    EXPECT_EQ(zu::sim::BitSpecMask(0x52), 0x3c);
    EXPECT_EQ(zu::sim::BitSpecMask(0x77), 0x80);
    EXPECT_EQ(zu::sim::BitSpecMask(0x00), 0x01);
    // There is no bit 8, and in 0x34 the top bit lies below the bottom one, so neither spec has a
    // mask.
    EXPECT_FALSE(zu::sim::BitSpecMask(0x80).has_value());
    EXPECT_FALSE(zu::sim::BitSpecMask(0x34).has_value());
}

} // namespace

// A sender that stops between blocks (killed, unplugged) does not leave the
// board's receiver waiting for ever: after 10 s it gives up, back at the
// prompt.
TEST(BoardMonitor, XmodemReceiverGivesUpOnASilentSender) {
    BoardMonitor m{zu::sim::DefaultMonitorConfig()};
    m.setClock(0);
    m.feed("* 2\r");
    m.feed("y");
    m.feed("X");
    ASSERT_TRUE(m.boot().active());
    // An XMODEM block opens with 0x01, the block number and its complement (1 + 0xFE = 0xFF),
    // followed by 128 data bytes.
    std::string block = "\x01\x01\xFE" + std::string(128, 'a');
    const std::uint16_t crc =
        zu::sim::Crc16(reinterpret_cast<const std::uint8_t*>(block.data() + 3), 128);
    block += static_cast<char>(crc >> 8);
    block += static_cast<char>(crc & 0xFF);
    m.setClock(500);
    // 0x06 is the acknowledgement. The block arrives at 500 ms, and the silence is counted from
    // there.
    EXPECT_EQ(m.feed(block), "\x06");
    // 8500 ms of silence is still within the limit; at 10600 it has lasted 10100 ms, just past the
    // 10 s.
    EXPECT_EQ(m.poll(9000), "");
    EXPECT_TRUE(m.boot().active());
    const std::string out = m.poll(10600);
    EXPECT_NE(out.find("Download failed"), std::string::npos) << out;
    EXPECT_FALSE(m.boot().active());
    // The monitor takes commands again after the failed download, and the register still has its
    // start value.
    EXPECT_EQ(m.feed("( 88 12\r"), "( 88 12\r\n<R>88[12]=9a\r\nI2C[88]>");
}

// With the boot loader's pace set, a byte that comes too soon after an ESC
// or after the character before it in a "*" line is lost and said why; at
// the pace the board takes everything.
TEST(BoardMonitor, BytesTooSoonOnTheWayIntoTheBootLoaderAreLost) {
    zu::sim::MonitorConfig c = zu::sim::DefaultMonitorConfig();
    c.boot.escGapMs = 50;
    c.boot.lineGapMs = 10;
    BoardMonitor m{c};
    m.setClock(0);
    EXPECT_EQ(m.step('\x1b').reply, "\r\nI2C[88]>");
    m.setClock(1);
    const auto lost = m.step('\x1b');
    // A lost byte has no effect on the line and sends nothing back; just the note and the counter
    // tell of it.
    EXPECT_EQ(lost.reply, "");
    EXPECT_EQ(lost.note, "lost: byte 1b, 1 ms after an ESC");
    // Well past the 50 ms gap, so the "*" is taken and the 10 ms rule for its line begins.
    m.setClock(60);
    m.feed("*");
    m.setClock(62);
    EXPECT_EQ(m.step(' ').note, "lost: byte 20, 2 ms after the character before it");
    EXPECT_EQ(m.bytesTooSoon(), 2u);

    std::int64_t t = 200;
    // The leading ESCs also discard the "*" left over from above, so the command starts on an
    // empty line.
    for (char ch : std::string("\x1b\x1b* 2\r")) {
        m.setClock(t);
        EXPECT_EQ(m.step(ch).note, "") << int(ch);
        // Waits 100 ms after an ESC and 20 ms after other characters, both longer than the gaps of
        // 50 and 10 set above.
        t += ch == '\x1b' ? 100 : 20;
    }
    EXPECT_TRUE(m.boot().active()) << "the boot loader asks its question";
    // The count is still that of the two bytes lost earlier.
    EXPECT_EQ(m.bytesTooSoon(), 2u);
}
