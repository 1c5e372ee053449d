#include "sim/PtyServer.h"

#include "sim/PortSpeed.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace zu::sim {

namespace {

// Hang-up after a number of lines: how long and how often to wait for the
// application to read the last answers.
constexpr auto kDrainBound = std::chrono::seconds(2);
constexpr auto kDrainPoll = std::chrono::nanoseconds(5'000'000);
constexpr long kPollStep = 20'000'000; // ns between polls of a timed personality

std::int64_t NowMs(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}
constexpr auto kDrainSettle = std::chrono::milliseconds(50);
// Paced: how long before its time the last byte of an answer is waited for
// by spinning instead of sleeping.
constexpr auto kFinishSpin = std::chrono::microseconds(200);

// A byte's time on the line: 10 bits (start, 8 data, stop).
std::chrono::nanoseconds ByteTime(int baud) {
    return std::chrono::nanoseconds(10'000'000'000LL / baud);
}

std::string ErrnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

PtyServer::PtyServer(ServerOptions options)
    : m_options(std::move(options)), m_monitor(m_options.monitor),
      m_faults(m_options.dropFraction, m_options.corruptFraction, m_options.seed) {
    if (m_options.silentAfterLines == 0)
        m_silent = true;
    if (m_options.hangUpAfterLines == 0)
        m_hangUpPending = true;
}

PtyServer::~PtyServer() {
    stop();
}

bool PtyServer::start() {
    if (m_started) {
        m_error = "already started";
        return false;
    }
    m_started = true;
    auto fail = [this](std::string text) {
        m_error = std::move(text);
        closeTerminal();
        CloseFd(m_wakeRead);
        CloseFd(m_wakeWrite);
        return false;
    };

    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0)
        return fail(ErrnoText("posix_openpt"));
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    if (::grantpt(m_master) != 0)
        return fail(ErrnoText("grantpt"));
    if (::unlockpt(m_master) != 0)
        return fail(ErrnoText("unlockpt"));
    char name[PATH_MAX];
    if (::ptsname_r(m_master, name, sizeof name) != 0)
        return fail(ErrnoText("ptsname_r"));
    m_slavePath = name;
    const int flags = ::fcntl(m_master, F_GETFL);
    if (flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail(ErrnoText("fcntl"));

    m_slave = ::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0)
        return fail(ErrnoText("open slave"));
    // Raw from the start, so the line discipline never echoes or edits
    // anything before the application sets its own mode.
    struct termios t {};
    if (::tcgetattr(m_slave, &t) != 0)
        return fail(ErrnoText("tcgetattr"));
    ::cfmakeraw(&t);
    if (::tcsetattr(m_slave, TCSANOW, &t) != 0)
        return fail(ErrnoText("tcsetattr"));

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail(ErrnoText("pipe2"));
    m_wakeRead = pipeFds[0];
    m_wakeWrite = pipeFds[1];

    if (!m_options.linkPath.empty()) {
        const char* link = m_options.linkPath.c_str();
        struct stat st {};
        if (::lstat(link, &st) == 0) {
            if (!S_ISLNK(st.st_mode))
                return fail(m_options.linkPath + ": exists and is not a symbolic link");
            ::unlink(link); // a stale link from an earlier run
        }
        if (::symlink(m_slavePath.c_str(), link) != 0)
            return fail(ErrnoText(("symlink " + m_options.linkPath).c_str()));
        m_linkPlaced = true;
    }

    refreshBaud();
    {
        std::lock_guard lock(m_statsMutex);
        m_stats.silent = m_silent;
        m_threadRunning = true;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

void PtyServer::stop() {
    m_stopRequested = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    closeTerminal();
    removeLink();
    CloseFd(m_wakeRead);
    CloseFd(m_wakeWrite);
}

void PtyServer::hangUp() {
    std::unique_lock lock(m_statsMutex);
    if (!m_threadRunning)
        return;
    m_hangUpRequested = true;
    wake();
    m_hungUpCv.wait(lock, [this] { return m_stats.hungUp || !m_threadRunning; });
}

void PtyServer::setSilent(bool silent) {
    m_silent = silent;
    std::lock_guard lock(m_statsMutex);
    m_stats.silent = silent;
}

ServerStats PtyServer::stats() const {
    std::lock_guard lock(m_statsMutex);
    return m_stats;
}

void PtyServer::wake() {
    if (m_wakeWrite >= 0) {
        const char c = 1;
        [[maybe_unused]] auto r = ::write(m_wakeWrite, &c, 1); // a full pipe wakes anyway
    }
}

void PtyServer::log(std::string_view text) {
    if (m_logger)
        m_logger(text);
}

bool PtyServer::refreshBaud() {
    const int baud = ReadBaudRate(m_slave);
    {
        std::lock_guard lock(m_statsMutex);
        if (baud == m_stats.baudRate)
            return false;
        m_stats.baudRate = baud;
    }
    {
        std::lock_guard lock(m_monitorMutex);
        m_monitor.setBaudRate(baud);
    }
    log("baud: " + std::to_string(baud));
    return true;
}

void PtyServer::closeTerminal() {
    CloseFd(m_master);
    CloseFd(m_slave);
}

void PtyServer::removeLink() {
    if (!m_linkPlaced)
        return;
    m_linkPlaced = false;
    // Only our own link: another run may have replaced it meanwhile.
    char target[PATH_MAX];
    const ssize_t n = ::readlink(m_options.linkPath.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == m_slavePath)
        ::unlink(m_options.linkPath.c_str());
}

void PtyServer::enqueue(std::string bytes, Clock::time_point due) {
    // Output leaves in order: echo typed during a delayed reply follows it.
    due = std::max(due, m_lastDue);
    m_lastDue = due;
    m_queue.push_back({std::move(bytes), due});
}

void PtyServer::handleInput(const char* data, std::size_t n, Clock::time_point now) {
    // Input counts once it has been handled (run or thrown away): whoever
    // waits for the count, then changes the silence, must not race the
    // bytes still being handled.
    struct CountIn {
        PtyServer& server;
        std::size_t n;
        ~CountIn() {
            std::lock_guard lock(server.m_statsMutex);
            server.m_stats.bytesIn += n;
        }
    } countIn{*this, n};
    // The rate is read with the bytes: those of the read that first sees a
    // new rate may have left before the change. A transfer takes them as
    // sent; what comes in later reads at another rate reaches it garbled.
    const bool rateChanged = refreshBaud();
    struct RateNote {
        PtyServer& server;
        explicit RateNote(PtyServer& s, bool changed) : server(s) {
            std::lock_guard lock(server.m_monitorMutex);
            server.m_monitor.setSentBeforeRateChange(changed);
        }
        ~RateNote() {
            std::lock_guard lock(server.m_monitorMutex);
            server.m_monitor.setSentBeforeRateChange(false);
        }
    } rateNote{*this, rateChanged};
    const auto latency = std::chrono::milliseconds(std::max(0, m_options.latencyMs));
    const int baud = pacedBaud();
    for (std::size_t i = 0; i < n; ++i) {
        if (m_silent || m_hangUpPending)
            return; // the rest is thrown away
        if (baud > 0) {
            // Paced, input takes its time on the line too: a byte counts as
            // arrived once its 10 bits have passed, so what the board says
            // about it cannot leave earlier.
            m_inputFree = std::max(m_inputFree, now) + ByteTime(baud);
            now = m_inputFree;
        }
        BoardMonitor::Step s;
        bool lineInput = false; // the monitor's line editor takes the byte
        {
            std::lock_guard lock(m_monitorMutex);
            m_monitor.setClock(NowMs(now));
            lineInput = !m_monitor.wantsPolling();
            s = m_monitor.step(data[i]);
        }
        if (!s.echo.empty())
            enqueue(std::move(s.echo), now);
        if (!s.reply.empty())
            enqueue(std::move(s.reply), now + latency);
        // An ESC in XMODEM data or an image for the flash is no command.
        if (data[i] == '\x1b' && lineInput && s.note.empty())
            log("line: <ESC>");
        if (!s.note.empty())
            log(s.note);
        if (!s.executed)
            continue;
        std::uint64_t lines;
        {
            std::lock_guard lock(m_statsMutex);
            lines = ++m_stats.linesExecuted;
        }
        log("line: " + s.line);
        const auto count = static_cast<long long>(lines);
        if (m_options.silentAfterLines >= 0 && count == m_options.silentAfterLines) {
            // Once: a test may lift the silence again.
            setSilent(true);
            log("silent");
        }
        if (m_options.hangUpAfterLines >= 0 && count >= m_options.hangUpAfterLines)
            m_hangUpPending = true;
    }
}

int PtyServer::pacedBaud() const {
    if (!m_options.pace)
        return 0;
    std::lock_guard lock(m_statsMutex);
    const int baud = m_stats.baudRate;
    // 110 and 300 baud only select the dongle's SPI and I2C modes; the
    // dongle's USB link does not run at them.
    return baud == BoardMonitor::kSpiModeBaud || baud == BoardMonitor::kI2cModeBaud ? 0 : baud;
}

void PtyServer::moveDueOutput(Clock::time_point now) {
    const int baud = pacedBaud();
    while (!m_queue.empty()) {
        Chunk& c = m_queue.front();
        if (c.due > now)
            break;
        if (baud > 0) {
            // One byte at a time: 10 bits (start, 8 data, stop) each. The far
            // end has a byte once its stop bit has passed, not when its start
            // bit leaves: only then does it go to the terminal.
            const Clock::time_point start = std::max(m_lineFree, c.due);
            const Clock::time_point end = start + ByteTime(baud);
            if (end > now)
                break;
            m_lineFree = end;
            m_wire += m_faults.apply(std::string_view(c.bytes).substr(0, 1));
            c.bytes.erase(0, 1);
        } else {
            m_wire += m_faults.apply(c.bytes);
            c.bytes.clear();
        }
        if (c.bytes.empty())
            m_queue.pop_front();
    }
    std::lock_guard lock(m_statsMutex);
    m_stats.bytesDropped = m_faults.dropped();
    m_stats.bytesCorrupted = m_faults.corrupted();
}

bool PtyServer::writeWire() {
    while (!m_wire.empty()) {
        const ssize_t n = ::write(m_master, m_wire.data(), m_wire.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        m_wire.erase(0, static_cast<std::size_t>(n));
        m_lastWrite = Clock::now();
        std::lock_guard lock(m_statsMutex);
        m_stats.bytesOut += static_cast<std::uint64_t>(n);
    }
    return true;
}

void PtyServer::run() {
#ifdef __linux__
    // Paced bytes fall due to the microsecond; the default timer slack
    // would let each wait run up to 50 us late.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    bool hangUp = false;
    while (!m_stopRequested) {
        if (m_hangUpRequested) {
            hangUp = true;
            break;
        }
        Clock::time_point now = Clock::now();
        bool polling = false;
        {
            std::lock_guard lock(m_monitorMutex);
            std::string timed = m_monitor.poll(NowMs(now));
            polling = m_monitor.wantsPolling();
            if (!timed.empty() && !m_silent)
                enqueue(std::move(timed), now);
        }
        moveDueOutput(now);
        if (!writeWire()) {
            hangUp = true;
            break;
        }
        bool draining = false;
        if (m_hangUpPending && m_queue.empty() && m_wire.empty()) {
            // Closing the master discards what the application has not read
            // yet; let it take the answers first, within a bound. Written
            // bytes reach the slave's queue a moment later, so an empty queue
            // counts only once that moment has surely passed.
            if (m_drainUntil == Clock::time_point{})
                m_drainUntil = now + kDrainBound;
            int unread = 0;
            const bool settled = now >= m_lastWrite + kDrainSettle;
            if (::ioctl(m_slave, TIOCINQ, &unread) != 0 || (unread == 0 && settled) ||
                now >= m_drainUntil) {
                hangUp = true;
                break;
            }
            draining = true;
        }

        // Sleep until input, a request, room for pending bytes, or the next
        // queued byte falls due.
        struct timespec ts {};
        struct timespec* timeout = nullptr;
        if (!m_queue.empty()) {
            Clock::time_point next = m_queue.front().due;
            if (const int baud = pacedBaud(); baud > 0) {
                next = std::max(next, m_lineFree) + ByteTime(baud);
                // The last byte of an answer is the one the far end waits
                // for (an ACK, a prompt's '>'). A wait wakes late when the
                // machine is busy, so it ends early and the rest is spent
                // here, on time: once per answer, never for a whole stream.
                const bool lastByte = m_queue.size() == 1 && m_queue.front().bytes.size() == 1;
                if (lastByte && next - now <= kFinishSpin) {
                    while (Clock::now() < next && !m_stopRequested && !m_hangUpRequested) {
                    }
                    continue;
                }
                if (lastByte)
                    next -= kFinishSpin;
            }
            const auto wait = std::max(Clock::duration::zero(), next - now);
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeout = &ts;
        } else if (draining) {
            ts.tv_nsec = kDrainPoll.count();
            timeout = &ts;
        }
        if (polling && (!timeout || ts.tv_sec > 0 || ts.tv_nsec > kPollStep)) {
            ts.tv_sec = 0;
            ts.tv_nsec = kPollStep; // XMODEM repeats and stalls count time
            timeout = &ts;
        }
        struct pollfd fds[2] = {
            {m_wakeRead, POLLIN, 0},
            {m_master, static_cast<short>(POLLIN | (m_wire.empty() ? 0 : POLLOUT)), 0},
        };
        if (::ppoll(fds, 2, timeout, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            hangUp = true;
            break;
        }
        if (fds[0].revents & POLLIN) {
            char buf[64];
            while (::read(m_wakeRead, buf, sizeof buf) > 0) {
            }
        }
        if (fds[1].revents & POLLIN) {
            char buf[4096];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n > 0) {
                handleInput(buf, static_cast<std::size_t>(n), Clock::now());
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                hangUp = true; // cannot happen while we hold the slave; do not spin
                break;
            }
        } else if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            hangUp = true;
            break;
        }
    }

    if (hangUp) {
        closeTerminal();
        removeLink();
        log("hang-up");
    }
    std::lock_guard lock(m_statsMutex);
    m_stats.hungUp = m_stats.hungUp || hangUp;
    m_threadRunning = false;
    m_hungUpCv.notify_all();
}

} // namespace zu::sim
