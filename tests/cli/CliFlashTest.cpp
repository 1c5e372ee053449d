// zu-cli flash and spi against the board emulator: what lands in its SPI
// flash, byte for byte, through the dongle's SPI mode and the ISP monitor.
#include "CliFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace zu {
namespace {

// Byte i is a sum modulo 256. As 131 is odd, the first term takes 256 different values before it
// repeats, and the last term shifts the sequence from one 512-byte stretch to the next, so
// misplaced data shows up. Pattern(0x100, 2) begins with 2 * 17 = 0x22, then 131 + 34 = 0xA5,
// which the emulator program's test expects literally.
std::string Pattern(std::size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 9) * seed) & 0xFF);
    return s;
}

// Erase times of a few milliseconds keep the tests short. A test that is about timing or faults
// changes single fields of the result before it starts the board.
sim::ServerOptions FastFlash() {
    sim::ServerOptions o;
    o.monitor.flash.sectorEraseMs = 2;
    o.monitor.flash.block32EraseMs = 3;
    o.monitor.flash.block64EraseMs = 5;
    o.monitor.flash.chipEraseMs = 50;
    return o;
}

// Adds two views of the board to the fixture: the command lines it ran, collected by a logger, and
// the contents of its flash, read through withMonitor(). Tests use the first to prove how a result
// was reached, such as how many erases were sent, and the second to prove what was stored.
class CliFlash : public Cli {
  protected:
    // The board, with every line it runs kept.
    void start(sim::ServerOptions o = FastFlash()) {
        board = std::make_unique<sim::PtyServer>(o);
        // Set before start() so that the first line is kept too. Other log texts are dropped and
        // the prefix is cut off: "line: p 2 1" is stored as "p 2 1".
        board->setLogger([this](std::string_view text) {
            constexpr std::string_view kLine = "line: ";
            if (text.substr(0, kLine.size()) == kLine) {
                std::lock_guard lock(m_linesMutex);
                m_lines.emplace_back(text.substr(kLine.size()));
            }
        });
        ASSERT_TRUE(board->start()) << board->errorString();
    }
    // Returns a copy made under the lock, so a caller can search it while the logger goes on
    // adding lines.
    std::vector<std::string> lines() {
        std::lock_guard lock(m_linesMutex);
        return m_lines;
    }
    // Counts the lines that begin with prefix since the board started, not since the last run. A
    // test with several runs must take the count before a run and compare with it afterwards.
    int count(const std::string& prefix) {
        int n = 0;
        for (const auto& l : lines())
            n += l.rfind(prefix, 0) == 0;
        return n;
    }
    // The range from at to at + n must lie inside the chip's memory; it is not checked here.
    std::string flash(std::uint32_t at, std::size_t n) {
        return board->withMonitor([&](sim::BoardMonitor& m) {
            const auto& mem = m.flash().memory();
            return std::string(mem.begin() + at, mem.begin() + at + n);
        });
    }
    std::size_t events() {
        return board->withMonitor([](sim::BoardMonitor& m) { return m.flash().events().size(); });
    }

  private:
    std::mutex m_linesMutex;
    std::vector<std::string> m_lines;
};

TEST_F(CliFlash, SpiDirectProgramsAndVerifiesTheBanks) {
    start();
    // The first bank covers 0 to 0x14320 and so reaches into the second 64 KiB block. The other,
    // at 0x30800, lies wholly in block 3, and block 2 is not touched: three block erases in all.
    const std::string a = Pattern(0x14321), b = Pattern(0x2000, 3);
    const std::string fa = write("a.bin", a), fb = write("b.bin", b);
    const Result r = run({"--port", port(), "flash", "0:" + fa, "30800:" + fb});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(flash(0, a.size()), a);
    EXPECT_EQ(flash(0x30800, b.size()), b);
    // The second bank starts 0x800 bytes into its block, so this part is erased with the block but
    // must not be programmed.
    EXPECT_EQ(flash(0x30000, 0x800), std::string(0x800, '\xFF'));
    EXPECT_NE(r.out.find("Flash: Winbond SPI flash (EF)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Verified"), std::string::npos) << r.out;
    EXPECT_EQ(count("a D8"), 3) << "blocks 0, 1 and 3";
    EXPECT_EQ(count("crc "), 3);
    // The dongle was taken into SPI mode and given back.
    const auto l = lines();
    EXPECT_NE(std::find(l.begin(), l.end(), "p a ff"), l.end());
    EXPECT_EQ(l.back(), "p 2 1") << "out of SPI mode at the end";
}

