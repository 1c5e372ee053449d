#include "regtable/PageField.h"

#include <algorithm>

namespace zu {

namespace {

// A shift of 8 moves every bit of a byte out, which is what a field starting
// above bit 7 means; it also keeps the shift far below the width of int.
unsigned fieldShift(int low) {
    return static_cast<unsigned>(std::clamp(low, 0, 8));
}

} // namespace

unsigned PageBits::mask() const {
    unsigned m = 0;
    const int from = std::max(low, 0);
    const int to = std::min(high, 7);
    for (int b = from; b <= to; ++b)
        m |= 1u << b;
    return m;
}

int PageBits::pageOf(int value) const {
    const unsigned v = static_cast<unsigned>(value) & 0xFFu;
    return static_cast<int>((v & mask()) >> fieldShift(low));
}

int PageBits::selectValue(int page, int oldValue) const {
    const unsigned p = static_cast<unsigned>(std::clamp(page, 0, 255));
    const unsigned old = static_cast<unsigned>(oldValue) & 0xFFu;
    return static_cast<int>(((p << fieldShift(low)) | (old & ~mask())) & 0xFFu);
}

} // namespace zu
