// The Registers window's texts and the used map of the panel save.
#include "panels/RegisterViews.h"
#include "regtable/PanelRegisterSave.h"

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

// extra goes in ahead of the Index key and must bring its own CRLF. The first 0x is added here, so
// a second range in index carries its own, as in 1a5[3:2]0x1a6[7:0].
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
    // Four heading lines, then one line per component, so the components are at 4 and 5.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "       *** Registers in <Demo> ***");
    EXPECT_EQ(lines[3], std::string(56, '-'));
    EXPECT_EQ(lines[4],
              "88  1A5[3:2]  1A6" + std::string(7, ' ') + std::string(20, ' ') + "; Gain");
    // Register 10 is padded to 010, and the one-bit range [4:4] shortens to [4].
    EXPECT_EQ(lines[5], "88  010[4]    " + std::string(30, ' ') + "(C5,C6)  ; Bit");
    // Page 10 and above keep their page digits.
    const auto high = RegisterListLines(read(comp("10a5[7:0]", "High")), "Demo");
    ASSERT_EQ(high.size(), 5u);
    EXPECT_EQ(high[4].substr(0, 8), "88  10A5");
}

TEST(RegisterViews, BitMapShowsUsedBitsOfTheDefaultDevice) {
    const auto lines = BitMapLines(read(comp("1a5[3:2]0x1a6[7:0]", "Gain")), "Demo", 0x88);
    // Four heading lines and 16 rows of 16 registers. Page 0 has no used bits and gets no block.
    ASSERT_EQ(lines.size(), 4u + 16u);
    EXPECT_EQ(lines[2], "<Page 01>");
    const std::string& row = lines[4 + 10]; // registers A0 to AF
    EXPECT_EQ(row.substr(0, 4), "A0: ");
    // After the four-character row label a register takes nine characters, bit 7 first and a blank
    // last. A5 therefore starts at 4 + 5 * 9 = 49.
    EXPECT_EQ(row.substr(4 + 5 * 9, 9), "----11-- ");
    EXPECT_EQ(row.substr(4 + 6 * 9, 9), "11111111 ");
    EXPECT_EQ(BitMapLines(read(comp("10[7:0]", "X")), "Demo", 0x8A).size(), 1u);
}

TEST(RegisterViews, UsedMapCommentsJoinCaptions) {
    const PanelUsedMap map = BuildUsedMap(
        read(comp("10[7:4]", "A") + comp("10[3:0]", "B") + comp("11[7:0]", "C", "Device=1\r\n")));
    EXPECT_TRUE(map.used[0x10]);
    EXPECT_EQ(map.comment[0x10], "  ; A, B");
    // The Device=1 component is left out, since the map covers the default device alone.
    EXPECT_FALSE(map.used[0x11]);
    EXPECT_EQ(map.deviceAddress, 0x88);
}

// The window's Save takes the register table's values: a page-1 component
// is saved on page 1, and only the table's pages are written.
TEST(RegisterViews, PanelSaveKeepsAPageOneRegister) {
    const PanelUsedMap map = BuildUsedMap(read(comp("12[7:0]", "Gain") + comp("1a5[7:0]", "Bias")));
    RegisterValues values;
    // Two pages of 256 registers. The flat index 0x1A5 is 421, which splits into page 1 and offset
    // A5.
    values.resize(2);
    for (int at : {0x12, 0x1A5}) {
        values.valid[std::size_t(at)] = 1;
        values.setCurrent(at / 256, at % 256, at == 0x12 ? 0x3C : 0x5A);
    }
    const std::string text = PanelText(SaveFormat::Downloadable, values, map, 0xFF, true, {});
    EXPECT_NE(text.find("w 12 3C  ; Gain"), std::string::npos) << text;
    const auto page1 = text.find("w FF 01  ;--- Page 1");
    ASSERT_NE(page1, std::string::npos) << text;
    // Searching from the page switch proves the order: a write to A5 ahead of it would land on
    // page 0.
    EXPECT_NE(text.find("w A5 5A  ; Bias", page1), std::string::npos) << text;
    EXPECT_EQ(text.find("Page 2"), std::string::npos) << text;
}

} // namespace
} // namespace zu::panels
