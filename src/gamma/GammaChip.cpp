/*
 * Turns a "Device" index or name into the register parameters of a chip, from one fixed table. The
 * position in the table is the index that FindChip() returns and that ChipName() and SelectChip()
 * take, so moving an entry changes what an index means.
 */
#include "gamma/GammaChip.h"

#include <algorithm>
#include <cctype>

namespace zu::gamma {

namespace {

struct Entry {
    const char* name;
    int page, control, address, data, mask;
    BitRule bits;
    bool special;
};

// An address of -1 says that the entry has no address and data registers of its own; SelectChip()
// never copies the -1.
constexpr Entry kChips[kChipCount] = {
    {"QM7001", 0, 0xF0, 0xF1, 0xF2, 0xE0, BitRule::Only8, false},
    {"QM7002", 1, 0xF0, 0xF1, 0xF2, 0xE0, BitRule::Only10, false},
    {"QM7003", 0, 0xF0, 0xF1, 0xF2, 0xE0, BitRule::Only8, false},
    {"QM7004", 0, 0xF0, 0xF1, 0xF2, 0xE0, BitRule::Only8, false},
    {"QM7005", 2, 0xC7, -1, -1, 0x07, BitRule::Only10, true},
    {"QM7006", 1, 0xF0, 0xF1, 0xF2, 0xE0, BitRule::Only10, false},
    {"QM7007", 1, 0xF0, 0xF1, 0xF2, 0xE0, BitRule::Only10, false},
    {"QM7008", 1, 0xF0, 0xF1, 0xF2, 0xE0, BitRule::Only10, false},
    {"QM7009", 0, 0xF0, 0xF1, 0xF2, 0xE0, BitRule::Only8, false},
    {"QM7010", 0, 0xF0, 0xF1, 0xF2, 0xE0, BitRule::Only8, false},
    {"QM7011", 9, 0x00, 0x01, 0x02, 0xE0, BitRule::Only10, false},
    {"(Zorbel2.2x)", 0, 0xF0, 0xF1, 0xF2, 0xE0, BitRule::Either8, false},
    {"QM7012,13", 2, 0xE0, 0xE1, 0xE3, 0xE0, BitRule::Only8, false},
    {"QM7014", 2, 0xE0, 0xE1, 0xE3, 0xE0, BitRule::Only8, false},
    {"Others", 0, 0xF0, 0xF1, 0xF2, 0xE0, BitRule::Either8, false},
};

} // namespace

const char* ChipName(int index) {
    // An index outside the table takes the nearest end: -1 gives the first entry, 99 gives
    // "Others".
    return kChips[std::clamp(index, 0, kChipCount - 1)].name;
}

ChipParams SelectChip(int index, const ChipParams* previous) {
    index = std::clamp(index, 0, kChipCount - 1);
    const Entry& e = kChips[index];
    ChipParams p;
    p.index = index;
    p.name = e.name;
    p.controlPage = e.page;
    p.control = e.control;
    p.enableMask = e.mask;
    p.bits = e.bits;
    p.special = e.special;
    // Choosing QM7005 after QM7011 keeps address 01 and data 02; with no previous selection the
    // defaults of ChipParams, F1 and F2, stay.
    if (e.address >= 0) {
        p.address = e.address;
        p.data = e.data;
    } else if (previous) {
        p.address = previous->address;
        p.data = previous->data;
    }
    return p;
}

std::optional<int> FindChip(std::string_view name) {
    for (int i = 0; i < kChipCount; ++i)
        if (name == kChips[i].name)
            return i;
    // The cast matters: std::tolower() is undefined for a negative char.
    auto lower = [](std::string_view s) {
        std::string r(s);
        for (char& c : r)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return r;
    };
    for (int i = 0; i < kChipCount; ++i)
        if (lower(name) == lower(kChips[i].name))
            return i;
    return std::nullopt;
}

} // namespace zu::gamma
