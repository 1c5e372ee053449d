// The configuration reader: keys, escapes, part order, slots, and bad input.
#include "panels/PanelConfig.h"
#include "panels/PanelTexts.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zu::panels {
namespace {

// Parses text in memory and returns the result by value. The loader's return value is dropped; the
// tests judge by the contents and the messages.
PanelConfig read(const std::string& text, int chip = 0) {
    std::istringstream in(text);
    PanelConfig c;
    LoadOptions o;
    o.chipSelection = chip;
    LoadConfigurationText(in, o, c);
    return c;
}

std::string comp(const std::string& body) {
    return "=== Component ===\r\n" + body + "=== End ===\r\n";
}

std::string reg(const std::string& index, const std::string& extra = "") {
    return "[Register]\r\n" + extra + "Index=0x" + index + "\r\n---\r\n";
}

TEST(ConfigReader, IndexLinesGiveFieldsWidthAndMask) {
    struct Case {
        const char* index;
        int fields, width;
        // The mask covers the joined value from bit 0, not the bits' place in the register: [3:2]
        // gives 3, not 0xC. Widths add up over the fields, so [1:0] and [0:0] give 3 bits and mask
        // 7. Four full bytes must give all 32 bits set.
        std::uint32_t mask;
        int firstIndex, high, low;
    } cases[] = {
        {"13[7:0]0x12[7:0]", 2, 16, 0xFFFF, 0x13, 7, 0},
        {"1a5[3:2]", 1, 2, 0x3, 0x1A5, 3, 2},
        {"13[7:0] 0x12[7:0],0x11[7:0]0x10[7:0]", 4, 32, 0xFFFFFFFF, 0x13, 7, 0},
        {"5[1:0]0x6[0:0]", 2, 3, 0x7, 0x5, 1, 0}, // short fields: the next "0x" still found
    };
    for (const Case& c : cases) {
        const PanelConfig cfg = read(comp(reg(c.index)));
        const stReg& r = cfg.comp[0].reg;
        EXPECT_EQ(r.usedFields(), c.fields) << c.index;
        EXPECT_EQ(r.width, c.width) << c.index;
        EXPECT_EQ(r.mask, c.mask) << c.index;
        EXPECT_EQ(r.fields[0].index, c.firstIndex) << c.index;
        EXPECT_EQ(r.fields[0].high, c.high) << c.index;
        EXPECT_EQ(r.fields[0].low, c.low) << c.index;
        EXPECT_TRUE(cfg.messages.empty()) << c.index;
    }
}

TEST(ConfigReader, BadFieldsAreSkippedWithAMessage) {
    // In order: a bit above 7, high below low, a missing bracket, a bit that is no number, and an
    // index above FFFF.
    const char* bad[] = {"10[8:0]", "10[2:3]", "10[7", "10[x:0]", "10000[7:0]"};
    for (const char* index : bad) {
        const PanelConfig cfg = read(comp(reg(index)));
        EXPECT_EQ(cfg.comp[0].reg.usedFields(), 0) << index;
        ASSERT_EQ(cfg.messages.size(), 1u) << index;
        EXPECT_NE(cfg.messages[0].find("line 3"), std::string::npos) << cfg.messages[0];
    }
    // A fifth byte would make 40 bits: the field that overflows goes.
    const PanelConfig wide = read(comp(reg("13[7:0]0x12[7:0]0x11[7:0]0x10[7:1]0x0f[7:0]")));
    // The first four fields take 8 + 8 + 8 + 7 = 31 bits, and the last would pass 32. Only that
    // one is dropped; the earlier fields stay.
    EXPECT_EQ(wide.comp[0].reg.width, 31);
    const PanelConfig over =
        read(comp(reg("13[7:0]0x12[7:0]0x11[7:0]0x10[7:0]") + "")); // exactly 32: fine
    EXPECT_TRUE(over.messages.empty());
}

TEST(ConfigReader, RegisterKeysAndEscapes) {
    const PanelConfig cfg = read(comp(
        "[Register]\r\nDevice=1\r\nIndirectAddr=0xc5\r\nIndirectData=0xc6\r\n"
        "PreCommand=w 88 00 01 ; select page\r\nPostCommand=a\\xb\r\nIndex=0x10[7:0]\r\n---\r\n"));
    const stReg& r = cfg.comp[0].reg;
    EXPECT_EQ(r.device, 1);
    EXPECT_EQ(r.indirectAddr, 0xC5);
    EXPECT_EQ(r.indirectData, 0xC6);
    // The semicolon starts a comment, but the space before it belongs to the command and is kept.
    EXPECT_EQ(r.preCommand, "w 88 00 01 ");
    // The backslash and the character after it together become a line end, so "a\xb" in the file
    // reads as two lines.
    EXPECT_EQ(r.postCommand, "a\r\nb");

    // A backslash at the end of the line has nothing to pair with: it is dropped and reported, and
    // the text before it is kept.
    const PanelConfig trailing = read(comp("[Register]\r\nPreCommand=abc\\\r\n---\r\n"));
    EXPECT_EQ(trailing.comp[0].reg.preCommand, "abc");
    EXPECT_EQ(trailing.messages.size(), 1u);
}

// Every numeric key goes through one checked reader: a bad number is
// reported with its line, never taken as a made-up value (the old reader's
// -1 masked into FF), and what it was for is left out.
TEST(ConfigReader, BadNumbersAreReportedAndLeaveTheirPartOut) {
    // Devices 1 and 2 each hold one bad number and device 3 is good, so this block adds exactly
    // two messages to every case below.
    const std::string devices = "=== Configuration ===\r\n[Device 1]\r\nAddress=ZZ\r\n---\r\n"
                                "[Device 2]\r\nAddress=8a\r\nPageControl=zz\r\n---\r\n"
                                "[Device 3]\r\nAddress=0x8C\r\nPageControl=f0 ; bank\r\n---\r\n"
                                "=== End ===\r\n";
    struct Case {
        const char* registerLines;
        int address;     // the component's address after reading: -1 left out
        int messageLine; // 0: no message
    } cases[] = {
        {"IndirectAddr=0xZZ\r\nIndirectData=0xc6\r\n", -1, 3},
        {"IndirectAddr=0xc5\r\nIndirectData=0xZZ\r\n", -1, 4},
        {"IndirectAddr=0x1g\r\nIndirectData=0xc6\r\n", -1, 3},
        {"Device=x\r\n", -1, 3},
        {"Device=7\r\n", -1, 3},
        {"Device=1\r\n", -1, 0}, // the device's own Address= was bad
        {"Device=2\r\n", -1, 0}, // its PageControl= was bad
        {"Device=3\r\n", 0x8C, 0},
        {"IndirectAddr=0x00\r\nIndirectData=0xc6\r\n", 0x88, 0},
    };
    for (const Case& c : cases) {
        // The devices come after the component that names them, so its address can be settled only
        // once the whole text has been read.
        const PanelConfig cfg = read(comp(reg("10[7:0]", c.registerLines)) + devices);
        EXPECT_EQ(cfg.comp[0].reg.address, c.address) << c.registerLines;
        std::vector<std::string> own;
        for (const std::string& m : cfg.messages)
            if (m.rfind("line " + std::to_string(c.messageLine) + ":", 0) == 0)
                own.push_back(m);
        EXPECT_EQ(own.size(), c.messageLine ? 1u : 0u) << c.registerLines;
        // The two bad device lines are reported once each, with their lines.
        EXPECT_EQ(cfg.messages.size() - own.size(), 2u) << c.registerLines;
    }
    const PanelConfig direct =
        read(comp(reg("10[7:0]", "IndirectAddr=0x00\r\nIndirectData=0xc6\r\n")));
    EXPECT_FALSE(direct.comp[0].reg.indirect()); // 0 is no index port
    const PanelConfig third = read(comp(reg("10[7:0]", "Device=3\r\n")) + devices);
    // The address needs no "0x", and the comment after the number is not part of it.
    EXPECT_EQ(third.devices[3].pageRegister, 0xF0);

    // Keys of controls, the window and the icon: the bad value is ignored.
    const PanelConfig keys = read(
        comp(reg("10[7:0]") + "[TEdit]\r\nLeft=1O\r\nTop=20 Width=99\r\nFontSize=big\r\n"
                              "FontColor=0xZZ\r\n---\r\n[TRadioGroup]\r\nColumns=two\r\n---\r\n"
                              "[TStringGrid]\r\n---\r\n") +
        "=== Icon Bitmap ===\r\n[BmpSize]=24x\r\n00\r\n---\r\n");
    const ControlDesc& edit = keys.comp[0].c(Kind::Edit);
    // A value that fails to parse leaves the default in place: the letter O in "1O" makes the
    // whole number bad, so left stays 0 rather than 1.
    EXPECT_EQ(edit.geo.left, 0);
    EXPECT_EQ(edit.geo.top, 20);
    EXPECT_EQ(edit.font.size, 0);
    EXPECT_FALSE(edit.font.hasColor);
    EXPECT_EQ(keys.comp[0].c(Kind::Radio).columns, 1);
    EXPECT_TRUE(keys.icon.empty());
    // One each for Left, FontSize, FontColor, Columns and BmpSize. The ignored Width on the Top
    // line is not reported.
    EXPECT_EQ(keys.messages.size(), 5u);
    for (const std::string& m : keys.messages)
        EXPECT_EQ(m.rfind("line ", 0), 0u) << m;

    // Bit numbers of a field are numbers too.
    const PanelConfig bits = read(comp(reg("10[7x:0]")));
    EXPECT_EQ(bits.comp[0].reg.usedFields(), 0);
    EXPECT_EQ(bits.messages.size(), 1u);
}

// The caption is text, tested before the geometry keys in every section.
TEST(ConfigReader, CaptionsComeBeforeGeometry) {
    const char* sections[] = {"[TLabel]", "[TStaticText]", "[TCheckBox]", "[TButton]",
                              "[TRadioGroup]"};
    // Were geometry keys looked for first, "Caption=Width=5" would set the width to 5. A width of
    // -1 means that none was given.
    for (const char* section : sections) {
        const PanelConfig cfg = read(comp(reg("10[7:0]") + "[TEdit]\r\n---\r\n" + section +
                                          "\r\nCaption=Width=5\r\n---\r\n"));
        const stEditComp& s = cfg.comp[0];
        // Finds which control the section made. The edit box is also present but is not in the
        // list, so only one kind can match.
        Kind kind = Kind::Label;
        for (Kind k : {Kind::Label, Kind::StaticText, Kind::CheckBox, Kind::Button, Kind::Radio})
            if (s.has(k))
                kind = k;
        EXPECT_EQ(s.c(kind).caption, "Width=5") << section;
        EXPECT_EQ(s.c(kind).geo.width, -1) << section;
    }
}

TEST(ConfigReader, ControlKeysItemsFontsAndMacros) {
    const PanelConfig cfg = read(
        comp(reg("10[7:0]") + "[TComboBox]\r\nLeft=10\r\nTop=20 "
                              "Width=99\r\nItems=A/B/C\r\nFontStyle=Italic/Bold/\r\n---\r\n"
                              "[TRadioGroup]\r\nItems=A/B/C/"
                              "\r\nCaption=Mode\r\nColumns=3\r\nFontStyle=Bold/Italic/\r\n---\r\n"
                              "[TButton]\r\nCaption=Go\r\nMacro=w 88 10 00;w 88 11 01\\nDELAY=10 ; "
                              "kept\r\n; cut\r\n---\r\n"));
    const stEditComp& s = cfg.comp[0];
    const ControlDesc& combo = s.c(Kind::Combo);
    EXPECT_EQ(combo.geo.left, 10);
    EXPECT_EQ(combo.geo.top, 20); // a line sets only the first geometry key it holds
    EXPECT_EQ(combo.geo.width, -1);
    // Each item needs its closing slash: "A/B/C" loses C, while the radio group's "A/B/C/" keeps
    // all three.
    EXPECT_EQ(combo.items, (std::vector<std::string>{"A", "B"}));
    // The order of styles matters: "Italic/Bold/" gives bold alone, while "Bold/Italic/" below
    // gives both.
    EXPECT_TRUE(combo.font.bold);
    EXPECT_FALSE(combo.font.italic);
    const ControlDesc& radio = s.c(Kind::Radio);
    EXPECT_EQ(radio.items.size(), 3u);
    EXPECT_EQ(radio.caption, "Mode");
    EXPECT_EQ(radio.columns, 3);
    EXPECT_TRUE(radio.font.bold && radio.font.italic);
    // Unlike PreCommand, a macro keeps semicolons, since they separate its commands; only a line
    // that begins with one is dropped. The escape becomes a line end here too.
    EXPECT_EQ(s.c(Kind::Button).macro, "w 88 10 00;w 88 11 01\r\nDELAY=10 ; kept");
}

TEST(ConfigReader, DependentControlsNeedTheirEditBox) {
    const PanelConfig cfg = read(comp(reg("10[7:0]") + "[TScrollBar]\r\n---\r\n[TEdit]\r\n---\r\n"
                                                       "[TUpDown]\r\n---\r\n"));
    // Order in the file decides: the scroll bar comes before the edit box and is dropped, while
    // the up-down comes after it and is kept.
    EXPECT_FALSE(cfg.comp[0].has(Kind::ScrollBar));
    EXPECT_TRUE(cfg.comp[0].has(Kind::UpDown));
}

TEST(ConfigReader, BevelsComeFirstLargestFirst) {
    // In the file the edit box comes first and the small bevel before the large one, so the slots
    // below show both moves: bevels to the front, and the wider one ahead.
    const PanelConfig cfg =
        read(comp(reg("10[7:0]") + "[TEdit]\r\n---\r\n") +
             comp("[Hint]=small\r\n[TBevel]\r\nWidth=100\r\n---\r\n") +
             comp("[Hint]=large\r\n[TBevel]\r\nWidth=300\r\nLeft=5\r\n---\r\n"));
    EXPECT_EQ(cfg.bevels, 2);
    EXPECT_EQ(cfg.comp[0].c(Kind::Bevel).geo.width, 300);
    EXPECT_EQ(cfg.comp[0].hint, "large");
    EXPECT_EQ(cfg.comp[1].c(Kind::Bevel).geo.width, 100);
    EXPECT_TRUE(cfg.comp[2].has(Kind::Edit));
    // The bevel components leave empty slots behind in the second pass.
    EXPECT_FALSE(cfg.comp[3].inUse);
    // Two slots for the bevels plus one per component in the second pass: 2 + 3 = 5. The count
    // therefore includes empty slots, and a walk over the components must check inUse.
    EXPECT_EQ(cfg.components, 5);
}

TEST(ConfigReader, DevicesFollowTheChipSelectionAndMayComeLast) {
    const std::string devices =
        "=== Configuration ===\r\n[TForm]\r\nCaption=Gamma\r\n---\r\n"
        "[Device 1]\r\nAddress=0x8a\r\nPageControl=fe\r\nName=Scaler\r\n---\r\n"
        "=== End ===\r\n";
    // Only the Device= number differs, so the two addresses below show how it is mapped to a
    // device section.
    const std::string c0 = comp(reg("10[7:0]", "Device=0\r\n"));
    const std::string c1 = comp(reg("10[7:0]", "Device=1\r\n"));
    const PanelConfig normal = read(c0 + c1 + devices);
    EXPECT_EQ(normal.window.caption, "Gamma");
    EXPECT_EQ(normal.comp[0].reg.address, 0x88); // the Default Device
    EXPECT_EQ(normal.comp[1].reg.address, 0x8A);
    EXPECT_EQ(normal.devices[1].pageRegister, 0xFE);
    EXPECT_EQ(normal.devices[1].name, "Scaler");
    const PanelConfig zorbel = read(c0 + c1 + devices, kChipSelectionZorbel22);
    // Under this chip selection the numbers shift by one: 0 takes device 1's address, and 1 finds
    // no section and is left without an address.
    EXPECT_EQ(zorbel.comp[0].reg.address, 0x8A); // Device=0 names "[Device 1]"
    EXPECT_EQ(zorbel.comp[1].reg.address, -1);
}

TEST(ConfigReader, HintsAreBuiltFromTheDescription) {
    const PanelConfig cfg = read(comp("[Hint]=Gain of A\r\n" +
                                      reg("1a5[3:2]", "IndirectAddr=0xc5\r\nIndirectData=0xc6\r\n"
                                                      "PreCommand=NOWRITE\r\n") +
                                      "[TEdit]\r\n---\r\n[TLabel]\r\nCaption=Gain\r\n---\r\n"));
    // Lines are parted by a bare carriage return. The edit box shows the indirect ports and the
    // pre-command as well; the label's hint leaves both out.
    EXPECT_EQ(ControlHint(cfg, 0, Kind::Edit),
              "(I) Addr=C5, Data=C6\r[88]  0x1a5[3:2]\r(PRE) NOWRITE\rGain of A");
    EXPECT_EQ(ControlHint(cfg, 0, Kind::Label), "[88]  0x1a5[3:2]\rGain of A");
}

TEST(ConfigReader, IconPartAndItsFaults) {
    std::string bmp = "BM";
    // 246 bytes are 14 + 40 of headers, 64 of palette and 128 of pixels. All but the two letters
    // are zero, so the size is right while the header is not.
    bmp.resize(246, '\0');
    std::string hex;
    // The bytes must be unsigned: a negative char would be widened and print more than the two
    // digits that fit in b.
    for (unsigned char ch : bmp) {
        char b[3];
        std::snprintf(b, sizeof b, "%02X", ch);
        hex += b;
    }
    // The hex digits may be split over several lines; they are joined until the stated size is
    // reached.
    const PanelConfig ok = read("=== Icon Bitmap ===\r\n[BmpSize]=246\r\n" + hex.substr(0, 200) +
                                "\r\n" + hex.substr(200) + "\r\n");
    EXPECT_EQ(ok.icon.size(), 246u);
    const PanelConfig none = read("=== Icon Bitmap ===\r\n[BmpSize]=0\r\n");
    EXPECT_TRUE(none.icon.empty());
    EXPECT_TRUE(none.messages.empty());
    const PanelConfig shortData =
        read("=== Icon Bitmap ===\r\n[BmpSize]=246\r\n" + hex.substr(0, 100));
    // A hundred digits are 50 bytes of the 246 promised. A partial icon is dropped whole, with one
    // message.
    EXPECT_TRUE(shortData.icon.empty());
    EXPECT_EQ(shortData.messages.size(), 1u);
    const PanelConfig corrupt = read("=== Icon Bitmap ===\r\n[BmpSize]=4\r\nzz00zz00\r\n");
    EXPECT_TRUE(corrupt.icon.empty());
    // Not a 16 x 16 4-bit bitmap: the icon builder says so.
    std::string why;
    EXPECT_TRUE(IconFromBitmap(ok.icon, &why).empty());
    EXPECT_EQ(why, kBitmapSizeMessage);
}

TEST(ConfigReader, IconFromABitmapMarksTheBottomLeftColour) {
    std::vector<std::uint8_t> bmp(246, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    // Header fields are little-endian, so setting the low byte is enough: header size 40, width
    // and height 16, one plane, 4 bits per pixel.
    bmp[14] = 40;
    bmp[18] = 16;
    bmp[22] = 16;
    bmp[26] = 1;
    bmp[28] = 4;
    for (int i = 0; i < 64; ++i)
        bmp[54 + std::size_t(i)] = std::uint8_t(i + 1);
    // Rows are stored bottom first and the high half of a byte is the left pixel, so the bottom
    // left pixel has colour 3.
    for (int i = 0; i < 128; ++i)
        bmp[118 + std::size_t(i)] = 0x35; // colours 3 and 5 alternate
    const auto ico = IconFromBitmap(bmp, nullptr);
    // 6 + 16 bytes of icon directory, 40 of header, 64 of palette, 128 of pixels and 64 of mask.
    // The palette thus starts at 62 and the mask at 254.
    ASSERT_EQ(ico.size(), 318u);
    EXPECT_EQ(ico[62 + 12], 0);  // palette entry 3 black
    EXPECT_EQ(ico[62 + 20], 21); // entry 5 kept
    // Colour 3 is at every even column, which sets every other bit from the top: 10101010.
    EXPECT_EQ(ico[254], 0xAA);   // mask: every other pixel transparent
}

TEST(ConfigReader, TooManyComponentsAndTruncatedFiles) {
    std::string many;
    // Three components too many still give a single message, and the first kSlots are kept.
    for (int i = 0; i < kSlots + 3; ++i)
        many += comp(reg("10[7:0]") + "[TEdit]\r\n---\r\n");
    const PanelConfig cfg = read(many);
    EXPECT_EQ(cfg.components, kSlots);
    ASSERT_EQ(cfg.messages.size(), 1u);
    EXPECT_EQ(cfg.messages[0], kTooManyComponents);

    // Cut inside a section: what was read stays, the slot stays taken.
    const PanelConfig cut = read("=== Component ===\r\n[Register]\r\nIndex=0x10[7:0]");
    // The last line has neither a line end nor a closing "---", yet its field is read in full.
    EXPECT_TRUE(cut.comp[0].inUse);
    EXPECT_EQ(cut.comp[0].reg.width, 8);
    // Binary junk and an empty file read as nothing.
    EXPECT_EQ(read(std::string("\0\x01\xff=== C\0omp", 12)).components, 0);
    EXPECT_EQ(read("").components, 0);
}

TEST(ConfigReader, MissingFileReportsFileOpenError) {
    PanelConfig cfg;
    // A file that can't be opened makes the loader return false and puts the path in the first
    // message.
    EXPECT_FALSE(LoadConfiguration("/nonexistent/x.cfg", LoadOptions{}, cfg));
    ASSERT_FALSE(cfg.messages.empty());
    EXPECT_EQ(cfg.messages[0], "File Open Error...(/nonexistent/x.cfg)");
}

} // namespace
} // namespace zu::panels
