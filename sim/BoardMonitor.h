#pragma once
// The board's I2C command monitor as a protocol object: bytes in, bytes out,
// no I/O and no clock. PtyServer serves it over a pseudo-terminal; tests feed
// it directly.
//
// Threading: not thread-safe; the owner serialises access (PtyServer does so
// with a mutex).
#include "sim/BootLoader.h"
#include "sim/FlashMonitors.h"
#include "sim/GammaRam.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zu::sim {

// The monitor's own texts.
inline constexpr const char* kUnknownCommand = "Unknown command";
inline constexpr const char* kSyntaxError = "Syntax error";
inline constexpr const char* kNoAckPrefix = "No ACK from device "; // + two hex digits
inline constexpr const char* kAddressPrefix = "I2C address : ";    // + two hex digits

// Longest command line kept; further characters are ignored and not echoed.
inline constexpr std::size_t kMaxLineLength = 255;

// Register kinds met on real chips. The monitor's commands see them; the
// state calls (reg, setReg) do not.
enum class RegisterKind {
    Normal,
    ReadOnly,  // writes are ignored
    WriteOnly, // reads give 00
    Masked,    // only the bits of mask take a write
    SelfClear, // the bits of mask clear themselves after a write
};
struct RegisterKindSpec {
    RegisterKind kind = RegisterKind::Normal;
    std::uint8_t mask = 0xFF;
};

struct DeviceConfig {
    std::uint8_t address = 0x88;
    int pages = 1;               // 1 to 256; with 1 there is no page-select register
    std::uint8_t pageReg = 0xFF; // index of the page-select register
    int pageBitHigh = 0;         // page field bits high..low in the page-select register
    int pageBitLow = 0;
    // An index/data port pair through which the device's indirect registers
    // are reached by plain reads and writes; -1 when the device has none.
    int indexPort = -1;
    int dataPort = -1;
    // Kinds by page x 256 + index.
    std::map<int, RegisterKindSpec> kinds;
};

// A register that counts by itself (a frame counter, a temperature): step is
// added every periodMs milliseconds of the monitor's clock, modulo 256. The
// register is on page 0 of its device.
struct DriftConfig {
    std::uint8_t device = 0x88;
    std::uint8_t index = 0;
    int step = 1;
    int periodMs = 1000;
};

struct MonitorConfig {
    std::vector<DeviceConfig> devices; // the first is addressed at start
    std::vector<DriftConfig> drifts;
    BootConfig boot;                   // the boot loader and its XMODEM sides
    // The chip's gamma controller, on the first device.
    std::optional<GammaChipModel> gamma;
    // The SPI flash behind the dongle's SPI mode and the chip's ISP monitor.
    FlashConfig flash;
};

// 0x88 with 2 pages (page register 0xFF, page field bits 0..0) and 0x8a with 1.
MonitorConfig DefaultMonitorConfig();

// Register contents at start, so tests can predict them. The page-select
// register and an index port start at 0 instead.
constexpr std::uint8_t InitialRegister(std::uint8_t device, int page, std::uint8_t index) {
    return static_cast<std::uint8_t>(index ^ (page * 0x5A) ^ device);
}
constexpr std::uint8_t InitialIndirect(std::uint8_t device, std::uint8_t index) {
    return static_cast<std::uint8_t>(index ^ device ^ 0xA5);
}

// Mask of the bit field named by a bit spec (high * 16 + low); nullopt when
// the bit spec names no field (high above 7 or below low).
std::optional<std::uint8_t> BitSpecMask(std::uint8_t bitSpec);

class BoardMonitor {
  public:
    // What one received byte produced. The echo belongs to the typing; the
    // reply (command output and prompt) is what a server may delay.
    struct Step {
        std::string echo;
        std::string reply;
        bool executed = false; // a CR ended a line (empty lines count)
        std::string line;      // that line, when executed
        std::string note;      // a byte lost, why (for the log)
    };

    explicit BoardMonitor(MonitorConfig config = DefaultMonitorConfig());

    Step step(char c);
    // Feeds a block and returns everything it produced, echo and replies in
    // order. Gives the same bytes as feeding the block one byte at a time.
    std::string feed(std::string_view in);

    // "I2C[" + two lower-case hex digits of the addressed device + "]>".
    std::string prompt() const;

    // The time for personalities that count it (XMODEM repeats and stalls);
    // the server sets it before each step and poll.
    void setClock(std::int64_t nowMs) { m_now = nowMs; }
    // Moves the drifting registers on to the monitor's clock; every command
    // line does so first. The first call only starts their count.
    void advanceDrift();
    // Output that falls due without input (XMODEM start requests).
    std::string poll(std::int64_t nowMs);
    // Whether poll() may have something to say soon.
    bool wantsPolling() const {
        return m_boot.active() || m_spi.receiving() || m_spi.holding() || m_isp.receiving() ||
               m_isp.holding();
    }
    const BootLoader& boot() const { return m_boot; }

