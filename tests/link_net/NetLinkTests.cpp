// The application's side of the link over the network: the port adapter with
// tcp:// and rfc2217:// names, through a real ser2net, to the board emulator
// on a pseudo-terminal.
#include "LinkFixture.h"
#include "Ser2net.h"

#include "board/BoardTexts.h"
#include "board/RegisterCommands.h"
#include "platform/NetPort.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

namespace zu {
namespace {

class NetLink : public test::PtyLinkFixture, public testing::WithParamInterface<const char*> {
  protected:
    void startBoard(sim::ServerOptions options = {}) {
        startPtyBoard(options, 2000);
        if (!ser2net.start(QString::fromStdString(server->slavePath())))
            GTEST_SKIP() << "needs ser2net (apt-get install ser2net): "
                         << ser2net.error().toStdString();
        const bool telnet = std::string(GetParam()) == "rfc2217";
        url = std::string(GetParam()) +
              "://127.0.0.1:" + std::to_string(telnet ? ser2net.rfcPort : ser2net.rawPort);
        settings.Port = url;
        port.setPortName(url);
        port.setBaudIndex(settings.BaudRate);
    }
    void TearDown() override {
        port.setEvents({});
        port.close();
        ser2net.stop();
        PtyLinkFixture::TearDown();
    }
    bool telnet() const { return std::string(GetParam()) == "rfc2217"; }
    int boardRegister(int device, int index) {
        return server->withMonitor([&](sim::BoardMonitor& m) {
            return int(m.reg(std::uint8_t(device), m.currentPage(std::uint8_t(device)),
                             std::uint8_t(index))
                           .value_or(0xFFFF));
        });
    }

    test::Ser2net ser2net;
    std::string url;
};

TEST_P(NetLink, RegisterWritesAndReadsGoThroughTheServer) {
    startBoard();
    ASSERT_TRUE(engine.SendCommand(") 88 20 5a\r& 88 20 23\r"))
        << port.errorString() << " | " << terminal.text();
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(boardRegister(0x88, 0x20), 0x5a);
    ASSERT_EQ(ring.writePos(), 5);
    EXPECT_EQ(ring.entry(1).value, 0x5a);
    EXPECT_EQ(ring.entry(4).index, 0x23);
    // 0xFF, Telnet's escape, reaches the board as one byte.
    const auto in = server->stats().bytesIn;
    ASSERT_TRUE(engine.SendRaw("\xff"));
    EXPECT_TRUE(waitUntil([&] { return server->stats().bytesIn == in + 1; }))
        << server->stats().bytesIn - in;
    ASSERT_TRUE(engine.SendCommand("( 88 20\r"));
    EXPECT_EQ(server->stats().bytesIn, in + 1 + 8);
    EXPECT_NE(terminal.text().find("I2C[88]>"), std::string::npos) << terminal.text();
}

TEST_P(NetLink, ModeDirectivesReachTheRemotePortOrStopBeforeSending) {
    startBoard();
    ASSERT_TRUE(engine.SendCommand("( 88 00\r"));
    if (telnet()) {
        EXPECT_TRUE(port.canChangeRate());
        ASSERT_TRUE(engine.SendCommand("<MODE=I2C>"));
        ASSERT_TRUE(engine.SendCommand("( 88 00\r"));
        EXPECT_TRUE(waitUntil([this] { return server->stats().baudRate == 300; }))
            << server->stats().baudRate;
        ASSERT_TRUE(engine.SendCommand("<MODE=NORMAL>"));
        ASSERT_TRUE(engine.SendCommand("( 88 00\r"));
        EXPECT_TRUE(waitUntil([this] { return server->stats().baudRate == 115200; }));
    } else {
        EXPECT_FALSE(port.canChangeRate());
        const auto in = server->stats().bytesIn;
        EXPECT_FALSE(engine.SendCommand("<MODE=SPI>"));
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0], texts::RateCannotChangeMessage(url));
        EXPECT_EQ(port.baudIndex(), settings.BaudRate);
        EXPECT_EQ(server->stats().bytesIn, in);
        // Asking for the rate already in use is no switch.
        EXPECT_TRUE(engine.SendCommand("<MODE=NORMAL>"));
    }
}

TEST_P(NetLink, ServerStoppedMidOperationEndsTheWaitWithTheHostNamed) {
    sim::ServerOptions options;
    options.latencyMs = 400;
    startBoard(options);
    ASSERT_TRUE(engine.SendCommand("( 88 00\r"));
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ser2net.kill();
    });
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = engine.SendCommand("( 88 01\r");
    stopper.join();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    EXPECT_FALSE(ok);
    EXPECT_LT(ms, 3000);
    EXPECT_TRUE(waitUntil([this] { return !port.isOpen(); }));
    EXPECT_NE(port.errorString().find("Connection to 127.0.0.1:"), std::string::npos)
        << port.errorString();
    EXPECT_NE(port.errorString().find("lost"), std::string::npos) << port.errorString();
}

