/*
 * Drives the RFC 2217 client without a socket: server bytes go in through receive, bytes for the
 * server come out of takeOutput, and the board's data comes out of takeData. Both take calls empty
 * what they return, so a test drains the output first when it wants to see only the effect of its
 * next step. Most tests begin with a client whose opening offers are already drained and then feed
 * it the server's agreement or refusal. Settings, purges and data encoding are checked in each of
 * these states.
 */
#include "board/Rfc2217Client.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>

using namespace zu;
using namespace zu::telnet;

namespace {

// Takes integers so that 0 and values above 127 can be listed as they stand. Appending byte by
// byte keeps embedded zeros, which a string literal converted through a char pointer would cut
// off.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list)
        s += static_cast<char>(b);
    return s;
}

// Turns bytes into readable pairs, so a failed comparison prints "FF FB " and not control
// characters.
std::string hex(const std::string& s) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    // The loop variable must be unsigned: with a signed char, 0xFF would be -1 and c >> 4 would
    // index before the table.
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
        out += ' ';
    }
    return out;
}

// What ser2net's telnet(rfc2217) accepter answers to the client's offers.
const std::string kServerAgrees =
    bytes({kIac, kDo, kOptBinary, kIac, kDo, kOptSga, kIac, kDo, kOptComPort, kIac, kWill,
           kOptBinary, kIac, kWill, kOptSga});

Rfc2217Client startedClient() {
    Rfc2217Client c;
    c.start();
    // Drops the opening offers, so the next takeOutput shows only what the test itself caused.
    c.takeOutput();
    return c;
}

} // namespace

TEST(Rfc2217Client, OffersBinaryAndSgaBothWaysAndTheComPortOption) {
    Rfc2217Client c;
    c.start();
    EXPECT_EQ(hex(c.takeOutput()),
              hex(bytes({kIac, kWill, kOptBinary, kIac, kWill, kOptSga, kIac, kWill, kOptComPort,
                         kIac, kDo, kOptBinary, kIac, kDo, kOptSga})));
    // Sending the offers is not enough; the state changes only with the server's answers.
    EXPECT_FALSE(c.negotiated());
}

TEST(Rfc2217Client, HoldsSettingsUntilTheServerAgreesThenSendsThemOnce) {
    Rfc2217Client c = startedClient();
    c.setBaudRate(115200);
    c.setDataSize(8);
    c.setParity(Parity::None);
    c.setStopSize(StopBits::One);
    c.setControl(kControlDtrOff);
    // The five settings are held back, because the server has not yet agreed to the option that
    // carries them.
    EXPECT_EQ(c.takeOutput(), "");

    // The agreement releases the held settings in the order they were set. The rate goes out as
    // four bytes, highest first: 115200 is 0x0001C200, hence 00 01 C2 00.
    c.receive(kServerAgrees);
    EXPECT_TRUE(c.comPortAgreed());
    EXPECT_EQ(c.us(kOptBinary), Rfc2217Client::OptionState::Yes);
    EXPECT_EQ(c.him(kOptBinary), Rfc2217Client::OptionState::Yes);
    // Answers to our own offers need no reply; only the held settings go out.
    EXPECT_EQ(hex(c.takeOutput()), hex(bytes({kIac,        kSb,
                                              kOptComPort, kSetBaudRate,
                                              0x00,        0x01,
                                              0xC2,        0x00,
                                              kIac,        kSe,
                                              kIac,        kSb,
                                              kOptComPort, kSetDataSize,
                                              8,           kIac,
                                              kSe,         kIac,
                                              kSb,         kOptComPort,
                                              kSetParity,  1,
                                              kIac,        kSe,
                                              kIac,        kSb,
                                              kOptComPort, kSetStopSize,
                                              1,           kIac,
                                              kSe,         kIac,
                                              kSb,         kOptComPort,
                                              kSetControl, kControlDtrOff,
                                              kIac,        kSe})));
    // Negotiation bytes are consumed by the client and must not show up as board data.
    EXPECT_EQ(c.takeData(), "");
}

