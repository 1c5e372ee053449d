#pragma once
// The in-process board double: a port whose far end is the emulator's
// monitor (sim::BoardMonitor) in this process, and a pump whose clock is a
// counter. Every test and fuzz target that needs a board without a pty uses
// this port (the send engine's own tests keep a pump that counts its calls);
// the port contract suite (PortContractTest.cpp) runs the same
// cases against this port, the serial adapter over zu-board-sim and the
// network port over ser2net, so the double keeps the real adapters' rules:
//   - open() fires afterOpen and discards what arrived while closed; a
//     failed open fires openFailed with the reason in errorString();
//   - close() fires beforeClose while the port is still open, once;
//   - a write while closed returns -1;
//   - what the board sends waits in the port until events run; then rxChar
//     fires, as QSerialPort's readyRead does;
//   - a hang-up closes the port (beforeClose) and fires lost once, after
//     what arrived before it has been offered through rxChar.
// Standard C++ only (the fuzz targets build it without Qt or GoogleTest).
#include "board/Port.h"
#include "board/Pump.h"
#include "board/ReceivePath.h"
#include "sim/BoardMonitor.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zu::test {

class BoardDouble : public IPort {
  public:
    explicit BoardDouble(sim::MonitorConfig config = sim::DefaultMonitorConfig())
        : board(std::move(config)) {
        board.setBaudRate(kBaudRates[m_baud]);
    }

    // The far end. Bytes written go to it one by one on the board's clock.
    sim::BoardMonitor board;
    // In place of the board: the far end's answer to each line written (a CR
    // or an ESC ends one). The board then sees nothing.
    std::function<std::string(const std::string& line)> answer;
    // The far end's clock in ms; the pump moves it on.
    std::int64_t now = 0;

    // What the application wrote: every byte, and the command lines one per
    // entry, each with its CR (an ESC drops the line typed so far).
    std::string written;
    std::vector<std::string> lines;

    // Milliseconds each byte written takes to reach the board (on its clock),
    // one after the other; 0: at once. The board takes a byte at the rate in
    // force when it arrives, as a far end reading the line does; `lines`
    // gets a line when its CR has arrived.
    int byteMs = 0;
    // Bytes written that have not reached the board yet.
    std::size_t bytesOnTheWay() const { return m_onTheWay.size(); }

    // Faults.
    bool unplugged = false;                              // open() fails
    bool silent = false;                                 // the board answers nothing
    long silentAfterLines = -1;                          // answers while `lines` holds no more
    int failWriteAt = -1;                                // the write of this byte index fails
    std::function<bool(const std::string&)> dropReply;   // per line: answer nothing
    std::function<std::string(std::string)> damageReply; // per line: what the line makes of it
    std::function<void()> onRead;                        // runs once inside the next read
    // Counts, for tests of what a flow does to the port.
    int opens = 0, closes = 0, clearOutputCalls = 0;

    // The board sends bytes unasked; they wait like any others.
    void send(const std::string& bytes) { m_input += bytes; }
    // The far end hangs up: the loss shows at the next turn of events.
    void hangUp() { m_hangUp = m_open; }

    // IPort
    void setPortName(const std::string& n) override { m_name = n; }
    std::string portName() const override { return m_name; }
    void setBaudIndex(int index) override {
        if (index < 0 || index >= kBaudRateCount)
            return;
        m_baud = index;
        if (index > 0)
            board.setBaudRate(kBaudRates[index]);
    }
    int baudIndex() const override { return m_baud; }
    void setFormat(const PortFormat& f) override { m_format = f; }
    PortFormat format() const override { return m_format; }
    bool open() override {
        ++opens;
        if (m_open)
            return true;
        if (unplugged || m_name.empty()) {
            m_error = unplugged ? "No such device" : "No port name";
            if (m_events.openFailed)
                m_events.openFailed();
            return false;
        }
        m_open = true;
        m_hangUp = false;
        m_error.clear();
        m_input.clear();
        if (m_events.afterOpen)
            m_events.afterOpen();
        return true;
    }
    void close() override {
        ++closes;
        if (!m_open)
            return;
        if (m_events.beforeClose)
            m_events.beforeClose();
        m_open = false;
    }
    bool isOpen() const override { return m_open; }
    int write(const char* data, int n) override {
        if (!m_open)
            return -1;
        for (int i = 0; i < n; ++i) {
            if (static_cast<int>(written.size()) == failWriteAt) {
                m_error = "Write failed";
                return i == 0 ? -1 : i;
            }
            receive(data[i]);
        }
        return n;
    }
    int read(char* buffer, int max) override {
        if (onRead) {
            auto hook = std::move(onRead);
            onRead = nullptr;
            hook();
        }
        if (!m_open)
            return 0;
        const int n = std::min<int>(max, static_cast<int>(m_input.size()));
        m_input.copy(buffer, static_cast<std::size_t>(n));
        m_input.erase(0, static_cast<std::size_t>(n));
        return n;
    }
    int bytesAvailable() const override { return m_open ? static_cast<int>(m_input.size()) : 0; }
    void clearOutput() override { ++clearOutputCalls; }
    void clearInput() override { m_input.clear(); }
    std::string errorString() const override { return m_error; }

