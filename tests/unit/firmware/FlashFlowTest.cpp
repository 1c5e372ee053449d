// The SPI Direct and MCU-ISP flows end to end against the emulated board:
// what lands in its flash, the lines it saw, and the faults.
#include "FlashRig.h"

#include "firmware/FirmwareTexts.h"

#include <gtest/gtest.h>

namespace zu {
namespace {

using test::FlashRig;
using test::MergedImage;
using test::Pattern;

// The flash holds the merged image over every bank's write span.
::testing::AssertionResult FlashHoldsBanks(const FlashRig& rig, const MergeState& m) {
    // The write span starts at or before the bank, so the bytes between the rounded start and the
    // bank are compared too. For a bank at 050345 the walk starts at 050000, where the merged
    // image holds FF up to the first data byte.
    for (const FlashBank& b : BanksToProgram(m)) {
        const WriteSpan s = BankWriteSpan(b);
        for (std::uint32_t a = s.flashAddress; a < b.end(); ++a)
            if (rig.flash()[a] != m.image[a])
                return ::testing::AssertionFailure() << "first difference at " << std::hex << a;
    }
    return ::testing::AssertionSuccess();
}

// Short erase times keep the emulated waits small. The sector, 32 KiB and chip times replace
// whatever the caller has set, while the other fields, such as the ID bytes and the faults, pass
// through.
sim::MonitorConfig Board(sim::FlashConfig flash = {}) {
    sim::MonitorConfig c = sim::DefaultMonitorConfig();
    flash.sectorEraseMs = 5;
    flash.block32EraseMs = 8;
    // Only an untouched default is shortened to 12, so a test can still choose a 64 KiB erase time
    // of its own.
    flash.block64EraseMs =
        flash.block64EraseMs == sim::FlashConfig{}.block64EraseMs ? 12 : flash.block64EraseMs;
    flash.chipEraseMs = 300;
    c.flash = flash;
    return c;
}

class FlashFlow : public ::testing::TestWithParam<FlashPath> {
  protected:
    // The SPI path needs the dongle in SPI mode before a programmer is used. The ISP path needs
    // nothing here, as its run restarts the board into the ISP prompt by itself. A failed ASSERT
    // in SetUp keeps the test body from running.
    void SetUp() override {
        if (GetParam() == FlashPath::Spi) {
            ASSERT_TRUE(EnterSpiMode(rig.link));
        }
    }
    FlashRig rig{Board()};
};

TEST_P(FlashFlow, AutoProgramsEveryBankAndVerifiesIt) {
    // One bank on a block boundary, one that starts inside a sector.
    const MergeState m =
        MergedImage({{0x000000, Pattern(0x23456)}, {0x050345, Pattern(0x1000, 2)}});
    auto p = rig.programmer(GetParam());
    const FlashResult r = p.Auto(m, {});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.verified);
    EXPECT_TRUE(FlashHoldsBanks(rig, m));
    EXPECT_EQ(r.flashName, "Winbond SPI flash");
    EXPECT_EQ(rig.caption, "Done");
    const bool spi = GetParam() == FlashPath::Spi;
    // Blocks 0, 1, 2 for the first bank, 5 for the second.
    EXPECT_EQ(rig.linesStartingWith(spi ? "a D8" : "spib 00 d8"), 4);
    // The second bank starts at 050345, inside block 5. The erase goes to the start of that block,
    // and the write then starts there as well.
    EXPECT_TRUE(rig.sawLine(spi ? "a D8 05 00 00" : "spib 00 d8 05 00 00"));
    EXPECT_TRUE(rig.sawLine("addr 050000")) << "the start rounded down";
    EXPECT_TRUE(rig.sawLine("crc 000000 10000"));
    // The check goes in pieces of at most 64 KiB. The first bank of 0x23456 bytes makes two full
    // pieces and a rest of 0x3456 at 020000.
    EXPECT_TRUE(rig.sawLine("crc 020000 003456"));
    // The second bank ends before 0x50345 + 0x1000 = 0x51345. Counted from the rounded start that
    // is 0x1345 bytes, of which the first 0x345 are filler.
    EXPECT_TRUE(rig.sawLine("crc 050000 001345"));
    EXPECT_EQ(rig.sawLine("Reboot SPI"), !spi);
    EXPECT_FALSE(rig.sawLine("p 3 1")) << "only after a failure";
    if (!spi) {
        EXPECT_TRUE(rig.sawLine("Reboot ISP")) << "the board showed its I2C prompt";
        EXPECT_EQ(rig.settings.LineDelay, 1000) << "the line time-out is given back";
    }
    EXPECT_TRUE(rig.boxes.empty());
}

TEST_P(FlashFlow, FullChipAndNoEraseAndSkipVerification) {
    const MergeState m = MergedImage({{0x010000, Pattern(0x3000)}});
    auto p = rig.programmer(GetParam());
    FlashOptions o;
    o.erase = EraseOption::FullChip;
    ASSERT_TRUE(p.Auto(m, o).ok);
    EXPECT_TRUE(FlashHoldsBanks(rig, m));
    const auto& ev = rig.board.flash().events();
    ASSERT_FALSE(ev.empty());
    // The first thing the chip saw has to be the full erase; a write ahead of it would be wiped
    // out.
    EXPECT_EQ(ev.front().command, 0xC7);

    // No erase over what is there: bits are only cleared, and the
    // verification says so.
    const MergeState other = MergedImage({{0x010000, Pattern(0x3000, 5)}});
    o.erase = EraseOption::None;
    const FlashResult r = p.Auto(other, o);
    EXPECT_FALSE(r.ok);
    // A result of 0 from rfind with position 0 means that the message starts with this text. The
    // range is inclusive: 0x10000 + 0x3000 - 1 = 0x12FFF. The CRC values after the bracket are
    // left open.
    EXPECT_EQ(r.message.rfind("CRC error at 010000 ~ 012FFF [", 0), 0u) << r.message;
    // The run before did verify, so its crc lines have to go before the count below can speak for
    // the next run alone.
    rig.lines.clear();
    o.skipVerify = true;
    const FlashResult unverified = p.Auto(other, o);
    EXPECT_TRUE(unverified.ok) << "nothing asked, nothing known";
    EXPECT_EQ(rig.linesStartingWith("crc"), 0);
    // The 0x3000 bytes of the bank are shown in decimal as 12,288. The second line comes from the
    // result's own state, so a caller that prints these lines can't pass the run off as a verified
    // one.
    EXPECT_EQ(FlashDoneLines("Tab", unverified),
              (std::vector<std::string>{
                  "Tab: Done. 12,288 bytes written to the Winbond SPI flash",
                  "Not verified (Skip Verification)"}))
        << "the run's result says that nothing was checked";
}

TEST_P(FlashFlow, UnusableMergesAreRefusedBeforeTheBoardIsTouched) {
    auto p = rig.programmer(GetParam());
    // A bank that is enabled but empty leaves hasData false, which is what makes this merge
    // unusable.
    MergeState empty = MergedImage({{0, ""}});
    EXPECT_FALSE(p.Auto(empty, {}).ok);
    EXPECT_EQ(rig.statuses.back(), "File error");
    MergeState cut = MergedImage({{0, Pattern(0x100)}});
    // The image itself would do. Only this flag is set by hand, so the refusal can have no other
    // cause.
    cut.sizeLimitHit = true;
    const FlashResult r = p.Auto(cut, {});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("16 MiB"), std::string::npos);
    // No address line went out and the chip logged no event, so both refusals came before any
    // erase or write.
    EXPECT_EQ(rig.linesStartingWith("addr"), 0);
    EXPECT_EQ(rig.board.flash().events().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, FlashFlow, ::testing::Values(FlashPath::Spi, FlashPath::Isp),
                         [](const auto& info) {
                             return info.param == FlashPath::Spi ? "SpiDirect" : "Isp";
                         });

struct FaultCase {
    const char* name;
    FlashPath path;
    sim::FlashConfig flash;
    EraseOption erase;
    const char* messageStart; // the failure's first line
};

class FlashFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FlashFaults, EndTheRunWithTheirMessage) {
    const FaultCase& c = GetParam();
    // The rig is built in the body because the emulated flash takes its faults when it is
    // constructed, and those come from the case.
    FlashRig rig(Board(c.flash));
    if (c.path == FlashPath::Spi) {
        ASSERT_TRUE(EnterSpiMode(rig.link));
    }
    auto p = rig.programmer(c.path);
    FlashOptions o;
    o.erase = c.erase;
    const std::int64_t start = rig.now;
    // 0x12000 bytes reach over two 64 KiB blocks, the second one only partly filled. A bad byte at
    // 0x10005 therefore shows up in the range 010000 ~ 011FFF, and one at 0x00005 in 000000 ~
    // 00FFFF.
    const FlashResult r = p.Auto(MergedImage({{0, Pattern(0x12000)}}), o);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.verified);
    EXPECT_EQ(r.message.rfind(c.messageStart, 0), 0u) << r.message;
    // One failure gives one box, with the same text as the result. A second box would mean that
    // two layers had both reported it.
    ASSERT_EQ(rig.boxes.size(), 1u);
    EXPECT_EQ(rig.boxes[0], r.message);
    // This is the emulated clock in milliseconds, so the limit is one minute of board time and not
    // of test time.
    EXPECT_LT(rig.now - start, 60000) << "every wait ends";
    // After a failure the SPI path sends both lines to the dongle. On the ISP path they must not
    // both appear, since there is no dongle mode to leave.
    EXPECT_EQ(rig.sawLine("p 3 1") && rig.sawLine("p 2 1"), c.path == FlashPath::Spi);
    if (c.path == FlashPath::Isp) {
        // The ISP path changes the line time-out for its run, and a failure has to put back the
        // rig's 1000 just as success does.
        EXPECT_EQ(rig.settings.LineDelay, 1000);
    }
}

