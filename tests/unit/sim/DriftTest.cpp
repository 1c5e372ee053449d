// Registers that count by themselves (--drift).
#include "sim/BoardMonitor.h"
#include "sim/Options.h"

#include <gtest/gtest.h>

#include <string>

using namespace zu::sim;

namespace {

std::string Read(BoardMonitor& m, std::int64_t nowMs, const char* line) {
    m.setClock(nowMs);
    return m.feed(line);
}

TEST(Drift, CountsByItsStepEveryPeriodAndWrapsAtFF) {
    MonitorConfig cfg = DefaultMonitorConfig();
    cfg.drifts.push_back({0x8a, 0x10, 100, 50});
    BoardMonitor m(cfg);
    // 8a[10] starts at 10 ^ 8a = 9a; the first line starts the count.
    Read(m, 1000, "c 8a\r");
    EXPECT_NE(Read(m, 1000, "( 8a 10\r").find("<R>8a[10]=9a"), std::string::npos);
    EXPECT_NE(Read(m, 1049, "( 8a 10\r").find("<R>8a[10]=9a"), std::string::npos);
    EXPECT_NE(Read(m, 1050, "( 8a 10\r").find("<R>8a[10]=fe"), std::string::npos);
    // Two more periods: fe + 200 = 0x1c6, wrapped to c6.
    EXPECT_NE(Read(m, 1170, "( 8a 10\r").find("<R>8a[10]=c6"), std::string::npos);
    // A write sets the value it counts on from, at the same pace (steps at
    // 1200 and 1250); other registers stay.
    EXPECT_NE(Read(m, 1170, ") 8a 10 00\r").find("<R>8a[10]=00"), std::string::npos);
    EXPECT_NE(Read(m, 1250, "( 8a 10\r").find("<R>8a[10]=c8"), std::string::npos);
    EXPECT_EQ(m.reg(0x8a, 0, 0x11), InitialRegister(0x8a, 0, 0x11));
}

TEST(Drift, NegativeStepsCountDown) {
    MonitorConfig cfg = DefaultMonitorConfig();
    cfg.drifts.push_back({0x88, 0x00, -1, 10});
    BoardMonitor m(cfg);
    m.setReg(0x88, 0, 0x00, 0x01);
    Read(m, 0, "\r");
    EXPECT_NE(Read(m, 30, "( 88 00\r").find("<R>88[00]=fe"), std::string::npos);
}

TEST(DriftOption, TakesDeviceRegisterStepAndPeriod) {
    ProgramOptions o;
    std::string error;
    ASSERT_TRUE(
        ParseProgramOptions({"--drift", "8a:10=3/250", "--drift", "88:0x20=-2/5"}, o, error))
        << error;
    ASSERT_EQ(o.server.monitor.drifts.size(), 2u);
    const DriftConfig& d = o.server.monitor.drifts[0];
    EXPECT_EQ(d.device, 0x8a);
    EXPECT_EQ(d.index, 0x10);
    EXPECT_EQ(d.step, 3);
    EXPECT_EQ(d.periodMs, 250);
    EXPECT_EQ(o.server.monitor.drifts[1].step, -2);
    for (const char* bad : {"8a:10", "8a:10=1", "8a:10=1/0", "8a=1/10", "8a:100=1/10", "8a:10=x/10",
                            "8a:10=256/10", "20:10=1/10", "8a:10=1/10/2"}) {
        ProgramOptions p;
        EXPECT_FALSE(ParseProgramOptions({"--drift", bad}, p, error)) << bad;
    }
}

} // namespace
