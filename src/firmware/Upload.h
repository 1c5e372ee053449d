#pragma once
// The MCU firmware upload: the boot loader dialogue and the XMODEM send of
// the merged image, as one flow over a link and a view, so that the upload
// thread, the command line and the tests drive the same code.
//
// Threading: runs on the caller's thread. The link says where each action
// goes: PortUploadLink is for the thread that owns the port (zu-cli, Python,
// the bench, the tests); the window's upload thread has a link of its own
// that hands writes and terminal reads to the UI thread.
#include "firmware/Xmodem.h"
#include "merge/HexMerge.h"

#include <cstdint>
#include <string>

namespace zu {

class IPort;
class IPump;
class ReceivePath;
class TerminalModel;

// The line as the upload sees it: a send link (the ring, the port, the
// clock), and the terminal's line for the boot loader's dialogue.
class IUploadLink : public IXmodemSendLink {
  public:
    // The terminal's last line (the line being received).
    virtual std::string currentLine() = 0;
};

struct UploadProgress {
    int percent = 0;
    std::int64_t bytes = 0; // sent, from the acknowledged blocks
    int block = 0;          // the block going out, from 1
    int blocks = 0;         // blocks in the image
    std::string message;    // "Send file size : 8,483 bytes"
};

// What the user sees of the upload and how a Cancel reaches it. Every
// function has a default, so a caller overrides what it shows.
class IUploadView {
  public:
    virtual ~IUploadView() = default;
    virtual void progress(const UploadProgress&) {}
    // The "==> Timeout, Retry xmode_block:" line for the terminal.
    virtual void terminalLine(const std::string&) {}
    // Checked on every step of the send.
    virtual bool canceled() { return false; }
};

// The link on the thread that owns the port: writes go straight to it, and
// pauses run the pump, so the receive path keeps filling the terminal and
// the ring.
class PortUploadLink final : public IUploadLink {
  public:
    PortUploadLink(ReceivePath& rx, IPort& port, IPump& pump, const TerminalModel& terminal)
        : m_rx(rx), m_port(port), m_pump(pump), m_terminal(terminal) {}

    bool getByte(std::uint8_t& byte) override;
    void discardPending() override;
    bool write(const std::uint8_t* data, int size) override;
    std::string currentLine() override;
    // A pause of 0 wakes at the next byte; a longer one lasts its time even
    // when bytes arrive: the boot loader needs its pauses between characters.
    void pause(int ms) override;
    std::int64_t nowMs() const override;
    void setTransferMode(bool on) override;
    bool portOpen() const override;

  private:
    ReceivePath& m_rx;
    IPort& m_port;
    IPump& m_pump;
    const TerminalModel& m_terminal;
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
    // Canceled: whether every block was acknowledged and only the end was not.
    bool canceledAfterData() const {
        return outcome == UploadOutcome::Canceled && blocks > 0 &&
               bytesSent == static_cast<std::int64_t>(blocks) * kXmBlockSize;
    }

    UploadOutcome outcome = UploadOutcome::Done;
    std::string message;        // the text for the status panel (and box)
    bool showBox = false;       // the Part shows this one in a message box too
    bool closeWindow = false;   // the Part closes the window after it
    std::int64_t bytesSent = 0; // acknowledged
    int block = 0;              // the block going out when the run ended, from 1
    int blocks = 0;             // blocks in the image
    // The image's range: the lowest bank start to the highest written address.
    std::int64_t first = 0;
    std::int64_t last = -1;
};

// A successful upload for the user: "Winbond MCU: Done. 8,483 bytes of the
// image (000000 ~ 002122) sent, 67 blocks acknowledged".
std::string UploadDoneLine(const UploadResult& result);

// "1,234,567": the thousands separators of the messages.
std::string WithThousands(std::int64_t n);

// Boot loader entry: ESC x4, "* 2", "y", "X" with the waits of the
// dialogue. True when the board said "Please download file ...".
bool EnterBootLoader(IUploadLink& link);

// The whole upload of a merged image: [lowest bank start, highest written].
// sendInitialCommand runs EnterBootLoader first.
UploadResult RunUpload(const MergeState& merge, bool sendInitialCommand, IUploadLink& link,
                       IUploadView& view, XmodemSenderLimits limits = {});

// The XMODEM send alone: blocks from buffer[base, length) (see
// XmodemSender::init), with transfer mode on for the run. label is the
// progress message. The outcome is Done or the failure with its message, as
// the upload's; result.first and result.last are base and length - 1.
UploadResult SendXmodem(const std::uint8_t* buffer, std::int64_t bufferSize, std::int64_t base,
                        std::int64_t length, const std::string& label, IXmodemSendLink& link,
                        IUploadView& view, XmodemSenderLimits limits = {});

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
