#pragma once
// The Send Text File engine against the board's monitor, in process: a fake
// port records what is written, a fake clock advances on every wait, and on
// every wait (and every event turn) the monitor reads the new bytes and its
// answer goes through the real receive path.
#include "board/Port.h"
#include "board/Prompts.h"
#include "board/Pump.h"
#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "board/Settings.h"
#include "board/SimulationImage.h"
#include "script/SendText.h"
#include "sim/BoardMonitor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace zu::test {

class RecordingPort : public IPort {
public:
    std::string written;
    bool failOpen = false;

    void setPortName(const std::string& n) override { m_name = n; }
    std::string portName() const override { return m_name; }
    void setBaudIndex(int i) override { m_baud = i; }
    int baudIndex() const override { return m_baud; }
    void setFormat(const PortFormat& f) override { m_format = f; }
    PortFormat format() const override { return m_format; }
    bool open() override { return m_open = !failOpen; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    int write(const char* data, int n) override {
        if (!m_open)
            return -1;
        written.append(data, std::size_t(n));
        return n;
    }
    int read(char*, int) override { return 0; }
    int bytesAvailable() const override { return 0; }
    void clearOutput() override {}
    void clearInput() override {}
    std::string errorString() const override { return {}; }

private:
    std::string m_name = "COM1";
    int m_baud = 13;
    PortFormat m_format;
    bool m_open = false;
};

class StepPump : public IPump {
public:
    std::int64_t now = 0;
    int waits = 0;
    std::function<void()> onTurn; // the far end and the test's own actions

    void processEvents() override { turn(); }
    void waitFor(int ms) override {
        ++waits;
        now += ms;
        turn();
    }
    void sleepMs(int ms) override { now += ms; }
    std::int64_t nowMs() const override { return now; }
    bool onUiThread() const override { return true; }

private:
    void turn() {
        if (onTurn)
            onTurn();
    }
};

class RecordingPrompts : public IPrompts {
public:
    std::vector<std::string> messages;
    void message(const std::string& t, const std::string&) override { messages.push_back(t); }
    Answer question(const std::string&, const std::string&, Buttons) override {
        return Answer::Cancel;
    }
    std::optional<std::string> chooseOpenFile(const FileChoice&) override { return {}; }
    std::optional<std::string> chooseSaveFile(const FileChoice&) override { return {}; }
};

class ScriptTest : public ::testing::Test {
protected:
    ScriptTest() {
        settings.CharDelay = 0;
        settings.LineDelay = 100;
        pump.onTurn = [this] {
            board();
            if (onTurn)
                onTurn();
        };
        std::random_device rd;
        m_dir = std::filesystem::temp_directory_path() /
                ("zu_script_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_dir);
    }
    ~ScriptTest() override {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    // The monitor takes what was written since the last turn and answers.
    void board() {
        if (m_seen >= port.written.size())
            return;
        const std::string in = port.written.substr(m_seen);
        m_seen = port.written.size();
        if (silent)
            return;
        const std::string out = monitor.feed(in);
        if (!out.empty())
            rx.handleReceived(out);
    }

    std::string script(const std::string& bytes, const std::string& name = "s.txt") {
        const auto p = (m_dir / name).string();
        std::ofstream f(p, std::ios::binary);
        f.write(bytes.data(), std::streamsize(bytes.size()));
        return p;
    }

    int boardReg(int index, int page = 0) {
        return monitor.reg(0x88, page, std::uint8_t(index)).value_or(-1);
    }

    LinkSettings settings;
    RecordingPort port;
    StepPump pump;
    RecordingPrompts prompts;
    TerminalModel terminal;
    ReplyRing ring;
    ReceivePath rx{terminal, ring, prompts};
    SendEngine engine{port, pump, prompts, rx, settings};
    SimulationImage image;
    bool simulation = false;
    SendTextEngine sender{engine, rx, pump, prompts, settings, image,
                          [this] { return simulation; }};
    sim::BoardMonitor monitor;
    bool silent = false;
    std::function<void()> onTurn;

private:
    std::size_t m_seen = 0;
    std::filesystem::path m_dir;
};

} // namespace zu::test
