#pragma once
// Test doubles for the board link's outside interfaces.
#include "board/Port.h"
#include "board/Prompts.h"
#include "board/Pump.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace zu::test {

class FakePort : public IPort {
  public:
    std::string written;
    std::deque<char> input;
    bool failOpen = false;
    int failWriteAt = -1; // the write of this byte index fails
    int openCalls = 0, closeCalls = 0, clearOutputCalls = 0;
    // Lets a test act inside a read (nested receive events).
    std::function<void()> onRead;

    void setPortName(const std::string& name) override { m_name = name; }
    std::string portName() const override { return m_name; }
    void setBaudIndex(int index) override { m_baud = index; }
    int baudIndex() const override { return m_baud; }
    void setFormat(const PortFormat& format) override { m_format = format; }
    PortFormat format() const override { return m_format; }

    bool open() override {
        ++openCalls;
        if (failOpen)
            return false;
        m_open = true;
        if (m_events.afterOpen)
            m_events.afterOpen();
        return true;
    }
    void close() override {
        ++closeCalls;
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
            if (static_cast<int>(written.size()) == failWriteAt)
                return i == 0 ? -1 : i;
            written.push_back(data[i]);
        }
        return n;
    }
    int read(char* buffer, int max) override {
        if (onRead) {
            auto hook = std::move(onRead);
            onRead = nullptr;
            hook();
        }
        const int n = std::min(max, static_cast<int>(input.size()));
        for (int i = 0; i < n; ++i) {
            buffer[i] = input.front();
            input.pop_front();
        }
        return n;
    }
    int bytesAvailable() const override { return static_cast<int>(input.size()); }
    void clearOutput() override { ++clearOutputCalls; }
    void clearInput() override { input.clear(); }
    std::string errorString() const override { return failOpen ? "cannot open" : ""; }

    void feed(const std::string& s) { input.insert(input.end(), s.begin(), s.end()); }

  private:
    std::string m_name = "COM1";
    int m_baud = 13;
    PortFormat m_format;
    bool m_open = false;
};

// A fake clock: waitFor advances it and then lets the scripted far end act,
// as a real pump would run the port's receive event.
class FakePump : public IPump {
  public:
    int64_t now = 0;
    int64_t slept = 0;
    int processEventsCalls = 0;
    int waitCalls = 0;
    std::function<void()> onWait;

    void processEvents() override { ++processEventsCalls; }
    void waitFor(int ms) override {
        ++waitCalls;
        now += ms;
        if (onWait)
            onWait();
    }
    void sleepMs(int ms) override {
        slept += ms;
        now += ms;
    }
    int64_t nowMs() const override { return now; }
    bool onUiThread() const override { return true; }
};

class FakePrompts : public IPrompts {
  public:
    std::vector<std::string> messages;

    void message(const std::string& text, const std::string&) override { messages.push_back(text); }
    Answer question(const std::string&, const std::string&, Buttons) override {
        return Answer::Cancel;
    }
    std::optional<std::string> chooseOpenFile(const FileChoice&) override { return {}; }
    std::optional<std::string> chooseSaveFile(const FileChoice&) override { return {}; }
};

} // namespace zu::test
