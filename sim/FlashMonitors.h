#pragma once
// The two ways the PC reaches the board's SPI flash, as personalities of the
// board model: the USB dongle's SPI mode (chosen by the rate 110 baud; prompt
// "[SPI]>") and the chip's ISP monitor (entered by "Reboot ISP"; prompt
// "[ISP]>"). Both take an image by XMODEM into the flash at the address an
// "addr" line set, and compute CRC-16/XMODEM over flash bytes.
//
// SPI mode lines: "s 0" / "s 1" chip select on / off, "a XX ..." bytes out,
// "q N" read N bytes ("<R>SPI=EF 40 18"), "addr AAAAAA", "* 2" (XMODEM into
// the flash), "crc AAAAAA LLLLLL" ("CRC = [1A2B]"), "p ..." port lines.
// ISP lines: "spi N XX ..." one transaction reading N bytes
// ("<R>SPI[9f]= EF 40 18"), "spib N XX ..." the same, the prompt held back
// until the flash is no longer busy, "addr", "xmodem", "crc"; other lines go
// to the chip's register monitor.
//
// Threading: not thread-safe; the board model's owner serialises access.
#include "sim/SpiFlash.h"
#include "sim/XmodemPeer.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zu::sim {

inline constexpr const char* kSpiPrompt = "[SPI]>";
inline constexpr const char* kIspPrompt = "[ISP]>";
inline constexpr const char* kIspBanner = "QM70xx ISP monitor";
inline constexpr const char* kSpiBootBanner = "Booting from the SPI flash";
inline constexpr const char* kProgramOk = "Program OK";
inline constexpr const char* kProgramFailed = "Program failed";

class FlashLines {
  public:
    explicit FlashLines(SpiFlash& flash) : m_flash(flash) {}

    // An XMODEM image is coming: the bytes go to step().
    bool receiving() const { return m_receiving; }
    // The prompt waits for the flash (spib).
    bool holding() const { return m_holding; }
    // One byte of the image; done when the prompt is due.
    std::string step(char c, std::int64_t nowMs, bool& done);
    // Start requests and stalls of the receiver, the end of a hold.
    std::string poll(std::int64_t nowMs, bool& done);
    std::uint32_t address() const { return m_address; }
    int images() const { return m_images; }

  protected:
    // addr, crc and the receive line; none when the line is not one of them.
    std::optional<std::string> common(const std::string& line, const std::string& receiveCommand,
                                      std::int64_t nowMs);

    SpiFlash& m_flash;
    bool m_holding = false;

  private:
    std::string finish(bool& done, std::int64_t nowMs);
    std::uint32_t m_address = 0;
    bool m_receiving = false;
    int m_images = 0;
    XmodemBoardReceiver m_receiver;
};

class SpiMode : public FlashLines {
  public:
    using FlashLines::FlashLines;
    // A line in SPI mode; every line is the dongle's.
    std::string line(const std::string& line, std::int64_t nowMs);
};

class IspMonitor : public FlashLines {
  public:
    using FlashLines::FlashLines;
    // A line of the ISP monitor; none for the lines the register monitor
    // answers.
    std::optional<std::string> line(const std::string& line, std::int64_t nowMs);
};

} // namespace zu::sim
