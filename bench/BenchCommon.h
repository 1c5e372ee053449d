#pragma once
// What the whole-run benchmarks share: the minimal blocking client that sets
// the floor, prompts that count messages instead of showing them, and the
// median of the rounds.
#include "board/Prompts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace zu::bench {

using Clock = std::chrono::steady_clock;

constexpr int kBaudIndex115200 = 13;

inline double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Messages go to stderr so a run that went wrong says why.
class CountingPrompts : public IPrompts {
  public:
    void message(const std::string& t, const std::string&) override {
        ++messages;
        std::fprintf(stderr, "message: %s\n", t.c_str());
    }
    Answer question(const std::string&, const std::string&, Buttons) override {
        return Answer::Cancel;
    }
    std::optional<std::string> chooseOpenFile(const FileChoice&) override { return {}; }
    std::optional<std::string> chooseSaveFile(const FileChoice&) override { return {}; }
    int messages = 0;
};

// The lines an emulator executed, gathered from its logger (which runs on
// the emulator's thread).
struct LineLog {
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(std::string_view news) {
        if (news.rfind("line: ", 0) != 0)
            return;
        std::lock_guard lock(mutex);
        lines.emplace_back(news.substr(6));
    }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex);
        return std::exchange(lines, {});
    }
};

// The floor: the pty opened raw, each line written, then a blocking read
// until the monitor's prompt. Nothing a real program could leave out.
class MinimalClient {
  public:
    explicit MinimalClient(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY)) {
        if (m_fd < 0)
            return;
        termios t{};
        tcgetattr(m_fd, &t);
        cfmakeraw(&t);
        cfsetspeed(&t, B115200);
        tcsetattr(m_fd, TCSANOW, &t);
    }
    ~MinimalClient() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    MinimalClient(const MinimalClient&) = delete;
    MinimalClient& operator=(const MinimalClient&) = delete;

    bool isOpen() const { return m_fd >= 0; }

    // Writes line (in one write, or one write per character) and blocks until
    // the prompt has been read.
    bool send(const std::string& line, bool perChar = false) {
        if (perChar) {
            for (char c : line)
                if (::write(m_fd, &c, 1) != 1)
                    return false;
        } else if (::write(m_fd, line.data(), line.size()) != ssize_t(line.size())) {
            return false;
        }
        m_tail.clear();
        for (;;) {
            const ssize_t r = ::read(m_fd, m_buf, sizeof m_buf);
            if (r <= 0)
                return false;
            m_tail.append(m_buf, size_t(r));
            if (m_tail.size() >= 2 && m_tail.compare(m_tail.size() - 2, 2, "]>") == 0)
                return true;
        }
    }

  private:
    int m_fd;
    char m_buf[4096];
    std::string m_tail;
};

// Each line with its CR through the minimal client; seconds, or -1 on error.
inline double floorLines(const std::string& path, const std::vector<std::string>& lines) {
    MinimalClient client(path);
    if (!client.isOpen())
        return -1;
    const auto t0 = Clock::now();
    for (const std::string& l : lines)
        if (!client.send(l + "\r"))
            return -1;
    return seconds(t0, Clock::now());
}

} // namespace zu::bench