// Sets the three bytes that the emulated chip gives as its ID and leaves the rest at the defaults.
// The cases use FF FF FF for a chip that isn't there and 00 00 00 for a broken interface.
sim::FlashConfig Jedec(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    sim::FlashConfig f;
    f.jedec = {a, b, c};
    return f;
}
// The default of -1 is no flash address, so only the cases that pass one get a corrupted byte.
sim::FlashConfig Fault(bool hangs, bool noWren, std::int64_t corrupt = -1) {
    sim::FlashConfig f;
    f.eraseNeverEnds = hangs;
    f.ignoreWriteEnable = noWren;
    f.corruptAddress = corrupt;
    return f;
}

// The cases follow the order of a run: identification, erase, write enable, verification. In the
// ISP sector case the message still names a d8 command, because the sixteen sectors of a full 64
// KiB block are erased as one block. There the monitor gives no answer at all, while on the SPI
// path the flow polls the chip itself and reports it as still busy.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlashFaults,
    ::testing::Values(
        FaultCase{"NoFlashSpi", FlashPath::Spi, Jedec(0xFF, 0xFF, 0xFF), EraseOption::Block,
                  "No SPI flash is found."},
        FaultCase{"InterfaceErrorIsp", FlashPath::Isp, Jedec(0, 0, 0), EraseOption::Block,
                  "SPI flash interface error"},
        FaultCase{"EraseNeverEndsSpi", FlashPath::Spi, Fault(true, false), EraseOption::Block,
                  "Erase error\nThe flash on COM7 was still busy"},
        FaultCase{"EraseNeverEndsIsp", FlashPath::Isp, Fault(true, false), EraseOption::Sector,
                  "Erase error at 000000\nno answer to `spib 00 d8 00 00 00` on COM7"},
        FaultCase{"ChipEraseNeverEndsIsp", FlashPath::Isp, Fault(true, false),
                  EraseOption::FullChip, "Erase Error...\nErase error\nThe flash on COM7"},
        FaultCase{"IgnoresWriteEnableSpi", FlashPath::Spi, Fault(false, true), EraseOption::Block,
                  "Erase error\nThe flash on COM7 did not take write enable (status 00)"},
        FaultCase{"IgnoresWriteEnableIsp", FlashPath::Isp, Fault(false, true),
                  EraseOption::FullChip, "Erase Error...\nErase error\nThe flash on COM7 did not"},
        FaultCase{"CorruptedByteSpi", FlashPath::Spi, Fault(false, false, 0x10005),
                  EraseOption::Block, "CRC error at 010000 ~ 011FFF ["},
        FaultCase{"CorruptedByteIsp", FlashPath::Isp, Fault(false, false, 0x00005),
                  EraseOption::Block, "CRC error at 000000 ~ 00FFFF ["}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlashFlowIdentify, UnknownVendorGoesOnAndIgnoreIdLeavesTheCaption) {
    FlashRig rig(Board(Jedec(0x42, 0x01, 0x02)));
    auto p = rig.programmer(FlashPath::Isp);
    FlashOptions o;
    // Without the closing restart the monitor stays at its ISP prompt, which the second run below
    // depends on.
    o.rebootAfterDone = false;
    const MergeState m = MergedImage({{0, Pattern(0x800)}});
    const FlashResult r = p.Auto(m, o);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.flashName, "Unknown SPI flash");
    EXPECT_FALSE(rig.sawLine("Reboot SPI"));

    // The monitor already shows its ISP prompt: no restart this time.
    rig.lines.clear();
    rig.caption = "before";
    o.ignoreId = true;
    ASSERT_TRUE(p.Auto(m, o).ok);
    EXPECT_FALSE(rig.sawLine("Reboot ISP"));
    // This is the line that reads the ID. With ignoreId it isn't sent, so the run has no maker to
    // show.
    EXPECT_FALSE(rig.sawLine("spi 3 9f"));
    EXPECT_EQ(rig.caption, "Done");

    // A direct call still asks the chip, even though the run just before skipped the ID.
    EXPECT_EQ(p.ReadJedec(), (std::vector<std::uint8_t>{0x42, 0x01, 0x02}));
}

