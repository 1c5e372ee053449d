#include "board/SendEngine.h"

#include "board/Numbers.h"

#include "board/BoardTexts.h"
#include "board/Connection.h"
#include "board/Port.h"
#include "board/Prompts.h"
#include "board/Pump.h"
#include "board/ReceivePath.h"
#include "board/TextUtil.h"

#include <algorithm>
#include <climits>

namespace zu {

std::string NoAnswerText(std::string_view line, const std::string& port) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (line.empty()) // a bare CR, as Enter on the terminal
        return "no answer to an empty line on " + port;
    return "no answer to `" + std::string(line) + "` on " + port;
}

std::string DescribeSendFailure(SendFailure why, const IPort& port, int lineTimeoutMs,
                                std::string_view line) {
    switch (why) {
    case SendFailure::Timeout:
        if (!line.empty())
            return NoAnswerText(line, port.portName());
        return port.portName() + ": no prompt within " + std::to_string(lineTimeoutMs) + " ms";
    case SendFailure::PortLost:
    case SendFailure::WriteFailed:
        return texts::PortLostText(port.portName());
    case SendFailure::OpenFailed:
        return "Cannot open " + port.portName() + ": " + port.errorString();
    case SendFailure::None:
        break;
    }
    return port.isOpen() ? port.portName() + ": the board did not answer"
                         : texts::PortLostText(port.portName());
}

namespace {

constexpr char kCr = 13;
constexpr char kEsc = 27;

// Clears the busy flag on every way out of SendCommand.
struct BusyRelease {
    std::atomic_flag& flag;
    ~BusyRelease() { flag.clear(std::memory_order_release); }
};

void replaceFirst(std::string& s, std::string_view key, const std::string& by) {
    const auto pos = s.find(key);
    if (pos != std::string::npos)
        s.replace(pos, key.size(), by);
}

} // namespace

SendEngine::SendEngine(IPort& port, IPump& pump, IPrompts& prompts, ReceivePath& rx,
                       const LinkSettings& settings)
    : m_port(port), m_pump(pump), m_prompts(prompts), m_rx(rx), m_settings(settings) {}

bool SendEngine::SendCommand(std::string_view line) {
    if (simulationMode.load(std::memory_order_acquire))
        return true;
    if (m_busy.test_and_set(std::memory_order_acquire))
        return false;
    BusyRelease release{m_busy};
    m_lastFailure.store(SendFailure::None, std::memory_order_release);
    if (portOwnedByTransfer.load(std::memory_order_acquire))
        return true;

    // The line is a C string for the board: nothing after a NUL exists.
    line = line.substr(0, line.find('\0'));
    std::string text(line);
    if (text.empty() || text[0] != ';') {
        bool handled = false;
        const bool result = runDirective(text, handled);
        if (handled)
            return result;
        replaceFirst(text, "<QM>", HexText(static_cast<unsigned>(m_settings.I2CAddress)));
        replaceFirst(text, "<PAGE>", HexText(static_cast<unsigned>(m_settings.PageIndex)));
    }
    if (!ensureOpen())
        return false;
    if (!sendLine(text))
        return false;
    if (commandSent)
        commandSent(text);
    return true;
}

bool SendEngine::runDirective(std::string_view line, bool& handled) {
    handled = true;
    if (auto pos = line.find("DELAY="); pos != std::string_view::npos) {
        // Read as atoi reads it: a line without a number waits 0 ms.
        const int ms = ReadScanfDecimal(line.substr(pos + 6)).value_or(0);
        // The terminal model belongs to the UI thread; a worker only waits.
        if (m_pump.onUiThread()) {
            m_rx.terminal().appendLine("*DELAY " + std::to_string(ms) + " msec...");
            m_rx.terminal().appendLine("");
            if (renderTerminal)
                renderTerminal();
        }
        m_pump.processEvents();
        // A negative delay cannot be slept: it waits nothing.
        m_pump.sleepMs(std::max(ms, 0));
        return true;
    }
    if (line.find("<CLEAR>") != std::string_view::npos) {
        if (flushAction)
            flushAction();
        return true;
    }
    if (line.find("<MODE=NORMAL>") != std::string_view::npos)
        return switchRate(m_settings.BaudRate);
    if (line.find("<MODE=SPI>") != std::string_view::npos)
        return switchRate(kBaudIndexSpi);
    if (line.find("<MODE=I2C>") != std::string_view::npos)
        return switchRate(kBaudIndexI2c);
    handled = false;
    return false;
}

