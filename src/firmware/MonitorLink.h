#pragma once
// The flash flows' link to the board's monitor: the command send engine, the
// receive path, the port, the pump and the link settings, as one object. The
// window's tabs, zu-cli, Python and the tests build it the same way, so every
// flow sees the same sends, waits and failure texts.
//
// Threading: the thread that owns the port (the UI thread in the window).
// pause() lets events run, so the receive path keeps filling the terminal
// and the ring.
#include "firmware/RingLink.h"

#include <cstdint>
#include <string>

namespace zu {

class SendEngine;
class ReceivePath;
class IPort;
class IPump;
struct LinkSettings;

class MonitorLink final : public IXmodemSendLink {
  public:
    MonitorLink(SendEngine& engine, ReceivePath& rx, IPort& port, IPump& pump,
                LinkSettings& settings);
    MonitorLink(const MonitorLink&) = delete;
    MonitorLink& operator=(const MonitorLink&) = delete;

    bool command(const std::string& line); // the command send: echo, prompt
    bool raw(const std::string& text);     // the raw send
    // Why the last command failed, naming the port and, when it went
    // unanswered, the line ("no answer to `p 2 1` on COM3", "Connection to
    // COM3 lost").
    std::string failureText() const;
    std::string lastLine() const;   // the last complete line received
    std::string promptKind() const; // "I2C", "SPI", "ISP" of the last prompt
    bool promptSeen() const;
    void clearPromptSeen();
    // Transfer mode; turning it on empties the receive ring first.
    void setTransferMode(bool on) override;
    void keepLines(bool on); // the terminal keeps every received line
    // A pause of 0 lets events run once and wakes at the next byte; a longer
    // one lasts its time, events running throughout.
    void pause(int ms) override;
    std::int64_t nowMs() const override;
    bool portOpen() const override;
    std::string portName() const;
    void flush();                  // the Flush buffer action, where there is one
    int setLineTimeout(int ms);    // returns the earlier value
    void setBaud(int baudIndex);   // the port's rate, by list index
    int baud() const;
    // The XMODEM engine's bytes: the receive ring and the port.
    bool getByte(std::uint8_t& byte) override { return m_ring.getByte(byte); }
    void discardPending() override { m_ring.discardPending(); }
    bool write(const std::uint8_t* data, int size) override { return m_ring.write(data, size); }

  private:
    SendEngine& m_engine;
    ReceivePath& m_rx;
    IPort& m_port;
    IPump& m_pump;
    LinkSettings& m_settings;
    ReceiveRingLink m_ring;
    std::string m_lastLine; // of the last command: the one a time-out is about
};

// A pause of 0 lets events run once and wakes at the next byte; a longer one
// lasts its time, events running throughout (a wait that port data ends early
// waits again).
void PauseLettingEventsRun(IPump& pump, int ms);

// The line time-out for a scope: set on construction, the earlier value
// back on every way out.
class ScopedLineTimeout {
  public:
    ScopedLineTimeout(MonitorLink& link, int ms) : m_link(link), m_saved(link.setLineTimeout(ms)) {}
    ~ScopedLineTimeout() { m_link.setLineTimeout(m_saved); }
    ScopedLineTimeout(const ScopedLineTimeout&) = delete;
    ScopedLineTimeout& operator=(const ScopedLineTimeout&) = delete;

  private:
    MonitorLink& m_link;
    int m_saved;
};

} // namespace zu
