#pragma once
// Where each chip model's gamma controller sits and which bit modes it
// allows. Every register except the page register is addressed by its index
// on the control register's page; the disable value is 0 for every chip.
#include <optional>
#include <string>
#include <string_view>

namespace zu::gamma {

enum class BitRule { Only8, Only10, Either8 }; // Either8: 8-bit at selection, either allowed

struct ChipParams {
    int index = 0;
    std::string name;
    int pageReg = 0xFF;
    int controlPage = 0;
    int control = 0xF0;
    int address = 0xF1;
    int data = 0xF2;
    int enableMask = 0xE0;
    BitRule bits = BitRule::Only8;
    bool special = false; // QM7005: the special write sequence, 10-bit tables always

    bool tenBitAtSelection() const { return bits == BitRule::Only10; }
    // The bit mode the radio group may take: a chip with one mode sets it back.
    bool allows(bool tenBit) const {
        return bits == BitRule::Either8 || (bits == BitRule::Only10) == tenBit;
    }
};

inline constexpr int kChipCount = 15;

// The entry texts of the "Device" combo box, in order.
const char* ChipName(int index);

// The parameters of entry index (clamped to the table). Entry 4 keeps the
// address and data registers of the previous selection (F1 and F2 when there
// was none).
ChipParams SelectChip(int index, const ChipParams* previous = nullptr);

// The entry whose text is name (exact, then ignoring case), if any.
std::optional<int> FindChip(std::string_view name);

} // namespace zu::gamma