TEST(FlashFlowIdentify, AFailedExchangeOnSpiIsAnUnknownFlash) {
    FlashRig rig(Board());
    ASSERT_TRUE(EnterSpiMode(rig.link));
    auto p = rig.programmer(FlashPath::Spi);
    // The board is silent for the JEDEC read only.
    rig.silent = true;
    // Every real maker byte lies in 0 to 255, so -1 can't be mistaken for one.
    EXPECT_EQ(p.SpiReadManufacturer(), -1);
    EXPECT_EQ(rig.lines.back(), "s 1\r") << "chip select is turned off after a failed step";
    rig.silent = false;
    // The same programmer reads the right maker as soon as the board answers again, so the failed
    // exchange has left nothing behind that disturbs the next.
    EXPECT_EQ(JudgeManufacturer(p.SpiReadManufacturer()).text, "Winbond SPI flash");
}

// The dongle left and entered again, as zu-cli and the Python module do for
// an identification followed by a flash run, on a line where bytes take
// their time: every line of the dongle's is taken in the mode it was meant
// for, and the second session reads the maker as the first did.
TEST(FlashFlowSpiMode, ASecondSessionReadsTheFlashAsTheFirst) {
    FlashRig rig(Board());
    // Bytes now need time to arrive, so a line that is still under way when the rate changes would
    // be lost. With no delay on the port this test could not see that.
    rig.port.byteMs = 1;
    // One programmer serves both sessions, so anything it kept from the first would show in the
    // second.
    auto p = rig.programmer(FlashPath::Spi);
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        ASSERT_TRUE(EnterSpiMode(rig.link));
        EXPECT_EQ(p.SpiReadManufacturer(), 0xEF);
        LeaveSpiMode(rig.link, 13);
        EXPECT_EQ(rig.port.bytesOnTheWay(), 0u) << "every line arrived before the rate changed";
        ASSERT_FALSE(rig.lines.empty());
        EXPECT_EQ(rig.lines.back(), "p 2 1\r");
    }
}