// zu-cli takes the same names: a script of monitor lines, then one read.
TEST_P(NetLink, ZuCliSendsAScriptAndReadsOverTheNetwork) {
    startBoard();
    QTemporaryDir dir;
    const QString file = dir.filePath("init.txt");
    std::ofstream(file.toStdString()) << "; start-up\r\n) 88 30 a5\r\n) 88 31 5a\r\nDELAY=10\r\n";
    QProcess cli;
    cli.start(ZU_CLI_PATH, {"--port", QString::fromStdString(url), "send", file});
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(boardRegister(0x88, 0x30), 0xa5);
    EXPECT_EQ(boardRegister(0x88, 0x31), 0x5a);
    cli.start(ZU_CLI_PATH, {"--port", QString::fromStdString(url), "read", "88", "31"});
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(cli.readAllStandardOutput().trimmed().toStdString(), "5a");
}

// A flow that changes the rate: the SPI flash is reached in the dongle's SPI
// mode, which the rate 110 selects at the far end of the server.
TEST_P(NetLink, ZuCliReachesTheSpiModeThroughTheServerOrSaysItCannot) {
    startBoard();
    QProcess cli;
    cli.start(ZU_CLI_PATH, {"--port", QString::fromStdString(url), "flash", "id", "--via", "spi"});
    ASSERT_TRUE(cli.waitForFinished(30000));
    const std::string out = cli.readAllStandardOutput().toStdString();
    const std::string err = cli.readAllStandardError().toStdString();
    if (telnet()) {
        EXPECT_EQ(cli.exitCode(), 0) << err;
        EXPECT_EQ(out.rfind("EF 40 18", 0), 0u) << out;
        // The rate is back where the flow found it (the board notices it
        // with the next byte): the monitor answers again.
        cli.start(ZU_CLI_PATH, {"--port", QString::fromStdString(url), "read", "88", "00"});
        ASSERT_TRUE(cli.waitForFinished(30000));
        EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
        EXPECT_EQ(server->stats().baudRate, 115200);
    } else {
        EXPECT_EQ(cli.exitCode(), 1);
        EXPECT_TRUE(out.empty()) << out;
        EXPECT_NE(err.find(texts::RateCannotChangeMessage(url)), std::string::npos) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, NetLink, testing::Values("tcp", "rfc2217"),
                         [](const auto& info) { return std::string(info.param); });

// Failures that need no server: each ends within its bound and names the
// host and what happened.
TEST(NetPortOpen, FailuresNameTheHostAndTheReason) {
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 free = closed.serverPort();
    closed.close();

    NetPort port;
    port.setPortName("rfc2217://127.0.0.1:" + std::to_string(free));
    EXPECT_FALSE(port.open());
    EXPECT_EQ(port.errorString().rfind("Cannot connect to 127.0.0.1:" + std::to_string(free), 0),
              0u)
        << port.errorString();

    for (const char* bad : {"tcp://host", "rfc2217://:3333", "tcp://host:0", "tcp://host:70000",
                            "tcp://host:3333/path", "rfc2217://user@host:3333"}) {
        port.setPortName(bad);
        EXPECT_FALSE(port.open()) << bad;
        EXPECT_NE(port.errorString().find("Bad network port"), std::string::npos) << bad;
    }
}

// A server that takes the connection but never speaks Telnet (a raw TCP
// port): opening fails within its bound and says what to use instead.
TEST(NetPortOpen, ServerThatNeverAnswersTheNegotiationFailsTheOpen) {
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost, 0));
    NetPort port;
    const std::string endpoint = "127.0.0.1:" + std::to_string(mute.serverPort());
    port.setPortName("rfc2217://" + endpoint);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.open());
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    EXPECT_LT(ms, NetPort::kNegotiateMs + 2000);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.errorString(),
              "no RFC 2217 answer from " + endpoint + " (is it a raw TCP port? use tcp://)");
}

