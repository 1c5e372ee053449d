// The gamma editor's model: equation, manual drawing, undo, grid keys.
#include "gamma/GammaModel.h"

#include <gtest/gtest.h>

namespace zu::gamma {
namespace {

// The entries fit 256 * (level / 256) ^ (1 / gamma), cut to a whole number. Level 64 gives 256 *
// 0.25 ^ 0.4545 = 136.3, so 136. The 10-bit entry is four times the uncut value: 545.3 becomes
// 545, where 4 * 136 would be 544.
TEST(GammaEquation, GammaTwoPointTwoGivesThePublishedEntries) {
    GammaTables t;
    ApplyGamma(t, kAll, 2.2);
    const int levels[] = {1, 64, 128, 255};
    const int e8[] = {20, 136, 186, 255};
    const int e10[] = {82, 545, 747, 1022};
    for (int c = 0; c < kColours; ++c)
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(t.t8[c][levels[k]], e8[k]) << "level " << levels[k];
            EXPECT_EQ(t.t10[c][levels[k]], e10[k]) << "level " << levels[k];
        }
}

// Gamma 0.10 means an exponent of 10. At level 128 that is 256 * 0.5 ^ 10 = 0.25, cut to 0, and
// lower levels are smaller still. Level 255 gives 246.2, cut to 246.
TEST(GammaEquation, GammaPointOneIsZeroUpToLevel128) {
    GammaTables t;
    ApplyGamma(t, kAll, 0.10);
    for (int i = 0; i <= 128; ++i)
        EXPECT_EQ(t.t8[kRed][i], 0) << i;
    EXPECT_EQ(t.t8[kRed][255], 246);
}

TEST(GammaEquation, OneColourLeavesTheOthers) {
    GammaTables t;
    ApplyGamma(t, kAll, 1.0);
    // The second call names one colour, so it must replace green alone and keep what the first
    // call put into red and blue.
    ApplyGamma(t, kGreen, 2.2);
    EXPECT_EQ(t.t8[kRed][64], 64);
    EXPECT_EQ(t.t8[kGreen][64], 136);
    EXPECT_EQ(t.t8[kBlue][64], 64);
}

TEST(GammaModel, ScrollBarRecomputesAtOnceAndReportsBothValues) {
    GammaModel m;
    EXPECT_EQ(m.tables.t8[kBlue][100], 100);
    // The scroll bar counts hundredths, so 110 is gamma 1.10. No colour has been chosen yet and
    // all three tables change, which shows that a new model starts with the choice on all.
    const std::string status = m.setGammaPosition(110);
    EXPECT_EQ(status, "Gamma = 1.10 1/Gamma = 0.909090909090909");
    EXPECT_DOUBLE_EQ(m.gammas[kBlue], 1.10);
    GammaTables expected;
    ApplyGamma(expected, kAll, 1.10);
    EXPECT_EQ(m.tables, expected);
    // Choosing a colour gives its own gamma back to the scroll bar.
    EXPECT_EQ(m.setEquationChoice(kRed), 100);
    // Position 29 checks the way back: 0.29 * 100 is slightly below 29 in a double, so cutting it
    // instead of rounding would return 28.
    m.setGammaPosition(29);
    EXPECT_EQ(m.setEquationChoice(kRed), 29);
    EXPECT_EQ(m.setEquationChoice(kAll), 110);
}

// Gamma and splitter are first moved away from their defaults, so the checks show what the reset
// restores and not what the constructor left.
TEST(GammaModel, ResetGivesIdentityTablesAndDefaults) {
    GammaModel m;
    m.setGammaPosition(250);
    m.x0 = 3;
    m.InitGammaForm();
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(m.tables.t8[kGreen][i], i);
        // The 10-bit identity is 4 * i and so ends at 1020, not at 1023.
        EXPECT_EQ(m.tables.t10[kGreen][i], 4 * i);
    }
    EXPECT_EQ(m.x0, 85);
    EXPECT_EQ(m.x1, 170);
    EXPECT_EQ(m.drawColour, kBlue);
    EXPECT_EQ(m.gammas[kBlue], 1.0);
}

