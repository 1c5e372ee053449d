// zu-cli merge, upload and xmodem: against the board emulator's boot loader
// and XMODEM sides, and against lrzsz and srec_cat as outside peers.
#include "CliFixture.h"
#include "project/ProjectFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

namespace zu {
namespace {

std::string Pattern(std::size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 9)) & 0xFF);
    return s;
}

// An Intel HEX file of data at base (type 04 records, 32 bytes a record).
std::string Hex(const std::string& data, std::uint32_t base) {
    static const char* d = "0123456789ABCDEF";
    auto h2 = [&](unsigned v) { return std::string{d[(v >> 4) & 15], d[v & 15]}; };
    std::string out;
    std::uint32_t upper = 0xFFFFFFFF;
    for (std::size_t i = 0; i < data.size(); i += 32) {
        const std::uint32_t a = base + static_cast<std::uint32_t>(i);
        if ((a >> 16) != upper) {
            upper = a >> 16;
            const unsigned sum = 2 + 4 + (upper >> 8) + (upper & 0xFF);
            out += ":02000004" + h2(upper >> 8) + h2(upper) + h2((0x100 - (sum & 0xFF)) & 0xFF) +
                   "\r\n";
        }
        const std::size_t n = std::min<std::size_t>(32, data.size() - i);
        const unsigned off = a & 0xFFFF;
        unsigned sum = static_cast<unsigned>(n) + (off >> 8) + (off & 0xFF);
        std::string rec = ":" + h2(static_cast<unsigned>(n)) + h2(off >> 8) + h2(off) + "00";
        for (std::size_t k = 0; k < n; ++k) {
            const auto b = static_cast<unsigned char>(data[i + k]);
            rec += h2(b);
            sum += b;
        }
        out += rec + h2((0x100 - (sum & 0xFF)) & 0xFF) + "\r\n";
    }
    return out + ":00000001FF\r\n";
}

