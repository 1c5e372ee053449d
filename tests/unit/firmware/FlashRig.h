#pragma once
// The flash flows against the emulated board in-process: a port whose far
// end is sim::BoardMonitor, and a pump with a clock of its own that hands
// the board's answers to the receive path on every wait.
#include "board/Port.h"
#include "board/Prompts.h"
#include "board/Pump.h"
#include "board/ReceivePath.h"
#include "board/ReplyRing.h"
#include "board/SendEngine.h"
#include "board/Settings.h"
#include "board/TerminalModel.h"
#include "firmware/FlashFlow.h"
#include "firmware/RingLink.h"
#include "sim/BoardMonitor.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zu::test {

class RigPrompts : public IPrompts {
  public:
    std::vector<std::string> messages;
    void message(const std::string& text, const std::string&) override { messages.push_back(text); }
    Answer question(const std::string&, const std::string&, Buttons) override {
        return Answer::Cancel;
    }
    std::optional<std::string> chooseOpenFile(const FileChoice&) override { return {}; }
    std::optional<std::string> chooseSaveFile(const FileChoice&) override { return {}; }
};

struct FlashRig : IPort, IPump {
    explicit FlashRig(sim::MonitorConfig config = sim::DefaultMonitorConfig())
        : board(std::move(config)) {
        settings.CharDelay = 0;
        settings.LineDelay = 1000;
        setBaudIndex(13);
        m_open = true;
        view.status = [this](const std::string& s) { statuses.push_back(s); };
        view.caption = [this](const std::string& s) { caption = s; };
        view.message = [this](const std::string& s) { boxes.push_back(s); };
        view.stage = [this](const std::string& s) { stages.push_back(s); };
        view.canceled = [this] { return cancel; };
    }

    // IPort
    void setPortName(const std::string&) override {}
    std::string portName() const override { return "COM7"; }
    void setBaudIndex(int index) override {
        m_baud = index;
        board.setBaudRate(kBaudRates[index]);
    }
    int baudIndex() const override { return m_baud; }
    void setFormat(const PortFormat&) override {}
    PortFormat format() const override { return {}; }
    bool open() override { return m_open = !unplugged; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    int write(const char* data, int n) override {
        if (!m_open)
            return -1;
        sent.append(data, static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            board.setClock(now);
            const auto s = board.step(data[i]);
            if (s.executed)
                lines.push_back(s.line);
            if (data[i] == '\x1b')
                lines.push_back("<ESC>");
            if (!silent)
                pending += s.echo + s.reply;
        }
        return n;
    }
    int read(char*, int) override { return 0; }
    int bytesAvailable() const override { return 0; }
    void clearOutput() override {}
    void clearInput() override {}
    std::string errorString() const override { return {}; }

    // IPump: the clock moves only here; the board's output arrives here.
    void processEvents() override { deliver(); }
    void waitFor(int ms) override {
        now += std::max(ms, 1);
        deliver();
    }
    void sleepMs(int ms) override { now += ms; }
    int64_t nowMs() const override { return now; }
    bool onUiThread() const override { return true; }

    void deliver() {
        const std::string timed = board.poll(now);
        if (!silent)
            pending += timed;
        if (pending.empty() || !m_open)
            return;
        // A transfer takes only what the ring has room for; the rest waits.
        std::size_t n = pending.size();
        if (rx.transferMode.load())
            n = std::min<std::size_t>(n, static_cast<std::size_t>(rx.receiveRingFree()));
        const std::string chunk = pending.substr(0, n);
        pending.erase(0, n);
        rx.handleReceived(chunk);
    }

    FlashProgrammer programmer(FlashPath path, FlashLimits limits = {}) {
        return FlashProgrammer(path, link, view, limits);
    }
    const std::vector<std::uint8_t>& flash() const { return board.flash().memory(); }
    int linesStartingWith(const std::string& prefix) const {
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
    bool sawLine(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    sim::BoardMonitor board;
    int64_t now = 1000;
    bool silent = false;
    bool unplugged = false;
    bool cancel = false;
    std::string sent;
    std::string pending;
    std::vector<std::string> lines; // executed by the board, ESC as <ESC>

    LinkSettings settings;
    RigPrompts prompts;
    TerminalModel terminal;
    ReplyRing ring;
    ReceivePath rx{terminal, ring, prompts};
    SendEngine engine{*this, *this, prompts, rx, settings};
    ReceiveRingLink ringLink{rx, [this](const std::uint8_t* d, int n) {
                                 return write(reinterpret_cast<const char*>(d), n) == n;
                             }};
    FlashLink link = MakeFlashLink(engine, rx, *this, *this, settings, ringLink);
    FlashView view;
    std::vector<std::string> statuses, boxes, stages;
    std::string caption = "Firmware Upload";

  private:
    int m_baud = 13;
    bool m_open = false;
};

// A merged image with banks at the given starts holding the given bytes.
inline MergeState MergedImage(const std::vector<std::pair<std::uint32_t, std::string>>& banks) {
    MergeState m;
    m.image.assign(static_cast<std::size_t>(kMergeImageSize), 0xFF);
    m.error = false;
    m.lowestBankStart = 0xFFFFFF;
    for (std::size_t k = 0; k < banks.size(); ++k) {
        const auto& [start, data] = banks[k];
        std::copy(data.begin(), data.end(), m.image.begin() + start);
        m.bankEnable[k] = 1;
        m.bankStart[k] = static_cast<std::int32_t>(start);
        m.bankSize[k] = static_cast<std::int32_t>(data.size());
        m.hasData = m.hasData || !data.empty();
        m.lowestBankStart = std::min<std::int32_t>(m.lowestBankStart, start);
        if (!data.empty())
            m.highestWritten = std::max<std::int32_t>(
                m.highestWritten, static_cast<std::int32_t>(start + data.size() - 1));
    }
    return m;
}

inline std::string Pattern(std::size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 9) * seed) & 0xFF);
    return s;
}

} // namespace zu::test
