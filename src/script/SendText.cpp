#include "script/SendText.h"

#include "board/BoardTexts.h"
#include "board/Numbers.h"
#include "board/Prompts.h"
#include "board/Pump.h"
#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "board/Settings.h"
#include "board/SimulationImage.h"
#include "board/TextUtil.h"
#include "script/ScriptTexts.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace zu {

namespace {

// Clears a flag on every way out of a scope.
struct FlagGuard {
    bool& flag;
    explicit FlagGuard(bool& f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

} // namespace

SendTextEngine::SendTextEngine(SendEngine& engine, ReceivePath& rx, IPump& pump, IPrompts& prompts,
                               const LinkSettings& settings, SimulationImage& image,
                               std::function<bool()> simulationMode)
    : m_engine(engine), m_rx(rx), m_pump(pump), m_prompts(prompts), m_settings(settings),
      m_image(image), m_simulationMode(std::move(simulationMode)) {}

std::optional<unsigned> SendTextEngine::ScanHex(const std::string& text, std::size_t& pos) {
    const IntegerRead r = ScanInteger(std::string_view(text).substr(pos), policy::kScriptHex);
    if (!r.value)
        return std::nullopt;
    pos += r.length;
    return static_cast<unsigned>(*r.value);
}

bool SendTextEngine::FitLine(std::string& line, std::size_t limit) {
    if (line.size() <= limit)
        return true;
    const auto semi = line.find(';');
    if (semi == std::string::npos)
        return false;
    line.erase(semi);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    return line.size() <= limit;
}

std::string SendTextEngine::cutIfAsked(std::string line) const {
    if (options.cutComment) {
        const auto semi = line.find(';');
        if (semi != std::string::npos)
            line.erase(semi);
    }
    return line;
}

bool SendTextEngine::readNext() {
    std::string line;
    if (!m_reader.readLine(line))
        return false;
    m_currentLine = std::move(line);
    if (hooks.showLine)
        hooks.showLine(m_currentLine);
    return true;
}

void SendTextEngine::reportProgress() {
    if (hooks.progress)
        hooks.progress(m_reader.position(), m_reader.size());
}

void SendTextEngine::addTerminalLine(const std::string& line) {
    m_rx.terminal().appendLine(line);
    if (hooks.terminalChanged)
        hooks.terminalChanged();
}

// Waits with events running, so the window stays live through a long DELAY
// and Cancel ends it early.
void SendTextEngine::delay(int ms) {
    const std::int64_t end = m_pump.nowMs() + std::max(ms, 0);
    for (;;) {
        const std::int64_t left = end - m_pump.nowMs();
        if (left <= 0 || !m_sending)
            return;
        m_pump.waitFor(static_cast<int>(std::min<std::int64_t>(left, 10)));
    }
}

SendTextOutcome SendTextEngine::Send(const std::string& path) {
    if (m_mode != Mode::Idle)
        return SendTextOutcome::Ignored;
    if (!m_reader.open(path)) {
        m_prompts.message(texts::kCannotOpenScript);
        return SendTextOutcome::CannotOpen;
    }
    m_path = path;
    reportProgress();
    if (m_simulationMode && m_simulationMode())
        return sendSimulation();
    return sendNormal();
}

// After each line of a run: the progress, then the pending events, Cancel
// among them. False once the run was cancelled.
bool SendTextEngine::lineDone() {
    reportProgress();
    m_pump.processEvents();
    return m_sending;
}

// The end of a normal or simulated run: the script closed, "echo on" when
// asked, and the dialog idle again.
void SendTextEngine::endRun(bool echoOn) {
    m_reader.close();
    if (echoOn)
        m_engine.SendCommand(texts::kEchoOnLine);
    m_sending = false;
    m_rx.promptSeen.store(true);
    m_mode = Mode::Idle;
}

SendTextOutcome SendTextEngine::sendNormal() {
    m_mode = Mode::Sending;
    m_rx.setLineMode(m_settings.DisplayDebugString != 0);
    // "echo off" only asks the board to be quiet; a board that does not
    // answer shows up on the first line.
    if (options.echoOff)
        m_engine.SendCommand(texts::kEchoOffLine);

    SendTextOutcome outcome = SendTextOutcome::Finished;
    bool portGone = false;
    while (readNext()) {
        if (options.lineBreak) {
            // The file stays open for stepping, its line shown.
            m_sending = false;
            m_mode = Mode::Stepping;
            return SendTextOutcome::Stepping;
        }
        m_sending = true;
        std::string line = cutIfAsked(m_currentLine);
        const auto delayAt = line.find("DELAY=");
        if (delayAt != std::string::npos && line[0] != ';') {
            // As SendCommand reads its own DELAY=: atoi, no number waits 0 ms.
            const int ms = ReadScanfDecimal(std::string_view(line).substr(delayAt + 6)).value_or(0);
            addTerminalLine("*DELAY " + std::to_string(ms) + " msec...");
            addTerminalLine("");
            delay(ms);
        } else {
            if (!FitLine(line, kSendLineLimit)) {
                m_prompts.message(texts::LineTooLongMessage(m_reader.lineNumber(), kSendLineLimit));
                outcome = SendTextOutcome::Failed;
                break;
            }
            line += '\r';
            const bool ok =
                options.noHandshake ? m_engine.SendRaw(line + '\n') : m_engine.SendCommand(line);
            // A Cancel during the wait sets promptSeen, which also ends the
            // wait with success: the cancel wins over the message.
            if (!ok && m_sending) {
                const SendFailure why =
                    options.noHandshake ? SendFailure::Timeout : m_engine.lastFailure();
                portGone = IsPortLoss(why);
                const std::string what = portGone ? texts::PortLostText(m_engine.portName())
                                                  : std::string(texts::kCommunicationErrorTimeout);
                std::string message =
                    texts::StoppedAtLineMessage(what, m_reader.lineNumber(), m_path);
                if (!portGone)
                    message += texts::NoPromptDetail(line, m_engine.portName());
                m_prompts.message(message);
                outcome = SendTextOutcome::Failed;
                break;
            }
        }
        if (!lineDone()) {
            outcome = SendTextOutcome::Cancelled;
            break;
        }
    }
    // Without a port, "echo on" would only add a second error message.
    endRun(options.echoOff && !portGone);
    return outcome;
}

SendTextOutcome SendTextEngine::sendSimulation() {
    m_mode = Mode::Simulating;
    m_sending = true;
    const int address = m_settings.I2CAddress;
    int device = address;
    int page = 0;
    SendTextOutcome outcome = SendTextOutcome::Finished;
    while (readNext()) {
        std::string line = m_currentLine.substr(0, m_currentLine.find(';'));
        for (char& c : line)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (line.size() >= 3 && line[0] == 'C' && line[1] == ' ') {
            std::size_t pos = 1;
            if (auto d = ScanHex(line, pos); d && *d > 0)
                device = static_cast<int>(std::min<unsigned>(*d, INT_MAX));
        }
        const auto w = line.find("W ");
        if (w != std::string::npos && device == address) {
            std::size_t pos = w + 2;
            const auto index = ScanHex(line, pos);
            const auto value = index ? ScanHex(line, pos) : std::nullopt;
            // A write names one register: an index beyond 0xFF names none.
            if (index && value && *index <= 0xFF) {
                const int v = static_cast<int>(*value & 0xFF);
                const int i = static_cast<int>(*index);
                if (i == m_settings.PageIndex)
                    page = v >= m_settings.TotalPage ? 0 : v;
                const int full = page * 256 + i;
                m_image.set(full, v);
                addTerminalLine(std::string(texts::kSimulationData) + HexText(unsigned(device), 2) +
                                "  " + HexText(unsigned(full), 3) + "  " + HexText(unsigned(v), 2));
            }
        }
        if (!lineDone()) {
            outcome = SendTextOutcome::Cancelled;
            break;
        }
    }
    endRun(false);
    return outcome;
}

void SendTextEngine::setWriteAllRunning(bool on) {
    if (m_writeAllRunning == on)
        return;
    m_writeAllRunning = on;
    if (hooks.writeAllChanged)
        hooks.writeAllChanged(on);
}

void SendTextEngine::endStepping() {
    m_reader.close();
    m_sending = false;
    setWriteAllRunning(false);
    m_mode = Mode::Idle;
    if (options.echoOff)
        m_engine.SendCommand(texts::kEchoOnLine);
    m_rx.promptSeen.store(true);
}

// Moves on to the next line while stepping; past the last line stepping ends.
SendTextOutcome SendTextEngine::stepToNextLine() {
    const bool more = readNext();
    reportProgress();
    if (!more) {
        endStepping();
        return SendTextOutcome::Finished;
    }
    return SendTextOutcome::Stepping;
}

SendTextOutcome SendTextEngine::WriteLine() {
    if ((m_mode != Mode::Stepping && m_mode != Mode::WritingAll) || m_writingLine)
        return SendTextOutcome::Ignored;
    FlagGuard inFlight(m_writingLine);
    std::string line = cutIfAsked(m_currentLine);
    if (!FitLine(line, kStepLineLimit)) {
        m_prompts.message(texts::LineTooLongMessage(m_reader.lineNumber(), kStepLineLimit));
        return SendTextOutcome::Paused;
    }
    // Results are not reported while stepping.
    m_engine.SendCommand(line);
    m_engine.SendCommand("\r");
    if (!m_reader.isOpen()) {
        // Cancelled while the line was on its way.
        endStepping();
        return SendTextOutcome::Idle;
    }
    return stepToNextLine();
}

SendTextOutcome SendTextEngine::SkipLine() {
    if ((m_mode != Mode::Stepping && m_mode != Mode::WritingAll) || m_writingLine)
        return SendTextOutcome::Ignored;
    return stepToNextLine();
}

SendTextOutcome SendTextEngine::WriteAll() {
    if (m_writeAllRunning) {
        // The pause: the loop below stops after the line in progress.
        m_sending = false;
        setWriteAllRunning(false);
        return SendTextOutcome::Paused;
    }
    if (m_mode != Mode::Stepping || m_writingLine)
        return SendTextOutcome::Ignored;
    m_mode = Mode::WritingAll;
    setWriteAllRunning(true);
    while (m_writeAllRunning) {
        const SendTextOutcome r = WriteLine();
        if (r == SendTextOutcome::Finished || r == SendTextOutcome::Idle)
            return r;
        if (r == SendTextOutcome::Paused) {
            setWriteAllRunning(false);
            break;
        }
        m_sending = true;
        m_pump.processEvents();
    }
    m_sending = false;
    if (m_mode == Mode::WritingAll)
        m_mode = Mode::Stepping;
    return m_mode == Mode::Stepping ? SendTextOutcome::Paused : SendTextOutcome::Idle;
}

bool SendTextEngine::Cancel() {
    if (m_reader.isOpen()) {
        m_reader.close();
        m_sending = false;
        m_rx.promptSeen.store(true);
        if (m_mode == Mode::Stepping || m_mode == Mode::WritingAll) {
            setWriteAllRunning(false);
            // A line on its way ends the run itself once its send returns;
            // a second SendCommand now would only be refused.
            if (!m_writingLine)
                endStepping();
        }
        return false;
    }
    if (m_sending) {
        m_sending = false;
        m_rx.promptSeen.store(true);
        return false;
    }
    return true;
}

} // namespace zu
