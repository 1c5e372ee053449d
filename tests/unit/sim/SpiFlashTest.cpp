// The emulated SPI flash and the two ways to it: the dongle's SPI mode and
// the chip's ISP monitor.
#include "sim/SpiFlash.h"
#include "sim/BoardMonitor.h"
#include "sim/Options.h"

#include <gtest/gtest.h>

namespace zu::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SpiFlashModel, ErasesNeedWriteEnableAndTakeTheirTime) {
    FlashConfig c;
    c.block64EraseMs = 100;
    SpiFlash f(c);
    // The arguments are the bytes sent, the number of bytes to read back and the time in ms. 02
    // programs: three address bytes, high first (0x001000), then the data.
    f.transaction({0x02, 0x00, 0x10, 0x00, 0x12, 0x34}, 0, 0); // no write enable
    EXPECT_EQ(f.memory()[0x1000], 0xFF);
    f.transaction({0x06}, 0, 0);
    EXPECT_EQ(f.status(0), 0x02);
    f.transaction({0x02, 0x00, 0x10, 0x00, 0x12, 0x34}, 0, 0);
    EXPECT_EQ(f.memory()[0x1000], 0x12);
    EXPECT_EQ(f.status(0), 0x00) << "a program clears write enable";
    // Programming only clears bits.
    f.programImage(0x1000, {0xF0}, 0);
    // 0x12 & 0xF0 is 0x10. Unlike the raw 02 transaction, programImage needs no 06 sent before it.
    EXPECT_EQ(f.memory()[0x1000], 0x10);
    f.transaction({0xD8, 0x00, 0x00, 0x00}, 0, 10);
    EXPECT_EQ(f.memory()[0x1000], 0x10) << "no write enable, no erase";
    f.transaction({0x06}, 0, 10);
    // 0x1800 lies in the 64 KiB block from 0 to 0xFFFF, which also holds 0x1000. The bytes read as
    // erased in memory() at once; only the busy time runs on.
    f.transaction({0xD8, 0x00, 0x18, 0x00}, 0, 10);
    EXPECT_EQ(f.memory()[0x1000], 0xFF) << "the block that holds the address";
    // The erase began at 10 and takes 100 ms, so status bit 0 is set at 50 and clear at 110.
    EXPECT_EQ(f.transaction({0x05}, 1, 50), Bytes{0x01});
    EXPECT_EQ(f.transaction({0x9F}, 3, 50), (Bytes{0xFF, 0xFF, 0xFF})) << "busy: only status";
    EXPECT_EQ(f.transaction({0x05}, 1, 110), Bytes{0x00});
    EXPECT_EQ(f.transaction({0x9F}, 3, 110), (Bytes{0xEF, 0x40, 0x18}));
    EXPECT_EQ(f.transaction({0x03, 0x00, 0x10, 0x00}, 2, 110), (Bytes{0xFF, 0xFF}));
    // Programs and erases are logged, refused ones too with done false; write enables and reads
    // are not. In order: refused program, program, programImage, refused erase, erase. The last
    // one's address is the start of its block, 0, not the 0x1800 that was sent.
    ASSERT_EQ(f.events().size(), 5u);
    EXPECT_FALSE(f.events()[0].done);
    EXPECT_FALSE(f.events()[3].done);
    EXPECT_TRUE(f.events()[4].done);
    EXPECT_EQ(f.events()[4].address, 0u);
}

