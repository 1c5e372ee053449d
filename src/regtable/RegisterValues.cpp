/*
 * Sizes the register arrays and answers whether a page holds a valid or a known register, indexing
 * them all as page * 256 + index.
 */
#include "regtable/RegisterValues.h"

#include <algorithm>

namespace zu {

void RegisterValues::resize(int n) {
    n = std::clamp(n, 0, kMaxPages);
    const std::size_t size = std::size_t(n) * kRegistersPerPage;
    // Pages lie one after another, so growing or shrinking at the end leaves the remaining indexes
    // unchanged.
    current.resize(size, 0);
    reference.resize(size, -1);
    valid.resize(size, 0);
    read.resize(size, 0);
    pages = n;
}

bool RegisterValues::pageHasValid(int page) const {
    if (page < 0 || page >= pages)
        return false;
    const auto first = valid.begin() + std::ptrdiff_t(at(page, 0));
    return std::any_of(first, first + kRegistersPerPage, [](std::uint8_t v) { return v != 0; });
}

bool RegisterValues::pageHasValue(int page) const {
    for (int i = 0; i < kRegistersPerPage; ++i)
        if (hasValue(page, i))
            return true;
    return false;
}

} // namespace zu