TEST(FlashFlowWrite, ABoardFallingSilentMidWriteEndsTheRun) {
    FlashRig rig(Board());
    ASSERT_TRUE(EnterSpiMode(rig.link));
    auto p = rig.programmer(FlashPath::Spi);
    FlashOptions o;
    o.erase = EraseOption::None;
    // Silent once the transfer is under way.
    rig.view.onProgress = [&](int percent, const std::string&) {
        // The progress callback runs inside the transfer, which makes it the one place where the
        // test can cut the board off halfway.
        if (percent > 20)
            rig.silent = true;
    };
    const std::int64_t start = rig.now;
    const FlashResult r = p.Auto(MergedImage({{0, Pattern(0x8000)}}), o);
    EXPECT_FALSE(r.ok);
    // The byte count after this text depends on where the transfer stood when the board fell
    // silent, so only the start is fixed.
    EXPECT_EQ(r.message.rfind("Xmodem error at ", 0), 0u) << r.message;
    EXPECT_NE(r.message.find("COM7"), std::string::npos) << r.message;
    EXPECT_LT(rig.now - start, 60000);
}

TEST(FlashFlowWrite, NoStartRequestEndsTheRunAfterItsLimit) {
    FlashRig rig(Board());
    auto p = rig.programmer(FlashPath::Isp);
    FlashOptions o;
    o.erase = EraseOption::None;
    o.skipVerify = true;
    // The board falls silent as the transfer is about to start.
    rig.view.onStatus = [&](const std::string& s) {
        // This status comes before the board asks for the first block. Silence from here on means
        // that the start request never arrives, hence the 0 bytes in the message.
        if (s.rfind(texts::kSendFileSizePrefix, 0) == 0)
            rig.silent = true;
    };
    const std::int64_t start = rig.now;
    const FlashResult r = p.Auto(MergedImage({{0, Pattern(0x8000)}}), o);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Xmodem error at 0 bytes\nCOM7: no XMODEM start request within 21 s");
    // The lower bound shows that the full 21 s were waited for, the upper one that no retry
    // stretched the run much beyond them.
    EXPECT_GE(rig.now - start, 21000);
    EXPECT_LT(rig.now - start, 60000);
}