// A server that agrees to COM-PORT-OPTION but never answers PURGE-DATA: the
// port still opens (after its short wait), and what the board sends then
// arrives.
TEST(NetPortOpen, AServerThatNeverAnswersThePurgeStillOpens) {
    std::promise<quint16> listening;
    std::atomic<bool> done{false};
    QByteArray heard;
    std::thread server([&] {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        listening.set_value(s.serverPort());
        if (!s.waitForNewConnection(5000))
            return;
        QTcpSocket* c = s.nextPendingConnection();
        const unsigned char agree[] = {255, 253, 0,   255, 253, 3,   255, 253,
                                       44,  255, 251, 0,   255, 251, 3};
        c->write(reinterpret_cast<const char*>(agree), sizeof agree);
        c->flush();
        // Takes everything, the purge among it, and answers only the line.
        while (!done && !heard.contains("( 88 00\r"))
            if (c->waitForReadyRead(50))
                heard += c->readAll();
        c->write("( 88 00\r\n<R>88[00]=12\r\nI2C[88]>");
        c->flush();
        while (!done)
            c->waitForReadyRead(50);
    });
    const quint16 tcpPort = listening.get_future().get();
    NetPort port;
    std::string received;
    PortEvents events;
    events.rxChar = [&] {
        char b[256];
        for (int n; (n = port.read(b, sizeof b)) > 0;)
            received.append(b, static_cast<std::size_t>(n));
    };
    port.setEvents(events);
    port.setPortName("rfc2217://127.0.0.1:" + std::to_string(tcpPort));
    const bool opened = port.open();
    EXPECT_TRUE(opened) << port.errorString();
    if (opened) {
        EXPECT_EQ(port.write("( 88 00\r", 8), 8);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (received.find("I2C[88]>") == std::string::npos &&
               std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(received, "( 88 00\r\n<R>88[00]=12\r\nI2C[88]>");
    }
    done = true;
    server.join();
    port.close();
    const char purge[] = {'\xFF', '\xFA', 44, 12, 1, '\xFF', '\xF0'};
    EXPECT_TRUE(heard.contains(QByteArray(purge, sizeof purge))) << "the purge was asked for";
}

// The same against ser2net's raw port with a board behind it: no command
// line reaches the board.
class NetRawPort : public NetLink {};

TEST_P(NetRawPort, Rfc2217NameOnARawPortFailsAndSendsNoCommand) {
    startBoard();
    const std::string wrong = "rfc2217://127.0.0.1:" + std::to_string(ser2net.rawPort);
    const auto lines = server->stats().linesExecuted;
    QProcess cli;
    cli.start(ZU_CLI_PATH, {"--port", QString::fromStdString(wrong), "write", "88", "30", "33"});
    ASSERT_TRUE(cli.waitForFinished(30000));
    const std::string err = cli.readAllStandardError().toStdString();
    EXPECT_EQ(cli.exitCode(), 1) << err;
    EXPECT_NE(err.find("no RFC 2217 answer from 127.0.0.1:" + std::to_string(ser2net.rawPort) +
                       " (is it a raw TCP port? use tcp://)"),
              std::string::npos)
        << err;
    EXPECT_EQ(server->stats().linesExecuted, lines);
    EXPECT_NE(boardRegister(0x88, 0x30), 0x33);
}

INSTANTIATE_TEST_SUITE_P(Raw, NetRawPort, testing::Values("tcp"),
                         [](const auto& info) { return std::string(info.param); });

// A server that turns the connection away with its own words and closes:
// the message keeps them, and no warning of the toolkit leaks to stderr
// (the socket is closed only after the write that noticed it returns).
class NetBusyPort : public NetLink {};

TEST_P(NetBusyPort, ATurnedAwayConnectionSaysWhyOnceWithoutToolkitWarnings) {
    startPtyBoard({}, 2000);
    if (!ser2net.start(QString::fromStdString(server->slavePath()), {}, false))
        GTEST_SKIP() << "needs ser2net: " << ser2net.error().toStdString();
    QTcpSocket holder;
    holder.connectToHost(QHostAddress::LocalHost, ser2net.rawPort);
    ASSERT_TRUE(holder.waitForConnected(5000));
    // ser2net holds the device for the first connection once it has data.
    holder.write("\r");
    ASSERT_TRUE(holder.waitForBytesWritten(2000));
    ASSERT_TRUE(waitUntil([this] { return server->stats().bytesIn > 0; }));
    const std::string busy = "tcp://127.0.0.1:" + std::to_string(ser2net.rawPort);
    for (const char* verb : {"read", "write"}) {
        QStringList args{"--port", QString::fromStdString(busy), verb, "88", "10"};
        if (std::string(verb) == "write")
            args << "5a";
        QProcess cli;
        cli.start(ZU_CLI_PATH, args);
        ASSERT_TRUE(cli.waitForFinished(30000));
        const std::string err = cli.readAllStandardError().toStdString();
        EXPECT_EQ(cli.exitCode(), 1) << verb << ": " << err;
        EXPECT_EQ(
            err.rfind("zu-cli: Connection to " + busy + " lost: the server closed the connection",
                      0),
            0u)
            << verb << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << verb << ": " << err;
        EXPECT_EQ(err.find("QNativeSocketEngine"), std::string::npos) << err;
        EXPECT_EQ(err.find("QIODevice"), std::string::npos) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(Raw, NetBusyPort, testing::Values("tcp"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace zu
