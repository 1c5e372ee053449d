#pragma once
// Programming the board's SPI flash, through the dongle's SPI mode or the
// chip's ISP monitor: identification, the erase plans, the bank writes by
// XMODEM and the CRC verification, and "Program changed sectors only". The
// same flow serves the Firmware Upload window's two tabs, zu-cli and the
// tests; the window, the command line and the tests differ only in the
// view they hand in.
//
// Threading: everything runs on the thread that owns the port (the UI
// thread in the window). Waits go through MonitorLink::pause, which lets
// events run, so the receive path keeps filling the terminal and the ring.
// Every wait is bounded.
#include "firmware/MonitorLink.h"
#include "firmware/SpiFlash.h"
#include "firmware/Xmodem.h"
#include "merge/HexMerge.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zu {

// What the flows show. Every call has a default that shows nothing, so a
// caller overrides only what it has a place for.
class IFlashView {
  public:
    virtual ~IFlashView() = default;
    virtual void status(const std::string& /*text*/) {}  // status panel 0
    virtual void caption(const std::string& /*text*/) {} // the window caption
    virtual void progress(int /*percent*/, const std::string& /*label*/) {}
    virtual void terminalLine(const std::string& /*line*/) {} // a line of its own
    virtual void markLastLineOk() {}                          // " ---> OK!!!" on the CRC line
    virtual void clearTerminal() {}                           // unless Debug Rizazevo
    virtual void message(const std::string& /*text*/) {}      // a message box
    // One line per stage for logs and the command line: the flash found, the
    // erases, each write, each verification, the units skipped.
    virtual void stage(const std::string& /*text*/) {}
    virtual bool canceled() { return false; } // the tab's Cancel was pressed
};

struct FlashOptions {
    bool ignoreId = false;
    bool skipVerify = false;
    EraseOption erase = EraseOption::Block;
    EraseSizes sizes;
    bool changedOnly = false;
    bool rebootAfterDone = true; // ISP only
};

struct FlashResult {
    bool ok = false;
    bool busy = false;     // another run was going on: nothing was done
    std::string message;   // shown in a box at the failure exit; may be empty
    std::string flashName; // from the vendor table, when identified
    int unitsCompared = 0; // changed sectors only
    int unitsSkipped = 0;
    std::int64_t bytesWritten = 0; // by XMODEM, over every write
    bool verified = false; // every bank's CRCs matched
    // The flash ranges whose CRCs matched, as (first, last) addresses.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> verifiedRanges;
    bool closeWindow = false;
};

// Bounds of the waits this flow adds or settles.
struct FlashLimits {
    int regionEraseMs = 3000; // status polls of one block or sector erase
    int regionPollMs = 10;
    int chipEraseMs = 40000; // 200 polls 200 ms apart
    int chipPollMs = 200;
    int ispLineTimeoutMs = 2000;
    XmodemSenderLimits xmodem; // with 21 s for the start request
};

class FlashProgrammer {
  public:
    FlashProgrammer(FlashPath path, MonitorLink& link, IFlashView& view, FlashLimits limits = {});

    FlashPath path() const { return m_path; }

    // The Auto flow of the tab.
    FlashResult Auto(const MergeState& merge, const FlashOptions& options);
    // The tab's "Chip Erase" button.
    FlashResult ChipEraseAction();
    // The JEDEC bytes (3), readying the ISP monitor first on that path.
    std::optional<std::vector<std::uint8_t>> ReadJedec();
    // The ISP monitor woken, restarted into ISP when it is in I2C mode, and
    // the chip's flash interface prepared. False with the reason in message().
    bool EnterIsp();

    // SPI-mode primitives (the test window's too).
    bool SpiSelect(bool on);
    bool SpiSendBytes(const std::vector<std::uint8_t>& bytes);
    std::optional<std::vector<std::uint8_t>> SpiReadBytes(int count, int digits = 2);

    // One flash transaction on this path: the bytes out, then readCount bytes
    // back. On the SPI path chip select is turned off once more after a
    // failed step.
    std::optional<std::vector<std::uint8_t>> Transaction(const std::vector<std::uint8_t>& out,
                                                         int readCount);
    bool SpiWriteEnable();
    std::optional<std::uint8_t> SpiReadStatus();
    int SpiReadManufacturer(); // -1 when any step failed

    bool eraseResult() const { return m_eraseResult; }
    const std::string& message() const { return m_message; }
    // What happened on the wire to the last command that failed.
    std::string failureText() const { return m_link.failureText(); }

  private:
    struct Guard;
    bool command(const std::string& line);
    bool fail(std::string message);
    bool failLink(const std::string& first);
    std::string port() const;
    int elapsedSeconds() const;
    bool identify(FlashResult& r);
    bool writeEnableChecked(const std::string& errorText);
    bool eraseRegion(const EraseOp& op);
    bool chipErase();
    bool waitWhileBusy(int pollMs, int limitMs, const std::string& after);
    bool writeSpan(const MergeState& merge, const WriteSpan& span);
    bool verifySpan(const MergeState& merge, const WriteSpan& span);
    bool compareUnits(const MergeState& merge, const std::vector<EraseOp>& units,
                      std::vector<EraseOp>& changed);
    void wakeMonitor();
    // The board's CRC of [address, address + length); none when no answer.
    std::optional<std::uint16_t> queryCrc(std::uint32_t address, std::uint32_t length);
    FlashResult failureExit(FlashResult r);
    void status(const std::string& s);
    void stage(const std::string& s);
    bool canceled() const { return m_view.canceled(); }

    FlashPath m_path;
    MonitorLink& m_link;
    IFlashView& m_view;
    FlashLimits m_limits;
    std::string m_message;
    bool m_eraseResult = false;
    bool m_autoBusy = false;
    bool m_chipEraseBusy = false;
    std::int64_t m_started = 0;
    std::vector<std::uint8_t> m_buffer; // the transfer image of one write
};

// "CRC error at 010000 ~ 01FFFF [1A2B], Received [1A2C]" (all six-digit hex;
// no answer prints as FFFFFFFF).
std::string CrcErrorText(std::uint32_t first, std::uint32_t last, std::uint16_t computed,
                         std::optional<std::uint16_t> received);

// What a successful run did, in lines for the user: what was written to
// which flash, the ranges verified, and for a changed-sectors run the units
// skipped. tab names the way ("SPI Direct", "QM70xx MCU-ISP").
std::vector<std::string> FlashDoneLines(const std::string& tab, const FlashResult& result);

// The dongle's SPI mode from another mode (the tab's enter action) and back
// to the given rate (the leave line first, waited for).
bool EnterSpiMode(MonitorLink& link);
void LeaveSpiMode(MonitorLink& link, int normalBaudIndex);
// The other tabs' enter action: from the SPI rate back to the given rate with
// the dongle's two exit lines; nothing at any other rate.
void ReturnFromSpiRate(MonitorLink& link, int normalBaudIndex);

} // namespace zu
