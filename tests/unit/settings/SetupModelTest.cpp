/*
 * Checks both directions of the setup dialog: SetupFieldsFrom turns a project into the texts and
 * ticks shown, and TakeSetup reads them back into the project when OK is pressed. The TakeSetup
 * tests take the fields of a starting project, edit some where needed, and pass them through the
 * helper Ok. Ok works on a copy, so the starting project stays available for comparison.
 */
#include "project/SetupModel.h"

#include <gtest/gtest.h>

#include <ostream>

#include <climits>
#include <string>

namespace zu {
namespace {

// ---- what the dialog shows ----------------------------------------------------

TEST(SetupFieldsFrom, FormatsHexWithTwoUpperCaseDigitsAndTheRestInDecimal) {
    ProjectData p;
    p.link.I2CAddress = 0x8a;
    p.link.TotalPage = 1;
    // Two hex digits are a minimum width, not a limit: 0x1ab shows three, while 1 is padded to
    // "01".
    p.link.PageIndex = 0x1ab;
    p.link.PageIndexS = 5;
    // 12 would read "C" in hex, so this value shows that the page bits are in decimal.
    p.link.PageIndexE = 12;
    p.link.CharDelay = 0;
    p.link.LineDelay = -3;
    p.link.ConnectType = 0;
    p.formatRegisterTable[2] = "regs.txt";
    p.enFormatRegisterTable[2] = 7; // any non-zero flag ticks
    const SetupFields f = SetupFieldsFrom(p, true);
    EXPECT_TRUE(f.simulation);
    EXPECT_EQ(f.connectType, 0);
    EXPECT_EQ(f.i2cAddress, "8A");
    EXPECT_EQ(f.totalPage, "01");
    EXPECT_EQ(f.pageIndex, "1AB");
    EXPECT_EQ(f.pageIndexS, "5");
    EXPECT_EQ(f.pageIndexE, "12");
    EXPECT_EQ(f.charDelay, "0");
    EXPECT_EQ(f.lineDelay, "-3");
    EXPECT_EQ(f.registerTable[2], "regs.txt");
    EXPECT_TRUE(f.valid[2]);
    EXPECT_FALSE(f.valid[3]);

    p.link.I2CAddress = -1; // shown as the 32-bit pattern it is saved as
    EXPECT_EQ(SetupFieldsFrom(p, false).i2cAddress, "FFFFFFFF");
}

TEST(SetupTexts, CaptionAndLabelSetting) {
    EXPECT_EQ(SetupCaption("Eval"), "Setup for Eval");
    // For connection type 0 the label names just the port. Type 1 adds the line settings, where
    // baud index 13 reads 115200.
    EXPECT_EQ(LabelSettingText(0, "/dev/ttyUSB0", 13, PortFormat{}), "I2C (/dev/ttyUSB0)");
    EXPECT_EQ(LabelSettingText(1, "COM1", 13, PortFormat{}), "COM1: 115200-8-N-1  None");
}

// ---- OK -----------------------------------------------------------------------

struct Taken {
    // Gathers the three outputs of one TakeSetup call. The flag starts as false, so a true value
    // was set by the call.
    ProjectData project;
    bool changed = false;
    SetupOkResult result;
};

// The default port name and baud index serve the tests that do not look at the connection.
Taken Ok(const SetupFields& f, bool touched, const ProjectData& before = {},
         const std::string& portName = "/dev/ttyS1", int portBaud = 7) {
    Taken t;
    t.project = before;
    t.result = TakeSetup(f, touched, portName, portBaud, t.project, t.changed);
    return t;
}

TEST(TakeSetup, SimulationModeTakesNothingElse) {
    ProjectData before;
    SetupFields f = SetupFieldsFrom(before, false);
    f.simulation = true;
    // Differs from the 1000 in the starting project, so taking it by mistake would show.
    f.lineDelay = "25";
    f.connectType = 0;
    f.registerTable[0] = "other.txt";
    const Taken t = Ok(f, true, before);
    EXPECT_TRUE(t.result.simulation);
    EXPECT_FALSE(t.result.setI2cRate);
    EXPECT_EQ(t.project, before);
    EXPECT_EQ(t.project.link.LineDelay, 1000);
    // The fields were touched, but in simulation mode nothing is taken and the project does not
    // count as changed.
    EXPECT_FALSE(t.changed);
}

TEST(TakeSetup, TakesConnectionFromTheChoiceAndThePort) {
    ProjectData before;
    SetupFields f = SetupFieldsFrom(before, false);
    f.connectType = 1;
    Taken t = Ok(f, false, before, "/dev/ttyACM0", 7);
    EXPECT_FALSE(t.result.simulation);
    EXPECT_EQ(t.project.link.ConnectType, 1);
    EXPECT_EQ(t.project.link.Port, "/dev/ttyACM0");
    EXPECT_EQ(t.project.link.BaudRate, 7);
    EXPECT_FALSE(t.result.setI2cRate);

    // I2C: the port runs at 300 baud; BaudRate keeps the RS-232 rate.
    f.connectType = 0;
    // Starts from the original project again, not from the result above. The port's index 2 is
    // therefore not stored, and BaudRate stays at its starting value 13.
    t = Ok(f, false, before, "/dev/ttyUSB0", 2);
    EXPECT_EQ(t.project.link.ConnectType, 0);
    EXPECT_EQ(t.project.link.BaudRate, 13);
    EXPECT_TRUE(t.result.setI2cRate);
}

struct FieldCase {
    const char* name;
    std::string text;
    int decimal; // as CharDelay takes it (start value 10)
    int hex;     // as I2CAddress takes it (start value 0x88)
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class TakeSetupNumbers : public ::testing::TestWithParam<FieldCase> {};

TEST_P(TakeSetupNumbers, ParseLikeScanfOrKeepTheSetting) {
    const FieldCase& c = GetParam();
    ProjectData before;
    SetupFields f = SetupFieldsFrom(before, false);
    // One text goes into a decimal and a hex field, so each case shows both ways of reading it.
    f.charDelay = c.text;
    f.i2cAddress = c.text;
    const Taken t = Ok(f, false, before);
    EXPECT_EQ(t.project.link.CharDelay, c.decimal);
    EXPECT_EQ(t.project.link.I2CAddress, c.hex);
}

// Reading stops at the first character that does not fit the base: "12abc" gives 12 in decimal but
// 0x12abc in hex, and "0x1f" gives 0 in decimal because it stops at the x. Text without a digit
// leaves the old 10 and 0x88 in place. The huge number is capped at INT_MAX in decimal, and in hex
// it ends with all 32 bits set, which is -1.
INSTANTIATE_TEST_SUITE_P(
    Table, TakeSetupNumbers,
    ::testing::Values(FieldCase{"Plain", "42", 42, 0x42}, FieldCase{"LeadingBlanks", "  7", 7, 7},
                      FieldCase{"TrailingJunk", "12abc", 12, 0x12abc},
                      FieldCase{"HexPrefix", "0x1f", 0, 0x1f}, FieldCase{"Negative", "-5", -5, -5},
                      FieldCase{"NotANumber", "zz", 10, 0x88}, FieldCase{"Empty", "", 10, 0x88},
                      FieldCase{"SignAlone", "-", 10, 0x88},
                      FieldCase{"HugeDecimalSaturates", "99999999999", INT_MAX, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TakeSetup, UntickedIncludePagesGivesTotalPageOneShownAs01) {
    ProjectData before;
    before.link.TotalPage = 4;
    SetupFields f = SetupFieldsFrom(before, false);
    f.includePage = false;
    // Neither this text nor the old 4 survives: without page support the count becomes 1.
    f.totalPage = "20";
    const Taken t = Ok(f, false, before);
    EXPECT_EQ(t.project.link.IncludePage, 0);
    EXPECT_EQ(t.project.link.TotalPage, 1);
    EXPECT_EQ(SetupFieldsFrom(t.project, false).totalPage, "01");
}

TEST(TakeSetup, TouchedMarksTheProjectChanged) {
    ProjectData before;
    const SetupFields f = SetupFieldsFrom(before, false);
    // The flag follows the touched argument and not a comparison, as the fields are the same in
    // both calls.
    EXPECT_FALSE(Ok(f, false, before).changed);
    EXPECT_TRUE(Ok(f, true, before).changed);
}

TEST(TakeSetup, PageBitsInTheWrongOrderAskForTheMessageButAreTaken) {
    ProjectData before;
    SetupFields f = SetupFieldsFrom(before, false);
    // The start bit is the higher one, so 1 below 3 is the wrong order. The message is a request
    // to the caller; the values are stored regardless.
    f.pageIndexS = "1";
    f.pageIndexE = "3";
    Taken t = Ok(f, false, before);
    EXPECT_TRUE(t.result.pageBitsMessage);
    EXPECT_EQ(t.project.link.PageIndexS, 1);
    EXPECT_EQ(t.project.link.PageIndexE, 3);

    f.pageIndexS = "3"; // equal bits are fine
    t = Ok(f, false, before);
    EXPECT_FALSE(t.result.pageBitsMessage);
}

TEST(TakeSetup, TakesThePathsAndValidTicks) {
    ProjectData before;
    SetupFields f = SetupFieldsFrom(before, false);
    f.registerTable[0] = "a.txt";
    f.registerTable[7] = "/abs/h.txt";
    f.valid[7] = true;
    const Taken t = Ok(f, false, before);
    EXPECT_EQ(t.project.formatRegisterTable[0], "a.txt");
    // A path is stored even when its tick is off. The tick itself becomes 0 or 1.
    EXPECT_EQ(t.project.enFormatRegisterTable[0], 0);
    EXPECT_EQ(t.project.formatRegisterTable[7], "/abs/h.txt");
    EXPECT_EQ(t.project.enFormatRegisterTable[7], 1);
}

} // namespace
} // namespace zu
