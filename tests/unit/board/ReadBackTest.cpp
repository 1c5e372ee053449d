// The one read-back wait and the one agreement rule, policy by policy.
#include "board/ReadBack.h"

#include "Fakes.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace zu {
namespace {

using test::FakePump;

// Rows must list these in rising order of time, because the test stops at the first one that is
// not yet due.
struct Stored {
    int atMs; // stored when the fake clock reaches this
    int device, index, value;
};

// One scripted run of a wait: what the far end stores and when, and what the wait must then return
// and leave marked in the ring.
struct WaitCase {
    const char* name;
    ReadBackPolicy policy;
    std::vector<Stored> entries;
    std::optional<int> value; // of the answer for 88[10]
    ReadBackEnd end;
    int takenMarks; // entries marked taken afterwards
};

void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.name;
}

class Waits : public ::testing::TestWithParam<WaitCase> {};

// Runs on the fake clock, so no real time passes. The policy, the scripted entries and the
// expected marks come from the row; the register waited for is the same throughout.
TEST_P(Waits, AnswerAsTheirPolicySays) {
    const WaitCase& c = GetParam();
    ReplyRing ring;
    FakePump pump;
    ring.store(0x88, 0x10, 0x01); // before the command: never the answer
    // Created after the entry above is stored, since a wait looks at what arrives from this point
    // on. That entry matches 88[10] as well, so a wait starting at the beginning of the ring would
    // return 1.
    ReadBack readBack(ring, pump);
    std::size_t next = 0;
    auto storeDue = [&] {
        for (; next < c.entries.size() && c.entries[next].atMs <= pump.now; ++next)
            ring.store(c.entries[next].device, c.entries[next].index, c.entries[next].value);
    };
    // Entries due at 0 ms must be in the ring before the wait begins, because the kStored policy
    // looks once and does not give the pump a chance to store them.
    storeDue();
    pump.onWait = storeDue;
    std::vector<int> seen;
    const ReadBackResult r =
        readBack.wait(c.policy, ReadBack::Register(0x88, 0x10),
                      [&](int pos, const ReplyEntry&) { seen.push_back(pos); });
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(r.entry ? std::optional<int>(r.entry->value) : std::nullopt, c.value);
    // Counts over the whole ring, so marking the old entry from before the wait would show up here
    // as well.
    int taken = 0;
    for (int p = 0; p < ring.writePos(); ++p)
        taken += ring.entry(p).taken;
    EXPECT_EQ(taken, c.takenMarks);
    // Just the policies that take entries in turn report them to the callback; the newest-entry
    // policy marks nothing and is not held to this.
    if (c.policy.take == ReadBackTake::InTurn) {
        EXPECT_EQ(int(seen.size()), c.takenMarks) << "every entry taken is seen";
    }
    if (c.end == ReadBackEnd::IdleLimit) {
        EXPECT_GE(pump.now, c.policy.idleLimitMs);
    }
}

// The panel row takes 88[11], 8A[10] and then 88[10]=7, which makes three marks; the 8 stored in
// the same step stays for a later wait. The gamma policy sees 7 and 9 arrive together and returns
// 9. An answer after 50 ms, well within the panel's 100 ms, is already too late for it.
INSTANTIATE_TEST_SUITE_P(
    Table, Waits,
    ::testing::Values(
        WaitCase{"PanelTakesEveryEntryUpToItsAnswer",
                 readback::kPanel,
                 {{0, 0x88, 0x11, 5}, {3, 0x8A, 0x10, 6}, {7, 0x88, 0x10, 7}, {7, 0x88, 0x10, 8}},
                 7,
                 ReadBackEnd::Matched,
                 3},
        WaitCase{"PanelGivesUpAfterItsIdleLimit",
                 readback::kPanel,
                 {{0, 0x88, 0x11, 5}, {150, 0x88, 0x10, 7}},
                 {},
                 ReadBackEnd::IdleLimit,
                 1},
        WaitCase{"StoredOnlyLooksAtWhatIsThere",
                 readback::kStored,
                 {{1, 0x88, 0x10, 7}},
                 {},
                 ReadBackEnd::IdleLimit,
                 0},
        WaitCase{"StoredFindsItsAnswerAmongOthers",
                 readback::kStored,
                 {{0, 0x88, 0x12, 1}, {0, 0x88, 0x10, 7}},
                 7,
                 ReadBackEnd::Matched,
                 2},
        WaitCase{"GammaTakesTheNewestAndMarksNothing",
                 readback::kGamma,
                 {{2, 0x88, 0x10, 7}, {2, 0x88, 0x10, 9}, {2, 0x88, 0x11, 3}},
                 9,
                 ReadBackEnd::Matched,
                 0},
        WaitCase{"GammaGivesUpSooner",
                 readback::kGamma,
                 {{50, 0x88, 0x10, 7}},
                 {},
                 ReadBackEnd::IdleLimit,
                 0}),
    [](const auto& info) { return info.param.name; });