TEST_F(CliFlash, IspChangedOnlySkipsWhatTheFlashHolds) {
    start();
    std::string data = Pattern(0x30000);
    const std::string f = write("img.bin", data);
    // 0x30000 bytes are 48 sectors of 4 KiB, the number of units in the messages below. This first
    // run fills the flash that the two --changed-only runs are compared with.
    Result r = run({"--port", port(), "flash", "--via", "isp", "--erase", "sector", "10000:" + f});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(flash(0x10000, data.size()), data);
    EXPECT_GE(count("Reboot ISP"), 1);

    // Taken after the full run, because the counters go on growing over the whole test.
    const std::size_t before = events();
    const int erasesBefore = count("spib"), addrsBefore = count("addr");
    r = run({"--port", port(), "flash", "--via", "isp", "--erase", "sector", "--changed-only",
             "10000:" + f});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Skipped 48 of 48 unchanged units"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Verified"), std::string::npos);
    EXPECT_EQ(events(), before) << "no erase, no write";
    EXPECT_EQ(count("spib"), erasesBefore);
    EXPECT_EQ(count("addr"), addrsBefore);

    // Flips one bit, so exactly one sector differs. The file offset 0x15000 plus the bank start
    // 0x10000 gives 0x25000.
    data[0x15000] ^= 0x10; // in the sector at 0x25000
    write("img.bin", data);
    r = run({"--port", port(), "flash", "--via", "isp", "--erase", "sector", "--changed-only",
             "10000:" + f});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Skipped 47 of 48 unchanged units"), std::string::npos) << r.out;
    EXPECT_EQ(flash(0x10000, data.size()), data);
    EXPECT_EQ(count("spib"), erasesBefore + 1);
    const auto l = lines();
    // The erase line carries the sector erase opcode 20 and then the address 02 50 00, high byte
    // first.
    EXPECT_EQ(std::count(l.begin(), l.end(), "spib 00 20 02 50 00"), 1);
    // These counts cover all three runs. The address 025000 appears once, for the changed sector,
    // so the full run did not set it; 010000 appears once, from the full run, so the last run did
    // not start again at the front of the bank.
    EXPECT_EQ(std::count(l.begin(), l.end(), "addr 025000"), 1);
    EXPECT_EQ(std::count(l.begin(), l.end(), "addr 010000"), 1);
}

TEST_F(CliFlash, IdentifiesTheFlashOnBothPaths) {
    sim::ServerOptions o = FastFlash();
    // The first byte picks the maker's name in the output: C2 gives Macronix here, where the
    // emulator's default EF gives Winbond in the test above.
    o.monitor.flash.jedec = {0xC2, 0x20, 0x18};
    start(o);
    for (const char* via : {"spi", "isp"}) {
        const Result r = run({"--port", port(), "flash", "id", "--via", via});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "C2 20 18  Macronix SPI flash\n") << via;
    }
}

