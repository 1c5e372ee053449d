#include "sim/PtyServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using zu::sim::PtyServer;
using zu::sim::ServerOptions;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kBound = std::chrono::seconds(10); // generous: only a broken server waits it out

// The application's end of the line, as a test sees it.
class Client {
  public:
    explicit Client(const std::string& path, speed_t speed = B300) {
        m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return;
        struct termios t {};
        ::tcgetattr(m_fd, &t);
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
        ::tcsetattr(m_fd, TCSANOW, &t);
    }
    ~Client() { close(); }
    void close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool ok() const { return m_fd >= 0; }

    void send(const std::string& s) {
        ASSERT_EQ(::write(m_fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }

    // Reads until the text received so far ends with suffix, or the bound.
    std::string readUntil(const std::string& suffix) {
        std::string got;
        const auto end = Clock::now() + kBound;
        while (!(got.size() >= suffix.size() &&
                 got.compare(got.size() - suffix.size(), suffix.size(), suffix) == 0)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0)
                break;
            struct pollfd p {
                m_fd, POLLIN, 0
            };
            if (::poll(&p, 1, static_cast<int>(left)) <= 0 || !(p.revents & POLLIN))
                break;
            char buf[256];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }

    // True once the far end has hung up: POLLHUP, or a read giving 0 or EIO.
    bool seesHangUp() {
        const auto end = Clock::now() + kBound;
        while (Clock::now() < end) {
            struct pollfd p {
                m_fd, POLLIN, 0
            };
            if (::poll(&p, 1, 1000) < 0)
                return false;
            if (p.revents & (POLLHUP | POLLERR))
                return true;
            if (p.revents & POLLIN) {
                char buf[256];
                const ssize_t n = ::read(m_fd, buf, sizeof buf);
                if (n == 0 || (n < 0 && errno == EIO))
                    return true;
            }
        }
        return false;
    }

  private:
    int m_fd = -1;
};

bool WaitFor(const std::function<bool()>& condition) {
    const auto end = Clock::now() + kBound;
    while (!condition()) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // poll the condition
    }
    return true;
}

const std::string kRead00 = "( 88 00\r\n<R>88[00]=88\r\nI2C[88]>";

TEST(PtyServer, AnswersAReadOverThePseudoTerminal) {
    PtyServer server;
    ASSERT_TRUE(server.start()) << server.errorString();
    Client client(server.slavePath());
    ASSERT_TRUE(client.ok());
    client.send("( 88 00\r");
    EXPECT_EQ(client.readUntil("I2C[88]>"), kRead00);
    // The count of bytes out may trail the bytes themselves by a moment.
    EXPECT_TRUE(WaitFor([&] { return server.stats().bytesOut == kRead00.size(); }));
    const auto st = server.stats();
    EXPECT_EQ(st.linesExecuted, 1u);
    EXPECT_EQ(st.bytesIn, 8u);
    EXPECT_EQ(st.baudRate, 300); // as the client set it on its side
    EXPECT_FALSE(st.hungUp);
}

TEST(PtyServer, ServesAgainAfterTheClientClosesAndReopens) {
    PtyServer server;
    ASSERT_TRUE(server.start()) << server.errorString();
    {
        Client first(server.slavePath());
        first.send("( 88 00\r");
        EXPECT_EQ(first.readUntil("I2C[88]>"), kRead00);
    }
    Client second(server.slavePath(), B9600);
    ASSERT_TRUE(second.ok());
    second.send(") 88 01 5a\r");
    EXPECT_EQ(second.readUntil("I2C[88]>"), ") 88 01 5a\r\n<R>88[01]=5a\r\nI2C[88]>");
    EXPECT_EQ(server.stats().baudRate, 9600);
}

TEST(PtyServer, RegisterStateIsSharedWithTheOwner) {
    PtyServer server;
    ASSERT_TRUE(server.start()) << server.errorString();
    server.withMonitor([](zu::sim::BoardMonitor& m) { m.setReg(0x88, 0, 0x40, 0xee); });
    Client client(server.slavePath());
    client.send("( 88 40\r) 88 41 07\r");
    EXPECT_EQ(client.readUntil("I2C[88]>) 88 41 07\r\n<R>88[41]=07\r\nI2C[88]>"),
              "( 88 40\r\n<R>88[40]=ee\r\nI2C[88]>) 88 41 07\r\n<R>88[41]=07\r\nI2C[88]>");
    EXPECT_EQ(server.withMonitor([](zu::sim::BoardMonitor& m) { return m.reg(0x88, 0, 0x41); }),
              0x07);
}

TEST(PtyServer, DelaysDoNotChangeTheBytes) {
    ServerOptions o;
    o.latencyMs = 20;
    o.pace = true;
    PtyServer server(o);
    ASSERT_TRUE(server.start()) << server.errorString();
    Client client(server.slavePath(), B38400);
    // The second line arrives while the first reply is held back.
    client.send("( 88 00\r( 88 00\r");
    EXPECT_EQ(client.readUntil(kRead00 + kRead00), kRead00 + kRead00);
}

// Paced, the line is a true limit: the echo of one byte cannot arrive
// before that byte and the echo have both crossed the line. (A lower bound:
// a busy machine only makes it later.)
TEST(PtyServer, PacedEchoTakesTwoByteTimes) {
    ServerOptions o;
    o.pace = true;
    PtyServer server(o);
    ASSERT_TRUE(server.start()) << server.errorString();
    Client client(server.slavePath(), B9600);
    const auto byteTime = std::chrono::nanoseconds(10'000'000'000LL / 9600);
    for (int i = 0; i < 8; ++i) {
        const auto sent = Clock::now();
        client.send("1");
        ASSERT_EQ(client.readUntil("1"), "1");
        EXPECT_GE(Clock::now() - sent, 2 * byteTime) << "echo " << i;
    }
}

TEST(PtyServer, SilentServerReadsButDoesNotAnswer) {
    ServerOptions o;
    o.silentAfterLines = 1;
    PtyServer server(o);
    ASSERT_TRUE(server.start()) << server.errorString();
    Client client(server.slavePath());
    client.send("( 88 00\r");
    EXPECT_EQ(client.readUntil("I2C[88]>"), kRead00);
    EXPECT_TRUE(server.stats().silent);
    client.send("( 88 01\r");
    ASSERT_TRUE(WaitFor([&] { return server.stats().bytesIn == 16; }));
    // Lifting the silence shows that nothing of the ignored line came out.
    server.setSilent(false);
    client.send("\r");
    EXPECT_EQ(client.readUntil("I2C[88]>"), "\r\nI2C[88]>");
    EXPECT_EQ(server.stats().linesExecuted, 2u);
}

TEST(PtyServer, HangUpOnRequestIsSeenByTheClient) {
    PtyServer server;
    ASSERT_TRUE(server.start()) << server.errorString();
    Client client(server.slavePath());
    ASSERT_TRUE(client.ok());
    server.hangUp();
    EXPECT_TRUE(server.stats().hungUp);
    EXPECT_TRUE(client.seesHangUp());
}

TEST(PtyServer, HangUpAfterLinesAnswersThemFirst) {
    ServerOptions o;
    o.hangUpAfterLines = 1;
    PtyServer server(o);
    ASSERT_TRUE(server.start()) << server.errorString();
    Client client(server.slavePath());
    client.send("( 88 00\r");
    EXPECT_EQ(client.readUntil("I2C[88]>"), kRead00);
    EXPECT_TRUE(client.seesHangUp());
    EXPECT_TRUE(WaitFor([&] { return server.stats().hungUp; }));
}

TEST(PtyServer, PlacesAndRemovesTheLink) {
    char dir[] = "/tmp/zu_sim_test_XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string link = std::string(dir) + "/board";
    ASSERT_EQ(::symlink("/nonexistent", link.c_str()), 0); // stale link of an earlier run
    {
        ServerOptions o;
        o.linkPath = link;
        PtyServer server(o);
        ASSERT_TRUE(server.start()) << server.errorString();
        char target[256] = {};
        ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(server.slavePath(), target);
        Client client(link);
        client.send("( 88 00\r");
        EXPECT_EQ(client.readUntil("I2C[88]>"), kRead00);
        server.stop();
        struct stat st {};
        EXPECT_NE(::lstat(link.c_str(), &st), 0);
    }
    ::rmdir(dir);
}

TEST(PtyServer, RefusesToReplaceAFileWithTheLink) {
    char dir[] = "/tmp/zu_sim_test_XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/board";
    ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
    ServerOptions o;
    o.linkPath = file;
    PtyServer server(o);
    EXPECT_FALSE(server.start());
    EXPECT_FALSE(server.errorString().empty());
    ::unlink(file.c_str());
    ::rmdir(dir);
}

} // namespace

namespace {

// One XMODEM block of 128 bytes of fill, with its CRC-16.
std::string ImageBlock(unsigned char n, char fill) {
    std::string b = {'\x01', static_cast<char>(n), static_cast<char>(~n)};
    b += std::string(128, fill);
    const std::uint16_t crc =
        zu::sim::Crc16(reinterpret_cast<const std::uint8_t*>(b.data() + 3), 128);
    b += static_cast<char>(crc >> 8);
    b += static_cast<char>(crc & 0xFF);
    return b;
}

} // namespace

// An image for the flash whose bytes are ESCs: the log names no command line
// for them (an ESC typed at the prompt is one). The board says "Program OK"
// only when the flash holds what came: a second image over the first,
// without an erase between, leaves other bytes and says where.
TEST(PtyServer, ImagesForTheFlashAreNoCommandsAndAreCheckedWhenProgrammed) {
    PtyServer server;
    std::mutex mutex;
    std::vector<std::string> log;
    server.setLogger([&](std::string_view line) {
        std::lock_guard lock(mutex);
        log.emplace_back(line);
    });
    ASSERT_TRUE(server.start()) << server.errorString();
    Client client(server.slavePath(), B110); // the dongle's SPI mode
    ASSERT_TRUE(client.ok());
    client.send("addr 001000\r");
    client.readUntil("[SPI]>");
    auto image = [&](char fill) {
        client.send("* 2\r");
        client.readUntil("C");
        client.send(ImageBlock(1, fill));
        EXPECT_EQ(client.readUntil("\x06"), "\x06");
        client.send("\x04");
        return client.readUntil("[SPI]>");
    };
    EXPECT_EQ(image('\x1b'), "\x06\r\nProgram OK\r\n[SPI]>");
    EXPECT_EQ(image('\x41'), "\x06\r\nProgram failed at 001000\r\n[SPI]>")
        << "0x1B over 0x41 without an erase leaves 0x01";
    client.send("\x1b");
    client.readUntil("[SPI]>");
    std::lock_guard lock(mutex);
    EXPECT_EQ(std::count(log.begin(), log.end(), "line: <ESC>"), 1) << "only the one typed";
}