    // One turn of events: the board's timed output arrives, rxChar fires
    // while bytes wait (not from inside itself), and a hang-up is noticed.
    void runEvents() {
        while (!m_onTheWay.empty() && m_onTheWay.front().first <= now) {
            take(m_onTheWay.front().second);
            m_onTheWay.erase(m_onTheWay.begin());
        }
        if (answer == nullptr && board.wantsPolling()) {
            const std::string timed = board.poll(now);
            if (!silent)
                m_input += timed;
        }
        if (m_open && !m_input.empty() && m_events.rxChar && !m_inRx) {
            m_inRx = true;
            m_events.rxChar();
            m_inRx = false;
        }
        if (m_hangUp && m_open) {
            m_hangUp = false;
            m_error = "The far end hung up";
            close();
            if (m_events.lost)
                m_events.lost();
        }
    }

    // Command lines written that start with prefix (") 88 ff").
    std::vector<std::string> linesStartingWith(const std::string& prefix) const {
        std::vector<std::string> r;
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0)
                r.push_back(l);
        return r;
    }
    // Whether the line (without its CR) was written.
    bool sawLine(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line + '\r') != lines.end();
    }
    // A register of device 88 on the board (0xFFFF when it has none).
    int reg(int page, int index) const {
        return int(board.reg(0x88, page, std::uint8_t(index)).value_or(0xFFFF));
    }

  private:
    void receive(char c) {
        written.push_back(c);
        if (byteMs > 0) {
            m_freeAt = std::max(m_freeAt, now) + byteMs;
            m_onTheWay.emplace_back(m_freeAt, c);
            return;
        }
        take(c);
    }

    void take(char c) {
        const bool ends = c == '\r' || c == '\x1b';
        std::string out;
        if (answer) {
            if (ends)
                out = answer(m_line);
        } else {
            board.setClock(now);
            const sim::BoardMonitor::Step s = board.step(c);
            out = s.echo + s.reply;
        }
        if (c == '\x1b') {
            m_line.clear(); // the monitor drops the line typed so far
        } else if (c == '\r') {
            m_line.push_back(c);
            lines.push_back(m_line);
            const bool quiet = (silentAfterLines >= 0 && long(lines.size()) > silentAfterLines) ||
                               (dropReply && dropReply(m_line));
            m_line.clear();
            if (quiet)
                out.clear();
            else if (damageReply)
                out = damageReply(out);
        } else {
            m_line.push_back(c);
        }
        if (!silent)
            m_input += out;
    }

    std::string m_name = "COM1";
    std::string m_line, m_input, m_error;
    int m_baud = 13;
    PortFormat m_format;
    bool m_open = false;
    bool m_hangUp = false;
    bool m_inRx = false;
    std::int64_t m_freeAt = 0;
    std::vector<std::pair<std::int64_t, char>> m_onTheWay;
};

// A pump over the double: its clock is a counter that every wait moves on
// (by the wait, and at least by `step` ms), and every turn runs the port's
// events, then the test's own (a timer tick, a click; not from inside
// themselves).
class DoublePump : public IPump {
  public:
    explicit DoublePump(BoardDouble& port) : now(port.now), m_port(port) {}
    std::int64_t& now; // the port's clock
    std::int64_t step = 0;
    int waits = 0;
    std::function<void()> onEvents;

    void processEvents() override { turn(); }
    void waitFor(int ms) override {
        ++waits;
        now += std::max<std::int64_t>(ms, step);
        turn();
    }
    void sleepMs(int ms) override { now += std::max(ms, 0); }
    std::int64_t nowMs() const override { return now; }
    bool onUiThread() const override { return true; }

  private:
    void turn() {
        m_port.runEvents();
        if (onEvents && !m_inEvents) {
            m_inEvents = true;
            onEvents();
            m_inEvents = false;
        }
    }
    BoardDouble& m_port;
    bool m_inEvents = false;
};

// The port's receive event reads into rx, as the main window wires it.
inline void WireReceive(IPort& port, ReceivePath& rx) {
    PortEvents events = port.events();
    events.rxChar = [&port, &rx] { rx.ComPort1RxChar(port); };
    port.setEvents(std::move(events));
}

} // namespace zu::test
