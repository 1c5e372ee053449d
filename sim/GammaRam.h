#pragma once
// The chip's gamma controller: a gamma RAM of three tables (red, green,
// blue) of 256 entries behind a control, an address and a data register on
// one page of the chip (and the register after the data register on 10-bit
// chips). Writes and reads of the data register move the address on by one;
// on 10-bit chips the data register carries bits 9 and 8 and the register
// after it the low 8 bits, which complete the entry. The control register's
// low two bits select the colour (0: all three on writes, red on reads).
// QM7005 also takes its tables through registers 24 (low) and 25 (high) of
// page 0F, 768 entries in a row from the start set by register 20.
//
// Threading: part of BoardMonitor; not thread-safe.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zu::sim {

struct GammaChipModel {
    std::string name;
    int pageReg = 0xFF;
    int controlPage = 0;
    int control = 0xF0;
    int address = 0xF1;
    int data = 0xF2;
    bool tenBit = false;
    bool special = false;
};

// The model of a chip entry ("QM7001", ... "Others"); bits 8 or 10 chooses
// the mode of chips that allow both (0: the chip's own). None for an
// unknown name or a mode the chip does not have.
std::optional<GammaChipModel> FindGammaChip(std::string_view name, int bits = 0);

class GammaRam {
  public:
    explicit GammaRam(GammaChipModel model);

    // A register write on the chip; true when the gamma controller took it
    // (the page register is watched but left to the device).
    bool write(std::uint8_t index, std::uint8_t value);
    // A register read; none when the register is not the controller's.
    // advance = false looks without moving the address (read-back lines).
    std::optional<std::uint8_t> read(std::uint8_t index, bool advance);

    int entry(int colour, int level) const { return m_ram[colour][level]; }
    void setEntry(int colour, int level, int value) { m_ram[colour][level] = value; }
    const GammaChipModel& model() const { return m_model; }
    int controlValue() const { return m_control; }

    // "gamma QM7002 10bit" then for red, green, blue a line "red:" and 16
    // lines of 16 decimal entries.
    std::string dump() const;

  private:
    bool onControlPage() const { return m_page == m_model.controlPage; }
    void store(int value);
    int readColour() const;

    GammaChipModel m_model;
    std::array<std::array<int, 256>, 3> m_ram{};
    int m_page = 0;
    int m_control = 0;
    int m_address = 0;
    int m_high = 0;       // bits 9..8 waiting for their low byte
    int m_specialPos = 0; // QM7005's running position, 0..767
    int m_specialLow = 0;
    int m_lastWriteIndex = -1;
    int m_lastWriteValue = 0;
};

} // namespace zu::sim
