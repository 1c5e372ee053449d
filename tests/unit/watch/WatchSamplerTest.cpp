// The watch's sampler against the emulator's monitor in-process.
#include "BoardFakes.h"

#include "board/RegisterCommands.h"
#include "board/SimulationImage.h"
#include "watch/WatchSampler.h"

#include <gtest/gtest.h>

namespace zu {
namespace {

using test::BoardDouble;
using test::DoublePump;
using test::RecordingPrompts;

class Sampler : public ::testing::Test {
  protected:
    Sampler() {
        settings.CharDelay = 0;
        settings.LineDelay = 200;
        test::WireReceive(port, rx);
        sampler.setItems({});
    }
    void watch(std::vector<std::string> texts) {
        std::vector<WatchItem> items;
        for (const auto& t : texts) {
            WatchItem item;
            EXPECT_EQ(ParseWatchItem(t, settings, item), "") << t;
            items.push_back(item);
        }
        sampler.setItems(items);
    }
    WatchValues take(SampleOutcome expected = SampleOutcome::Taken) {
        WatchValues v;
        EXPECT_EQ(sampler.sample(v), expected);
        return v;
    }
    std::vector<std::string> linesSince(std::size_t from) const {
        return {port.lines.begin() + long(from), port.lines.end()};
    }

    sim::MonitorConfig config() {
        auto c = sim::DefaultMonitorConfig();
        c.drifts.push_back({0x8a, 0x10, 1, 100});
        return c;
    }
    LinkSettings settings;
    BoardDouble port{config()};
    RecordingPrompts prompts;
    TerminalModel terminal;
    ReplyRing ring;
    ReceivePath rx{terminal, ring, prompts};
    DoublePump pump{port};
    SendEngine engine{port, pump, prompts, rx, settings};
    SimulationImage image;
    bool simulation = false;
    WatchSampler sampler{engine, ring, pump, image, [this] { return simulation; }};
};

TEST_F(Sampler, ReadsEachUnpagedRegisterWithOneCommandAndFollowsADriftingOne) {
    watch({"8a:10", "8a:13[7:4]"});
    port.now = 0; // the board's clock is the pump's
    auto v = take();
    EXPECT_EQ(v[0], 0x9a); // 10 ^ 8a
    EXPECT_EQ(v[1], 0x9);  // 13 ^ 8a = 99, bits 7..4
    const std::size_t before = port.lines.size();
    port.now = 350; // three periods of the drift
    v = take();
    EXPECT_EQ(v[0], 0x9d);
    EXPECT_EQ(linesSince(before), (std::vector<std::string>{"( 8a 10\r", "( 8a 13\r"}));
}

TEST_F(Sampler, PutsThePageBackAfterReadingAnotherAndLearnsPagesFromTheRing) {
    watch({"88:1a5"});
    auto v = take();
    EXPECT_EQ(v[0], 0xa5 ^ 0x5a ^ 0x88);
    // The page register is read once, page 1 selected, A5 read, page 0 back.
    EXPECT_EQ(port.lines,
              (std::vector<std::string>{"( 88 ff\r", ") 88 ff 01\r", "( 88 a5\r", ") 88 ff 00\r"}));
    EXPECT_EQ(port.board.currentPage(0x88), 0);
    // The user puts the chip on page 1 (a table, a panel, a script): the
    // read-back in the ring tells the watch, which then reads A5 alone.
    I2CWriteByte(engine, 0x88, 0xff, 0x01);
    const std::size_t before = port.lines.size();
    v = take();
    EXPECT_EQ(v[0], 0xa5 ^ 0x5a ^ 0x88);
    EXPECT_EQ(linesSince(before), (std::vector<std::string>{"( 88 a5\r"}));
    EXPECT_EQ(port.board.currentPage(0x88), 1);
}

TEST_F(Sampler, ASilentBoardGivesMissedSamplesAndNoValues) {
    watch({"8a:10", "8a:11"});
    take();
    port.silent = true;
    const std::size_t before = port.lines.size();
    for (int n = 0; n < 3; ++n) {
        const auto v = take();
        EXPECT_FALSE(v[0]);
        EXPECT_FALSE(v[1]);
    }
    // One time-out per sample: the second item is not tried after it.
    EXPECT_EQ(port.lines.size() - before, 3u);
    port.silent = false;
    EXPECT_TRUE(take()[1]);
}

TEST_F(Sampler, AReadBackThatNeverComesIsMissedNotGuessed) {
    watch({"8a:10"});
    // The prompt comes, the read-back line does not.
    port.damageReply = [](std::string out) {
        const auto r = out.find("<R>");
        return r == std::string::npos ? out : out.erase(r, out.find('\n', r) - r + 1);
    };
    EXPECT_FALSE(take()[0]);
}

TEST_F(Sampler, ALostPortStopsTheWatch) {
    watch({"8a:10"});
    take();
    port.close();
    port.unplugged = true;
    take(SampleOutcome::Lost);
}

TEST_F(Sampler, SimulationModeReadsTheSimulationImageAndSendsNothing) {
    simulation = true;
    engine.simulationMode = true;
    image.set(0x1a5, 0xc3);
    watch({"88:1a5[7:4]", "88:10"});
    const auto v = take();
    EXPECT_EQ(v[0], 0xc);
    EXPECT_EQ(v[1], 0);
    EXPECT_TRUE(port.lines.empty());
}

} // namespace
} // namespace zu