TEST(SpiFlashModel, Faults) {
    FlashConfig c;
    c.corruptAddress = 0x21;
    c.eraseNeverEnds = true;
    SpiFlash f(c);
    f.programImage(0x20, {0xAA, 0xAA}, 0);
    EXPECT_EQ(f.memory()[0x20], 0xAA);
    // The corrupt address stores 0xAA with its lowest bit flipped; its neighbour is untouched.
    EXPECT_EQ(f.memory()[0x21], 0xAB);
    f.transaction({0x06}, 0, 0);
    f.transaction({0xC7}, 0, 0);
    // The time is in ms, so the chip erase (C7) is still running after more than eleven days.
    EXPECT_TRUE(f.busy(1'000'000'000));

    FlashConfig deaf;
    deaf.ignoreWriteEnable = true;
    SpiFlash g(deaf);
    g.transaction({0x06}, 0, 0);
    EXPECT_EQ(g.status(0), 0x00);
    // programImage is held back by this fault as well, so the byte stays erased.
    g.programImage(0, {0x00}, 0);
    EXPECT_EQ(g.memory()[0], 0xFF);
}

std::string Feed(BoardMonitor& m, const std::string& in, std::int64_t now = 0) {
    // The clock is set first, so that an erase started by this input counts from now.
    m.setClock(now);
    return m.feed(in);
}

TEST(FlashPersonalities, TheRateChoosesSpiModeAndItsLines) {
    BoardMonitor m;
    m.setBaudRate(110);
    EXPECT_EQ(Feed(m, "\x1b"), "\r\n[SPI]>");
    // 9F goes out between s 0 and s 1, and q 03 then reads three bytes, the same id the flash
    // model gives.
    EXPECT_EQ(Feed(m, "s 0\ra 9F\rq 03\rs 1\r"),
              "s 0\r\n[SPI]>a 9F\r\n[SPI]>q 03\r\n<R>SPI=EF 40 18\r\n[SPI]>s 1\r\n[SPI]>");
    EXPECT_EQ(Feed(m, "crc 000000 10000\r"),
              "crc 000000 10000\r\nCRC = [" + std::string("1D0F") + "]\r\n[SPI]>")
        << "CRC-16/XMODEM of 64 KiB of erased flash";
    EXPECT_EQ(Feed(m, "p 3 1\r"), "p 3 1\r\n[SPI]>");
    m.setBaudRate(300);
    EXPECT_EQ(Feed(m, "p a ff\r"), "p a ff\r\nI2C[88]>") << "the dongle's port line in I2C mode";
}

TEST(FlashPersonalities, IspMonitorHoldsThePromptUntilTheEraseEnds) {
    MonitorConfig c = DefaultMonitorConfig();
    c.flash.sectorEraseMs = 40;
    BoardMonitor m(c);
    EXPECT_EQ(Feed(m, "Reboot ISP\r"), "Reboot ISP\r\n\r\nQM70xx ISP monitor\r\n[ISP]>");
    // The first number is how many bytes to read back, and the rest are sent: 3 for the id, 00 for
    // the write enable below.
    EXPECT_EQ(Feed(m, "spi 3 9f\r"), "spi 3 9f\r\n<R>SPI[9f]= EF 40 18\r\n[ISP]>");
    EXPECT_EQ(Feed(m, "w 22 40\r"), "w 22 40\r\n<R>88[22]=40\r\n[ISP]>");
    EXPECT_EQ(Feed(m, "spi 00 06\r"), "spi 00 06\r\n[ISP]>");
    // 20 erases the sector at 0x001000. Started at 100 with 40 ms to run, it ends at 140, so this
    // reply stops short of the prompt and poll() hands it over later.
    EXPECT_EQ(Feed(m, "spib 00 20 00 10 00\r", 100), "spib 00 20 00 10 00\r\n");
    EXPECT_TRUE(m.wantsPolling());
    EXPECT_EQ(m.poll(120), "");
    EXPECT_EQ(m.poll(140), "[ISP]>");
    EXPECT_EQ(Feed(m, "spi 1 05\r", 150), "spi 1 05\r\n<R>SPI[05]= 00\r\n[ISP]>");
    EXPECT_EQ(Feed(m, "Reboot SPI\r"), "Reboot SPI\r\n\r\nBooting from the SPI flash\r\nI2C[88]>");
}

// One XMODEM block with a CRC-16.
std::string Block(std::uint8_t n, char fill) {
    std::string b = {'\x01', static_cast<char>(n), static_cast<char>(~n)};
    b += std::string(128, fill);
    // The CRC covers the 128 data bytes alone, past the three header bytes (start, number, its
    // complement), and goes out high byte first.
    const std::uint16_t crc = Crc16(reinterpret_cast<const std::uint8_t*>(b.data() + 3), 128);
    b += static_cast<char>(crc >> 8);
    b += static_cast<char>(crc & 0xFF);
    return b;
}

// A rate change in the middle of an image (another tab's enter action, say)
// garbles it as on a real line: the blocks that follow are refused, the
// board's receiver gives up and the flash keeps only what came before.
TEST(FlashPersonalities, ARateChangeMidTransferGarblesTheImage) {
    BoardMonitor m;
    m.setBaudRate(110);
    Feed(m, "addr 000000\r* 2\r");
    ASSERT_TRUE(m.transferring());
    EXPECT_EQ(Feed(m, Block(1, 'a'), 10), "\x06");
    m.setBaudRate(300);
    EXPECT_NE(Feed(m, Block(2, 'b'), 20), "\x06");
    EXPECT_GT(m.garbledBytes(), 0u);
    m.setBaudRate(110);
    // Block 2 again, not 3: the garbled copy was never accepted, so the receiver still waits for
    // it.
    EXPECT_EQ(Feed(m, Block(2, 'b'), 30), "\x06") << "back at its rate, the line is clean again";
    m.setBaudRate(300);
    // The end mark (04) is sent at the wrong rate too, so the transfer does not end as a complete
    // one. Polling in steps of a second lets the receiver's waiting time run out; the 30 s limit
    // makes a stuck receiver fail the test instead of looping forever.
    std::string out = Feed(m, "\x04", 40);
    for (std::int64_t t = 1000; t <= 30000 && m.transferring(); t += 1000)
        out += m.poll(t);
    EXPECT_FALSE(m.transferring());
    EXPECT_NE(out.find("Program failed"), std::string::npos) << out;
    // Blocks 1 and 2 were both acknowledged, yet no 'a' is at address 0: the 06 means received,
    // not programmed.
    EXPECT_EQ(m.flash().memory()[0], 0xFF) << "nothing programmed";
}

TEST(FlashPersonalities, OptionsSetTheFlash) {
    ProgramOptions o;
    std::string error;
    ASSERT_TRUE(ParseProgramOptions({"--flash-jedec", "C22018", "--flash-erase-ms", "1,2,3,4",
                                     "--flash-corrupt", "1F000", "--flash-erase-hangs",
                                     "--flash-ignore-wren", "--flash-dump", "d.bin", "--flash-load",
                                     "l.bin"},
                                    o, error))
        << error;
    const FlashConfig& f = o.server.monitor.flash;
    EXPECT_EQ(f.jedec, (std::array<std::uint8_t, 3>{0xC2, 0x20, 0x18}));
    // The last of the four erase times is the whole chip's. A list of three is refused below.
    EXPECT_EQ(f.chipEraseMs, 4);
    EXPECT_EQ(f.corruptAddress, 0x1F000);
    EXPECT_TRUE(f.eraseNeverEnds && f.ignoreWriteEnable);
    EXPECT_EQ(o.flashDumpPath, "d.bin");
    EXPECT_EQ(o.flashLoadPath, "l.bin");
    // The id must be three hex bytes: EF40 has two, and XX is not hex.
    for (const char* bad : {"EF40", "XX4018"})
        EXPECT_FALSE(ParseProgramOptions({"--flash-jedec", bad}, o, error)) << bad;
    EXPECT_FALSE(ParseProgramOptions({"--flash-erase-ms", "1,2,3"}, o, error));
}

} // namespace
} // namespace zu::sim
