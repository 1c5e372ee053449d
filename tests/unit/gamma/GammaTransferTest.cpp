// Gamma traffic: the write sequences as line lists, the runner, and the read
// and the enable switch against the emulated chip's gamma RAM.
#include "gamma/GammaTransfer.h"

#include "BoardFakes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zu::gamma {
namespace {

// Keeps the command text alone, so that a sequence can be compared by index; pauses and progress
// are checked on the steps themselves.
std::vector<std::string> Lines(const std::vector<GammaStep>& steps) {
    std::vector<std::string> r;
    for (const auto& s : steps)
        r.push_back(s.line);
    return r;
}

GammaTables Gamma(double g) {
    GammaTables t;
    ApplyGamma(t, kAll, g);
    return t;
}

TEST(GammaWriteSteps, IdenticalTablesGoInOnePassOfTheRedTable) {
    const ChipParams chip = SelectChip(0); // QM7001
    const auto steps = GenericWriteSteps(chip, 0x88, Gamma(2.2), false, true);
    const auto lines = Lines(steps);
    // One page line, a select line, an index line and 256 values. Level i is therefore at index 3
    // + i.
    ASSERT_EQ(lines.size(), 1u + 2 + 256);
    EXPECT_EQ(lines[0], ") 88 ff 00\r");
    EXPECT_EQ(steps[0].pauseMs, 10);
    EXPECT_EQ(lines[1], ") 88 f0 e8\r");
    EXPECT_EQ(lines[2], ") 88 f1 00\r");
    // Gamma 2.2 gives 20 = 0x14 at level 1.
    EXPECT_EQ(lines[3 + 1], ") 88 f2 14\r"); // level 1: 20
    EXPECT_EQ(lines.back(), ") 88 f2 ff\r");
    // One line serves three colours, so progress counts three entries for each level: level 100
    // reports 300, on the same scale as a transfer in three passes.
    EXPECT_EQ(steps[3 + 100].progress, 300);
}

TEST(GammaWriteSteps, OneDifferentBlueEntryMakesThreePasses) {
    const ChipParams chip = SelectChip(0);
    GammaTables t = Gamma(1.0);
    // The change is at the last level of the last colour, so a comparison that stopped early would
    // still send one pass.
    t.t8[kBlue][255] = 254;
    const auto lines = Lines(GenericWriteSteps(chip, 0x88, t, false, false));
    ASSERT_EQ(lines.size(), 1u + 3 * 258);
    // The last argument is false here, so the select values are 09, 0a and 0b. With true the bits
    // of E0 are added, as in the e8 and e9 of the other tests.
    EXPECT_EQ(lines[1], ") 88 f0 09\r");
    EXPECT_EQ(lines[1 + 258], ") 88 f0 0a\r");
    EXPECT_EQ(lines[1 + 2 * 258], ") 88 f0 0b\r");
    EXPECT_EQ(lines.back(), ") 88 f2 fe\r");
}

TEST(GammaWriteSteps, TenBitEntriesGoHighBitsFirstAndLowBitsToTheNextRegister) {
    const ChipParams chip = SelectChip(1); // QM7002, page 1
    GammaTables t = Gamma(1.0);
    t.t10[kRed][7] = 1000;
    const auto steps = GenericWriteSteps(chip, 0x88, t, true, true);
    const auto lines = Lines(steps);
    // The 8-bit tables are equal, the 10-bit ones are not: three passes.
    ASSERT_EQ(lines.size(), 1u + 3 * (2 + 512));
    EXPECT_EQ(lines[0], ") 88 ff 01\r");
    EXPECT_EQ(lines[1], ") 88 f0 e9\r");
    // Level 7 starts 14 lines into the entries; 1000 = 0x3E8 goes out as 03, then e8.
    EXPECT_EQ(lines[3 + 14], ") 88 f2 03\r");
    EXPECT_EQ(lines[3 + 15], ") 88 f3 e8\r");
    EXPECT_EQ(steps[3 + 15].progress, 7);
    // The first half of a pair carries -1, meaning no progress to report. Only the second half
    // completes the entry and reports its number.
    EXPECT_EQ(steps[3 + 14].progress, -1);
}

TEST(GammaWriteSteps, TheSpecialSequenceSendsTheTenBitTables) {
    ChipParams previous = SelectChip(12);
    const ChipParams chip = SelectChip(4, &previous);
    EXPECT_EQ(chip.data, 0xE3) << "keeps the previous entry's registers";
    GammaTables t = Gamma(1.0);
    t.t10[kGreen][1] = 0x3A5;
    // The mode passed in is 8-bit, yet the 10-bit tables are sent: for a special chip the mode
    // does not choose the table.
    const auto steps = WriteSteps(chip, 0x8a, t, false, true);
    const auto lines = Lines(steps);
    const std::vector<std::string> head = {") 8A ff 0f\r", "b 8A 18 44 08\r", "b 8A 28 10 02\r",
                                           ") 8A 29 01\r", ") 8A 2b 01\r",    ") 8A 23 00\r",
                                           ") 8A 22 00\r", ") 8A 21 00\r",    ") 8A 20 00\r"};
    // Nine setup lines, then 512 lines for each colour and no select line between them. Level i of
    // colour c starts at 9 + 2 * (256 * c + i).
    ASSERT_EQ(lines.size(), head.size() + 3 * 512);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), lines.begin()));
    EXPECT_EQ(lines[9], ") 8a 24 00\r");
    EXPECT_EQ(lines[10], ") 8a 25 00\r");
    // Here the low byte goes first, the reverse of the generic order: 0x3A5 is sent as a5 to
    // register 24 and 03 to 25. Green level 1 is entry 256 + 1 = 257.
    EXPECT_EQ(lines[9 + 2 * 257], ") 8a 24 a5\r");
    EXPECT_EQ(lines[9 + 2 * 257 + 1], ") 8a 25 03\r");
    EXPECT_EQ(steps[9 + 2 * 257 + 1].progress, 257);
}