// A model in manual mode with blue chosen for drawing, and a copy of its tables from before the
// first press. Blue is the identity here, so a press on the curve at level x is at value x. Mouse
// rows count downwards, which is why the tests pass 255 minus the value.
class Drawing : public ::testing::Test {
  protected:
    void SetUp() override {
        m.setManual(true);
        m.setGraphChoice(kBlue);
        before = m.tables;
    }
    GammaModel m;
    GammaTables before;
};

TEST_F(Drawing, APressFarFromCurveAndSplittersChangesNothing) {
    // Level 50 holds 50; the press is at value 81, 31 away.
    EXPECT_FALSE(m.mouseDown(50, 255 - 81));
    // The refused press left no drag behind, so a later move has nothing to act on and reports
    // false.
    EXPECT_FALSE(m.mouseMove(52, 255 - 90));
    EXPECT_EQ(m.tables, before);
    EXPECT_EQ(m.drag, DragMode::None);
}

TEST_F(Drawing, ASegmentDragBendsOnlyBetweenTheSplittersAndEscUndoesIt) {
    ASSERT_TRUE(m.mouseDown(120, 255 - 120));
    EXPECT_EQ(m.drag, DragMode::Curve);
    // The press at 120 lies between the default splitters, so the segment is 85 to 170, and it is
    // fixed at the press for the whole drag.
    EXPECT_EQ(m.segStart, 85);
    EXPECT_EQ(m.segEnd, 170);
    ASSERT_TRUE(m.mouseMove(120, 255 - 200));
    m.mouseUp();
    EXPECT_EQ(m.label7, "S:85 E:170");
    for (int i = 0; i < 256; ++i) {
        // Both ends of the segment belong to the fixed part, so the bent curve still joins the
        // rest at 85 and 170.
        if (i <= 85 || i >= 170) {
            EXPECT_EQ(m.tables.t8[kBlue][i], i) << i;
            EXPECT_EQ(m.tables.t10[kBlue][i], 4 * i) << i;
        }
        EXPECT_EQ(m.tables.t8[kRed][i], i) << "red is not drawn on";
    }
    EXPECT_GT(m.tables.t8[kBlue][120], 150);
    // The 10-bit curve must follow at four times the scale, but it need not be an exact multiple,
    // hence the tolerance of 2.
    EXPECT_NEAR(m.tables.t10[kBlue][120], 4 * m.tables.t8[kBlue][120], 2);

    // 27 is the Esc key. It brings back the tables from before the press, even though the button
    // has already been released.
    m.CancelReviceAll(27);
    EXPECT_EQ(m.tables, before);
}

TEST_F(Drawing, AnyOtherKeyKeepsTheDrawnCurve) {
    m.mouseDown(120, 255 - 120);
    m.mouseMove(120, 255 - 60);
    m.mouseUp();
    const GammaTables drawn = m.tables;
    m.CancelReviceAll('a');
    EXPECT_EQ(m.tables, drawn);
}

TEST_F(Drawing, AMoveOutsideTheSegmentDoesNothing) {
    m.mouseDown(120, 255 - 120);
    // 200 is beyond the segment end at 170, so the move is refused although the drag is still
    // active.
    EXPECT_FALSE(m.mouseMove(200, 255 - 60));
    EXPECT_EQ(m.tables, before);
}

TEST_F(Drawing, AnEndPointDragMovesEntryZeroAndTheStartValue) {
    // Level 2 is beside the left edge and value 10 is near entry 0, so the press takes the end
    // point and not the curve.
    ASSERT_TRUE(m.mouseDown(2, 255 - 10));
    EXPECT_EQ(m.drag, DragMode::EndPoint);
    // A move between the edge zones is ignored but does not end the drag; the next move, back at
    // level 5, works without a new press.
    EXPECT_FALSE(m.mouseMove(30, 255 - 40)) << "between 10 and 245 nothing happens";
    ASSERT_TRUE(m.mouseMove(5, 255 - 40));
    m.mouseUp();
    EXPECT_EQ(m.startValues[kBlue], 40);
    EXPECT_EQ(m.tables.t8[kBlue][0], 40);
    EXPECT_EQ(m.tables.t10[kBlue][0], 160);
    EXPECT_EQ(m.tables.t8[kBlue][85], 85) << "the far end of the segment holds";
    EXPECT_EQ(m.tables.t8[kRed][0], 0);
}

