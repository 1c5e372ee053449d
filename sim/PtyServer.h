#pragma once
// Serves a BoardMonitor on a pseudo-terminal, from a background thread.
//
// The application opens slavePath() as its serial port. The server keeps the
// slave open itself as well: the master then never reads EIO while the
// application has the port closed, and the rate the application sets on its
// side can be read back (for pacing, and for the monitor).
//
// Threading: start(), stop() and the destructor belong to the owning thread.
// hangUp(), setSilent(), stats() and withMonitor() may be called from any
// thread. The logger runs on the server thread.
#include "sim/BoardMonitor.h"
#include "sim/Faults.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace zu::sim {

struct ServerOptions {
    MonitorConfig monitor = DefaultMonitorConfig();
    std::string linkPath;    // symbolic link to the slave; empty for none
    int latencyMs = 0;       // pause before the reply to a line starts
    bool pace = false;       // 10 bits per byte, both ways, at the rate the far end set
    double dropFraction = 0; // of output bytes
    double corruptFraction = 0;
    std::uint32_t seed = 1;
    long silentAfterLines = -1; // answer this many lines, then nothing; -1 never
    long hangUpAfterLines = -1; // answer this many lines, then hang up; -1 never
};

struct ServerStats {
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0; // written to the line, after faults
    std::uint64_t bytesDropped = 0;
    std::uint64_t bytesCorrupted = 0;
    std::uint64_t linesExecuted = 0;
    int baudRate = 0; // as last read from the slave
    bool silent = false;
    bool hungUp = false;
};

class PtyServer {
  public:
    explicit PtyServer(ServerOptions options = {});
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Called with one line of news ("line: ( 88 00", "baud: 300", "silent",
    // "hang-up"): once from start() for the first rate, then on the server
    // thread. Set before start().
    void setLogger(std::function<void(std::string_view)> logger) { m_logger = std::move(logger); }

    // Opens the pseudo-terminal, sets the slave raw, places the link and
    // starts serving. False with errorString() on failure. Once only.
    bool start();
    // Stops serving and joins the thread promptly; closes the terminal and
    // removes the link. Safe to call twice.
    void stop();

    const std::string& slavePath() const { return m_slavePath; }
    const std::string& errorString() const { return m_error; }

    // Closes the terminal as an unplugged board would; the application's
    // reads fail or see a hang-up. Returns once done.
    void hangUp();
    // Silent: input is read and thrown away, nothing more is answered.
    void setSilent(bool silent);

    ServerStats stats() const;

    // Runs f on the monitor under the server's lock (to read or set register
    // state in tests).
    template <class F> auto withMonitor(F&& f) {
        std::lock_guard lock(m_monitorMutex);
        return f(m_monitor);
    }

  private:
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        std::string bytes;
        Clock::time_point due;
    };

    void run();
    void handleInput(const char* data, std::size_t n, Clock::time_point now);
    void enqueue(std::string bytes, Clock::time_point due);
    void moveDueOutput(Clock::time_point now);
    bool writeWire(); // false on a write error
    bool refreshBaud(); // true when the rate changed
    int pacedBaud() const; // the rate bytes are paced at; 0 for none
    void closeTerminal();
    void removeLink();
    void log(std::string_view text);
    void wake();

    ServerOptions m_options;
    std::function<void(std::string_view)> m_logger;

    std::mutex m_monitorMutex;
    BoardMonitor m_monitor;

    mutable std::mutex m_statsMutex;
    ServerStats m_stats;
    std::condition_variable m_hungUpCv;

    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_hangUpRequested{false};
    std::atomic<bool> m_silent{false};

    // Owned by the server thread while it runs.
    int m_master = -1;
    int m_slave = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::string m_slavePath;
    std::string m_error;
    bool m_linkPlaced = false;
    bool m_started = false;
    bool m_threadRunning = false; // guarded by m_statsMutex
    std::thread m_thread;

    std::deque<Chunk> m_queue; // replies and echo not yet due or not yet sent
    Clock::time_point m_lastDue{};
    Clock::time_point m_lineFree{}; // pacing: when the emulated line is free again
    Clock::time_point m_inputFree{}; // pacing: when the last byte received has fully arrived
    std::string m_wire;             // bytes after faults, waiting for the terminal
    FaultInjector m_faults;
    bool m_hangUpPending = false; // hang up once the output is out and read
    Clock::time_point m_drainUntil{};
    Clock::time_point m_lastWrite{};
};

} // namespace zu::sim
