// Lines, answers, the vendor table, the erase plans and the test window's
// command table.
#include "firmware/SpiFlash.h"

#include <gtest/gtest.h>

namespace zu {
namespace {

// The monitor's lines are compared to the last character, with digit counts and letter case. The
// second argument of SpiReadLine sets the width of the count: (3, 2) gives "03", (1, 1) gives "1".
// CrcLine pads 0x1234 to six digits but writes 0x10000 with five. The "spi" and "spib" lines put
// the command in lower case, while address bytes are in upper case, as in "12 AB 00".
TEST(SpiFlashLines, AreBuiltExactly) {
    const struct {
        std::string got, want;
    } cases[] = {
        {SpiSelectLine(true), "s 0\r"},
        {SpiSelectLine(false), "s 1\r"},
        {SpiSendLine({0xD8, 0x01, 0x00, 0x00}), "a D8 01 00 00\r"},
        {SpiSendLine({0x06}), "a 06\r"},
        {SpiReadLine(1, 1), "q 1\r"},
        {SpiReadLine(3, 2), "q 03\r"},
        {SpiReadLine(8, 2), "q 08\r"},
        {AddrLine(0x01F000), "addr 01F000\r"},
        {CrcLine(0x020000, 0x10000), "crc 020000 10000\r"},
        {CrcLine(0x030000, 0x1234), "crc 030000 001234\r"},
        {IspSpiLine(3, {0x9F}), "spi 3 9f\r"},
        {IspSpiLine(0, {0x06}), "spi 00 06\r"},
        {IspSpiLine(1, {0x05}), "spi 1 05\r"},
        {IspSpiLine(0, {0xC7}), "spi 00 c7\r"},
        {IspEraseLine(0xD8, 0x12AB00), "spib 00 d8 12 AB 00\r"},
        {IspEraseLine(0x20, 0x001000), "spib 00 20 00 10 00\r"},
        {IspEraseLine(0x52, 0x008000), "spib 00 52 00 80 00\r"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

// The second argument is the number of values wanted. Fewer give nullopt and not a short vector,
// so a caller can't mistake half an answer for a whole one.
TEST(SpiFlashLines, AnswersAreReadOnlyWhenComplete) {
    using Bytes = std::vector<std::uint8_t>;
    EXPECT_EQ(ParseSpiReadAnswer("<R>SPI=EF 40 18", 3), (Bytes{0xEF, 0x40, 0x18}));
    EXPECT_EQ(ParseSpiReadAnswer("<R>SPI=03", 1), (Bytes{0x03}));
    EXPECT_EQ(ParseSpiReadAnswer("<R>SPI=EF 40", 3), std::nullopt) << "a byte missing";
    EXPECT_EQ(ParseSpiReadAnswer("q 03", 3), std::nullopt) << "the echo, no answer";
    EXPECT_EQ(ParseSpiReadAnswer("<R>SPI=ZZ", 1), std::nullopt);
    EXPECT_EQ(ParseIspAnswer("<R>SPI[9f]= EF 40 18", 3), (Bytes{0xEF, 0x40, 0x18}));
    // Any monitor's line with the values in place, not only our emulator's.
    EXPECT_EQ(ParseIspAnswer("SPI data  = EF 40 18", 3), (Bytes{0xEF, 0x40, 0x18}));
    // The values are found by their place, not by the text before them. In this line, as in the
    // bracketed ones, the first digit stands at index 12, and further values follow three
    // characters apart.
    EXPECT_EQ(ParseIspAnswer("spi answer: 02", 1), (Bytes{0x02}));
    EXPECT_EQ(ParseIspAnswer("<R>SPI[05]= 2", 1), std::nullopt) << "two digits at each place";
    EXPECT_EQ(ParseIspAnswer("<R>SPI[9f]= EF 40", 3), std::nullopt) << "a value missing";
    EXPECT_EQ(ParseIspAnswer("<R>SPI[9f]= EF4 0 18", 1), std::nullopt) << "a word, not a value";
    EXPECT_EQ(ParseIspAnswer("spi 3 9f", 3), std::nullopt);
    EXPECT_EQ(ParseIspAnswer("Unknown command", 1), std::nullopt) << "an 'a' at 12 is no value";

    // The digits may be in either case, and leading zeros may be missing, as in the [0] below. The
    // closing bracket is required: without it a cut-off value would pass for a shorter one.
    EXPECT_EQ(ParseCrcAnswer("CRC = [1A2b]"), 0x1A2B);
    EXPECT_EQ(ParseCrcAnswer("xx CRC = [0]"), 0);
    EXPECT_EQ(ParseCrcAnswer("CRC = [1A2"), std::nullopt) << "cut short";
    EXPECT_EQ(ParseCrcAnswer("CRC = [1A2B3]"), std::nullopt) << "not a CRC-16";
    EXPECT_EQ(ParseCrcAnswer("CRC = []"), std::nullopt);
    EXPECT_EQ(ParseCrcAnswer("crc 000000 10000"), std::nullopt);
}

// Only 0x00 and 0xFF are failures, the values read when the data line stays low or high. An
// unlisted code gets a general name and no failure. -1 has to be judged as an int: narrowed to a
// byte it would become 0xFF and turn into the "not found" failure.
TEST(SpiFlashVendors, NameOrFail) {
    const struct {
        int code;
        const char* text;
        bool failure;
    } cases[] = {
        {0x01, "Spansion SPI flash", false},
        {0x1C, "EON SPI flash", false},
        {0x1F, "Atmel SPI flash", false},
        {0x20, "STM SPI flash", false},
        {0x9D, "Chingis Technology SPI flash", false},
        {0xC2, "Macronix SPI flash", false},
        {0xEF, "Winbond SPI flash", false},
        {0x00, "SPI flash interface error", true},
        {0xFF, "No SPI flash is found.", true},
        {0x42, "Unknown SPI flash", false},
        {-1, "Unknown SPI flash", false},
    };
    for (const auto& c : cases) {
        const FlashVendor v = JudgeManufacturer(c.code);
        EXPECT_EQ(v.text, c.text) << c.code;
        EXPECT_EQ(v.failure, c.failure) << c.code;
    }
}

// "S@address" for a sector, "B@address" for a block, with the command.
std::vector<std::string> Ops(const std::vector<EraseOp>& ops) {
    std::vector<std::string> out;
    char buf[32];
    for (const EraseOp& op : ops) {
        std::snprintf(buf, sizeof buf, "%c%02X@%06X", op.block ? 'B' : 'S', op.command, op.address);
        out.push_back(buf);
    }
    return out;
}

struct PlanCase {
    // Becomes part of the test's name, so it may hold only letters and digits and must differ from
    // the other cases.
    const char* name;
    EraseOption option;
    // The block size comes first, then the sector size.
    EraseSizes sizes;
    // Index, start and size of each bank; the end is start + size, exclusive.
    std::vector<FlashBank> banks;
    std::vector<std::string> want;
};

class ErasePlans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ErasePlans, GiveTheseErases) {
    const PlanCase& c = GetParam();
    // The vectors are compared in order, so a plan with the right erases in another sequence fails
    // too.
    EXPECT_EQ(Ops(ErasePlan(c.option, c.banks, c.sizes)), c.want);
}

// In the first case the bank runs from 0x1F000 to 0x31000: one sector reaches the 64 KiB boundary,
// a whole block fits at 0x20000, and a sector covers the last 0x1000 bytes. In
// BlockUnalignedStartsBelow the end is 0x28000, so the block at 0x20000 is needed as well. The 32
// KiB cases use command 0x52 for a block or a sector, by size. SharedBlockErasedOnce has two banks
// inside the first 64 KiB; a second erase would only repeat the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErasePlans,
    ::testing::Values(PlanCase{"SectorMixesSectorsAndBlocks",
                               EraseOption::Sector,
                               {0x10000, 0x1000},
                               {{0, 124 * 1024, 72 * 1024}},
                               {"S20@01F000", "BD8@020000", "S20@030000"}},
                      PlanCase{"BlockAligned",
                               EraseOption::Block,
                               {0x10000, 0x1000},
                               {{0, 0x20000, 0x20000}},
                               {"BD8@020000", "BD8@030000"}},
                      // The bank's first block is the one that holds its start, and its
                      // last byte is covered.
                      PlanCase{"BlockUnalignedStartsBelow",
                               EraseOption::Block,
                               {0x10000, 0x1000},
                               {{0, 0x018000, 0x10000}},
                               {"BD8@010000", "BD8@020000"}},
                      PlanCase{"Block32KUses52",
                               EraseOption::Block,
                               {0x8000, 0x1000},
                               {{0, 0x004000, 0x9000}},
                               {"B52@000000", "B52@008000"}},
                      PlanCase{"Sector32KUses52",
                               EraseOption::Sector,
                               {0x10000, 0x8000},
                               {{0, 0x008000, 0x18000}},
                               {"S52@008000", "BD8@010000"}},
                      PlanCase{"SectorOnlySmallBank",
                               EraseOption::Sector,
                               {0x10000, 0x1000},
                               {{0, 0x010800, 0x100}},
                               {"S20@010000"}},
                      PlanCase{"SharedBlockErasedOnce",
                               EraseOption::Block,
                               {0x10000, 0x1000},
                               {{0, 0, 0x100}, {1, 0x8000, 0x100}},
                               {"BD8@000000"}},
                      PlanCase{
                          "FullChip", EraseOption::FullChip, {}, {{0, 0, 0x100}}, {"SC7@000000"}},
                      PlanCase{"NoErase", EraseOption::None, {}, {{0, 0, 0x100}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpiFlashBanks, OnlyEnabledBanksWithDataAreProgrammed) {
    MergeState m;
    // Bank 1 has data but is off, and bank 2 is on but has size 0, so 0 and 3 are left.
    m.bankEnable = {1, 0, 1, 1, 0, 0, 0, 0};
    m.bankStart = {0, 0x10000, 0x20000, 0x30000, 0, 0, 0, 0};
    m.bankSize = {0x100, 0x100, 0, 0x1800, 0, 0, 0, 0};
    const auto banks = BanksToProgram(m);
    ASSERT_EQ(banks.size(), 2u);
    EXPECT_EQ(banks[0].index, 0);
    // index is the bank's place in MergeState, not in the returned list, where this bank is
    // second.
    EXPECT_EQ(banks[1].index, 3);
    EXPECT_EQ(banks[1].end(), 0x31800u);
}

TEST(SpiFlashWrites, StartAtTheAddressTheAddrLineCarries) {
    EXPECT_EQ(BankWriteSpan({0, 0x20000, 0x20000}), (WriteSpan{0x20000, 0x20000}));
    // The start moves down from 0x20345 to 0x20000, and the length grows by the same 0x345 to
    // 0x445. The end stays at 0x20445, so no byte of the bank is lost.
    EXPECT_EQ(BankWriteSpan({0, 0x20345, 0x100}), (WriteSpan{0x20000, 0x445}));
}

TEST(SpiFlashChangedOnly, UnitsWindowsAndWrites) {
    // Bank 0 ends at 0x21800 and so touches three 64 KiB blocks; bank 1 lies in a block of its
    // own.
    const std::vector<FlashBank> banks = {{0, 0x0800, 0x21000}, {1, 0x40000, 0x100}};
    const auto blocks = CompareUnits(EraseOption::Block, banks, {});
    EXPECT_EQ(Ops(blocks),
              (std::vector<std::string>{"BD8@000000", "BD8@010000", "BD8@020000", "BD8@040000"}));
    // Even without an erase there have to be units to compare; here they are sectors. 0x1800 to
    // 0x2800 touches two of them, each only in part.
    EXPECT_EQ(Ops(CompareUnits(EraseOption::None, {{0, 0x1800, 0x1000}}, {})),
              (std::vector<std::string>{"S20@001000", "S20@002000"}));
    EXPECT_EQ(CompareUnits(EraseOption::FullChip, banks, {}).size(), 4u) << "64 KiB units";
    EXPECT_EQ(Ops(CompareUnits(EraseOption::Sector, {{0, 0xF800, 0x1000}}, {0x10000, 0x1000})),
              (std::vector<std::string>{"S20@00F000", "S20@010000"}))
        << "sectors, even where a block would fit";
    // Sectors that make up a whole block are erased as that block.
    std::vector<EraseOp> sectors;
    // Seventeen sectors: the first sixteen fill the block at 0x10000, and the one at 0x20000 is
    // left over.
    for (std::uint32_t a = 0x10000; a < 0x21000; a += 0x1000)
        sectors.push_back({a, 0x1000, 0x20, false});
    EXPECT_EQ(Ops(CoalesceErases(sectors, {0x10000, 0x1000})),
              (std::vector<std::string>{"BD8@010000", "S20@020000"}));
    // Takes out the sector at 0x13000. A block erase would now wipe a sector that isn't on the
    // list, so the other sixteen must stay as they are.
    sectors.erase(sectors.begin() + 3);
    EXPECT_EQ(CoalesceErases(sectors, {0x10000, 0x1000}).size(), sectors.size());

    // A 64 KiB unit is split into two windows of 32 KiB that meet at 0x18000.
    const auto w = UnitWindows(blocks[1]);
    EXPECT_EQ(w[0].address, 0x10000u);
    EXPECT_EQ(w[0].length, 0x8000u);
    EXPECT_EQ(w[1].address, 0x18000u);
    EXPECT_EQ(w[1].length, 0x8000u);

    // Changed: the first two blocks (one run) and the last bank's block.
    const auto spans = ChangedWriteSpans(banks, {blocks[1], blocks[0], blocks[3]});
    EXPECT_EQ(spans, (std::vector<WriteSpan>{{0x0000, 0x20000}, {0x40000, 0x100}}));
    EXPECT_EQ(ChangedWriteSpans(banks, {blocks[2]}), (std::vector<WriteSpan>{{0x20000, 0x1800}}));
    EXPECT_TRUE(ChangedWriteSpans(banks, {}).empty());
}

TEST(SpiTestWindow, CommandTableFillsAddressesAndLengths) {
    const auto& t = SpiTestCommands();
    ASSERT_EQ(t.size(), 13u);
    EXPECT_STREQ(t[kSpiTestJedecItem].name, "JEDEC ID");
    EXPECT_EQ(t[kSpiTestJedecItem].readLength, 3);
    for (const auto& c : t)
        EXPECT_EQ(static_cast<int>(c.bytes.size()), c.writeLength) << c.name;
    // The address bytes go in behind the command byte. In the next check the four data bytes after
    // the address stay zero.
    EXPECT_EQ(SpiTestCommandBytes(11, 0x01, 0x00, 0x00),
              (std::vector<std::uint8_t>{0x03, 0x01, 0x00, 0x00}));
    EXPECT_EQ(SpiTestCommandBytes(12, 1, 2, 3),
              (std::vector<std::uint8_t>{0x02, 1, 2, 3, 0, 0, 0, 0}));
    EXPECT_EQ(SpiTestCommandBytes(8, 1, 2, 3), (std::vector<std::uint8_t>{0x90, 0, 0, 0}))
        << "the ID read takes no address";
    EXPECT_EQ(SpiTestLength("3"), 3);
    // Text that is no number counts as 1, while numbers are held between 0 and 8.
    EXPECT_EQ(SpiTestLength("x"), 1);
    EXPECT_EQ(SpiTestLength("12"), 8);
    EXPECT_EQ(SpiTestLength("-4"), 0);
}

} // namespace
} // namespace zu
