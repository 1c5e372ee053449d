/*
 * Models the gamma registers of the chips listed in kChips. FindGammaChip() turns a name and a bit
 * depth into a GammaChipModel, and GammaRam decodes register traffic against that model. write()
 * follows the page register and hands complete entries to store(), which fills the selected
 * colours and moves the address on. read() uses the same address and control value, so reads and
 * writes shift each other's position.
 */
#include "sim/GammaRam.h"

#include <cctype>

namespace zu::sim {

namespace {

constexpr int kSpecialPage = 0x0F;

struct Entry {
    const char* name;
    int page, control, address, data;
    int bits; // 8, 10, or 0 for either (8 by default)
    bool special;
};

constexpr Entry kChips[] = {
    {"QM7001", 0, 0xF0, 0xF1, 0xF2, 8, false},    {"QM7002", 1, 0xF0, 0xF1, 0xF2, 10, false},
    {"QM7003", 0, 0xF0, 0xF1, 0xF2, 8, false},    {"QM7004", 0, 0xF0, 0xF1, 0xF2, 8, false},
    {"QM7005", 2, 0xC7, 0xF1, 0xF2, 10, true},    {"QM7006", 1, 0xF0, 0xF1, 0xF2, 10, false},
    {"QM7007", 1, 0xF0, 0xF1, 0xF2, 10, false},   {"QM7008", 1, 0xF0, 0xF1, 0xF2, 10, false},
    {"QM7009", 0, 0xF0, 0xF1, 0xF2, 8, false},    {"QM7010", 0, 0xF0, 0xF1, 0xF2, 8, false},
    {"QM7011", 9, 0x00, 0x01, 0x02, 10, false},   {"(Zorbel2.2x)", 0, 0xF0, 0xF1, 0xF2, 0, false},
    {"QM7012,13", 2, 0xE0, 0xE1, 0xE3, 8, false}, {"QM7014", 2, 0xE0, 0xE1, 0xE3, 8, false},
    {"Others", 0, 0xF0, 0xF1, 0xF2, 0, false},
};

// The cast to unsigned char is needed because tolower() is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

// A depth of 0 takes the chip's own, or 8 where both exist. "Others" with 10 gives a ten-bit
// model, while "QM7001" with 10 gives none because its entry is fixed at 8.
std::optional<GammaChipModel> FindGammaChip(std::string_view name, int bits) {
    for (const Entry& e : kChips) {
        if (!SameName(name, e.name))
            continue;
        if (bits != 0 && bits != 8 && bits != 10)
            return std::nullopt;
        if (bits != 0 && e.bits != 0 && bits != e.bits)
            return std::nullopt;
        GammaChipModel m;
        m.name = e.name;
        m.controlPage = e.page;
        m.control = e.control;
        m.address = e.address;
        m.data = e.data;
        m.tenBit = (bits != 0 ? bits : (e.bits == 0 ? 8 : e.bits)) == 10;
        m.special = e.special;
        return m;
    }
    return std::nullopt;
}

GammaRam::GammaRam(GammaChipModel model) : m_model(std::move(model)) {}

// Selects 0 and 1 both read red (table 0), 2 reads green and 3 reads blue.
int GammaRam::readColour() const {
    const int select = m_control & 0x03;
    return select == 0 ? 0 : select - 1;
}

// The address moves once per call, even when all three tables are written, and wraps from 255 to
// 0.
void GammaRam::store(int value) {
    const int select = m_control & 0x03;
    for (int c = 0; c < 3; ++c)
        if (select == 0 || select == c + 1)
            m_ram[c][m_address] = value;
    m_address = (m_address + 1) & 0xFF;
}

bool GammaRam::write(std::uint8_t index, std::uint8_t value) {
    // Remembered before any page check, so a write the controller does not take also replaces what
    // read() may echo.
    m_lastWriteIndex = index;
    m_lastWriteValue = value;
    // Tested first because the page register must work from whatever page is selected.
    if (index == m_model.pageReg) {
        m_page = value;
        return false;
    }
    // On this page the function returns before the ordinary registers are looked at, so control,
    // address and data are out of reach until the page changes.
    if (m_model.special && m_page == kSpecialPage) {
        if (index == 0x20)
            m_specialPos = 0;
        if (index == 0x24) {
            m_specialLow = value;
            return true;
        }
        if (index == 0x25) {
            // Position 300 falls in table 1 (green) at level 44. A low byte of 10 followed by a
            // high byte of 02 stores hex 210, which is 528.
            m_ram[m_specialPos / 256][m_specialPos % 256] = ((value & 0x03) << 8) | m_specialLow;
            m_specialPos = (m_specialPos + 1) % 768;
            return true;
        }
        return false;
    }
    if (!onControlPage())
        return false;
    if (index == m_model.control) {
        m_control = value;
        return true;
    }
    if (index == m_model.address) {
        m_address = value;
        return true;
    }
    if (index == m_model.data) {
        // The high bits only wait here; the entry is stored and the address moves when the low
        // byte arrives.
        if (m_model.tenBit)
            m_high = value & 0x03;
        else
            store(value);
        return true;
    }
    if (m_model.tenBit && index == m_model.data + 1) {
        store((m_high << 8) | value);
        return true;
    }
    return false;
}

std::optional<std::uint8_t> GammaRam::read(std::uint8_t index, bool advance) {
    if (index == m_model.pageReg || !onControlPage())
        return std::nullopt;
    // The read-back line of a data write shows the value written, not the
    // entry the address has moved on to.
    const bool data = index == m_model.data || (m_model.tenBit && index == m_model.data + 1);
    if (!advance && data && index == m_lastWriteIndex)
        return static_cast<std::uint8_t>(m_lastWriteValue);
    // Reading anything else on the control page ends the echo, so a later look at the data
    // register shows the RAM entry.
    m_lastWriteIndex = -1;
    if (index == m_model.control)
        return static_cast<std::uint8_t>(m_control);
    if (index == m_model.address)
        return static_cast<std::uint8_t>(m_address);
    const int v = m_ram[readColour()][m_address];
    if (index == m_model.data) {
        // The high part leaves the address alone, so the low byte read next belongs to the same
        // entry.
        if (m_model.tenBit)
            return static_cast<std::uint8_t>((v >> 8) & 0x03);
        if (advance)
            m_address = (m_address + 1) & 0xFF;
        return static_cast<std::uint8_t>(v & 0xFF);
    }
    if (m_model.tenBit && index == m_model.data + 1) {
        if (advance)
            m_address = (m_address + 1) & 0xFF;
        return static_cast<std::uint8_t>(v & 0xFF);
    }
    return std::nullopt;
}

std::string GammaRam::dump() const {
    std::string out = "gamma " + m_model.name + " " + (m_model.tenBit ? "10bit" : "8bit") + "\n";
    static const char* const kNames[3] = {"red", "green", "blue"};
    for (int c = 0; c < 3; ++c) {
        out += std::string(kNames[c]) + ":\n";
        for (int row = 0; row < 16; ++row) {
            for (int k = 0; k < 16; ++k) {
                out += std::to_string(m_ram[c][row * 16 + k]);
                out += k == 15 ? "\n" : " ";
            }
        }
    }
    return out;
}

} // namespace zu::sim
