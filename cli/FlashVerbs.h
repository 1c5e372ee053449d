#pragma once
// zu-cli flash and spi: the SPI flash through the dongle's SPI mode or the
// chip's ISP monitor, over the same core as the Firmware Upload window.
#include "CliRunner.h"

#include "firmware/FlashFlow.h"

#include <optional>
#include <string>

namespace zu::cli {

struct Link;

int RunFlashVerb(const Options& options, Link& link, const RunEnvironment& env);

// "chip", "block", "sector", "none" as the erase option.
EraseOption EraseFrom(const std::string& name);

// A flash flow over an open link: on the SPI path the dongle is taken to its
// SPI mode (at 300, then 110 baud) and given back, at the rate the session
// started at, when the session ends.
class FlashSession {
  public:
    // The view outlives the session.
    FlashSession(Link& link, bool spi, IFlashView& view);
    ~FlashSession();
    FlashSession(const FlashSession&) = delete;
    FlashSession& operator=(const FlashSession&) = delete;

    bool ready() const { return m_programmer.has_value(); }
    // Why the session is not ready: the rate cannot change, or the dongle
    // did not take the SPI mode.
    const std::string& error() const { return m_error; }
    FlashProgrammer& programmer() { return *m_programmer; }
    MonitorLink& flashLink() { return m_fl; }

  private:
    IFlashView& m_view;
    MonitorLink m_fl;
    int m_normalBaud;
    bool m_entered = false;
    std::string m_error;
    std::optional<FlashProgrammer> m_programmer;
};

} // namespace zu::cli
