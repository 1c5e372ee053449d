// The control-window toolbar's order rules and entry count.
#include "toolbar/ControlToolbar.h"

#include <gtest/gtest.h>

namespace zu {
namespace {

// Flattens the entries to their paths, with "|" for a separator, so a whole order compares in one
// step.
std::vector<std::string> order(const ControlToolbar& t) {
    std::vector<std::string> out;
    for (const auto& e : t.entries())
        out.push_back(e.separator ? "|" : e.path);
    return out;
}

using Order = std::vector<std::string>;

TEST(ControlToolbar, AddGoesAfterTheSelectedEntryOrToTheEnd) {
    ControlToolbar t;
    int changes = 0;
    t.projectChanged = [&] { ++changes; };
    const int a = *t.AddControlEntry("a.cfg");
    t.AddControlEntry("b.cfg");
    // Added after a, this gives a, c, b. The separator then also goes directly after a and pushes
    // c back.
    t.AddControlEntry("c.cfg", a);
    t.AddSeparatorEntry(a);
    EXPECT_EQ(order(t), (Order{"a.cfg", "|", "c.cfg", "b.cfg"}));
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(t.projectEntries()[1], (ToolbarEntry{true, ""}));
}

TEST(ControlToolbar, DropBeforeOrAfterByHalf) {
    ControlToolbar t;
    const int a = *t.AddControlEntry("a");
    const int b = *t.AddControlEntry("b");
    const int c = *t.AddControlEntry("c");
    struct Case {
        int dragged, target, x;
        Order expected;
    } cases[] = {
        {c, a, 5, {"c", "a", "b"}},  // left half of a: before it
        {c, a, 12, {"a", "c", "b"}}, // right half: after it
        {a, c, 0, {"b", "a", "c"}},
        {a, b, 23, {"b", "a", "c"}},
    };
    // With a width of 24 the halves meet at 12, and x = 12 already counts as the right half.
    for (const Case& k : cases) {
        // Puts the order back to a, b, c. The tags taken above are used again, so load must number
        // the entries as the three additions did.
        t.load({{false, "a"}, {false, "b"}, {false, "c"}});
        ASSERT_TRUE(t.DropOnEntry(k.dragged, k.target, k.x, 24));
        EXPECT_EQ(order(t), k.expected) << k.dragged << " on " << k.target << " at " << k.x;
    }
    t.DropAtEnd(a);
    EXPECT_EQ(order(t).back(), "a");
}

TEST(ControlToolbar, EntryCountLimitsAdditionsUntilCleared) {
    ControlToolbar t;
    for (int i = 0; i < ControlToolbar::kMaxEntries; ++i) {
        const auto tag = t.AddSeparatorEntry();
        ASSERT_TRUE(tag);
        t.FreeEntry(*tag); // deleting does not give the count back
    }
    // The toolbar is empty here, yet the addition is refused: the limit counts additions, not the
    // entries present.
    EXPECT_FALSE(t.AddControlEntry("x.cfg"));
    EXPECT_TRUE(t.entries().empty());
    t.ClearToolbar();
    // Compares with a tag inside the optional: 0 means a successful addition, with numbering
    // restarted by ClearToolbar.
    EXPECT_EQ(t.AddControlEntry("x.cfg"), 0);
}

TEST(ControlToolbar, FreeAndChangeLink) {
    ControlToolbar t;
    const int a = *t.AddControlEntry("a.cfg");
    t.selected = a;
    t.FindEntryByTag(a)->panelOpen = true;
    EXPECT_TRUE(t.ChangeFileLink(a, "b.cfg"));
    EXPECT_EQ(t.FindEntryByTag(a)->path, "b.cfg");
    // The open panel belonged to the old file, so a new link resets the flag.
    EXPECT_FALSE(t.FindEntryByTag(a)->panelOpen);
    EXPECT_TRUE(t.FreeEntry(a));
    // Freeing the selected entry also clears the selection, which would otherwise hold a dead tag.
    EXPECT_FALSE(t.selected);
    EXPECT_FALSE(t.FreeEntry(a));
}

} // namespace
} // namespace zu