TEST(FlashFlowWrite, CancelDuringTheTransferIsReported) {
    FlashRig rig(Board());
    auto p = rig.programmer(FlashPath::Isp);
    FlashOptions o;
    o.erase = EraseOption::None;
    rig.view.onProgress = [&](int percent, const std::string&) {
        if (percent > 10)
            rig.cancel = true;
    };
    const FlashResult r = p.Auto(MergedImage({{0, Pattern(0x8000)}}), o);
    EXPECT_FALSE(r.ok);
    // A cancel comes back as a failed transfer and has no message form of its own here.
    EXPECT_EQ(r.message.rfind("Xmodem error at ", 0), 0u) << r.message;
}

// Changed sectors only: the flash ends equal to the image, and the units
// that already held it saw no erase and no write.
class ChangedOnly : public ::testing::TestWithParam<FlashPath> {};

TEST_P(ChangedOnly, SkipsUnitsThatHoldTheImage) {
    FlashRig rig(Board());
    if (GetParam() == FlashPath::Spi) {
        ASSERT_TRUE(EnterSpiMode(rig.link));
    }
    auto p = rig.programmer(GetParam());
    std::string data = Pattern(0x40000);
    const MergeState first = MergedImage({{0x10000, data}});
    ASSERT_TRUE(p.Auto(first, {}).ok);

    FlashOptions o;
    o.changedOnly = true;
    o.erase = EraseOption::Sector; // 4 KiB units
    // Taken once and used twice: the run below must add nothing, so the same count still marks
    // where the events of the run after it begin.
    const auto eventsBefore = rig.board.flash().events().size();
    FlashResult r = p.Auto(first, o);
    ASSERT_TRUE(r.ok) << r.message;
    // 0x40000 bytes in units of 0x1000 make 64.
    EXPECT_EQ(r.unitsCompared, 64);
    EXPECT_EQ(r.unitsSkipped, 64);
    EXPECT_EQ(rig.board.flash().events().size(), eventsBefore) << "no erase, no write";
    EXPECT_TRUE(r.verified);

    // Two bytes changed, in two sectors of the third block: those two only.
    data[0x20010] ^= 0x5A;
    // The data starts at flash address 0x10000, so offset 0x2FFF0 is 0x3FFF0, in the last sector
    // of the block at 0x30000. The change before it, at 0x30010, lies in the first sector, and the
    // fourteen sectors between them have to stay untouched.
    data[0x2FFF0] ^= 0x01;
    const MergeState partly = MergedImage({{0x10000, data}});
    r = p.Auto(partly, o);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.unitsSkipped, 62);
    std::vector<sim::FlashEvent> ev(rig.board.flash().events().begin() + eventsBefore,
                                    rig.board.flash().events().end());
    // Both erases come first and both writes after them. The erase is needed because a write only
    // clears bits, and the changed bytes may need some set again.
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].kind, sim::FlashEvent::Kind::Erase);
    EXPECT_EQ(ev[0].address, 0x30000u);
    EXPECT_EQ(ev[0].length, 0x1000u);
    EXPECT_EQ(ev[1].address, 0x3F000u);
    EXPECT_EQ(ev[2].kind, sim::FlashEvent::Kind::Program);
    EXPECT_EQ(ev[2].address, 0x30000u);
    EXPECT_EQ(ev[2].length, 0x1000u);
    EXPECT_EQ(ev[3].address, 0x3F000u);
    EXPECT_TRUE(FlashHoldsBanks(rig, partly));

    // Everything changed: every unit goes.
    const MergeState fully = MergedImage({{0x10000, Pattern(0x40000, 9)}});
    r = p.Auto(fully, o);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.unitsSkipped, 0);
    EXPECT_TRUE(FlashHoldsBanks(rig, fully));
    EXPECT_NE(
        std::find(rig.statuses.begin(), rig.statuses.end(), "Skipped 0 of 64 unchanged units"),
        rig.statuses.end());
    // The run in the middle adds nothing to this count, since its two sectors were erased one by
    // one with another command. Now all sixteen sectors of each of the four blocks have changed,
    // and each block goes in one erase.
    EXPECT_EQ(rig.linesStartingWith(GetParam() == FlashPath::Spi ? "a D8" : "spib 00 d8"), 8)
        << "whole blocks of changed sectors: four by the first run, four now";
}

