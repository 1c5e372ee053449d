// Watch items as the user writes them, and the CSV the window and zu-cli share.
#include "watch/WatchItem.h"
#include "board/Settings.h"
#include "panels/PanelConfig.h"
#include "watch/WatchLog.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zu {
namespace {

// One item text with the parts it should parse into. Numbers in the text are hex, and high and low
// are the bit range, both ends included.
struct ItemCase {
    const char* text;
    int device, index, high, low, pageReg; // pageReg -1: not paged
};

class GoodItems : public ::testing::TestWithParam<ItemCase> {};

TEST_P(GoodItems, NameDeviceFieldAndPaging) {
    const ItemCase c = GetParam();
    LinkSettings s; // Default Device 88, 2 pages, page register FF
    WatchItem item;
    // ParseWatchItem returns an empty string on success and the reason for refusal otherwise.
    ASSERT_EQ(ParseWatchItem(c.text, s, item), "");
    EXPECT_EQ(item.text, c.text);
    EXPECT_EQ(item.device, c.device);
    // Stops the test here when the count is wrong, since the lines below read fields[0].
    ASSERT_EQ(item.fields.size(), 1u);
    EXPECT_EQ(item.fields[0].index, c.index);
    EXPECT_EQ(item.fields[0].high, c.high);
    EXPECT_EQ(item.fields[0].low, c.low);
    EXPECT_EQ(item.pageSelect.reg, c.pageReg);
}

// Without brackets the field is the whole byte, 7 to 0. The page stays in the index: 1a5 is
// register A5 on page 1. Device 88 gets its page register even for an index on page 0, while 8a
// has none.
INSTANTIATE_TEST_SUITE_P(Cases, GoodItems,
                         ::testing::Values(ItemCase{"88:10", 0x88, 0x10, 7, 0, 0xFF},
                                           ItemCase{"88:1a5", 0x88, 0x1A5, 7, 0, 0xFF},
                                           ItemCase{"8a:13[7:4]", 0x8A, 0x13, 7, 4, -1},
                                           ItemCase{"8A:F[0:0]", 0x8A, 0x0F, 0, 0, -1}));

TEST(BadItems, AreRefusedWithTheReason) {
    LinkSettings s;
    // Refused here are missing parts, a high bit below the low one, bit 8, a device of three
    // digits, a sign, a non-hex digit, a dash in place of the colon, and anything left over after
    // the item, even one space.
    for (const char* bad : {"", "88", "88:", ":10", "88:10[", "88:10[3:4]", "88:10[8:0]",
                            "88:10[7:0]x", "88:1g", "188:10", "88:-1", "88:10 ", "88:10[7-0]"}) {
        WatchItem item;
        EXPECT_NE(ParseWatchItem(bad, s, item), "") << bad;
    }
    WatchItem item;
    // Page 2 of a two-page device, and a page of a device without pages.
    EXPECT_NE(ParseWatchItem("88:210", s, item).find("no page 2"), std::string::npos);
    EXPECT_NE(ParseWatchItem("8a:110", s, item).find("has no pages"), std::string::npos);
    // With paging switched off, page 1 of device 88 is refused too, although two pages are still
    // set.
    s.IncludePage = 0;
    EXPECT_NE(ParseWatchItem("88:110", s, item), "");
}

TEST(PanelComponents, GiveTheirFieldsAndTheDevicePageRegister) {
    panels::stReg reg;
    reg.address = 0x88;
    reg.fields[0] = {0x1A5, 3, 0};
    reg.fields[1] = {0x010, 7, 4};
    panels::DeviceSlot dev;
    dev.pageRegister = 0xFF;
    WatchItem item;
    ASSERT_EQ(WatchItemFromComponent("Gain, coarse", reg, dev, item), "");
    ASSERT_EQ(item.fields.size(), 2u);
    EXPECT_EQ(item.pageSelect.reg, 0xFF);
    // Field 1 most significant: A5's bits 3..0 above 10's bits 7..4.
    EXPECT_EQ(item.assemble({0xF6, 0x9C}), 0x69);
    // The same component was accepted above, so the indirect address alone is what gets it
    // refused.
    reg.indirectAddr = 0xC5;
    EXPECT_NE(WatchItemFromComponent("Gain", reg, dev, item), "");
}

TEST(ProjectForm, NamesAComponentsPanelAndLeavesRegisterItemsAsWritten) {
    WatchItem reg;
    reg.text = "8a:13[7:4]";
    EXPECT_EQ(WatchItemProjectText(reg), "8a:13[7:4]");
    WatchItem comp;
    // The label holds a > of its own and the path a space, to show that neither upsets the split
    // below.
    comp.text = "Gain, coarse > fine";
    comp.panel = "/boards/a b/gain.cfg";
    const std::string text = WatchItemProjectText(comp);
    EXPECT_EQ(text, "<panel /boards/a b/gain.cfg>Gain, coarse > fine");
    std::string panel, label;
    // The panel path ends at the first >, so the later one stays in the label and both parts come
    // back unchanged.
    ASSERT_TRUE(SplitPanelItemText(text, panel, label));
    EXPECT_EQ(panel, comp.panel);
    EXPECT_EQ(label, comp.text);
    // Not a component: register items, and forms without a panel or label.
    for (const char* other : {"88:10", "<panel >Gain", "<panel a.cfg>", "<panel a.cfg", "<panelx>G"})
        EXPECT_FALSE(SplitPanelItemText(other, panel, label)) << other;
}

TEST(WatchLogStats, CountChangesMissedMinimumAndMaximum) {
    WatchLog log;
    // This sets the items and their order. Each sample added afterwards is a time in milliseconds
    // with one cell per item in that order, where nullopt is a missed read.
    log.reset({"88:10", "8a:13[7:4]"});
    log.add({0, {5, std::nullopt}});
    log.add({200, {7, std::nullopt}});
    log.add({400, {std::nullopt, std::nullopt}});
    log.add({600, {7, 3}});
    log.add({800, {2, 3}});
    const WatchStats& a = log.stats(0);
    EXPECT_EQ(a.current, 2);
    EXPECT_EQ(a.minimum, 2);
    EXPECT_EQ(a.maximum, 7);
    EXPECT_EQ(a.changes, 2); // 5->7, 7->2; the missed sample between is no change
    EXPECT_EQ(a.missed, 1);
    // Item 1 misses the samples at 0, 200 and 400. Its first value, 3, is not a change, and the
    // second 3 equals it.
    EXPECT_EQ(log.stats(1).missed, 3);
    EXPECT_EQ(log.stats(1).changes, 0);
    // One value per item is enough: item 1 counts as read despite its three misses.
    EXPECT_TRUE(log.everyItemRead());
}

TEST(WatchCsv, HeaderNamesItemsAsWrittenAndMissedCellsStayEmpty) {
    // The times are written in local time, so the zone is fixed first. tzset makes the C library
    // take up the new TZ.
    setenv("TZ", "UTC", 1);
    tzset();
    WatchLog log;
    // A name with a comma or quotes is put in quotes in the header, with its inner quotes doubled.
    log.reset({"88:10", "Gain, \"coarse\""});
    // 2026-12-17 00:22:13.045 UTC
    log.add({1797466933045, {255, std::nullopt}});
    // The missed first cell still gets its comma, so 12 stays in the second column.
    log.add({1797466933245, {std::nullopt, 12}});
    EXPECT_EQ(log.csvText(), "time,88:10,\"Gain, \"\"coarse\"\"\"\r\n"
                             "2026-12-17T00:22:13.045+00:00,255,\r\n"
                             "2026-12-17T00:22:13.245+00:00,,12\r\n");
    // TZ counts hours west as positive, so EST5 prints as -05:00. 00:22 UTC becomes 19:22 on the
    // day before, and the 999 ms are kept and not rounded up to the next second.
    setenv("TZ", "EST5", 1); // five hours west, no summer time
    tzset();
    EXPECT_EQ(IsoLocalTime(1797466933999), "2026-12-16T19:22:13.999-05:00");
    // TZ belongs to the whole process, so it is cleared for the tests that run after this one.
    unsetenv("TZ");
    tzset();
}

} // namespace
} // namespace zu
