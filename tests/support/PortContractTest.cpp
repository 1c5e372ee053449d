// What every port keeps to, run against each: the in-process board double
// the core's tests use, the serial adapter over zu-board-sim on a
// pseudo-terminal, and the network port (through the adapter with tcp:// and
// rfc2217:// names, and on its own) over a real ser2net. A double that
// drifts from the real adapters, or an adapter that breaks the contract
// written in board/Port.h, fails here.
#include "BoardDouble.h"
#include "Ser2net.h"

#include "platform/EventPump.h"
#include "platform/NetPort.h"
#include "platform/SerialPortAdapter.h"
#include "sim/PtyServer.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace zu {
namespace {

using Clock = std::chrono::steady_clock;

// One port under test with its far end.
class PortRig {
  public:
    virtual ~PortRig() = default;
    // Starts the far end and names the port after it (closed). False, with
    // the reason, where this machine cannot (no ser2net).
    virtual bool start(std::string& why) = 0;
    virtual IPort& port() = 0;
    virtual IPump& pump() = 0;
    // Makes the next open fail, as an unplugged device or a server that is
    // not there does.
    virtual void breakOpen() = 0;
    // The far end goes away: unplugged, or the server killed.
    virtual void hangUp() = 0;
    // Returns once the far end has answered what it was sent.
    virtual void settle() {}
    // Whether what the far end sent while the port was closed can be kept
    // from the application. A serial server forwards what its device holds
    // once a connection is up; over RFC 2217 the port asks it to purge that
    // first, but a raw TCP link has no way to: there only what arrived
    // before open() returned is dropped.
    virtual bool dropsLateStaleInput() const { return true; }
    // How the board is started, where the rig starts one (before start()).
    sim::ServerOptions boardOptions;
};

class DoubleRig : public PortRig {
  public:
    bool start(std::string&) override {
        m_port.setPortName("COM3");
        return true;
    }
    IPort& port() override { return m_port; }
    IPump& pump() override { return m_pump; }
    void breakOpen() override { m_port.unplugged = true; }
    void hangUp() override { m_port.hangUp(); }

  private:
    test::BoardDouble m_port;
    test::DoublePump m_pump{m_port};
};

// The board on a pseudo-terminal, for the rigs over real adapters.
class PtyBoardRig : public PortRig {
  public:
    IPump& pump() override { return m_pump; }
    void settle() override {
        // The board has answered once nothing more leaves it for a while.
        auto last = m_server->stats().bytesOut;
        auto quietSince = Clock::now();
        const auto end = Clock::now() + std::chrono::seconds(3);
        while (Clock::now() < end && Clock::now() - quietSince < std::chrono::milliseconds(150)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (const auto now = m_server->stats().bytesOut; now != last) {
                last = now;
                quietSince = Clock::now();
            }
        }
    }

  protected:
    bool startBoard(std::string& why) {
        m_server = std::make_unique<sim::PtyServer>(boardOptions);
        if (!m_server->start()) {
            why = m_server->errorString();
            return false;
        }
        return true;
    }
    std::unique_ptr<sim::PtyServer> m_server;
    EventPump m_pump;
};

class SerialRig : public PtyBoardRig {
  public:
    ~SerialRig() override {
        m_port.setEvents({});
        m_port.close();
    }
    bool start(std::string& why) override {
        if (!startBoard(why))
            return false;
        m_port.setPortName(m_server->slavePath());
        return true;
    }
    IPort& port() override { return m_port; }
    void breakOpen() override { m_port.setPortName("/nonexistent/ttyZU0"); }
    void hangUp() override { m_server->hangUp(); }

  private:
    SerialPortAdapter m_port;
};

// ser2net between the port and the board: tcp:// or rfc2217://, through
// the adapter (as the application opens it) or the network port alone.
class NetRig : public PtyBoardRig {
  public:
    NetRig(std::string scheme, bool direct) : m_scheme(std::move(scheme)), m_direct(direct) {}
    ~NetRig() override {
        port().setEvents({});
        port().close();
        m_ser2net.stop();
    }
    bool start(std::string& why) override {
        if (!startBoard(why))
            return false;
        if (!m_ser2net.start(QString::fromStdString(m_server->slavePath()))) {
            why = "needs ser2net: " + m_ser2net.error().toStdString();
            return false;
        }
        const quint16 tcpPort = m_scheme == "rfc2217" ? m_ser2net.rfcPort : m_ser2net.rawPort;
        port().setPortName(url(tcpPort));
        return true;
    }
    IPort& port() override {
        if (m_direct)
            return m_net;
        return m_adapter;
    }
    void breakOpen() override {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const quint16 free = closed.serverPort();
        closed.close();
        port().setPortName(url(free));
    }
    void hangUp() override { m_ser2net.kill(); }
    bool dropsLateStaleInput() const override { return m_scheme == "rfc2217"; }