// Runs an outside program with an argument list; its exit status.
int Spawn(const std::vector<std::string>& args, pid_t* background = nullptr,
          const std::string& errFile = "/dev/null") {
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    if (background) {
        *background = pid;
        return 0;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitForPath(const fs::path& p) {
    for (int i = 0; i < 1000; ++i) {
        if (fs::exists(p))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int WaitExit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CliFirmware : public Cli {};

TEST_F(CliFirmware, MergeWritesEachFormatAndLeavesOutputUntouchedOnFailure) {
    const std::string a = Pattern(0x300), b = Pattern(0x100, 2);
    const std::string ha = write("a.hex", Hex(a, 0));
    const std::string bb = write("b.dat", b);
    const std::string out = (dir / "out.bin").string();
    Result r = run({"merge", "--format", "bin", out, "0:" + ha, "1000:" + bb});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected(0x1100, '\xFF');
    expected.replace(0, a.size(), a);
    expected.replace(0x1000, b.size(), b);
    EXPECT_EQ(read(out), expected);

    r = run({"merge", "--format", "dump", out, "0:bin:" + bb});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string dump = read(out);
    ASSERT_EQ(dump.size(), 0x100u * 4);
    char first[8];
    std::snprintf(first, sizeof first, "%02X\r\n", static_cast<unsigned char>(b[0]));
    EXPECT_EQ(dump.substr(0, 4), first);

    write("bad.hex", ":10000000ZZ\r\n");
    write("out.bin", "keep");
    r = run({"merge", "--format", "bin", out, "0:" + (dir / "bad.hex").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Input file format error [Bank 0, line 1]"), std::string::npos) << r.err;
    EXPECT_EQ(read(out), "keep");
    EXPECT_EQ(run({"merge", out, "zz:" + bb}).status, 2) << "a start that is not hex";
}

TEST_F(CliFirmware, MergeGivesTheSameBytesAsSrecCat) {
    if (Spawn({"srec_cat", "--version"}) != 0)
        GTEST_SKIP() << "srec_cat is not installed";
    const std::string h0 = write("b0.hex", Hex(Pattern(0x2345), 0x100));
    const std::string h1 = write("b1.hex", Hex(Pattern(0x1800, 3), 0x1000));
    const std::string bin = write("b2.bin", Pattern(0x777, 4));
    const std::string ours = (dir / "ours.bin").string();
    const Result r =
        run({"merge", "--format", "bin", ours, "0:" + h0, "20000:" + h1, "40010:" + bin});
    ASSERT_EQ(r.status, 0) << r.err;
    // srec_cat: the same banks, 0xFF fill, from the lowest start (0x100 is
    // where the data begins; our binary starts at the lowest bank start 0).
    const std::string theirs = (dir / "theirs.bin").string();
    ASSERT_EQ(Spawn({"srec_cat", "(", h0,        "-intel",  h1,        "-intel", "-offset",
                     "0x20000",  bin, "-binary", "-offset", "0x40010", ")",      "-fill",
                     "0xFF",     "0", "0x40787", "-o",      theirs,    "-binary"},
                    nullptr, (dir / "srec.err").string()),
              0)
        << read((dir / "srec.err").string());
    EXPECT_EQ(read(ours), read(theirs));
}

TEST_F(CliFirmware, UploadReplacesTheFirmwareThroughTheBootLoader) {
    sim::ServerOptions o;
    o.monitor.boot.faults.extraCs = true;
    o.monitor.boot.faults.garbageBeforeStart = true;
    o.monitor.boot.faults.nakBlock = 3;
    o.monitor.boot.faults.nakFirstEot = true;
    startBoard(o);
    const std::string a = Pattern(0x1000), b = Pattern(0x123, 5);
    const std::string ha = write("fw.hex", Hex(a, 0));
    const std::string bb = write("fw2.bin", b);
    const Result r = run({"--port", port(), "upload", "0:" + ha, "2000:" + bb});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected(0x2123, '\xFF');
    expected.replace(0, a.size(), a);
    expected.replace(0x2000, b.size(), b);
    const auto fw = board->withMonitor([](sim::BoardMonitor& m) { return m.boot().firmware(); });
    std::string got(fw.begin(), fw.end());
    ASSERT_EQ(got.size(), (expected.size() + 127) / 128 * 128);
    EXPECT_EQ(got.substr(0, expected.size()), expected);
    EXPECT_EQ(got.substr(expected.size()), std::string(got.size() - expected.size(), '\xFF'));
}

// The boot loader's pauses (100 ms after each ESC, 20 ms after each
// character of "* 2") really wait: a board that loses every byte coming in
// less than half of them loses nothing, and the firmware lands. Without the
// pauses the ESCs go out within a millisecond and the entry fails.
TEST_F(CliFirmware, UploadKeepsTheBootLoadersPauses) {
    sim::ServerOptions o;
    o.monitor.boot.escGapMs = 50;
    o.monitor.boot.lineGapMs = 10;
    board = std::make_unique<sim::PtyServer>(o);
    std::mutex mutex;
    std::string lost;
    board->setLogger([&](std::string_view line) {
        if (line.rfind("lost:", 0) == 0) {
            std::lock_guard lock(mutex);
            lost += std::string(line) + "\n";
        }
    });
    ASSERT_TRUE(board->start()) << board->errorString();
    const std::string a = Pattern(0x800, 4);
    const Result r = run({"--port", port(), "upload", "0:" + write("fw.bin", a)});
    std::lock_guard lock(mutex);
    ASSERT_EQ(r.status, 0) << r.err << lost;
    EXPECT_EQ(lost, "");
    EXPECT_EQ(board->withMonitor([](sim::BoardMonitor& m) { return m.bytesTooSoon(); }), 0u);
    const auto fw = board->withMonitor([](sim::BoardMonitor& m) { return m.boot().firmware(); });
    EXPECT_EQ(std::string(fw.begin(), fw.end()), a);
}

TEST_F(CliFirmware, UploadCompletesUnderCorruptedAndLostAnswers) {
    // 1 % of the board's bytes corrupted (a seed whose corruption spares the
    // boot loader's dialogue: the run is the same every time up to there)
    // and one ACK lost: blocks go again after their time-outs.
    sim::ServerOptions o;
    o.corruptFraction = 0.01;
    o.seed = 3;
    o.monitor.boot.faults.dropAckBlock = 7;
    startBoard(o);
    const std::string a = Pattern(0x4000, 9);
    const Result r = run({"--port", port(), "upload", "0:" + write("fw.bin", a)});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto fw = board->withMonitor([](sim::BoardMonitor& m) { return m.boot().firmware(); });
    EXPECT_EQ(std::string(fw.begin(), fw.end()), a);
}

TEST_F(CliFirmware, UploadFailuresAreReported) {
    sim::ServerOptions o;
    o.monitor.boot.faults.cancelAtBlock = 2;
    startBoard(o);
    const std::string fw = write("fw.bin", Pattern(0x400));
    Result r = run({"--port", port(), "upload", "0:" + fw});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("XMODEM canceled by receiver. (" + port() + ")"), std::string::npos)
        << r.err;

    // The message names the port and what the board never said.
    board->setSilent(true);
    r = run({"--port", port(), "upload", "0:" + fw});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Firmware download error... (" + port() +
                         ": the boot loader never answered \"Please download file ...\")"),
              std::string::npos)
        << r.err;

    r = run({"--port", port(), "upload", "0:" + (dir / "missing.bin").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot open file.[0]"), std::string::npos) << r.err;
}

// With a project, the upload writes the merge's Save output of the
// project, as the window's flow does on every merge.
TEST_F(CliFirmware, UploadWithAProjectWritesItsMergeOutput) {
    startBoard();
    const std::string a = Pattern(0x180, 6);
    write("fw.bin", a);
    ProjectData project;
    project.link.Port = port();
    project.link.CharDelay = 0;
    project.BankEn[0] = 1;
    project.BankStart[0] = "0";
    project.BankType[0] = 1;
    project.BankFileName[0] = "fw.bin";
    project.BankSaveEn = 1;
    project.BankSaveType = 1;
    project.BankOutputFileName = "merged.bin";
    const auto qm = (dir / "board.qm").string();
    ASSERT_TRUE(WriteProjectFile(qm, project, dir.string() + "/"));
    const Result r = run({"--project", qm, "upload"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read((dir / "merged.bin").string()), a);
}

// Every file a verb reads goes through one reader: a folder or a file that
// cannot be read is a message and exit 1, never an abort.
TEST_F(CliFirmware, InputsThatAreNoFilesAreRefused) {
    const std::string folder = dir.string();
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "/dev/null", "xmodem", "send", folder},
        {"merge", (dir / "o.bin").string(), "0:" + folder},
        {"--port", "/dev/null", "upload", "0:bin:" + folder},
        {"--port", "/dev/null", "flash", "0:" + folder},
        {"--port", "/dev/null", "send", folder},
        {"convert", "text2c", folder, (dir / "o.c").string()},
        {"--port", "/dev/null", "dump", "--format", "table", "--only-difference", "--reference",
         folder, (dir / "o.txt").string()},
    };
    for (const auto& args : cases) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 1) << args[args.size() > 3 ? 2 : 0] << ": " << r.err;
        EXPECT_NE(r.err.find("Cannot read " + folder + ": Is a directory"), std::string::npos)
            << r.err;
    }
}

// SIGINT or SIGTERM during a transfer: CAN CAN, the board back at its
// prompt, exit 130 with one line, no output file.
TEST_F(CliFirmware, InterruptEndsTheTransferTheProtocolsWay) {
    startBoard();
    for (const int sig : {SIGINT, SIGTERM}) {
        const pid_t pid =
            launch({"--port", port(), "upload", "0:" + write("big.bin", Pattern(400'000))});
        ASSERT_GT(pid, 0);
        bool sending = false;
        for (int i = 0; i < 1000 && !sending; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            sending = board->withMonitor([](sim::BoardMonitor& m) {
                return m.boot().active() && m.boot().receiver().blocks() >= 3;
            });
        }
        ASSERT_TRUE(sending);
        kill(pid, sig);
        const Result r = finish(pid);
        EXPECT_EQ(r.status, 130) << r.err;
        EXPECT_NE(r.err.find(sig == SIGINT ? "interrupted (SIGINT)" : "interrupted (SIGTERM)"),
                  std::string::npos)
            << r.err;
        bool canceled = false;
        for (int i = 0; i < 100 && !canceled; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            canceled = board->withMonitor([](sim::BoardMonitor& m) {
                return m.boot().receiver().canceled() && !m.boot().active();
            });
        }
        EXPECT_TRUE(canceled) << "the board's receiver took CAN CAN";
        const Result read = run({"--port", port(), "read", "88", "00"});
        EXPECT_EQ(read.status, 0) << "the board answers at once: " << read.err;
    }

    // A receive: nothing is written.
    const std::string out = (dir / "got.bin").string();
    const pid_t pid = launch({"--port", port(), "xmodem", "receive", out});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, SIGINT);
    const Result r = finish(pid);
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_FALSE(fs::exists(out));
}

// OUT is checked before the board is asked to send: once its blocks are
// acknowledged the sender counts the file as delivered.
TEST_F(CliFirmware, ReceiveChecksTheOutputFirst) {
    std::vector<std::string> lines;
    std::mutex m;
    sim::ServerOptions o;
    board = std::make_unique<sim::PtyServer>(o);
    board->setLogger([&](std::string_view text) {
        std::lock_guard lock(m);
        lines.emplace_back(text);
    });
    ASSERT_TRUE(board->start());
    const Result r = run({"--port", port(), "xmodem", "receive", "--start", "ddpx",
                          (dir / "no" / "such" / "got.bin").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
    std::lock_guard lock(m);
    for (const auto& l : lines)
        EXPECT_EQ(l.find("ddpx"), std::string::npos) << "the start command went out: " << l;
}

TEST_F(CliFirmware, ReceiveTakesWhatTheBoardSends) {
    sim::ServerOptions o;
    o.monitor.boot.sendData.assign(1000, 0);
    const std::string data = Pattern(1000, 7);
    o.monitor.boot.sendData.assign(data.begin(), data.end());
    startBoard(o);
    const std::string out = (dir / "got.bin").string();
    const Result r = run({"--port", port(), "xmodem", "receive", "--start", "ddpx", out});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = data + std::string(1024 - 1000, '\x1A');
    EXPECT_EQ(read(out), expected);
}

// lrzsz as the other end, bridged by socat; lrzsz runs on socat's EXEC side
// over a socket pair (on a pty its exit can drop the last ACK). rx starts
// once our side has opened the pty: a start request sent before would be
// cleared with the stale input at the open, and rx repeats it only after
// 10 s. sx starts at once, so that it answers our first start request; one
// started late finds several queued and falls out of step with the ACKs.
class Lrzsz : public Cli {
  protected:
    void SetUp() override {
        if (Spawn({"socat", "-V"}) != 0 || Spawn({"sx", "--version"}) < 0)
            GTEST_SKIP() << "socat or lrzsz missing";
    }
    void TearDown() override {
        if (socat > 0) {
            kill(socat, SIGTERM);
            WaitExit(socat);
        }
    }
    // Starts socat with the program on its EXEC side; the pty is link.
    void bridge(const std::string& command, bool waitForOurSide) {
        link = (dir / "port").string();
        const std::string pty =
            std::string("PTY,raw,echo=0,") + (waitForOurSide ? "wait-slave," : "") + "link=" + link;
        ASSERT_EQ(Spawn({"socat", pty, "EXEC:" + command}, &socat), 0);
        ASSERT_TRUE(WaitForPath(link));
    }
    std::string link;
    pid_t socat = -1;
};

TEST_F(Lrzsz, OurSenderToRxInBothCheckModes) {
    const std::string data = Pattern(20'000, 11);
    const std::string file = write("send.bin", data);
    for (const std::string mode : {"-X", "-X -c"}) {
        const std::string out = (dir / "rx.bin").string();
        fs::remove(out);
        bridge("rx -U " + mode + " " + out, true);
        const Result r = run({"--port", link, "xmodem", "send", file});
        EXPECT_EQ(r.status, 0) << mode << r.err;
        EXPECT_EQ(WaitExit(socat), 0) << "rx confirms the whole file";
        socat = -1;
        const std::string got = read(out);
        ASSERT_GE(got.size(), data.size()) << mode;
        EXPECT_EQ(got.substr(0, data.size()), data) << mode;
    }
}

TEST_F(Lrzsz, SxToOurReceiver) {
    const std::string data = Pattern(20'000, 12);
    const std::string file = write("sx.bin", data);
    bridge("sx -X " + file, false);
    const std::string out = (dir / "got.bin").string();
    const Result r = run({"--port", link, "xmodem", "receive", out});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string got = read(out);
    ASSERT_EQ(got.size(), (data.size() + 127) / 128 * 128);
    EXPECT_EQ(got.substr(0, data.size()), data);
}

} // namespace
} // namespace zu
