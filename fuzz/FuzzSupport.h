#pragma once
// What several fuzz targets share: a scratch file per process for parsers
// that read from a path, and quiet stand-ins for the prompts, the port and
// the pump, so that no wait ever sleeps.
#include "board/Port.h"
#include "board/Prompts.h"
#include "board/Pump.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace zu::fuzz {

// A file in the temporary folder, named after the process, holding bytes.
inline std::string ScratchFile(const std::string& tag, const std::string& bytes) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/zu-fuzz-" +
                             std::to_string(::getpid()) + "-" + tag;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

class QuietPrompts : public IPrompts {
  public:
    void message(const std::string&, const std::string&) override { ++messages; }
    Answer question(const std::string&, const std::string&, Buttons) override {
        return Answer::Cancel;
    }
    std::optional<std::string> chooseOpenFile(const FileChoice&) override { return {}; }
    std::optional<std::string> chooseSaveFile(const FileChoice&) override { return {}; }
    int messages = 0;
};

// A port that records what is written; onLine runs after each CR or ESC
// written, and reads come from `input`.
class ScriptedPort : public IPort {
  public:
    std::string written;
    std::string input;
    std::function<void()> onLine;

    void setPortName(const std::string& n) override { m_name = n; }
    std::string portName() const override { return m_name; }
    void setBaudIndex(int i) override { m_baud = i; }
    int baudIndex() const override { return m_baud; }
    void setFormat(const PortFormat& f) override { m_format = f; }
    PortFormat format() const override { return m_format; }
    bool open() override { return m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    int write(const char* data, int n) override {
        if (!m_open)
            return -1;
        written.append(data, std::size_t(n));
        if (n > 0 && (data[n - 1] == '\r' || data[n - 1] == 27) && onLine)
            onLine();
        return n;
    }
    int read(char* buffer, int max) override {
        const int n = std::min<int>(max, int(input.size()));
        input.copy(buffer, std::size_t(n));
        input.erase(0, std::size_t(n));
        return n;
    }
    int bytesAvailable() const override { return int(input.size()); }
    void clearOutput() override {}
    void clearInput() override { input.clear(); }
    std::string errorString() const override { return {}; }

  private:
    std::string m_name = "fuzz";
    int m_baud = 13;
    PortFormat m_format;
    bool m_open = true;
};

// A clock that jumps: every wait moves it on by the wait's length and at
// least by `step` ms, so that long DELAY lines and time-outs end at once.
// onEvents plays the receive events.
class JumpingPump : public IPump {
  public:
    std::function<void()> onEvents;
    std::int64_t step = 1;

    void processEvents() override {
        if (onEvents)
            onEvents();
    }
    void waitFor(int ms) override {
        processEvents();
        m_now += std::max<std::int64_t>(ms, step);
    }
    void sleepMs(int ms) override { m_now += std::max(ms, 0); }
    std::int64_t nowMs() const override { return m_now; }
    bool onUiThread() const override { return true; }

  private:
    std::int64_t m_now = 0;
};

} // namespace zu::fuzz
