// The Registers window's texts and the used map of the panel save.
#include "panels/RegisterViews.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zu::panels {
namespace {

PanelConfig read(const std::string& text) {
    std::istringstream in(text);
    PanelConfig c;
    LoadConfigurationText(in, LoadOptions{}, c);
    return c;
}

std::string comp(const std::string& index, const std::string& label,
                 const std::string& extra = "") {
    return "=== Component ===\r\n[Register]\r\n" + extra + "Index=0x" + index +
           "\r\n---\r\n[TEdit]\r\n---\r\n[TLabel]\r\nCaption=" + label +
           "\r\n---\r\n=== End ===\r\n";
}

TEST(RegisterViews, ListLine) {
    const auto lines = RegisterListLines(
        read(comp("1a5[3:2]0x1a6[7:0]", "Gain") +
             comp("10[4:4]", "Bit", "IndirectAddr=0xc5\r\nIndirectData=0xc6\r\n")),
        "Demo");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "       *** Registers in <Demo> ***");
    EXPECT_EQ(lines[3], std::string(56, '-'));
    EXPECT_EQ(lines[4],
              "88  1A5[3:2]  1A6" + std::string(7, ' ') + std::string(20, ' ') + "; Gain");
    EXPECT_EQ(lines[5], "88  010[4]    " + std::string(30, ' ') + "(C5,C6)  ; Bit");
}

TEST(RegisterViews, BitMapShowsUsedBitsOfTheDefaultDevice) {
    const auto lines = BitMapLines(read(comp("1a5[3:2]0x1a6[7:0]", "Gain")), "Demo", 0x88);
    ASSERT_EQ(lines.size(), 4u + 16u);
    EXPECT_EQ(lines[2], "<Page 01>");
    const std::string& row = lines[4 + 10]; // registers A0 to AF
    EXPECT_EQ(row.substr(0, 4), "A0: ");
    EXPECT_EQ(row.substr(4 + 5 * 9, 9), "----11-- ");
    EXPECT_EQ(row.substr(4 + 6 * 9, 9), "11111111 ");
    EXPECT_EQ(BitMapLines(read(comp("10[7:0]", "X")), "Demo", 0x8A).size(), 1u);
}

TEST(RegisterViews, UsedMapCommentsJoinCaptions) {
    const PanelUsedMap map = BuildUsedMap(
        read(comp("10[7:4]", "A") + comp("10[3:0]", "B") + comp("11[7:0]", "C", "Device=1\r\n")));
    EXPECT_TRUE(map.used[0x10]);
    EXPECT_EQ(map.comment[0x10], "  ; A, B");
    EXPECT_FALSE(map.used[0x11]);
    EXPECT_EQ(map.deviceAddress, 0x88);
}

} // namespace
} // namespace zu::panels