// One setter call and the exact bytes it must produce. The setter is a plain function pointer, so
// the lambdas in the table cannot capture anything.
struct CommandCase {
    const char* name;
    void (*apply)(Rfc2217Client&);
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
static void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

class Rfc2217Commands : public testing::TestWithParam<CommandCase> {};

TEST_P(Rfc2217Commands, GoOutByteExact) {
    Rfc2217Client c = startedClient();
    c.receive(kServerAgrees);
    // Clears whatever the agreement produced, leaving only the command under test.
    c.takeOutput();
    GetParam().apply(c);
    EXPECT_EQ(hex(c.takeOutput()), hex(GetParam().expected));
}

// The rate 0x01FF ends in a byte equal to IAC, so it is doubled inside the subnegotiation: 00 00
// 01 FF FF. Undoubled, the server would read it as the start of a Telnet command.
INSTANTIATE_TEST_SUITE_P(
    Table, Rfc2217Commands,
    testing::Values(
        CommandCase{"spi_mode_rate", [](Rfc2217Client& c) { c.setBaudRate(110); },
                    bytes({kIac, kSb, kOptComPort, 1, 0, 0, 0, 110, kIac, kSe})},
        CommandCase{"rate_with_ff_byte_doubled", [](Rfc2217Client& c) { c.setBaudRate(0x01FF); },
                    bytes({kIac, kSb, kOptComPort, 1, 0, 0, 0x01, 0xFF, 0xFF, kIac, kSe})},
        CommandCase{"even_parity", [](Rfc2217Client& c) { c.setParity(Parity::Even); },
                    bytes({kIac, kSb, kOptComPort, 3, 3, kIac, kSe})},
        CommandCase{"space_parity", [](Rfc2217Client& c) { c.setParity(Parity::Space); },
                    bytes({kIac, kSb, kOptComPort, 3, 5, kIac, kSe})},
        CommandCase{"one_and_half_stop",
                    [](Rfc2217Client& c) { c.setStopSize(StopBits::OneAndHalf); },
                    bytes({kIac, kSb, kOptComPort, 4, 3, kIac, kSe})},
        CommandCase{"seven_bits", [](Rfc2217Client& c) { c.setDataSize(7); },
                    bytes({kIac, kSb, kOptComPort, 2, 7, kIac, kSe})},
        CommandCase{"hardware_flow", [](Rfc2217Client& c) { c.setControl(kControlHardware); },
                    bytes({kIac, kSb, kOptComPort, 5, 3, kIac, kSe})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Rfc2217Client, RefusesOptionsItDoesNotKnowAndAServerEcho) {
    Rfc2217Client c = startedClient();
    // A WILL is refused with DONT and a DO with WONT. The repeated echo offer is refused again, so
    // three answers are expected for three requests.
    c.receive(
        bytes({kIac, kWill, kOptEcho, kIac, kDo, 24 /* terminal type */, kIac, kWill, kOptEcho}));
    EXPECT_EQ(hex(c.takeOutput()),
              hex(bytes({kIac, kDont, kOptEcho, kIac, kWont, 24, kIac, kDont, kOptEcho})));
    EXPECT_EQ(c.him(kOptEcho), Rfc2217Client::OptionState::No);
}

TEST(Rfc2217Client, AServerRefusingTheComPortOptionLeavesAPlainStream) {
    Rfc2217Client c = startedClient();
    // Set before the refusal, so this covers a held setting as well; the one after the refusal
    // covers a late setting. Neither may produce output.
    c.setBaudRate(9600);
    c.receive(bytes({kIac, kDont, kOptComPort, kIac, kWont, kOptBinary, 'o', 'k'}));
    EXPECT_TRUE(c.comPortRefused());
    // Negotiated means that the question is settled, not that it was granted; comPortAgreed tells
    // the two apart.
    EXPECT_TRUE(c.negotiated());
    EXPECT_FALSE(c.comPortAgreed());
    c.setBaudRate(110);
    EXPECT_EQ(c.takeOutput(), ""); // nothing could reach the port
    EXPECT_EQ(c.takeData(), "ok");
    // Without binary the stream follows the Telnet line rules.
    c.receive(bytes({'a', '\r', 0, 'b', '\r', '\n'}));
    EXPECT_EQ(c.takeData(), "a\rb\r\n");
}

TEST(Rfc2217Client, AServerThatNeverAcknowledgesDoesNotHoldAnythingBack) {
    Rfc2217Client c = startedClient();
    c.receive(kServerAgrees);
    c.takeOutput();
    c.setControl(kControlDtrOff); // a pty server never answers this
    c.setControl(kControlRtsOff);
    c.setBaudRate(300);
    const std::string out = c.takeOutput();
    // 300 is 0x012C. The rate is out although neither control request before it was answered.
    EXPECT_NE(out.find(bytes({kSetBaudRate, 0, 0, 0x01, 0x2C})), std::string::npos);
    // Sending a rate does not acknowledge it; the server's answer with the command number raised
    // by kServerOffset does.
    EXPECT_FALSE(c.baudRateAcknowledged());
    c.receive(
        bytes({kIac, kSb, kOptComPort, kSetBaudRate + kServerOffset, 0, 0, 0x01, 0x2C, kIac, kSe}));
    EXPECT_TRUE(c.baudRateAcknowledged());
    EXPECT_EQ(c.acknowledgedBaudRate(), 300u);
}

TEST(Rfc2217Client, EncodesDataWithIacDoubledAndCrNulOnlyWithoutBinary) {
    Rfc2217Client plain = startedClient();
    // Without binary mode a CR gets a NUL after it; 0xFF is doubled in both modes.
    EXPECT_EQ(hex(plain.encode(bytes({'r', 0xFF, '\r'}))), hex(bytes({'r', 0xFF, 0xFF, '\r', 0})));
    Rfc2217Client binary = startedClient();
    binary.receive(kServerAgrees);
    EXPECT_EQ(hex(binary.encode(bytes({'r', 0xFF, '\r'}))), hex(bytes({'r', 0xFF, 0xFF, '\r'})));
}

// The same server stream, given in one block and byte by byte, gives the same
// data, the same answers and the same state.
TEST(Rfc2217Client, ByteByByteMatchesOneBlock) {
    const std::string stream =
        kServerAgrees + bytes({'w', ' ', 0xFF, 0xFF, 'x', kIac, 241 /* NOP */, '\r', '\n'}) +
        bytes({kIac, kSb, kOptComPort, kSetBaudRate + kServerOffset, 0, 0, 0x01, 0xFF, 0xFF, kIac,
               kSe}) +
        bytes({kIac, kWill, kOptEcho, 'I', '2', 'C', '>', kIac, kSb, kOptComPort,
               107 /* modem state */, 0x30, kIac, kSe, 0xFF, 0xFF});

    // The rate is asked for before the stream arrives, so that the answer inside the stream can
    // acknowledge 0x01FF.
    Rfc2217Client block = startedClient();
    block.setBaudRate(0x01FF);
    block.receive(stream);
    Rfc2217Client single = startedClient();
    single.setBaudRate(0x01FF);
    // One-byte blocks split each escape, option request and subnegotiation between calls, so the
    // parser has to keep its state from one call to the next.
    for (char ch : stream)
        single.receive(std::string_view(&ch, 1));

    // Only data remains: the doubled 0xFF becomes one, and the NOP, the echo offer and both
    // subnegotiations leave nothing behind.
    const std::string data = bytes({'w', ' ', 0xFF, 'x', '\r', '\n', 'I', '2', 'C', '>', 0xFF});
    EXPECT_EQ(hex(block.takeData()), hex(data));
    EXPECT_EQ(hex(single.takeData()), hex(data));
    EXPECT_EQ(hex(block.takeOutput()), hex(single.takeOutput()));
    EXPECT_EQ(block.acknowledgedBaudRate(), 0x01FFu);
    EXPECT_EQ(single.acknowledgedBaudRate(), 0x01FFu);
    EXPECT_TRUE(single.baudRateAcknowledged());
}

TEST(Rfc2217Client, APurgeIsAskedOnlyOnceTheServerAgrees) {
    Rfc2217Client c = startedClient();
    // Before the agreement the request is declined, not queued: false is returned and nothing
    // becomes pending, so the agreement does not send a purge later.
    EXPECT_FALSE(c.purgeReceived());
    EXPECT_EQ(c.takeOutput(), "");
    EXPECT_FALSE(c.purgePending());
    c.receive(kServerAgrees);
    c.takeOutput();
    EXPECT_TRUE(c.purgeReceived());
    EXPECT_EQ(hex(c.takeOutput()),
              hex(bytes({kIac, kSb, kOptComPort, kPurgeData, 1 /* receive buffer */, kIac, kSe})));
    EXPECT_TRUE(c.purgePending());
}

// What the server held of the board's data comes before its answer to the
// purge; what the board sends afterwards comes after it. Delivered in one
// block or byte by byte, only the latter is data, and a later answer that
// was not asked for drops nothing.
TEST(Rfc2217Client, TheBoardsDataBeforeThePurgeAnswerIsDropped) {
    const std::string purged =
        bytes({kIac, kSb, kOptComPort, kPurgeData + kServerOffset, 1, kIac, kSe});
    const std::string stream = std::string("<R>88[01]=5A\r\nI2C[88]>") + purged + "( 88 02";
    for (bool byteByByte : {false, true}) {
        Rfc2217Client c = startedClient();
        c.receive(kServerAgrees);
        // A pending purge is the precondition for dropping data, so the rest of the pass means
        // nothing if this fails.
        ASSERT_TRUE(c.purgeReceived());
        if (byteByByte) {
            for (char ch : stream)
                c.receive(std::string_view(&ch, 1));
        } else {
            c.receive(stream);
        }
        EXPECT_FALSE(c.purgePending());
        EXPECT_EQ(c.takeData(), "( 88 02") << (byteByByte ? "byte by byte" : "one block");
        // No purge is pending now, so the answer is cut out and the text on both sides of it
        // survives.
        c.receive("I2C" + purged + ">");
        EXPECT_EQ(c.takeData(), "I2C>");
    }
}