TEST(GammaWriteRunner, StopsAfterTheEntryInProgressWhenCancelled) {
    const auto steps = GenericWriteSteps(SelectChip(0), 0x88, Gamma(1.0), false, true);
    std::vector<std::string> sent;
    std::atomic<bool> cancel{false};
    int last = -1;
    const WriteResult r = RunWriteSteps(
        steps,
        [&](const std::string& l) {
            sent.push_back(l);
            return true;
        },
        [](int) {}, cancel,
        [&](int p) {
            last = p;
            // In a single pass progress grows by 3 for each level, so 30 is reported for level 10.
            // The flag is set inside the callback, and the runner must notice it before it sends
            // level 11.
            if (p == 30)
                cancel = true;
        });
    EXPECT_EQ(r.end, TransferEnd::Cancelled);
    EXPECT_EQ(last, 30);
    // Three setup lines and levels 0 to 10 make 14.
    EXPECT_EQ(sent.size(), 3u + 11);
}

TEST(GammaWriteRunner, StopsWhenTheBoardDoesNotAnswer) {
    const auto steps = GenericWriteSteps(SelectChip(0), 0x88, Gamma(1.0), false, true);
    int n = 0;
    std::atomic<bool> cancel{false};
    const WriteResult r = RunWriteSteps(
        steps, [&](const std::string&) { return ++n < 5; }, [](int) {}, cancel, {});
    EXPECT_EQ(r.end, TransferEnd::NoAnswer);
    EXPECT_EQ(r.failedLine, ") 88 f2 01\r");
    EXPECT_EQ(n, 5);
}

// The chip with its gamma controller, in-process.
sim::MonitorConfig ChipWithGamma(const char* name, int bits = 0) {
    sim::MonitorConfig c = test::Chip(2);
    c.gamma = sim::FindGammaChip(name, bits);
    return c;
}

// A chip by name, and the mode its tables are sent in.
struct RoundTrip {
    const char* chip;
    bool tenBit;
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.chip << (c.tenBit ? " 10-bit" : " 8-bit");
}

class GammaRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Writes through the engine to the emulated board, compares the gamma RAM entry by entry, then
// reads the tables back. Looking at the RAM in between keeps a writer and a reader with the same
// mistake from hiding each other's error.
TEST_P(GammaRoundTrip, WhatIsWrittenIsInTheGammaRamAndReadsBack) {
    const RoundTrip& c = GetParam();
    test::Bench b(ChipWithGamma(c.chip, c.tenBit ? 10 : 8));
    const ChipParams chip = SelectChip(*FindChip(c.chip));
    GammaTables t = Gamma(2.2);
    ApplyGamma(t, kGreen, 0.5);
    // This entry makes blue differ from red, so mixing up those two colours is noticed. The two
    // depths agree: 1023 / 4 = 255.
    t.t10[kBlue][9] = 1023;
    t.t8[kBlue][9] = 255;

    std::atomic<bool> cancel{false};
    const WriteResult w = RunWriteSteps(
        WriteSteps(chip, 0x88, t, c.tenBit, true),
        [&](const std::string& l) { return b.engine.SendCommand(l); },
        [&](int ms) { b.pump.sleepMs(ms); }, cancel, {});
    ASSERT_EQ(w.end, TransferEnd::Finished);
    const sim::GammaRam* ram = b.port.board.gamma();
    // A special chip holds 10-bit entries in either mode, so the expected table and the mode of
    // the read follow the chip as well as the parameter.
    const bool ten = c.tenBit || chip.special;
    for (int col = 0; col < kColours; ++col)
        for (int i = 0; i < kLevels; ++i)
            ASSERT_EQ(ram->entry(col, i), ten ? t.t10[col][i] : t.t8[col][i])
                << "colour " << col << " level " << i;

    GammaLink link{b.engine, b.ring, b.pump, 0x88};
    // The callback runs once for each entry and its result tells the read to go on. Three colours
    // of 256 levels give 768 calls.
    int entries = 0;
    const ReadResult r =
        ReadGammaTables(link, chip, ten, true, GammaTables{}, [&](int) { return ++entries > 0; });
    ASSERT_EQ(r.end, TransferEnd::Finished);
    EXPECT_EQ(entries, 768);
    if (ten) {
        EXPECT_EQ(r.tables.t10, t.t10);
        for (int i = 0; i < kLevels; ++i)
            EXPECT_EQ(r.tables.t8[kGreen][i], t.t10[kGreen][i] / 4);
    } else {
        EXPECT_EQ(r.tables.t8, t.t8);
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, GammaRoundTrip,
                         ::testing::Values(RoundTrip{"QM7001", false}, RoundTrip{"QM7002", true},
                                           RoundTrip{"QM7011", true}, RoundTrip{"QM7012,13", false},
                                           RoundTrip{"Others", true}, RoundTrip{"QM7005", true}));

TEST(GammaRead, SendsTheReadSequenceOfTheTenBitMode) {
    test::Bench b(ChipWithGamma("QM7002"));
    GammaLink link{b.engine, b.ring, b.pump, 0x88};
    int entries = 0;
    // The second call returns false, so the read ends after two entries. Each entry sends its own
    // index and then reads the high and the low register, which is why index 00 appears twice:
    // once in the setup and once for level 0.
    ReadGammaTables(link, SelectChip(1), true, false, GammaTables{},
                    [&](int) { return ++entries < 2; });
    const std::vector<std::string> expected = {") 88 ff 01\r", ") 88 f0 05\r", ") 88 f1 00\r",
                                               ") 88 f1 00\r", "( 88 f2\r",    "( 88 f3\r",
                                               ") 88 f1 01\r", "( 88 f2\r",    "( 88 f3\r"};
    EXPECT_EQ(b.port.lines, expected);
}

TEST(GammaRead, ABoardThatFallsSilentStopsTheReadAndKeepsTheTables) {
    test::Bench b(ChipWithGamma("QM7001"));
    // The board goes quiet after the setup and some entries have passed, so the read already holds
    // new values when it fails. It must still return the tables it was given, not a mixture.
    b.port.silentAfterLines = 40;
    GammaLink link{b.engine, b.ring, b.pump, 0x88};
    const GammaTables before = Gamma(1.0);
    const ReadResult r =
        ReadGammaTables(link, SelectChip(0), false, true, before, [](int) { return true; });
    EXPECT_EQ(r.end, TransferEnd::NoAnswer);
    EXPECT_EQ(r.reg, 0xF2);
    EXPECT_EQ(r.tables, before);
    EXPECT_LT(b.port.lines.size(), 45u) << "nothing more is sent after the first silence";
}

TEST(GammaRead, AStaleRingEntryOfTheSameRegisterIsNotTheAnswer) {
    test::Bench b(ChipWithGamma("QM7001"));
    // E0 in the ring would mean that gamma is enabled. With the reply dropped, this old entry is
    // the only one for the register, and taking it would report a state the board never sent.
    b.ring.store(0x88, 0xF0, 0xE0);
    b.port.dropReply = [](const std::string& l) { return l.rfind("( 88 f0", 0) == 0; };
    GammaLink link{b.engine, b.ring, b.pump, 0x88};
    EXPECT_FALSE(ReadWithWait(link, 0xF0));
    // The result must be empty, meaning unknown; a switched-off gamma is a value of false, which
    // is something else.
    EXPECT_FALSE(ReadGammaEnable(link, SelectChip(0)));
}

TEST(GammaEnable, SwitchesAndReadsTheEnableBits) {
    test::Bench b(ChipWithGamma("QM7002"));
    GammaLink link{b.engine, b.ring, b.pump, 0x88};
    const ChipParams chip = SelectChip(1);
    // Compared as optionals, because a bare truth test would accept false inside an optional as
    // success.
    EXPECT_EQ(ReadGammaEnable(link, chip), std::optional<bool>(false));
    EXPECT_TRUE(SetGammaEnable(link, chip, true));
    // Checked in the emulated chip itself, so the switch is proved without relying on the read
    // that follows.
    EXPECT_EQ(b.port.board.gamma()->controlValue(), 0xE0);
    EXPECT_EQ(ReadGammaEnable(link, chip), std::optional<bool>(true));
    EXPECT_TRUE(SetGammaEnable(link, chip, false));
    EXPECT_EQ(b.port.linesStartingWith(") 88 f0").back(), ") 88 f0 00\r");
    EXPECT_EQ(ReadGammaEnable(link, chip), std::optional<bool>(false));
}

} // namespace
} // namespace zu::gamma
