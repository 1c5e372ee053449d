/*
 * Forwards each call of the flash flows to the send engine, receive path, port, pump or settings,
 * all held by reference, so they must outlive the link. Commands and raw text go through the send
 * engine, while XMODEM bytes bypass it and go to the port through the ring link. The one text kept
 * here is the last command line, which the failure text needs.
 */
#include "firmware/MonitorLink.h"

#include "board/Port.h"
#include "board/Pump.h"
#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "board/Settings.h"

namespace zu {

MonitorLink::MonitorLink(SendEngine& engine, ReceivePath& rx, IPort& port, IPump& pump,
                         LinkSettings& settings)
    : m_engine(engine), m_rx(rx), m_port(port), m_pump(pump), m_settings(settings),
      m_ring(rx, [&port](const std::uint8_t* d, int n) {
          // A short write counts as a failure: true only when the port took all n bytes.
          return port.write(reinterpret_cast<const char*>(d), n) == n;
      }) {}

// The line is stored before the send so that failureText() can name it; raw() stores nothing.
bool MonitorLink::command(const std::string& line) {
    m_lastLine = line;
    return m_engine.SendCommand(line);
}

bool MonitorLink::raw(const std::string& text) { return m_engine.SendRaw(text); }

std::string MonitorLink::failureText() const {
    return DescribeSendFailure(m_engine.lastFailure(), m_port, m_settings.LineDelay, m_lastLine);
}

std::string MonitorLink::lastLine() const { return m_rx.lastReceivedLine(); }

std::string MonitorLink::promptKind() const { return m_rx.promptKind(); }

bool MonitorLink::promptSeen() const { return m_rx.promptSeen.load(); }

void MonitorLink::clearPromptSeen() { m_rx.promptSeen.store(false); }

void MonitorLink::setTransferMode(bool on) { m_rx.setTransferMode(on); }

void MonitorLink::keepLines(bool on) { m_rx.setLineMode(on); }

void PauseLettingEventsRun(IPump& pump, int ms) {
    if (ms <= 0) {
        pump.waitFor(1);
        return;
    }
    const std::int64_t end = pump.nowMs() + ms;
    // The clock is read again after each wait: if a 100 ms pause is woken after 30, the next wait
    // asks for 70.
    for (std::int64_t now = pump.nowMs(); now < end; now = pump.nowMs())
        pump.waitFor(static_cast<int>(end - now));
}

void MonitorLink::pause(int ms) { PauseLettingEventsRun(m_pump, ms); }

std::int64_t MonitorLink::nowMs() const { return m_pump.nowMs(); }

bool MonitorLink::portOpen() const { return m_port.isOpen(); }

std::string MonitorLink::portName() const { return m_port.portName(); }

void MonitorLink::flush() {
    if (m_engine.flushAction)
        m_engine.flushAction();
}

// This changes the shared settings, and failureText() reads the same value, so ask for the text
// before restoring it.
int MonitorLink::setLineTimeout(int ms) {
    const int old = m_settings.LineDelay;
    m_settings.LineDelay = ms;
    return old;
}

void MonitorLink::setBaud(int baudIndex) { m_port.setBaudIndex(baudIndex); }

int MonitorLink::baud() const { return m_port.baudIndex(); }

} // namespace zu
