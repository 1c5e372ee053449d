#pragma once
// The board's 16 MiB SPI flash: JEDEC ID, status with busy and write-enable
// bits, erases of 4 KiB (20), 32 KiB (52), 64 KiB (D8) and the whole chip
// (C7, 60) that need write enable and take time, page programming that only
// clears bits, reads, and faults. Time comes in with each call.
//
// Threading: not thread-safe; the board model's owner serialises access.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zu::sim {

inline constexpr std::uint32_t kFlashSize = 0x1000000;

struct FlashConfig {
    std::array<std::uint8_t, 3> jedec{0xEF, 0x40, 0x18}; // Winbond, 128 Mbit
    int sectorEraseMs = 30;                              // 4 KiB
    int block32EraseMs = 80;
    int block64EraseMs = 120;
    int chipEraseMs = 1500;
    // Faults.
    std::int64_t corruptAddress = -1; // a byte programmed here is stored with bit 0 flipped
    bool eraseNeverEnds = false;      // busy stays set after an erase
    bool ignoreWriteEnable = false;   // write enable does not set WEL
};

// What changed the flash, for tests and the log.
struct FlashEvent {
    enum class Kind { Erase, Program } kind = Kind::Erase;
    std::uint8_t command = 0;
    std::uint32_t address = 0;
    std::uint32_t length = 0;
    bool done = false; // false when the chip ignored it (no write enable, busy)
};

class SpiFlash {
  public:
    explicit SpiFlash(FlashConfig config = {});

    // One flash transaction in steps, as the dongle's lines give them: chip
    // select, bytes shifted out, bytes read back, chip select off (which
    // runs a write, erase or program command).
    void select();
    void shiftOut(const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> readBack(int count, std::int64_t nowMs);
    void deselect(std::int64_t nowMs);
    // The four steps in one.
    std::vector<std::uint8_t> transaction(const std::vector<std::uint8_t>& out, int readCount,
                                          std::int64_t nowMs);

    bool busy(std::int64_t nowMs) const;
    std::uint8_t status(std::int64_t nowMs) const;
    // When the running erase ends; -1 when it never does.
    std::int64_t readyAt() const { return m_readyAt; }

    // A received image programmed from address as a monitor does it: write
    // enable and page program per 256-byte page, waiting out a busy chip.
    void programImage(std::uint32_t address, const std::vector<std::uint8_t>& data,
                      std::int64_t nowMs);
    std::uint16_t crc(std::uint32_t address, std::uint32_t length) const;

    const std::vector<std::uint8_t>& memory() const { return mem(); }
    // Contents at start (a file loaded by --flash-load); the rest stays erased.
    void load(const std::vector<std::uint8_t>& data);
    const std::vector<FlashEvent>& events() const { return m_events; }
    const FlashConfig& config() const { return m_config; }

  private:
    void execute(std::int64_t nowMs);
    void erase(std::uint8_t command, std::uint32_t address, std::int64_t nowMs);
    void program(std::uint32_t address, const std::uint8_t* data, std::size_t n);

    // The 16 MiB, erased, made on first use: a monitor whose flash is never
    // touched (most tests and fuzz runs) does not pay for it.
    std::vector<std::uint8_t>& mem() const;

    FlashConfig m_config;
    mutable std::vector<std::uint8_t> m_memory;
    bool m_selected = false;
    std::vector<std::uint8_t> m_shifted;
    int m_readOffset = 0;
    bool m_wel = false;
    std::int64_t m_readyAt = 0; // busy until then; -1 for ever
    std::vector<FlashEvent> m_events;
};

} // namespace zu::sim