// The matching answer is already in the ring, yet the stop wins: it is asked before an entry is
// taken, so the position stays at 0 and the answer can still be read.
TEST(ReadBack, AStopEndsTheWaitBeforeTheNextEntry) {
    ReplyRing ring;
    FakePump pump;
    ReadBack readBack(ring, pump);
    ring.store(0x88, 0x10, 7);
    const ReadBackResult r =
        readBack.wait(readback::kPanel, ReadBack::Register(0x88, 0x10), {}, [] { return true; });
    EXPECT_EQ(r.end, ReadBackEnd::Stopped);
    EXPECT_FALSE(r.entry);
    EXPECT_EQ(readBack.position(), 0) << "nothing taken";
}

TEST(ReadBack, IdleTimeIsCountedOnTheClock) {
    // A loaded machine: each 1 ms step takes 30 ms. The wait still ends after
    // 100 ms, not after 100 steps; a step that takes no time counts 1 ms.
    for (const int stepMs : {30, 0}) {
        ReplyRing ring;
        FakePump pump;
        ReadBack readBack(ring, pump);
        int steps = 0;
        pump.onWait = [&] {
            ++steps;
            // FakePump::waitFor has already added the 1 ms asked for, so this brings the step to
            // 30 ms in all, or takes it back to 0.
            pump.now += stepMs - 1;
        };
        const ReadBackResult r = readBack.wait(readback::kPanel, ReadBack::Register(0x88, 0x10));
        EXPECT_EQ(r.end, ReadBackEnd::IdleLimit);
        // Three steps make 90 ms and the fourth 120, past the limit of 100. With a clock that
        // stands still, the minimum of 1 ms per step is what ends the loop, after 100 steps.
        EXPECT_EQ(steps, stepMs ? 4 : 100) << stepMs;
    }
}

// The optional first value is a read-back the caller already has; it counts towards agreement but
// not towards the number of reads made.
struct AgreeCase {
    const char* name;
    AgreePolicy policy;
    std::vector<std::optional<int>> reads;
    std::optional<int> first;
    std::optional<int> value;
    int readsMade;
};

void PrintTo(const AgreeCase& c, std::ostream* os) {
    *os << c.name;
}

class Agreement : public ::testing::TestWithParam<AgreeCase> {};

TEST_P(Agreement, CountsAValueOnlyOnceEnoughReadBacksGaveIt) {
    const AgreeCase& c = GetParam();
    std::size_t n = 0;
    // Once the list is used up the reader answers nothing, and the count no longer rises. The
    // empty argument means that no give-up question is asked.
    const AgreedRead r = ReadAgreed(
        c.policy,
        [&]() -> std::optional<int> { return n < c.reads.size() ? c.reads[n++] : std::nullopt; },
        {}, c.first);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(int(n), c.readsMade);
}

// kPageRegister wants two equal answers in a row within four reads, so 5, 6, 5, 7 fails, though a
// read without an answer leaves the row intact. kRegister accepts two equal answers anywhere among
// five reads; in the failing row the sixth value is never fetched. kDump wants three equal ones,
// not necessarily adjacent: 5, 5, 6, 5 agrees at the fourth.
INSTANTIATE_TEST_SUITE_P(
    Table, Agreement,
    ::testing::Values(
        AgreeCase{"TwoInARow", agree::kPageRegister, {5, 5, 9}, {}, 5, 2},
        AgreeCase{"AnUnansweredReadDoesNotBreakTheRow", agree::kPageRegister, {5, {}, 5}, {}, 5, 3},
        AgreeCase{
            "InARowAnEarlierValueDoesNotCount", agree::kPageRegister, {5, 6, 5, 7}, {}, {}, 4},
        AgreeCase{"AnyTwoOfFive", agree::kRegister, {5, 6, 5}, {}, 5, 3},
        AgreeCase{"TheReadBackAtHandCounts", agree::kRegister, {6, 5}, 5, 5, 2},
        AgreeCase{"NeverAgreeing", agree::kRegister, {1, 2, 3, 4, 6, 5}, {}, {}, 5},
        AgreeCase{"ADumpWantsThree", agree::kDump, {5, 5, 6, 5}, {}, 5, 4}),
    [](const auto& info) { return info.param.name; });

// The reads give 1 and 2, which do not agree, and the third is refused before it is made. The
// result has no value but still reports that the board answered, which tells disagreement from
// silence.
TEST(Agreement, GiveUpIsAskedBeforeEveryRead) {
    int reads = 0;
    const AgreedRead r = ReadAgreed(
        agree::kRegister, [&]() -> std::optional<int> { return ++reads; },
        [&] { return reads >= 2; });
    EXPECT_FALSE(r.value);
    EXPECT_TRUE(r.answered);
    EXPECT_EQ(reads, 2);
}

} // namespace
} // namespace zu
