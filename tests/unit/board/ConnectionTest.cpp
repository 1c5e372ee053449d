/*
 * Checks the three texts that describe a board connection, and the baud index that a connection
 * type ends up with. A table of StatusCase rows feeds one parameterized test, which calls
 * PortStatus with the port name fixed at "COM1" and compares type, state and settings separately,
 * so a failure shows which text differs. A plain test at the end covers BaudIndexFor.
 */
#include "board/Connection.h"

#include <gtest/gtest.h>

#include <ostream>

namespace zu {
namespace {

struct StatusCase {
    const char* name;
    bool simulation, open;
    int type, baudIndex;
    PortFormat format;
    PortStatusTexts expected;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the struct's
// namespace; otherwise a failure prints the raw bytes of the row.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class PortStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(PortStatusTest, ShowsTheConnection) {
    const auto& c = GetParam();
    const auto t = PortStatus(c.simulation, c.open, c.type, "COM1", c.baudIndex, c.format);
    EXPECT_EQ(t.type, c.expected.type);
    EXPECT_EQ(t.state, c.expected.state);
    EXPECT_EQ(t.settings, c.expected.settings);
}

// The rows using this expect "8-N-1  None", so they also pin the default member values of
// PortFormat.
constexpr PortFormat kFixed{};

// Simulation wins over an open port and over the type, type 0 shows the port name without line
// settings, and index 0 leaves the rate blank. Mark and Space have no letter and drop their dash
// too: 6 data bits, Mark and one stop bit give "9600-6-1".
INSTANTIATE_TEST_SUITE_P(
    Cases, PortStatusTest,
    ::testing::Values(
        StatusCase{"Defaults",
                   false,
                   false,
                   1,
                   13,
                   kFixed,
                   {"RS-232", "Disconnected", "COM1: 115200-8-N-1  None"}},
        StatusCase{"I2cDongle", false, true, 0, 2, kFixed, {"I2C", "Connected", "COM1"}},
        StatusCase{"Simulation", true, true, 1, 13, kFixed, {"Simulation", "-", "-"}},
        StatusCase{
            "CustomRate", false, true, 1, 0, kFixed, {"RS-232", "Connected", "COM1: -8-N-1  None"}},
        StatusCase{"SlowOddTwoStopsHardware",
                   false,
                   true,
                   1,
                   1,
                   {7, Parity::Odd, StopBits::Two, FlowControl::Hardware},
                   {"RS-232", "Connected", "COM1: 110-7-O-2  H/W"}},
        StatusCase{"EvenOneAndHalfSoftware",
                   false,
                   true,
                   1,
                   15,
                   {5, Parity::Even, StopBits::OneAndHalf, FlowControl::Software},
                   {"RS-232", "Connected", "COM1: 256000-5-E-1.5  S/W"}},
        StatusCase{"MarkParityCustomFlow",
                   false,
                   true,
                   1,
                   7,
                   {6, Parity::Mark, StopBits::One, FlowControl::Custom},
                   {"RS-232", "Connected", "COM1: 9600-6-1"}},
        StatusCase{"SpaceParity",
                   false,
                   true,
                   1,
                   7,
                   {8, Parity::Space, StopBits::One, FlowControl::None},
                   {"RS-232", "Connected", "COM1: 9600-8-1  None"}}),
    [](const auto& info) { return info.param.name; });

// Type 0 overrides the requested index 13, while type 1 keeps its 9.
TEST(BaudIndexFor, DongleRunsAt300Baud) {
    EXPECT_EQ(BaudIndexFor(0, 13), kBaudIndexI2c);
    EXPECT_EQ(BaudIndexFor(1, 9), 9);
}

} // namespace
} // namespace zu