  private:
    std::string url(quint16 tcpPort) const {
        return m_scheme + "://127.0.0.1:" + std::to_string(tcpPort);
    }
    std::string m_scheme;
    bool m_direct;
    test::Ser2net m_ser2net;
    SerialPortAdapter m_adapter;
    NetPort m_net;
};

struct RigKind {
    const char* name;
    std::function<std::unique_ptr<PortRig>()> make;
};
void PrintTo(const RigKind& kind, std::ostream* os) {
    *os << kind.name;
}

// Records the port's events in order, and reads what arrives when asked to.
class PortContract : public ::testing::TestWithParam<RigKind> {
  protected:
    void SetUp() override {
        rig = GetParam().make();
        configure(*rig);
        std::string why;
        if (!rig->start(why))
            GTEST_SKIP() << why;
        PortEvents events;
        events.afterOpen = [this] { note("afterOpen"); };
        events.beforeClose = [this] { note("beforeClose"); };
        events.openFailed = [this] { note("openFailed"); };
        events.lost = [this] { note("lost"); };
        events.rxChar = [this] {
            ++rxChars;
            if (!readOnRx)
                return;
            char buffer[256];
            for (int n; (n = port().read(buffer, sizeof buffer)) > 0;)
                received.append(buffer, static_cast<std::size_t>(n));
        };
        port().setEvents(events);
    }
    void TearDown() override {
        if (rig)
            port().setEvents({});
    }
    virtual void configure(PortRig&) {}
    IPort& port() { return rig->port(); }
    void note(const char* event) {
        events.push_back(std::string(event) + (port().isOpen() ? " (open)" : " (closed)"));
    }
    // Lets events run until cond holds; false after the bound (of real time
    // and of the pump's own clock, which the double moves on by itself).
    template <class F> bool waitUntil(F cond, int boundMs = 5000) {
        const auto end = Clock::now() + std::chrono::milliseconds(boundMs);
        const std::int64_t pumpEnd = rig->pump().nowMs() + boundMs;
        while (!cond()) {
            if (Clock::now() > end || rig->pump().nowMs() > pumpEnd)
                return false;
            rig->pump().waitFor(5);
        }
        return true;
    }
    void runEventsFor(int ms) {
        waitUntil([] { return false; }, ms);
    }
    int count(const std::string& event) const {
        int n = 0;
        for (const auto& e : events)
            n += e.rfind(event, 0) == 0;
        return n;
    }
    int write(const std::string& s) { return port().write(s.data(), static_cast<int>(s.size())); }