// A mode the link cannot reach stops the script here: what follows would
// go to the dongle in the wrong mode.
bool SendEngine::switchRate(int index) {
    if (index != m_port.baudIndex() && !m_port.canChangeRate()) {
        m_prompts.message(texts::RateCannotChangeMessage(m_port.portName()));
        return false;
    }
    m_port.setBaudIndex(index);
    return true;
}

std::string SendEngine::portName() const {
    return m_port.portName();
}

bool SendEngine::ensureOpen() {
    if (m_port.isOpen())
        return true;
    if (!m_port.open()) {
        m_lastFailure.store(SendFailure::OpenFailed, std::memory_order_release);
        m_prompts.message(ConnectionErrorMessage(m_port.portName(), m_port.errorString()));
        m_port.close();
        return false;
    }
    m_port.clearOutput();
    return true;
}

bool SendEngine::sendLine(const std::string& line) {
    const std::size_t n = std::min(line.size(), kMaxLine);
    std::size_t i = 0;
    while (i < n) {
        // Without a pause between characters, the characters up to and
        // including the next CR or ESC go out in one write: the same bytes
        // on the line, without a system call for each.
        std::size_t run = 1;
        if (m_settings.CharDelay <= 0) {
            while (i + run - 1 < n && line[i + run - 1] != kCr && line[i + run - 1] != kEsc)
                ++run;
            run = std::min(run, n - i);
        }
        const char last = line[i + run - 1];
        const bool ends = last == kCr || last == kEsc;
        // Cleared before writing, so a prompt from earlier never counts.
        if (ends)
            m_rx.promptSeen.store(false, std::memory_order_release);
        if (m_port.write(line.data() + i, static_cast<int>(run)) != static_cast<int>(run)) {
            m_lastFailure.store(SendFailure::WriteFailed, std::memory_order_release);
            m_prompts.message(texts::kComPortConnectionError);
            m_port.close();
            return false;
        }
        i += run;
        if (ends) {
            if (!waitForPrompt())
                return false;
        } else {
            charPause(m_settings.CharDelay);
        }
    }
    return true;
}

// Waits for the prompt; the limit measures silence, so each completed line
// restarts it. Counted in milliseconds of the pump's monotonic clock.
bool SendEngine::waitForPrompt() {
    const int limit = m_settings.LineDelay;
    std::int64_t silenceStart = m_pump.nowMs();
    std::int64_t count = 0;
    while (count < limit) {
        if (!m_port.isOpen()) {
            m_lastFailure.store(SendFailure::PortLost, std::memory_order_release);
            return false;
        }
        m_pump.waitUntil(silenceStart + limit);
        if (m_rx.promptSeen.load(std::memory_order_acquire))
            return true;
        if (m_rx.lineArrived.exchange(false, std::memory_order_acq_rel))
            silenceStart = m_pump.nowMs();
        count = m_pump.nowMs() - silenceStart;
    }
    m_lastFailure.store(m_port.isOpen() ? SendFailure::Timeout : SendFailure::PortLost,
                        std::memory_order_release);
    return false;
}

bool SendEngine::SendRaw(std::string_view text) {
    if (portOwnedByTransfer.load(std::memory_order_acquire))
        return true;
    if (!m_port.isOpen() && !m_port.open()) {
        m_prompts.message(ConnectionErrorMessage(m_port.portName(), m_port.errorString()));
        m_port.close();
        return false;
    }
    m_port.clearOutput();
    text = text.substr(0, text.find('\0'));
    const std::size_t n = std::min(text.size(), kMaxLine);
    for (std::size_t i = 0; i < n; ++i) {
        if (m_port.write(&text[i], 1) != 1) {
            m_prompts.message(texts::kSendError);
            return false;
        }
        charPause(m_settings.CharDelay);
    }
    if (rawSent)
        rawSent(text.substr(0, n));
    return true;
}

void SendEngine::charPause(int charDelay) {
    if (charDelay <= 0)
        return;
    // The volatile store keeps the loop from being optimised away; it never
    // yields, so it can be far shorter than a sleep.
    const long long n = static_cast<long long>(charDelay) * 10000;
    volatile long long sink = 0;
    for (long long i = 0; i < n; ++i)
        sink = i;
    (void)sink;
}

} // namespace zu