TEST_F(CliFlash, SpiRunsOneTransaction) {
    start();
    Result r = run({"--port", port(), "spi", "9f", "--read", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "EF 40 18\n");
    r = run({"--port", port(), "spi", "--read", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "FF FF\n") << "nothing sent: the bus floats high";
    const auto l = lines();
    EXPECT_NE(std::find(l.begin(), l.end(), "q 02"), l.end());
    // Exit status 2 is wrong usage, unlike 1 for a failed operation: nine bytes are too many to
    // read, 1ff does not fit in a byte, and the last two name an unknown path and an unknown erase
    // unit.
    EXPECT_EQ(run({"--port", port(), "spi", "9f", "--read", "9"}).status, 2);
    EXPECT_EQ(run({"--port", port(), "spi", "1ff"}).status, 2);
    EXPECT_EQ(run({"--port", port(), "flash", "--via", "usb"}).status, 2);
    EXPECT_EQ(run({"--port", port(), "flash", "--erase", "some"}).status, 2);
}

// A board that never answers: flash on both paths and spi say which line
// went unanswered on which port, as read and write do.
TEST_F(CliFlash, ASilentBoardNamesTheLineThatWentUnanswered) {
    sim::ServerOptions o = FastFlash();
    // Zero lines are answered, so the very first exchange that needs a reply must time out.
    o.silentAfterLines = 0;
    start(o);
    const std::string f = write("img.bin", Pattern(0x1000));
    // The SPI path's last mode line, the ISP monitor's wake-up CR.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"flash", "--via", "spi", "0:" + f}, "no answer to `p 2 0` on "},
        {{"flash", "--via", "isp", "0:" + f}, "no answer to an empty line on "},
        {{"spi", "9f", "--read", "3"}, "no answer to `p 2 0` on "},
    };
    for (const auto& [args, text] : cases) {
        std::vector<std::string> a = {"--port", port()};
        a.insert(a.end(), args.begin(), args.end());
        const Result r = run(a);
        EXPECT_EQ(r.status, 1) << args[0] << r.out;
        // Each expected text ends in "on ", so adding the port checks that the message names the
        // line and the port together.
        EXPECT_NE(r.err.find(text + port()), std::string::npos)
            << args[0] << " " << args[1] << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

// --no-reboot only means something to the ISP monitor: on the SPI path (the
// default) it is wrong usage, refused before anything goes to the board.
TEST_F(CliFlash, NoRebootBelongsToTheIspPath) {
    start();
    const std::string f = write("img.bin", Pattern(0x1000));
    // The empty entry leaves --via out and so tests the default path; both must be refused alike.
    for (const std::vector<std::string>& via :
         {std::vector<std::string>{"--via", "spi"}, std::vector<std::string>{}}) {
        std::vector<std::string> a = {"--port", port(), "flash", "--no-reboot"};
        a.insert(a.end(), via.begin(), via.end());
        a.push_back("0:" + f);
        const Result r = run(a);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("--no-reboot needs --via isp"), std::string::npos) << r.err;
    }
    // Must come before the ISP run below, which does send lines.
    EXPECT_TRUE(lines().empty()) << "nothing was sent";
    const Result r =
        run({"--port", port(), "flash", "--via", "isp", "--no-reboot", "--erase", "sector",
             "0:" + f});
    ASSERT_EQ(r.status, 0) << r.err;
    // The ISP monitor is left running: the line that would reboot the board out of it is not sent.
    EXPECT_EQ(count("Reboot SPI"), 0);
    EXPECT_EQ(flash(0, 0x1000), Pattern(0x1000));
}

// One failure to provoke. The name becomes part of the test's name, so it may hold only letters
// and digits. setUp is a plain function pointer, so its lambda cannot capture anything. The error
// is a piece of the expected stderr, not the whole of it.
struct CliFault {
    const char* name;
    std::vector<std::string> args;
    void (*setUp)(sim::ServerOptions&);
    const char* error;
};

class CliFlashFaults : public CliFlash, public ::testing::WithParamInterface<CliFault> {};

TEST_P(CliFlashFaults, ExitOneWithTheMessage) {
    sim::ServerOptions o = FastFlash();
    // The fault goes into the options before the board starts, on top of the fast erase times.
    GetParam().setUp(o);
    start(o);
    // One 64 KiB block and one more sector, so that the image includes 0x10010, the address
    // CorruptedByte spoils.
    const std::string f = write("img.bin", Pattern(0x11000));
    std::vector<std::string> args = {"--port", port(), "flash"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    args.push_back("0:" + f);
    const auto t0 = std::chrono::steady_clock::now();
    const Result r = run(args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find(GetParam().error), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Verified"), std::string::npos);
    // An erase that never ends must run into the program's own time limit, not hang the test.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60));
}

// Messages that name the port are cut after /dev/pts/, as the number that follows differs between
// runs. The line count in BoardFallsSilent must let the ISP entry through and stop at the first
// erase; if the program sends more or fewer lines before it, the count has to change with them.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliFlashFaults,
    ::testing::Values(
        CliFault{"NoFlash",
                 {},
                 [](sim::ServerOptions& o) {
                     // All ones is what a bus without a chip reads, as nothing pulls it low.
                     o.monitor.flash.jedec = {0xFF, 0xFF, 0xFF};
                 },
                 "No SPI flash is found."},
        CliFault{"CorruptedByte",
                 {"--via", "isp"},
                 [](sim::ServerOptions& o) { o.monitor.flash.corruptAddress = 0x10010; },
                 "CRC error at 010000 ~ 010FFF ["},
        CliFault{"EraseNeverEnds",
                 {},
                 [](sim::ServerOptions& o) { o.monitor.flash.eraseNeverEnds = true; },
                 "Erase error: The flash on /dev/pts/"},
        CliFault{"IgnoresWriteEnable",
                 {"--via", "isp", "--erase", "chip"},
                 [](sim::ServerOptions& o) { o.monitor.flash.ignoreWriteEnable = true; },
                 "Erase Error...: Erase error: The flash on /dev/pts/"},
        CliFault{"BoardFallsSilent",
                 {"--via", "isp"},
                 [](sim::ServerOptions& o) { o.silentAfterLines = 14; },
                 "Erase error at 000000: no answer to `spib 00 d8 00 00 00` on /dev/pts/"}),
    [](const auto& info) { return std::string(info.param.name); });

// An Intel HEX file of data from address 0, 16 bytes a record: with a type
// 04 record at every 64 KiB, or with type 02 records from the second 64 KiB
// on (the first is segment 0 without a record), as many tools write them.
std::string HexFile(const std::string& data, bool linear, const std::string& tail = {}) {
    static const char* d = "0123456789ABCDEF";
    // Only the low eight bits are used, so h2(off >> 8) and h2(off) give the two halves of a
    // 16-bit offset.
    auto h2 = [&](unsigned v) { return std::string{d[(v >> 4) & 15], d[v & 15]}; };
    // The last byte makes the sum of all bytes in the record zero modulo 256. A type 04 record
    // with the bytes 00 01 sums to 2 + 4 + 1 = 7, so it ends in F9: ":020000040001F9".
    auto record = [&](unsigned type, unsigned off, const std::string& bytes) {
        unsigned sum = static_cast<unsigned>(bytes.size()) + (off >> 8) + (off & 0xFF) + type;
        std::string r =
            ":" + h2(static_cast<unsigned>(bytes.size())) + h2(off >> 8) + h2(off) + h2(type);
        // Unsigned, so that bytes from 0x80 up do not enter the sum as negative numbers.
        for (unsigned char b : bytes) {
            r += h2(b);
            sum += b;
        }
        return r + h2((0x100 - (sum & 0xFF)) & 0xFF) + "\r\n";
    };
    std::string out;
    for (std::size_t a = 0; a < data.size(); a += 16) {
        // A data record holds only a 16-bit offset, so each 64 KiB needs a new base first. Type 04
        // also writes the one for address 0.
        if (a % 0x10000 == 0 && (linear || a != 0)) {
            // Type 04 carries the upper 16 address bits, type 02 the address divided by 16. At
            // 0x10000 that is 0x0001 for the first and 0x1000 for the second.
            const unsigned v = linear ? unsigned(a >> 16) : unsigned(a / 16);
            out += record(linear ? 4 : 2, 0, std::string{char(v >> 8), char(v & 0xFF)});
        }
        // Steps of 16 never cross a 64 KiB border. The last record is shorter when the data is not
        // a multiple of 16.
        out += record(0, unsigned(a & 0xFFFF), data.substr(a, 16));
    }
    return out + tail + ":00000001FF\r\n";
}

// What srec_cat reads from a file: [0, n) with 0xFF where it holds nothing.
std::string SrecCatReading(const fs::path& file, const char* format, std::size_t n) {
    // Crop and fill use the same range, so a good run gives exactly n bytes. A failed command
    // gives an empty string, which the caller's size check catches.
    const fs::path out = file.string() + ".srec.bin";
    const std::string range = "0 " + std::to_string(n);
    const std::string cmd = "srec_cat '" + file.string() + "' " + format + " -crop " + range +
                            " -fill 0xFF " + range + " -o '" + out.string() + "' -binary 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return {};
    std::ifstream f(out, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Upload and flash deliver exactly what srec_cat reads from the file: the
// flows' own checks compare with the merge, so the merge must be right.
TEST_F(CliFlash, UploadAndFlashDeliverWhatSrecCatReads) {
    if (std::system("srec_cat --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "srec_cat is not installed";
    // Long enough to need a second 64 KiB segment, and ending in a record of only 5 bytes.
    const std::string data = Pattern(0x12345, 5);
    struct Format {
        const char* name;
        std::string bytes;
        const char* srec;
        std::size_t size; // of the image from address 0
    };
    const std::vector<Format> formats = {
        {"binary", data, "-binary", data.size()},
        {"hex with 04 records", HexFile(data, true), "-intel", data.size()},
        {"hex with 02 records and implied segment 0", HexFile(data, false), "-intel", data.size()},
        // A 02 record after all data applies to nothing.
        {"hex with a 02 record after the data",
         HexFile(data.substr(0, 0x800), false, ":020000021000EC\r\n"), "-intel", 0x800},
    };
    start();
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        const fs::path file =
            write(std::string("img.") + (f.srec[1] == 'b' ? "bin" : "hex"), f.bytes);
        const std::string srec = SrecCatReading(file, f.srec, f.size);
        ASSERT_EQ(srec.size(), f.size);

        Result r = run({"--port", port(), "upload", "0:" + file.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto fw =
            board->withMonitor([](sim::BoardMonitor& m) { return m.boot().firmware(); });
        const std::string got(fw.begin(), fw.end());
        // XMODEM sends whole 128-byte blocks, so the size is rounded up: 0x12345 becomes 0x12380.
        ASSERT_EQ(got.size(), (f.size + 127) / 128 * 128);
        // Compared as a bool, so that a mismatch does not print two whole images.
        EXPECT_TRUE(got.substr(0, f.size) == srec) << "the upload";

        // A flash that differs everywhere before, so nothing is taken as
        // already there.
        board->withMonitor([](sim::BoardMonitor& m) {
            // 0x20000 bytes cover both 64 KiB blocks that the largest image touches.
            m.flash().load(std::vector<std::uint8_t>(0x20000, 0x5A));
            return 0;
        });
        r = run({"--port", port(), "flash", "--via", "isp", "0:" + file.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Verified"), std::string::npos);
        EXPECT_TRUE(flash(0, f.size) == srec) << "the flash";
    }
}

// A block erase of a slow chip (up to 2 s by data sheet) outlasts the
// 2000 ms line time-out; the ISP erase line waits as long as the SPI path.
TEST_F(CliFlash, IspWaitsOutASlowBlockErase) {
    sim::ServerOptions o = FastFlash();
    // Longer than the 2000 ms line time-out, so a program that waits only that long fails here.
    o.monitor.flash.block64EraseMs = 2500;
    start(o);
    // Exactly one 64 KiB block, so the slow erase happens once.
    const std::string data = Pattern(0x10000, 4);
    const Result r = run({"--port", port(), "flash", "--via", "isp", "0:" + write("a.bin", data)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(flash(0, data.size()), data);
}

// A bank spans its own data: the flash between two banks is left alone.
TEST_F(CliFlash, OnlyTheBanksOwnUnitsAreErased) {
    start();
    const std::string far = write("r300.bin", Pattern(0x300, 2));
    // The records start at address 0; the bank start on the command line moves them to 0x10000.
    const std::string near = write("a16.hex", HexFile(Pattern(16, 3), true));
    board->withMonitor([](sim::BoardMonitor& m) {
        std::vector<std::uint8_t> start(0x80000, 0xFF);
        // Marks the flash from the end of the near bank's sector up to 0x80000, where the far bank
        // begins. Erasing or filling the gap would replace the 0x77 bytes.
        std::fill(start.begin() + 0x11000, start.end(), std::uint8_t{0x77});
        m.flash().load(start);
        return 0;
    });
    // The higher bank comes first, so the order of the arguments cannot be taken for the order of
    // the addresses.
    const Result r = run({"--port", port(), "flash", "--via", "isp", "--erase", "sector",
                          "80000:" + far, "10000:" + near});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(flash(0x10000, 16), Pattern(16, 3));
    EXPECT_EQ(flash(0x80000, 0x300), Pattern(0x300, 2));
    EXPECT_EQ(flash(0x11000, 0x6F000), std::string(0x6F000, '\x77')) << "between the banks";
    EXPECT_EQ(count("spib"), 2) << "one sector each";
}

// The program itself: its flash dump after a run equals the image, and a
// flash loaded at start is what the board has.
TEST_F(CliFlash, EmulatorProgramDumpsAndLoadsItsFlash) {
    const std::string link = (dir / "board").string();
    const std::string dump = (dir / "flash.bin").string();
    const std::string data = Pattern(0x9000, 7);
    const std::string f = write("img.bin", data);
    const std::string start = write("start.bin", Pattern(0x100, 2));
    std::vector<std::string> all = {ZU_SIM_PATH,    "--quiet", "--link",       link,
                                    "--flash-dump", dump,      "--flash-load", start};
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, ZU_SIM_PATH, nullptr, nullptr, argv.data(), environ), 0);
    // The emulator runs as a separate process here; its link appears once the port can be opened.
    // Waits 5 seconds at most.
    for (int i = 0; i < 500 && !fs::exists(link); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(link));
    // 03 is the standard SPI read command, followed by a 24-bit address. The two bytes are the
    // start of Pattern(0x100, 2).
    Result r = run({"--port", link, "spi", "03", "00", "00", "00", "--read", "2"});
    EXPECT_EQ(r.out, "22 A5\n") << "the loaded flash" << r.err;
    // The image takes 0x4000 to 0xCFFF, inside the first 64 KiB block. The default erase unit
    // clears that whole block, including the loaded bytes at 0, as checked below.
    r = run({"--port", link, "flash", "--via", "isp", "4000:" + f});
    EXPECT_EQ(r.status, 0) << r.err;
    // The dump is read only after the process has ended, when the file is complete.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string flashed = read(dump);
    // The dump holds the whole 16 MiB chip, not only the part that was written.
    ASSERT_EQ(flashed.size(), 0x1000000u);
    EXPECT_EQ(flashed.substr(0x4000, data.size()), data);
    EXPECT_EQ(flashed.substr(0, 0x4000), std::string(0x4000, '\xFF')) << "its block was erased";
    EXPECT_EQ(flashed.substr(0x10000, 0x100), std::string(0x100, '\xFF'));
}

} // namespace
} // namespace zu
