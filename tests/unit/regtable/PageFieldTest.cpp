// The page field arithmetic, including page bits as a project may hold them
// (out of order, negative, beyond a byte).
#include "regtable/PageField.h"

#include <gtest/gtest.h>

#include <ostream>

#include <climits>

namespace zu {
namespace {

struct FieldCase {
    int high, low;
    unsigned mask;
    int value;     // page register value
    int field;     // its page field
    int page, old; // selecting page over old
    int selectValue;
};

// Cases print as their fields, not as raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << "bits " << c.high << ".." << c.low << ", value " << c.value << ", page " << c.page
        << " over " << c.old;
}

class PageFieldCases : public ::testing::TestWithParam<FieldCase> {};

TEST_P(PageFieldCases, MaskFieldAndSelectValue) {
    const FieldCase& c = GetParam();
    const PageBits bits{c.high, c.low};
    EXPECT_EQ(bits.mask(), c.mask);
    EXPECT_EQ(bits.pageOf(c.value), c.field);
    EXPECT_EQ(bits.selectValue(c.page, c.old), c.selectValue);
}

INSTANTIATE_TEST_SUITE_P(Bits, PageFieldCases,
                         ::testing::Values(
                             // Bits 1..0: page 2 over 0xA5 gives 0xA6; 0x03 holds page 3.
                             FieldCase{1, 0, 0x03, 0x03, 3, 2, 0xA5, 0xA6},
                             // Bits 5..4: page 2 over 0xFF gives 0xEF.
                             FieldCase{5, 4, 0x30, 0xEF, 2, 2, 0xFF, 0xEF},
                             FieldCase{0, 0, 0x01, 0xFE, 0, 1, 0xFE, 0xFF},
                             FieldCase{7, 0, 0xFF, 0x5A, 0x5A, 0x11, 0xFF, 0x11},
                             // Start below end: no field; the page still goes in, shifted.
                             FieldCase{0, 3, 0x00, 0xFF, 0, 1, 0x80, 0x88},
                             // Bits beyond 7: nothing of a byte is left, nothing UB.
                             FieldCase{40, 33, 0x00, 0xFF, 0, 3, 0x5A, 0x5A},
                             FieldCase{9, 6, 0xC0, 0xC0, 3, 3, 0x00, 0xC0},
                             // Negative low bit counts from bit 0.
                             FieldCase{1, -5, 0x03, 0x02, 2, 1, 0xF0, 0xF1},
                             FieldCase{-1, -9, 0x00, 0xFF, 0, 1, 0x10, 0x11},
                             // A page too wide for its field spills over, kept to one byte.
                             FieldCase{5, 4, 0x30, 0x00, 0, 0x1F, 0x00, 0xF0},
                             // The extremes of int, either way round.
                             FieldCase{INT_MAX, INT_MIN, 0xFF, 0xA5, 0xA5, 0x7F, 0x00, 0x7F},
                             FieldCase{INT_MIN, INT_MAX, 0x00, 0xFF, 0, 0x7F, 0x5A, 0x5A}));

} // namespace
} // namespace zu