TEST_P(ChangedOnly, AChangeInOneHalfIsSeen) {
    FlashRig rig(Board());
    if (GetParam() == FlashPath::Spi) {
        ASSERT_TRUE(EnterSpiMode(rig.link));
    }
    auto p = rig.programmer(GetParam());
    std::string data = Pattern(0x2000);
    ASSERT_TRUE(p.Auto(MergedImage({{0, data}}), {}).ok);
    FlashOptions o;
    o.changedOnly = true;
    data[0x1FFF] ^= 0x80; // one bit in the first window only
    const MergeState m = MergedImage({{0, data}});
    const FlashResult r = p.Auto(m, o);
    ASSERT_TRUE(r.ok);
    // The erase option is left at its default, whose unit covers all 0x2000 bytes. A single
    // flipped bit in the last byte is thus enough to have the one unit written again.
    EXPECT_EQ(r.unitsSkipped, 0);
    EXPECT_TRUE(FlashHoldsBanks(rig, m));
}

INSTANTIATE_TEST_SUITE_P(Paths, ChangedOnly, ::testing::Values(FlashPath::Spi, FlashPath::Isp),
                         [](const auto& info) {
                             return info.param == FlashPath::Spi ? "SpiDirect" : "Isp";
                         });

TEST(FlashChipErase, ButtonErasesOnBothPathsAndGuardsAgainstASecondClick) {
    for (FlashPath path : {FlashPath::Spi, FlashPath::Isp}) {
        // A new rig for each path gives each its own chip, so the single event expected below
        // can't come from the other path.
        FlashRig rig(Board());
        if (path == FlashPath::Spi) {
            ASSERT_TRUE(EnterSpiMode(rig.link));
        }
        auto p = rig.programmer(path);
        // Stands for a second click: it calls the action again from inside the first one, while
        // that is still erasing. The inner call has to return at once with busy set.
        rig.view.onStatus = [&](const std::string& s) {
            if (s == "Erase...") {
                EXPECT_TRUE(p.ChipEraseAction().busy);
            }
        };
        const FlashResult r = p.ChipEraseAction();
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_TRUE(p.eraseResult());
        EXPECT_EQ(rig.statuses.back(), "Erase OK!");
        // One event for two calls shows that the inner one never reached the chip.
        ASSERT_EQ(rig.board.flash().events().size(), 1u);
        EXPECT_EQ(rig.board.flash().events()[0].command, 0xC7);
    }
}

} // namespace
} // namespace zu