    // The rate the far end set. It selects the dongle's mode: 110 baud the
    // SPI mode, 300 the I2C mode, any other the board's monitor directly.
    // A transfer keeps the rate it started at: bytes that come at another
    // rate reach it as noise, as on a real line.
    void setBaudRate(int baud) { m_baud = baud; }
    // The bytes handed in next left the far end before its last rate change
    // (a server that reads the rate when it reads the bytes cannot tell):
    // a transfer takes them as sent. A port that restores its settings on
    // closing changes the rate right after its last bytes, CAN CAN say.
    void setSentBeforeRateChange(bool on) { m_sentBeforeRateChange = on; }
    int baudRate() const { return m_baud; }
    static constexpr int kSpiModeBaud = 110;
    static constexpr int kI2cModeBaud = 300;
    bool spiMode() const { return m_baud == kSpiModeBaud; }
    // Restarted into the chip's ISP monitor ("Reboot ISP"), until "Reboot SPI".
    bool ispActive() const { return m_ispActive; }
    SpiFlash& flash() { return m_flash; }
    const SpiFlash& flash() const { return m_flash; }
    const SpiMode& spi() const { return m_spi; }
    const IspMonitor& isp() const { return m_isp; }

    // An XMODEM transfer (boot loader or flash) or the boot loader's
    // dialogue is under way.
    bool transferring() const;
    // Bytes that reached a transfer at another rate than it started at.
    std::uint64_t garbledBytes() const { return m_garbled; }
    // Bytes lost because they came sooner than the boot loader's pace
    // allows (BootConfig::escGapMs, lineGapMs).
    std::uint64_t bytesTooSoon() const { return m_tooSoon; }

    bool echoOn() const { return m_echo; }
    std::uint8_t currentDevice() const { return m_current; }
    std::uint64_t linesExecuted() const { return m_lines; }

    // Register state, for tests and tools. These read and write storage
    // without the side effects of a command and without read-back lines.
    bool hasDevice(std::uint8_t device) const;
    // The page a device is on, or -1 for an unknown device.
    int currentPage(std::uint8_t device) const;
    // What a read of the register would return with the device on the given
    // page (the page-select register and ports are the same on every page).
    std::optional<std::uint8_t> reg(std::uint8_t device, int page, std::uint8_t index) const;
    bool setReg(std::uint8_t device, int page, std::uint8_t index, std::uint8_t value);
    std::optional<std::uint8_t> indirectReg(std::uint8_t device, std::uint8_t index) const;
    // The gamma controller, when the chip has one.
    GammaRam* gamma() { return m_gamma ? &*m_gamma : nullptr; }
    const GammaRam* gamma() const { return m_gamma ? &*m_gamma : nullptr; }

  private:
    struct Device {
        DeviceConfig cfg;
        std::vector<std::uint8_t> regs; // pages * 256
        std::array<std::uint8_t, 256> indirect{};
        std::uint8_t pageValue = 0;  // the page-select register
        std::uint8_t indexValue = 0; // the index port, when configured
        int page() const;
        bool hasPageReg() const { return cfg.pages > 1; }
        bool hasPorts() const { return cfg.indexPort >= 0 && cfg.dataPort >= 0; }
        std::uint8_t read(int page, std::uint8_t index) const;
        void write(int page, std::uint8_t index, std::uint8_t value);
        // What a command sees: the register's kind applied.
        std::uint8_t commandRead(int page, std::uint8_t index) const;
        void commandWrite(int page, std::uint8_t index, std::uint8_t value);
    };

    Step stepAtRate(char c);
    // Why c is lost for coming too soon; empty when it is taken.
    std::string paceCheck(char c);
    std::string execute(const std::string& line);
    Device* device(std::uint8_t address);
    const Device* device(std::uint8_t address) const;
    // advance: a read command, which moves the gamma address on; a write's
    // read-back line only looks.
    std::string readBack(const Device& d, std::uint8_t index, bool advance = false);
    std::uint8_t readReg(Device& d, std::uint8_t index, bool advance);
    void writeReg(Device& d, std::uint8_t index, std::uint8_t value);
    static std::string noAck(std::uint8_t address);

    std::vector<Device> m_devices;
    std::uint8_t m_current = 0;
    std::string m_line;
    bool m_echo = true;
    int m_baud = 0;
    int m_transferBaud = 0; // the rate the transfer under way started at
    bool m_sentBeforeRateChange = false;
    std::uint64_t m_garbled = 0;
    int m_escGapMs = 0;
    int m_lineGapMs = 0;
    std::int64_t m_lastEsc = -1;      // when the last ESC was taken
    std::int64_t m_lastStarChar = -1; // the last character of a "*" line
    std::uint64_t m_tooSoon = 0;
    std::uint64_t m_lines = 0;
    std::int64_t m_now = 0;
    BootLoader m_boot;
    SpiFlash m_flash;
    SpiMode m_spi{m_flash};
    IspMonitor m_isp{m_flash};
    bool m_ispActive = false;
    // The flash personality taking bytes or holding the prompt, if any.
    FlashLines* busyFlash();
    std::optional<std::string> flashLine(const std::string& line);
    std::optional<GammaRam> m_gamma;
    std::uint8_t m_gammaDevice = 0;
    struct Drift {
        DriftConfig cfg;
        std::int64_t since = -1; // clock of the last step taken; -1 before the first look
    };
    std::vector<Drift> m_drifts;
};

} // namespace zu::sim