    std::unique_ptr<PortRig> rig;
    std::vector<std::string> events;
    std::string received;
    bool readOnRx = true;
    int rxChars = 0;
};

TEST_P(PortContract, OpenAndCloseEachFireTheirEventOnceWhileThePortIsOpen) {
    ASSERT_TRUE(port().open()) << port().errorString();
    EXPECT_TRUE(port().isOpen());
    EXPECT_TRUE(port().open()) << "opening an open port is no error";
    port().close();
    EXPECT_FALSE(port().isOpen());
    port().close();
    EXPECT_EQ(events, (std::vector<std::string>{"afterOpen (open)", "beforeClose (open)"}));
    // And again: a closed port opens anew.
    ASSERT_TRUE(port().open()) << port().errorString();
    EXPECT_EQ(count("afterOpen"), 2);
    port().close();
}

TEST_P(PortContract, AFailedOpenFiresOpenFailedAndSaysWhy) {
    rig->breakOpen();
    EXPECT_FALSE(port().open());
    EXPECT_FALSE(port().isOpen());
    EXPECT_EQ(events, std::vector<std::string>{"openFailed (closed)"});
    EXPECT_FALSE(port().errorString().empty());
    EXPECT_EQ(write("( 88 00\r"), -1);
}

TEST_P(PortContract, AWriteWhileClosedFailsAndNothingCanBeRead) {
    EXPECT_EQ(write("( 88 00\r"), -1) << "never opened";
    ASSERT_TRUE(port().open()) << port().errorString();
    port().close();
    EXPECT_EQ(write("( 88 00\r"), -1) << "closed";
    char c;
    EXPECT_EQ(port().read(&c, 1), 0);
    EXPECT_EQ(port().bytesAvailable(), 0);
}

TEST_P(PortContract, WhatTheBoardAnswersArrivesThroughTheReceiveEvent) {
    ASSERT_TRUE(port().open()) << port().errorString();
    EXPECT_EQ(write("( 88 00\r"), 8);
    EXPECT_TRUE(waitUntil([this] { return received.find("I2C[88]>") != std::string::npos; }))
        << received;
    EXPECT_EQ(received.rfind("( 88 00", 0), 0u) << "the echo comes first: " << received;
    EXPECT_GE(rxChars, 1);
}

TEST_P(PortContract, AHangUpClosesThePortAndFiresLostOnce) {
    ASSERT_TRUE(port().open()) << port().errorString();
    rig->hangUp();
    EXPECT_TRUE(waitUntil([this] { return count("lost") > 0; }));
    runEventsFor(300);
    EXPECT_EQ(count("lost"), 1);
    EXPECT_EQ(count("beforeClose"), 1);
    EXPECT_EQ(events.back(), "lost (closed)");
    EXPECT_FALSE(port().isOpen());
    EXPECT_FALSE(port().errorString().empty());
    EXPECT_EQ(write("( 88 00\r"), -1);
    port().close();
    EXPECT_EQ(count("beforeClose"), 1) << "closing a lost port does nothing";
}

TEST_P(PortContract, AHangUpAfterClosingFiresNothing) {
    ASSERT_TRUE(port().open()) << port().errorString();
    port().close();
    rig->hangUp();
    runEventsFor(300);
    EXPECT_EQ(events, (std::vector<std::string>{"afterOpen (open)", "beforeClose (open)"}));
}

TEST_P(PortContract, StaleInputIsDiscardedByClearInputAndByOpening) {
    readOnRx = false;
    ASSERT_TRUE(port().open()) << port().errorString();
    ASSERT_EQ(write("( 88 00\r"), 8);
    ASSERT_TRUE(waitUntil([this] { return port().bytesAvailable() > 0; }));
    port().clearInput();
    EXPECT_EQ(port().bytesAvailable(), 0);

    // The board answers while the port is closed.
    ASSERT_EQ(write("( 88 01\r"), 8);
    port().close();
    rig->settle();
    readOnRx = true;
    ASSERT_TRUE(port().open()) << port().errorString();
    EXPECT_EQ(port().bytesAvailable(), 0);
    runEventsFor(200);
    if (rig->dropsLateStaleInput())
        EXPECT_EQ(received, "") << "arrived before the open";
    received.clear();
    // The line still works.
    ASSERT_EQ(write("( 88 02\r"), 8);
    EXPECT_TRUE(waitUntil([this] { return received.find("I2C[88]>") != std::string::npos; }))
        << received;
}

// The board answers a tenth of a second late, so that its answer to the
// last line before closing comes while the port is closed: at a serial
// server, while it has let go of the device, which then holds the answer
// for the next connection.
class LateAnswer : public PortContract {
  protected:
    void configure(PortRig& r) override { r.boardOptions.latencyMs = 100; }
};

TEST_P(LateAnswer, WhatTheBoardSaidWhileThePortWasClosedIsNotReadAfterOpening) {
    if (!rig->dropsLateStaleInput())
        GTEST_SKIP() << "a raw TCP link cannot ask its server to purge";
    ASSERT_TRUE(port().open()) << port().errorString();
    ASSERT_EQ(write("( 88 01\r"), 8);
    port().close();
    rig->settle();
    ASSERT_TRUE(port().open()) << port().errorString();
    runEventsFor(300);
    EXPECT_EQ(received, "");
    ASSERT_EQ(write("( 88 02\r"), 8);
    EXPECT_TRUE(waitUntil([this] { return received.find("I2C[88]>") != std::string::npos; }))
        << received;
    EXPECT_EQ(received.rfind("( 88 02", 0), 0u) << received;
}

const auto kRigKinds = ::testing::Values(
    RigKind{"BoardDouble", [] { return std::unique_ptr<PortRig>(new DoubleRig); }},
    RigKind{"SerialAdapter", [] { return std::unique_ptr<PortRig>(new SerialRig); }},
    RigKind{"AdapterTcp", [] { return std::unique_ptr<PortRig>(new NetRig("tcp", false)); }},
    RigKind{"AdapterRfc2217",
            [] { return std::unique_ptr<PortRig>(new NetRig("rfc2217", false)); }},
    RigKind{"NetPortTcp", [] { return std::unique_ptr<PortRig>(new NetRig("tcp", true)); }},
    RigKind{"NetPortRfc2217",
            [] { return std::unique_ptr<PortRig>(new NetRig("rfc2217", true)); }});
const auto kRigName = [](const auto& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(Ports, PortContract, kRigKinds, kRigName);
INSTANTIATE_TEST_SUITE_P(Ports, LateAnswer, kRigKinds, kRigName);

} // namespace
} // namespace zu
