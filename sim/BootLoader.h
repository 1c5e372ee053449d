#pragma once
// The board microcontroller's boot loader and its XMODEM sides, as a
// personality of the board model: "* 2" asks "[y/N]", 'y' shows the menu,
// 'X' takes a firmware image by XMODEM; the monitor command "ddpx" sends a
// file to the PC by XMODEM (for the PC's receive window).
//
// Threading: not thread-safe; the board model's owner serialises access.
#include "sim/XmodemPeer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zu::sim {

inline constexpr const char* kBootAsk = "Enter the boot loader and replace the firmware? [y/N]";
inline constexpr const char* kBootMenu = "'X': Xmodem Download, 'Y': Text Download, ESC: Exit >";
inline constexpr const char* kBootPleaseDownload = "Please download file ...";
inline constexpr const char* kBootDownloadOk = "Download OK";
inline constexpr const char* kBootDownloadFailed = "Download failed";
inline constexpr const char* kSendCommand = "ddpx";

struct BootConfig {
    XmodemFaults faults;
    // The microcontroller's pace on the way into the boot loader: a byte that
    // comes less than escGapMs after an ESC, or less than lineGapMs after the
    // previous character of a "*" line, is lost (and logged). 0: no check.
    int escGapMs = 0;
    int lineGapMs = 0;
    std::vector<std::uint8_t> sendData; // what "ddpx" sends; a pattern of 1000 bytes when empty
};

class BootLoader {
  public:
    explicit BootLoader(BootConfig config = {}) : m_config(std::move(config)) {}

    // A monitor line; the answer when it is the boot loader's, none otherwise.
    std::optional<std::string> command(const std::string& line, std::int64_t nowMs);
    // True while the boot loader (not the monitor) takes the bytes.
    bool active() const { return m_mode != Mode::Off; }
    // One byte while active. done is set when control returns to the monitor
    // (the monitor then adds its prompt).
    std::string step(char c, std::int64_t nowMs, bool& done);
    std::string poll(std::int64_t nowMs, bool& done);

    // The last image received completely.
    const std::vector<std::uint8_t>& firmware() const { return m_firmware; }
    int uploads() const { return m_uploads; }
    const XmodemBoardReceiver& receiver() const { return m_receiver; }

  private:
    enum class Mode { Off, Ask, Menu, Receive, Send };
    std::string finishReceive(bool& done);
    BootConfig m_config;
    Mode m_mode = Mode::Off;
    XmodemBoardReceiver m_receiver{};
    XmodemBoardSender m_sender;
    std::vector<std::uint8_t> m_firmware;
    int m_uploads = 0;
};

} // namespace zu::sim
