#pragma once
// The register table core against the emulator's monitor in-process: the
// port feeds what is written to a sim::BoardMonitor, and the pump delivers
// its output to the receive path whenever events "run". Time is a counter.
#include "board/Port.h"
#include "board/Prompts.h"
#include "board/Pump.h"
#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "project/ProjectFile.h"
#include "project/ProjectState.h"
#include "sim/BoardMonitor.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace zu::test {

class BoardPort : public IPort {
  public:
    explicit BoardPort(sim::MonitorConfig config = sim::DefaultMonitorConfig()) : monitor(config) {}

    sim::BoardMonitor monitor;
    std::string written;                                 // everything the application wrote
    std::vector<std::string> lines;                      // the same, one command line per entry
    bool silent = false;                                 // the board reads and answers nothing
    long silentAfterLines = -1;                          // answers this many lines, then nothing
    bool unplugged = false;                              // the next open fails
    std::function<bool(const std::string&)> dropReply;   // per line: answer nothing
    std::function<std::string(std::string)> damageReply; // per line: what the line makes of it

    void setPortName(const std::string& n) override { m_name = n; }
    std::string portName() const override { return m_name; }
    void setBaudIndex(int i) override { m_baud = i; }
    int baudIndex() const override { return m_baud; }
    void setFormat(const PortFormat& f) override { m_format = f; }
    PortFormat format() const override { return m_format; }
    bool open() override {
        if (unplugged)
            return false;
        m_open = true;
        return true;
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    int write(const char* data, int n) override {
        if (!m_open)
            return -1;
        for (int i = 0; i < n; ++i) {
            const char c = data[i];
            written.push_back(c);
            m_line.push_back(c);
            const std::string out = monitor.feed(std::string(1, c));
            if (c == '\r') {
                lines.push_back(m_line);
                const bool quiet =
                    silent || (silentAfterLines >= 0 && long(lines.size()) > silentAfterLines) ||
                    (dropReply && dropReply(m_line));
                m_line.clear();
                if (!quiet)
                    m_input += damageReply ? damageReply(out) : out;
            } else if (!silent) {
                m_input += out;
            }
        }
        return n;
    }
    int read(char* buffer, int max) override {
        const int n = std::min<int>(max, int(m_input.size()));
        m_input.copy(buffer, std::size_t(n));
        m_input.erase(0, std::size_t(n));
        return n;
    }
    int bytesAvailable() const override { return int(m_input.size()); }
    void clearOutput() override {}
    void clearInput() override { m_input.clear(); }
    std::string errorString() const override { return {}; }

    // Lines written that start with prefix (for example ") 88 ff").
    std::vector<std::string> linesStartingWith(const std::string& prefix) const {
        std::vector<std::string> r;
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0)
                r.push_back(l);
        return r;
    }
    int reg(int page, int index) {
        return int(monitor.reg(0x88, page, std::uint8_t(index)).value_or(0xFFFF));
    }

  private:
    std::string m_name = "fake", m_line, m_input;
    int m_baud = 13;
    PortFormat m_format;
    bool m_open = false;
};

class BoardPump : public IPump {
  public:
    BoardPump(BoardPort& port, ReceivePath& rx) : m_port(port), m_rx(rx) {}
    int64_t now = 0;
    int waits = 0;
    std::function<void()> onEvents; // a timer tick, a click: runs inside waits

    void processEvents() override { deliver(); }
    void waitFor(int ms) override {
        ++waits;
        now += ms;
        deliver();
    }
    void sleepMs(int ms) override { now += ms; }
    int64_t nowMs() const override { return now; }
    bool onUiThread() const override { return true; }

  private:
    void deliver() {
        if (m_port.bytesAvailable() > 0)
            m_rx.ComPort1RxChar(m_port);
        if (onEvents && !m_inEvents) {
            m_inEvents = true;
            onEvents();
            m_inEvents = false;
        }
    }
    BoardPort& m_port;
    ReceivePath& m_rx;
    bool m_inEvents = false;
};

class RecordingPrompts : public IPrompts {
  public:
    std::vector<std::string> messages;
    std::deque<std::string> files;
    void message(const std::string& t, const std::string&) override { messages.push_back(t); }
    Answer question(const std::string&, const std::string&, Buttons) override {
        return Answer::Cancel;
    }
    std::optional<std::string> chooseOpenFile(const FileChoice&) override { return next(); }
    std::optional<std::string> chooseSaveFile(const FileChoice&) override { return next(); }

  private:
    std::optional<std::string> next() {
        if (files.empty())
            return std::nullopt;
        auto f = files.front();
        files.pop_front();
        return f;
    }
};

// One board, one link and a project, wired as the main window wires them.
struct Bench {
    explicit Bench(sim::MonitorConfig config = sim::DefaultMonitorConfig()) : port(config) {
        project.link.CharDelay = 0;
        project.link.LineDelay = 200;
        state.folder = "/nonexistent/";
        port.open();
    }
    ProjectData project;
    ProjectState state;
    BoardPort port;
    RecordingPrompts prompts;
    TerminalModel terminal;
    ReplyRing ring;
    ReceivePath rx{terminal, ring, prompts};
    BoardPump pump{port, rx};
    SendEngine engine{port, pump, prompts, rx, project.link};
};

// A monitor whose 0x88 has the given pages and page field.
inline sim::MonitorConfig Chip(int pages, int high = 0, int low = 0, int pageReg = 0xFF) {
    sim::MonitorConfig c;
    sim::DeviceConfig d;
    d.address = 0x88;
    d.pages = pages;
    d.pageReg = std::uint8_t(pageReg);
    d.pageBitHigh = high;
    d.pageBitLow = low;
    c.devices.push_back(d);
    return c;
}

} // namespace zu::test
