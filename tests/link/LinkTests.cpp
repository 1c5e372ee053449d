// The send engine and the receive path through QSerialPort against the board
// emulator on a pseudo-terminal.
#include "LinkFixture.h"

#include "board/RegisterCommands.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace zu {
namespace {

class Link : public test::PtyLinkFixture {
  protected:
    void startBoard(sim::ServerOptions options = {}) { startPtyBoard(options, 1000); }
    // Asks the emulator itself, not the serial link, so a test can compare what the link delivered
    // with what the board holds. The index is looked up in the page the device has selected at
    // that moment.
    int boardRegister(int device, int index) {
        return server->withMonitor([&](sim::BoardMonitor& m) {
            return int(m.reg(std::uint8_t(device), m.currentPage(std::uint8_t(device)),
                             std::uint8_t(index))
                           .value_or(0xFFFF));
        });
    }
};

TEST_F(Link, ReadWaitsForThePromptAndTheReadBackIsInTheRing) {
    startBoard();
    rx.setLineMode(true); // completed lines stay in the pane
    // The ring position is taken first, so the entry of this one read can be found whatever the
    // ring held before.
    const int before = ring.writePos();
    ASSERT_TRUE(I2CReadByte(engine, 0x88, 0x12));
    EXPECT_TRUE(port.isOpen());
    ASSERT_EQ(ring.writePos(), before + 1);
    const ReplyEntry e = ring.entry(before);
    EXPECT_EQ(e.device, 0x88);
    EXPECT_EQ(e.index, 0x12);
    EXPECT_EQ(e.value, boardRegister(0x88, 0x12));
    EXPECT_EQ(rx.promptKind(), "I2C");
    EXPECT_NE(terminal.text().find("( 88 12"), std::string::npos) << terminal.text();
}

TEST_F(Link, WriteThenRangeReadOnOneLineWaitsForEachPrompt) {
    startBoard();
    // One string with two lines, each ended by its own CR; the engine has to wait for the prompt
    // of the first before it sends the second.
    ASSERT_TRUE(engine.SendCommand(") 88 20 5a\r& 88 20 23\r"));
    EXPECT_EQ(boardRegister(0x88, 0x20), 0x5a);
    // One read-back for the write, one per register of the range.
    ASSERT_EQ(ring.writePos(), 5);
    // Entry 0 is the read-back of the write, so entries 1 to 4 hold registers 20 to 23.
    EXPECT_EQ(ring.entry(1).index, 0x20);
    EXPECT_EQ(ring.entry(1).value, 0x5a);
    EXPECT_EQ(ring.entry(4).index, 0x23);
}

TEST_F(Link, SilentBoardTimesOutAndTheRestOfTheLineIsNotSent) {
    startBoard();
    // The time to wait for a prompt, which the lower bound of 140 ms below checks with a little
    // slack for the clocks.
    settings.LineDelay = 150;
    ASSERT_TRUE(engine.SendCommand("( 88 00\r")); // opens the port
    // Only after the first command has been answered, so that the failure is a missing prompt and
    // not a port that did not open.
    server->setSilent(true);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(engine.SendCommand("( 88 01\r( 88 02\r"));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    EXPECT_GE(ms, 140);
    EXPECT_LT(ms, 2000);
    const auto in = server->stats().bytesIn;
    // Gives a wrongly sent second line time to arrive before the bytes are counted again.
    pump.waitFor(50);
    EXPECT_EQ(server->stats().bytesIn, in);
    // Eight bytes for each of the two lines sent, 16 in all; "( 88 02" would make it 24.
    EXPECT_EQ(std::string("( 88 00\r( 88 01\r").size(), in);
}

TEST_F(Link, UnpluggedBoardEndsTheWaitAndClosesThePort) {
    sim::ServerOptions options;
    // The answer is due after 300 ms and the line drops after 100, so the engine is surely still
    // waiting when it happens.
    options.latencyMs = 300;
    startBoard(options);
    // Longer than the 2500 ms allowed below: a wait that ran to its time-out would fail the test,
    // so the hang-up must have ended it.
    settings.LineDelay = 3000;
    std::thread unplug([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server->hangUp();
    });
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = engine.SendCommand("( 88 00\r");
    unplug.join();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    EXPECT_FALSE(ok);
    EXPECT_LT(ms, 2500);
    EXPECT_TRUE(waitUntil([this] { return !port.isOpen(); }));
}

TEST_F(Link, ModeDirectivesSetTheRateTheBoardSees) {
    startBoard();
    ASSERT_TRUE(engine.SendCommand("( 88 00\r"));
    ASSERT_TRUE(engine.SendCommand("<MODE=I2C>"));
    EXPECT_EQ(port.baudIndex(), kBaudIndexI2c);
    // The board notices a new rate only with the next byte, so a command follows each directive
    // before its rate is checked.
    ASSERT_TRUE(engine.SendCommand("( 88 00\r"));
    EXPECT_TRUE(waitUntil([this] { return server->stats().baudRate == 300; }))
        << server->stats().baudRate;
    ASSERT_TRUE(engine.SendCommand("<MODE=NORMAL>"));
    ASSERT_TRUE(engine.SendCommand("( 88 00\r"));
    EXPECT_TRUE(waitUntil([this] { return server->stats().baudRate == 115200; }));
}

// The gamma write thread runs SendCommand; a mode directive there changes
// the rate of a port that belongs to the UI thread.
TEST_F(Link, AModeDirectiveOnAWorkerThreadChangesTheRateOnThePortsOwnThread) {
    startBoard();
    QThread* changedOn = nullptr;
    // A direct connection runs the lambda in the thread that emits the signal, which is the thread
    // that changed the rate. A queued one would run in the port's thread every time and prove
    // nothing.
    QObject::connect(
        &port.serialPort(), &QSerialPort::baudRateChanged, &port.serialPort(),
        [&changedOn] { changedOn = QThread::currentThread(); }, Qt::DirectConnection);
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread worker([&] {
        // Stops at the first command that fails, and ok is read only after the join.
        ok = engine.SendCommand("( 88 00\r") && engine.SendCommand("<MODE=I2C>") &&
             engine.SendCommand("( 88 00\r");
        done = true;
    });
    // The owner waits here instead of joining at once, because the rate change the worker asks for
    // has to run on this thread.
    const bool finished = waitUntil([&] { return done.load(); }, 10000);
    // Joined before the assertion: leaving the test with a joinable std::thread would end the
    // whole program.
    worker.join();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(ok) << (prompts.messages.empty() ? "" : prompts.messages.front());
    EXPECT_EQ(port.baudIndex(), kBaudIndexI2c);
    EXPECT_EQ(port.serialPort().baudRate(), 300);
    EXPECT_EQ(changedOn, QThread::currentThread());
    EXPECT_TRUE(waitUntil([this] { return server->stats().baudRate == 300; }))
        << server->stats().baudRate;
}

TEST_F(Link, DelayDirectiveSendsNothing) {
    startBoard();
    ASSERT_TRUE(engine.SendCommand("( 88 00\r"));
    // Counted after a first command has opened the port, so any byte the directive sent would
    // show.
    const auto in = server->stats().bytesIn;
    EXPECT_TRUE(engine.SendCommand("DELAY=30"));
    EXPECT_EQ(server->stats().bytesIn, in);
    EXPECT_NE(terminal.text().find("*DELAY 30 msec..."), std::string::npos);
}

TEST_F(Link, PortThatCannotOpenReportsTheConnectionError) {
    port.setPortName("/nonexistent/ttyZU0");
    EXPECT_FALSE(engine.SendCommand("( 88 00\r"));
    ASSERT_EQ(prompts.messages.size(), 1u);
    // The specified text, then the port and the system's reason.
    EXPECT_EQ(prompts.messages[0].rfind(
                  "Com Port Connection Error\nCannot open /nonexistent/ttyZU0: ", 0),
              0u)
        << prompts.messages[0];
    EXPECT_FALSE(port.isOpen());
}

TEST_F(Link, APortHeldByAnotherProgramSaysSo) {
    startBoard();
    ASSERT_TRUE(port.open());
    SerialPortAdapter second;
    second.setPortName(port.portName());
    ASSERT_FALSE(second.open());
    EXPECT_NE(second.errorString().find("in use by another program"), std::string::npos)
        << second.errorString();
    // The hint about the dialout group belongs to missing rights and would mislead when the port
    // is merely taken.
    EXPECT_EQ(second.errorString().find("dialout"), std::string::npos) << second.errorString();
}

TEST_F(Link, RawSendsInQuickSuccessionLoseNoCharacter) {
    startBoard();
    const std::string line = ") 88 30 a5\r";
    // Each character is a send of its own, 550 for the 50 lines of 11 bytes.
    for (int i = 0; i < 50; ++i)
        for (char c : line)
            ASSERT_TRUE(engine.SendRaw(std::string_view(&c, 1)));
    EXPECT_TRUE(waitUntil([this] { return server->stats().linesExecuted == 50; }))
        << server->stats().linesExecuted;
    // The line count alone could miss a character lost inside a line that was still executed; the
    // byte count cannot.
    EXPECT_EQ(server->stats().bytesIn, 50 * line.size());
}

TEST_F(Link, GarbageFromTheBoardIsShownSafely) {
    startBoard();
    ASSERT_TRUE(engine.SendCommand("( 88 00\r"));
    // Feed the receive path as the port would; bytes of every value.
    std::string junk;
    for (int i = 0; i < 256; ++i)
        junk.push_back(static_cast<char>(i));
    // One line far longer than any real answer, ended only at the very end.
    junk += std::string(100000, 'x') + "\n";
    rx.handleReceived(junk);
    EXPECT_LE(terminal.lineCount(), TerminalModel::kMaxLines);
    // The link still works afterwards.
    EXPECT_TRUE(I2CReadByte(engine, 0x88, 0x01));
}

// A worker thread's writes (the upload thread's blocks) and the owner's
// (typed keys, commands) reach the line whole and each in its own order,
// whichever way each of them goes; a write on a closed port fails.
TEST(PortWrites, WorkerAndOwnerWritesStayWholeAndInOrder) {
    // O_NOCTTY keeps the terminal from becoming the controlling one of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The slave side can be opened only after grantpt and unlockpt.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    SerialPortAdapter port;
    port.setPortName(::ptsname(master));
    ASSERT_TRUE(port.open()) << port.errorString();
    ASSERT_TRUE(port.writesFromAnyThread());
    // A direct write waits for room with its time-out, never in write().
    EXPECT_TRUE(::fcntl(static_cast<int>(port.serialPort().handle()), F_GETFL) & O_NONBLOCK);

    constexpr int kLines = 200;
    constexpr int kLineSize = 133;
    // Builds a line of exactly 133 bytes, such as w1007 filled up with w and a newline. Starting
    // at 1000 keeps the number at four digits, and the fill repeats the writer's letter so that a
    // foreign piece shows anywhere in the line.
    const auto line = [](char who, int i) {
        std::string s = who + std::to_string(1000 + i);
        s.resize(kLineSize - 1, who);
        return s + '\n';
    };
    std::string got;
    // Drains the master while both sides write; a pseudo-terminal buffers far less than the 53200
    // bytes in all, so the writers would otherwise stall. Only this thread touches got until it is
    // joined.
    std::thread reader([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        char buffer[4096];
        while (got.size() < 2u * kLines * kLineSize && std::chrono::steady_clock::now() < end) {
            pollfd p{master, POLLIN, 0};
            // Wakes at least every 100 ms to look at the deadline, so lost bytes end in a failed
            // size check and not in a hang.
            if (::poll(&p, 1, 100) > 0) {
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n > 0)
                    got.append(buffer, static_cast<std::size_t>(n));
            }
        }
    });
    std::atomic<int> workerFailures{0};
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i) {
            const std::string s = line('w', i);
            if (port.write(s.data(), kLineSize) != kLineSize)
                ++workerFailures;
        }
        workerDone = true;
    });
    // The owner writes too, and runs events for the writes handed to it.
    for (int i = 0; i < kLines; ++i) {
        const std::string s = line('o', i);
        ASSERT_EQ(port.write(s.data(), kLineSize), kLineSize);
        QCoreApplication::processEvents();
    }
    // Events must go on after the owner's last line, since a write of the worker may still be
    // waiting for this thread.
    while (!workerDone)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    reader.join();
    EXPECT_EQ(workerFailures, 0);
    ASSERT_EQ(got.size(), 2u * kLines * kLineSize);
    // The next number expected from the worker and from the owner. The two may mix freely, but
    // each must count up without a gap.
    int next[2] = {0, 0};
    // Cutting at fixed steps works only if every write arrived whole; one split line would shift
    // all the pieces after it.
    for (std::size_t at = 0; at < got.size(); at += kLineSize) {
        const std::string piece = got.substr(at, kLineSize);
        const char who = piece[0];
        ASSERT_TRUE(who == 'w' || who == 'o') << piece;
        int& n = next[who == 'w' ? 0 : 1];
        ASSERT_EQ(piece, line(who, n)) << "cut into or out of order";
        ++n;
    }

    port.close();
    std::atomic<int> lateResult{0};
    std::atomic<bool> lateDone{false};
    // Writes from a second thread again, and the loop below runs events in case the write is
    // handed to the owner; joining at once could then wait for good.
    std::thread late([&] {
        const std::string s = line('w', 0);
        lateResult = port.write(s.data(), kLineSize);
        lateDone = true;
    });
    while (!lateDone)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    late.join();
    EXPECT_EQ(lateResult, -1) << "a write on a closed port fails";
    ::close(master);
}

} // namespace
} // namespace zu
