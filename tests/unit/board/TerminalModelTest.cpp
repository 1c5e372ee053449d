/*
 * Exercises the terminal text model in two respects: its edits, with the limits on lines and
 * characters, and the deltas by which a view keeps up with it. A delta gathers whatever happened
 * since the last one was taken, so a view has to apply each of them, in order, to stay equal to
 * the model. Fixed tests pin down trimming and single deltas, and a seeded random run compares a
 * view with the model after mixed edits.
 */
#include "board/TerminalModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace zu {
namespace {

// What a view does with a delta: the contract the Qt pane follows.
void applyDelta(std::string& view, const TerminalModel::Delta& d) {
    // The order is part of the contract: cut the back, then the front, then append. These
    // assertions leave only this helper, not the calling test, but they stop erase from running
    // with a bad position.
    ASSERT_LE(d.removeBack, view.size());
    view.erase(view.size() - d.removeBack);
    ASSERT_LE(d.removeFront, view.size());
    view.erase(0, d.removeFront);
    view += d.append;
}

// Recomputes size, line count and current line from the full text, to catch cached values that
// drift after a trim or a deletion.
void expectConsistent(const TerminalModel& m) {
    const std::string t = m.text();
    EXPECT_EQ(m.size(), t.size());
    EXPECT_EQ(m.lineCount(), 1 + std::count(t.begin(), t.end(), '\n'));
    const auto lf = t.rfind('\n');
    EXPECT_EQ(m.currentLine(), lf == std::string::npos ? t : t.substr(lf + 1));
}

TEST(TerminalModel, EditsAtTheEnd) {
    TerminalModel m;
    m.appendText("abc\ndef");
    EXPECT_EQ(m.currentLine(), "def");
    m.clearCurrentLine();
    EXPECT_EQ(m.text(), "abc\n");
    m.deleteLastChar();
    EXPECT_EQ(m.currentLine(), "abc") << "deleting a line end joins the lines";
    m.newLine();
    m.appendText("x");
    EXPECT_EQ(m.text(), "abc\nx");
    expectConsistent(m);
    m.clearAll();
    EXPECT_EQ(m.text(), "");
    EXPECT_EQ(m.lineCount(), 1);
    // Deleting from an empty model is allowed and changes nothing.
    m.deleteLastChar();
    EXPECT_EQ(m.text(), "");
}

TEST(TerminalModel, AppendLineStandsOnALineOfItsOwn) {
    TerminalModel m;
    m.appendText("I2C[88]>");
    // The prompt line is unfinished, so a line break is put in first. The second call already
    // stands at a line start and adds just its own.
    m.appendLine("*DELAY 5 msec...");
    m.appendLine("");
    EXPECT_EQ(m.text(), "I2C[88]>\n*DELAY 5 msec...\n\n");
    EXPECT_EQ(m.currentLine(), "");
}

TEST(TerminalModel, TrimsTheFirstCharactersAboveTheLineLimit) {
    TerminalModel m;
    std::string lines;
    // 9999 ended lines plus the empty one after them make exactly 10000, which is still allowed.
    // The next line end goes over and triggers the trim, which counts characters and may cut into
    // a line.
    for (int i = 0; i < TerminalModel::kMaxLines - 1; ++i)
        lines += "line " + std::to_string(100000 + i) + "\n"; // 12 characters
    m.appendText(lines);
    EXPECT_EQ(m.text(), lines) << "10000 lines counting the empty last one";
    m.appendText("newest\n");
    const std::string all = lines + "newest\n";
    EXPECT_EQ(m.text(), all.substr(TerminalModel::kTrimChars)) << "one trim, below the limit";
    expectConsistent(m);
}

// Local lines (simulated script writes, the flash flows' messages) are held
// to the same limit as the board's text.
TEST(TerminalModel, EveryWayOfAddingTextKeepsTheLimit) {
    TerminalModel m;
    for (int i = 0; i < 3 * TerminalModel::kMaxLines; ++i) {
        m.appendLine("Simulation Data ==>88  010  55");
        ASSERT_LE(m.lineCount(), TerminalModel::kMaxLines) << "after line " << i;
    }
    // Takes the other route, text and line end added separately.
    for (int i = 0; i < 3 * TerminalModel::kMaxLines; ++i) {
        m.appendText("x");
        m.newLine();
    }
    EXPECT_LE(m.lineCount(), TerminalModel::kMaxLines);
    expectConsistent(m);
}

TEST(TerminalModel, EndlessLineIsBoundedByCharacters) {
    TerminalModel m;
    const std::string chunk(1'000'000, 'z');
    for (int i = 0; i < 5; ++i)
        m.appendText(chunk);
    EXPECT_LE(m.size(), TerminalModel::kMaxChars);
    // A trim takes kTrimChars at a time, so the size stays within that distance of the limit; a
    // lower value would mean that too much was cut.
    EXPECT_GT(m.size(), TerminalModel::kMaxChars - TerminalModel::kTrimChars);
    expectConsistent(m);
}

// The key property: whatever happens between frames, a view that applies
// every delta shows exactly the model's text.
class TerminalDeltaTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(TerminalDeltaTest, ViewFollowsModelThroughRandomEdits) {
    // The seed fixes the whole sequence, so a failing seed and step can be run again.
    std::mt19937 rng(GetParam());
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    TerminalModel m;
    std::string view;
    for (int step = 0; step < 4000; ++step) {
        // Values 9 to 11 reach the default branch, so about every fourth step takes a delta and
        // several edits usually pile up in between.
        switch (pick(12)) {
        case 0:
        case 1:
        case 2: {
            std::string run;
            const int len = 1 + pick(30);
            for (int k = 0; k < len; ++k)
                run += pick(6) == 0 ? '\n' : static_cast<char>('a' + pick(26));
            m.appendText(run);
            break;
        }
        case 3:
            // Deletes one to five characters, which can reach back into text the view already has.
            for (int k = pick(5); k >= 0; --k)
                m.deleteLastChar();
            break;
        case 4:
            m.clearCurrentLine();
            break;
        case 5:
            m.newLine();
            break;
        case 6:
            m.appendLine("local " + std::to_string(step));
            break;
        case 7:
            if (pick(40) == 0)
                m.clearAll();
            break;
        case 8:
            // Enough lines to pass the limit now and then.
            if (pick(20) == 0)
                m.appendText(std::string(2000 + pick(3000), '\n'));
            break;
        default: {
            const bool changed = m.hasDelta();
            const auto d = m.takeDelta();
            EXPECT_EQ(changed, !d.empty());
            applyDelta(view, d);
            ASSERT_EQ(view, m.text()) << "seed " << GetParam() << " step " << step;
            EXPECT_FALSE(m.hasDelta());
            break;
        }
        }
    }
    // The loop may end on an edit, so the last changes are fetched here.
    applyDelta(view, m.takeDelta());
    EXPECT_EQ(view, m.text());
    expectConsistent(m);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TerminalDeltaTest, ::testing::Values(1u, 2u, 3u, 17u, 4242u));

TEST(TerminalModel, DeltaOfEditsThatCancelOutStillResyncs) {
    TerminalModel m;
    m.appendText("abc");
    std::string view;
    applyDelta(view, m.takeDelta());
    m.deleteLastChar();
    m.appendText("X"); // same size, different text
    ASSERT_TRUE(m.hasDelta());
    const auto d = m.takeDelta();
    // Only the c has to go, since ab is still shared with the view. Comparing sizes alone would
    // miss this change.
    EXPECT_EQ(d.removeBack, 1u);
    EXPECT_EQ(d.append, "X");
    applyDelta(view, d);
    EXPECT_EQ(view, "abX");
}

TEST(TerminalModel, DeltaAfterTrimRemovesFromTheFront) {
    TerminalModel m;
    std::string lines;
    for (int i = 0; i < TerminalModel::kMaxLines - 1; ++i)
        lines += "123456789\n";
    m.appendText(lines);
    std::string view;
    applyDelta(view, m.takeDelta());
    // The view already holds the full 10000 lines, so this line end causes the trim. The delta
    // then cuts the front and sends just the new text.
    m.appendText("tail\n");
    const auto d = m.takeDelta();
    EXPECT_EQ(d.removeBack, 0u);
    EXPECT_EQ(d.removeFront, TerminalModel::kTrimChars);
    EXPECT_EQ(d.append, "tail\n");
}

TEST(TerminalModel, ShortTextAboveTheLineLimitGoesEntirely) {
    TerminalModel m;
    // 10000 line ends and four letters make 10001 lines but only 10004 characters, which one trim
    // removes completely. The model must end up empty, not cut past its end.
    m.appendText(std::string(TerminalModel::kMaxLines, '\n') + "tail");
    EXPECT_EQ(m.text(), "");
    EXPECT_EQ(m.lineCount(), 1);
}

} // namespace
} // namespace zu
