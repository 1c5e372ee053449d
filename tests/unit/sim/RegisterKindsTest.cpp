// The emulator's register kinds, preloaded values and dump, from the
// command line to what the monitor answers.
#include "sim/BoardMonitor.h"
#include "sim/Options.h"

#include <gtest/gtest.h>

namespace zu::sim {
namespace {

TEST(RegisterKinds, CommandsSeeTheKindsAndStateCallsDoNot) {
    ProgramOptions o;
    std::string error;
    ASSERT_TRUE(ParseProgramOptions({"--kind", "88:0:11=ro", "--kind", "88:0:12=wo", "--kind",
                                     "88:0:13=mask:0f", "--kind", "88:1:14=sc:81", "--set",
                                     "88:1:a5=c3", "--log", "l.txt", "--dump", "d.txt"},
                                    o, error))
        << error;
    EXPECT_EQ(o.logFile, "l.txt");
    EXPECT_EQ(o.dumpFile, "d.txt");
    ASSERT_EQ(o.preset.size(), 1u);
    EXPECT_EQ(o.preset[0].first.page, 1);
    EXPECT_EQ(o.preset[0].second, 0xC3);
    BoardMonitor m(o.server.monitor);
    // setReg gets past ro and stores 44; the command that writes 55 leaves it there.
    m.setReg(0x88, 0, 0x11, 0x44);
    EXPECT_NE(m.feed(") 88 11 55\r").find("<R>88[11]=44"), std::string::npos);
    EXPECT_NE(m.feed(") 88 12 55\r").find("<R>88[12]=00"), std::string::npos);
    // The write did land: wo hides the value from the command's read-back, which shows 00.
    EXPECT_EQ(m.reg(0x88, 0, 0x12), 0x55);
    // Mask 0f lets commands change the low four bits: a0 keeps its a, and 5b gives its b.
    m.setReg(0x88, 0, 0x13, 0xA0);
    EXPECT_NE(m.feed(") 88 13 5b\r").find("<R>88[13]=ab"), std::string::npos);
    // Selects page 1, where register 14 is sc:81. Bits 81 drop out of the written ff, leaving 7e.
    m.feed(") 88 ff 01\r");
    EXPECT_NE(m.feed(") 88 14 ff\r").find("<R>88[14]=7e"), std::string::npos);
    // The dump shows stored values, so the wo register appears as 55, and page 0 is printed though
    // page 1 is selected.
    EXPECT_NE(DumpText(o.server.monitor, m).find("88:00:10  98 44 55 ab"), std::string::npos);

    for (const char* bad : {"88:0:11", "88:0:11=rw", "88:5:11=ro", "99:0:11=ro", "88:0:1g=ro"}) {
        ProgramOptions p;
        EXPECT_FALSE(ParseProgramOptions({"--kind", bad}, p, error)) << bad;
    }
    ProgramOptions p;
    EXPECT_FALSE(ParseProgramOptions({"--set", "88:0:10=100"}, p, error));
}

} // namespace
} // namespace zu::sim