TEST_F(Drawing, AllCopiesBlueIntoRedAndGreenOnTheFirstStep) {
    // Manual mode is left for a moment so that the equation can give blue alone a gamma of 2.20.
    // Red and green keep the identity, and without that difference the copy could not be seen.
    m.setManual(false);
    m.setEquationChoice(kBlue);
    m.setGammaPosition(220);
    m.setManual(true);
    m.setGraphChoice(kAll);
    // Blue is no longer the identity, so the press position is read from its table to be sure of
    // hitting the curve.
    ASSERT_TRUE(m.mouseDown(120, 255 - m.tables.t8[kBlue][120]));
    ASSERT_TRUE(m.mouseMove(120, 255 - 100));
    m.mouseUp();
    EXPECT_EQ(m.tables.t8[kRed], m.tables.t8[kBlue]);
    EXPECT_EQ(m.tables.t8[kGreen], m.tables.t8[kBlue]);
    EXPECT_EQ(m.tables.t10[kRed], m.tables.t10[kBlue]);
}

TEST_F(Drawing, PressNearASplitterDragsItWithinTheGraph) {
    // Level 90 is 5 away from the splitter at 85, and row 0 means value 255, far above the curve,
    // so only the splitter can take this press.
    ASSERT_TRUE(m.mouseDown(90, 0));
    EXPECT_EQ(m.drag, DragMode::X0);
    m.mouseMove(60, 0);
    EXPECT_EQ(m.x0, 60);
    EXPECT_EQ(m.label6, "X0:60 X1:170");
    // 400 is beyond the graph and is limited to its last level, 255. Moving a splitter must not
    // touch the tables.
    m.moveSplitter(1, 400);
    EXPECT_EQ(m.x1, 255);
    EXPECT_EQ(m.tables, before);
}

// Splitter positions, whether each is shown, a level, and the segment expected around it.
struct SegmentCase {
    int x0, x1;
    bool x0Shown, x1Shown;
    int x, start, end;
};

void PrintTo(const SegmentCase& c, std::ostream* os) {
    *os << "x0=" << c.x0 << (c.x0Shown ? "" : " (hidden)") << " x1=" << c.x1
        << (c.x1Shown ? "" : " (hidden)") << " x=" << c.x;
}

class Segments : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(Segments, FindStartEndPicksTheSegmentAroundX) {
    const SegmentCase& c = GetParam();
    GammaModel m;
    m.x0 = c.x0;
    m.x1 = c.x1;
    m.x0Shown = c.x0Shown;
    m.x1Shown = c.x1Shown;
    m.FindStartEnd(c.x);
    EXPECT_EQ(m.segStart, c.start);
    EXPECT_EQ(m.segEnd, c.end);
}

// A level on a splitter belongs to the segment on its right: 85 gives 85 to 170. The splitters may
// stand in reverse order, and a hidden one is no border, so with the first hidden level 20 gets 0
// to 170.
INSTANTIATE_TEST_SUITE_P(Cases, Segments,
                         ::testing::Values(SegmentCase{85, 170, true, true, 20, 0, 85},
                                           SegmentCase{85, 170, true, true, 85, 85, 170},
                                           SegmentCase{85, 170, true, true, 170, 170, 255},
                                           SegmentCase{170, 85, true, true, 100, 85, 170},
                                           SegmentCase{85, 170, false, true, 20, 0, 170},
                                           SegmentCase{85, 170, true, false, 200, 85, 255},
                                           SegmentCase{85, 170, false, false, 200, 0, 255}));

