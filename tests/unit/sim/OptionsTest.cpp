/*
 * Runs command lines through ParseProgramOptions and checks the ProgramOptions it fills in. The
 * first two tests go through Parse, which starts from a default object and returns it filled.
 * Lines that must be refused are the parameters of one suite, which expects false and a message
 * for each. The gamma test calls the parser itself, twice on one object, to see a later line
 * replace an earlier choice.
 */
#include "sim/Options.h"

#include <gtest/gtest.h>

using zu::sim::ParseProgramOptions;
using zu::sim::ProgramOptions;

namespace {

ProgramOptions Parse(std::vector<std::string> args) {
    ProgramOptions o;
    std::string error;
    // EXPECT, since ASSERT cannot be used in a function that returns a value. After a failed parse
    // the caller's checks still run, on whatever o holds.
    EXPECT_TRUE(ParseProgramOptions(args, o, error)) << error;
    return o;
}

TEST(ProgramOptions, DefaultsServeTheChipAndItsCompanion) {
    const ProgramOptions o = Parse({});
    const auto& d = o.server.monitor.devices;
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].address, 0x88);
    EXPECT_EQ(d[0].pages, 2);
    EXPECT_EQ(d[0].pageReg, 0xff);
    EXPECT_EQ(d[0].pageBitHigh, 0);
    EXPECT_EQ(d[0].pageBitLow, 0);
    EXPECT_EQ(d[1].address, 0x8a);
    EXPECT_EQ(d[1].pages, 1);
    EXPECT_FALSE(o.server.pace);
    EXPECT_EQ(o.server.silentAfterLines, -1);
    EXPECT_EQ(o.server.hangUpAfterLines, -1);
}

TEST(ProgramOptions, EveryOptionReachesTheServer) {
    // The device list is hex, with a page count after the colon and one page when there is none:
    // 20:4,8A gives 0x20 with four pages and 0x8a with one. Page bits 2:1 are two bits, enough for
    // pages 0 to 3.
    const ProgramOptions o = Parse({"--link",     "/tmp/x",         "--devices",   "20:4,8A",
                                    "--page-reg", "0x10",           "--page-bits", "2:1",
                                    "--indirect", "20:c5:c6",       "--latency",   "15",
                                    "--pace",     "--drop",         "0.25",        "--corrupt",
                                    "0.5",        "--seed",         "9",           "--silent-after",
                                    "3",          "--hangup-after", "4",           "--quiet",
                                    "--boot-gaps", "50,10"});
    EXPECT_EQ(o.server.linkPath, "/tmp/x");
    const auto& d = o.server.monitor.devices;
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].address, 0x20);
    EXPECT_EQ(d[0].pages, 4);
    EXPECT_EQ(d[0].pageReg, 0x10);
    EXPECT_EQ(d[0].pageBitHigh, 2);
    EXPECT_EQ(d[0].pageBitLow, 1);
    EXPECT_EQ(d[0].indexPort, 0xc5);
    EXPECT_EQ(d[0].dataPort, 0xc6);
    EXPECT_EQ(d[1].address, 0x8a);
    EXPECT_EQ(d[1].pages, 1);
    // --indirect named device 20 alone, so this one has -1 for no port.
    EXPECT_EQ(d[1].indexPort, -1);
    EXPECT_EQ(o.server.latencyMs, 15);
    EXPECT_TRUE(o.server.pace);
    EXPECT_DOUBLE_EQ(o.server.dropFraction, 0.25);
    EXPECT_DOUBLE_EQ(o.server.corruptFraction, 0.5);
    EXPECT_EQ(o.server.seed, 9u);
    EXPECT_EQ(o.server.silentAfterLines, 3);
    EXPECT_EQ(o.server.hangUpAfterLines, 4);
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.server.monitor.boot.escGapMs, 50);
    EXPECT_EQ(o.server.monitor.boot.lineGapMs, 10);
}

// The parameter is a whole argument list, so a case can also leave out an option's value, as the
// bare --latency does.
class BadOptions : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadOptions, AreRejectedWithAMessage) {
    ProgramOptions o;
    std::string error;
    EXPECT_FALSE(ParseProgramOptions(GetParam(), o, error));
    EXPECT_FALSE(error.empty());
}

// Among the cases: no pages (88:0), one address twice (88:2,88:1), an address above a byte (188),
// a high bit below the low one (0:1), a bit past 7 (8:0), a fraction above 1, a device absent from
// the defaults 88 and 8a (90), and one register as both ports (c5:c5).
INSTANTIATE_TEST_SUITE_P(Cases, BadOptions,
                         ::testing::Values(std::vector<std::string>{"--bogus"},
                                           std::vector<std::string>{"--latency"},
                                           std::vector<std::string>{"--latency", "-1"},
                                           std::vector<std::string>{"--devices", "88:0"},
                                           std::vector<std::string>{"--devices", "88:2,88:1"},
                                           std::vector<std::string>{"--devices", "188"},
                                           std::vector<std::string>{"--devices", ""},
                                           std::vector<std::string>{"--page-bits", "0:1"},
                                           std::vector<std::string>{"--page-bits", "8:0"},
                                           std::vector<std::string>{"--drop", "1.5"},
                                           std::vector<std::string>{"--corrupt", "x"},
                                           std::vector<std::string>{"--indirect", "90:c5:c6"},
                                           std::vector<std::string>{"--indirect", "88:c5:c5"},
                                           std::vector<std::string>{"--gamma", "QM7999"},
                                           std::vector<std::string>{"--boot-gaps", "50"},
                                           std::vector<std::string>{"--boot-gaps", "50,-1"},
                                           std::vector<std::string>{"--gamma", "QM7002:8"},
                                           std::vector<std::string>{"--gamma", "Others:9"},
                                           // A folder opens but cannot be read.
                                           std::vector<std::string>{"--send-file", "/"},
                                           std::vector<std::string>{"--send-file",
                                                                    "/no/such/file"}));

TEST(GammaOption, NamesTheChipAndItsBitMode) {
    ProgramOptions o;
    std::string error;
    ASSERT_TRUE(ParseProgramOptions({"--gamma", "QM7012,13", "--gamma-dump"}, o, error)) << error;
    // Must stop here on an unset gamma, as the lines below go through it.
    ASSERT_TRUE(o.server.monitor.gamma);
    EXPECT_EQ(o.server.monitor.gamma->data, 0xE3);
    EXPECT_FALSE(o.server.monitor.gamma->tenBit);
    EXPECT_TRUE(o.gammaDump);
    // Same o as before: tenBit turns from false to true, so the new choice replaced the old. The
    // lower-case name is accepted and stored as "Others".
    ASSERT_TRUE(ParseProgramOptions({"--gamma", "others:10"}, o, error)) << error;
    EXPECT_TRUE(o.server.monitor.gamma->tenBit);
    EXPECT_EQ(o.server.monitor.gamma->name, "Others");
}

} // namespace
