#pragma once
// The register table's value store: current values, reference values, the
// valid map and the read map of every page, indexed page x 256 + register
// index. The save
// formats read it; the register table window owns and fills it.
#include <cstdint>
#include <vector>

namespace zu {

inline constexpr int kRegistersPerPage = 256;
// A page field is at most one byte wide, so no device has more pages.
inline constexpr int kMaxPages = 256;

struct RegisterValues {
    int pages = 0;
    std::vector<int> current;        // 0 to 255
    std::vector<int> reference;      // -1: no reference yet
    std::vector<std::uint8_t> valid; // 1: the register exists
    // 1: current holds a value read from the chip (or put there on purpose);
    // 0: current is only the 0 it started with and stands for nothing.
    std::vector<std::uint8_t> read;

    // Sizes the arrays for n pages. Values of pages that remain are kept; new
    // pages start with current 0, reference -1, not valid, not read.
    void resize(int n);

    bool inRange(int page, int index) const {
        return page >= 0 && page < pages && index >= 0 && index < kRegistersPerPage;
    }
    static int at(int page, int index) { return page * kRegistersPerPage + index; }

    // Range-checked reads: outside the arrays a register is invalid, its
    // current value 0 and it has no reference.
    bool isValid(int page, int index) const {
        return inRange(page, index) && valid[std::size_t(at(page, index))] != 0;
    }
    bool isRead(int page, int index) const {
        return inRange(page, index) && read[std::size_t(at(page, index))] != 0;
    }
    // A valid register whose value is known: the only kind that is shown,
    // saved or written back with a value.
    bool hasValue(int page, int index) const { return isValid(page, index) && isRead(page, index); }
    // Sets a current value and marks it read.
    void setCurrent(int page, int index, int value) {
        if (inRange(page, index)) {
            current[std::size_t(at(page, index))] = value & 0xFF;
            read[std::size_t(at(page, index))] = 1;
        }
    }
    int currentValue(int page, int index) const {
        return inRange(page, index) ? current[std::size_t(at(page, index))] : 0;
    }
    int referenceValue(int page, int index) const {
        return inRange(page, index) ? reference[std::size_t(at(page, index))] : -1;
    }
    bool differs(int page, int index) const {
        return currentValue(page, index) != referenceValue(page, index);
    }
    bool pageHasValid(int page) const;
    // Whether any valid register of page has a value.
    bool pageHasValue(int page) const;
};

} // namespace zu