TEST(GammaSplitters, ShowingASplitterKeepsItsSideOfTheOther) {
    GammaModel m;
    m.setSplitterShown(0, false);
    m.x0 = 200;
    m.setSplitterShown(0, true);
    // At 200 the first splitter would reappear to the right of the second, at 170, so it is put 10
    // to its left: 160.
    EXPECT_EQ(m.x0, 160);
    m.x1 = 5;
    m.x0 = 3;
    m.setSplitterShown(0, true);
    // 3 is already left of 5, so the position is kept although the gap is smaller than 10.
    EXPECT_EQ(m.x0, 3);
    m.x0 = 250;
    m.setSplitterShown(1, true);
    // The second splitter, at 5, is on the wrong side of 250. Ten to the right would be 260, which
    // is limited to 255.
    EXPECT_EQ(m.x1, 255);
}

// One key press in a grid cell: the mode and the text before it, then the new text, the stored
// value and whether the cell still gets the key.
struct KeyCase {
    bool tenBit;
    const char* text;
    char key;
    const char* newText; // nullptr: unchanged
    int store;           // -1: nothing stored
    bool pass;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << (c.tenBit ? "10-bit" : "8-bit") << " \"" << c.text << "\" key '" << c.key << "'";
}

class GridKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(GridKeys, FollowTheCellRules) {
    const KeyCase& c = GetParam();
    GammaModel m;
    m.tenBit = c.tenBit;
    const GridKeyResult r = m.gridKey(c.text, c.key);
    EXPECT_EQ(r.passKey, c.pass);
    if (c.newText)
        EXPECT_EQ(r.text.value_or("<none>"), c.newText);
    else
        EXPECT_FALSE(r.text);
    // Stored values start at 0, so -1 can mean that nothing was stored without being mistaken for
    // a value.
    EXPECT_EQ(r.store.value_or(-1), c.store);
}

// A step up from the top wraps to 0, at 255 or 1023 by mode, while a step down from 0 stays at 0.
// Enter stores the limited value without giving a new text. Digits and backspace go on to the
// cell; letters and the minus sign are swallowed.
INSTANTIATE_TEST_SUITE_P(Cases, GridKeys,
                         ::testing::Values(KeyCase{false, "255", '.', "0", 0, false},
                                           KeyCase{false, "0", ',', "0", 0, false},
                                           KeyCase{false, "17", '<', "16", 16, false},
                                           KeyCase{false, "17", '>', "18", 18, false},
                                           // A typed value beyond the range is limited to it.
                                           KeyCase{false, "300", '\r', nullptr, 255, false},
                                           KeyCase{true, "1100", '\r', nullptr, 1023, false},
                                           KeyCase{true, "255", '.', "256", 256, false},
                                           KeyCase{true, "1023", '.', "0", 0, false},
                                           KeyCase{false, "12", '7', nullptr, -1, true},
                                           KeyCase{false, "12", '\b', nullptr, -1, true},
                                           KeyCase{false, "12", 'a', nullptr, -1, false},
                                           KeyCase{false, "12", '-', nullptr, -1, false}));

TEST(GammaGrid, StoringUpdatesTheTableOfTheModeAndTheEndValues) {
    GammaModel m;
    // Level 0 is also the start value of the curve, and level 255 its end value, so storing there
    // must update both places.
    m.gridStore(kGreen, 0, 12);
    EXPECT_EQ(m.tables.t8[kGreen][0], 12);
    EXPECT_EQ(m.startValues[kGreen], 12);
    m.gridStore(kGreen, 1, 12);
    EXPECT_EQ(m.tables.t10[kGreen][1], 4) << "8-bit edits leave the 10-bit table";
    m.tenBit = true;
    m.gridStore(kRed, 255, 1000);
    EXPECT_EQ(m.tables.t10[kRed][255], 1000);
    // A 10-bit edit also sets the 8-bit entry, 1000 / 4 = 250, and the end value follows in 8-bit
    // units.
    EXPECT_EQ(m.tables.t8[kRed][255], 250);
    EXPECT_EQ(m.endValues[kRed], 250);
    m.busy = true;
    m.gridStore(kRed, 5, 1);
    // The entry still holds the identity value, 4 * 5 = 20.
    EXPECT_EQ(m.tables.t10[kRed][5], 20) << "ignored while a transfer runs";
}

} // namespace
} // namespace zu::gamma
