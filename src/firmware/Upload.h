#pragma once
// The MCU firmware upload: the boot loader dialogue and the XMODEM send of
// the merged image, as one flow over hooks, so that the upload thread, the
// command line and the tests drive the same code.
//
// Threading: runs on the caller's thread (the upload thread in the window).
// The hooks say where each action goes; tick time comes from hooks.nowMs.
#include "firmware/Xmodem.h"
#include "merge/HexMerge.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zu {

struct UploadHooks {
    // Writes bytes straight to the port; false when the port refused them.
    std::function<bool(const std::uint8_t*, int)> write;
    // The terminal's last line (the line being received).
    std::function<std::string()> lastLine;
    // Pauses ms, letting events run where that is the caller's thread.
    std::function<void(int ms)> pause;
    // Monotonic milliseconds.
    std::function<std::int64_t()> nowMs;
    // Transfer mode on (the receive ring fills) or off.
    std::function<void(bool)> setTransferMode;
    // Checked on every step: the user canceled (transfer mode was turned
    // off), the port closed, the port is no longer owned by the transfer.
    std::function<bool()> canceled;
    std::function<bool()> portOpen;
    // Progress: percent, bytes sent (from the acknowledged blocks).
    std::function<void(int percent, std::int64_t bytes, const std::string& message)> progress;
    // The "==> Timeout, Retry xmode_block:" line for the terminal.
    std::function<void(const std::string&)> terminalLine;
};

enum class UploadOutcome {
    Done,             // the board acknowledged EOT
    BootLoaderFailed, // "Firmware download error..."
    TimedOut,         // "XMODEM Time out !!!"
    CanceledByReceiver,
    UnknownError,
    Canceled,   // the user's Cancel
    PortClosed, // the port went away
    LostOwnership,
    TooManyRetries,
    EotNotAcked,
    NothingToSend,
};

struct UploadResult {
    UploadOutcome outcome = UploadOutcome::Done;
    std::string message;        // the text for the status panel (and box)
    bool showBox = false;       // the Part shows this one in a message box too
    bool closeWindow = false;   // the Part closes the window after it
    std::int64_t bytesSent = 0; // acknowledged
    // The image's range: the lowest bank start to the highest written address.
    std::int64_t first = 0;
    std::int64_t last = -1;
};

// A successful upload for the user: "Winbond MCU: Done. 8,483 bytes of the
// image (000000 ~ 002122) sent, 67 blocks acknowledged".
std::string UploadDoneLine(const UploadResult& result);

// "1,234,567": the thousands separators of the messages.
std::string WithThousands(std::int64_t n);

// Boot loader entry over the hooks: ESC x4, "* 2", "y", "X" with the waits of
// the dialogue. True when the board said "Please download file ...".
bool EnterBootLoader(const UploadHooks& hooks);

// The whole upload of a merged image: [lowest bank start, highest written].
// sendInitialCommand runs EnterBootLoader first.
UploadResult RunUpload(const MergeState& merge, bool sendInitialCommand, IXmodemLink& link,
                       const UploadHooks& hooks, XmodemSenderLimits limits = {});

// Ticks a sender or receiver from a monotonic clock.
class TickClock {
  public:
    explicit TickClock(int tickMs) : m_tickMs(tickMs) {}
    // Number of whole ticks since the last call (the first call starts it).
    int advance(std::int64_t nowMs);

  private:
    int m_tickMs;
    std::int64_t m_last = -1;
};

} // namespace zu
