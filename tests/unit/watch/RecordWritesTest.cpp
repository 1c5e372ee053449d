// Record Writes: a panel, table and terminal session recorded on one board
// and replayed with Send Text File on a fresh one gives the same registers.
#include "BoardFakes.h"

#include "board/SimulationImage.h"
#include "panels/PanelEngine.h"
#include "regtable/RegisterTable.h"
#include "script/SendText.h"
#include "script/WriteRecorder.h"
#include "sim/Options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace zu {
namespace {

using test::Bench;

// Hex digits count in either case, a value may be a single digit, and neither leading spaces nor a
// trailing ; note stops a line from being a write.
TEST(RegisterWriteLines, AreTheMonitorsWriteFormsAndDeviceLines) {
    for (const char* yes : {"w 10 3F", "W 1 f", ") 88 10 3f", "b 88 10 52 3c", "! 88 c5 c6 10 3f",
                            "@ 88 c5 c6 10 52 3c", "c 8a", "  ) 88 10 3f  ; note"})
        EXPECT_TRUE(IsRegisterWriteLine(yes)) << yes;
    // Near misses include a ( read, a write with its value missing or with one token too many, a
    // three-digit index, a digit that is not hex, and a write that sits behind a semicolon.
    for (const char* no :
         {"", "( 88 10", "& 88 00 0f", ") 88 10", ") 88 10 3f 4", ") 88 100 3f", "w 10 3g",
          "echo off", "s 1", "a 9f", "crc 000000 010000", "DELAY=50", "; w 10 3f", "ww 10 3f"})
        EXPECT_FALSE(IsRegisterWriteLine(no)) << no;
}

TEST(WriteRecorder, KeepsWritesInOrderWithSourcesAndTheirPauses) {
    WriteRecorder r;
    r.keepTiming = true;
    r.command(") 88 10 3f\r", "Register Table", 0); // not recording yet
    r.start();
    // One call can carry several lines, each ended by CR. The read in front is dropped and only
    // the write after it is kept.
    r.command("( 88 10\r) 88 10 40\r", "Register Table", 1000);
    r.raw("c 8a\r", "Terminal", 1050);
    // The recorder edits the typed text as it arrives: 1, backspace, 2 leaves w 20 2. It comes 250
    // ms after the c line at 1050, which gives DELAY=250.
    r.raw("w 20 1\b2\r", "Terminal", 1300); // BS takes a typed character back
    r.raw("w 21 99\x1b", "Terminal", 1400); // ESC drops the line
    // The dropped line at 1400 adds nothing, so the pause before this write runs from 1300 and
    // gives DELAY=100. The command's own comment is left out, and the source name comes out as
    // DELAY =9, so that DELAY= appears in the script only on real pause lines.
    r.command("b 88 11 52 3c ; a DELAY=5 in a comment\r", "Panel \"DELAY=9\": Gain", 1400);
    r.command(") 88 12 00\r", "", 1500); // a source that is not recorded
    r.stop();
    r.command(") 88 13 00\r", "Register Table", 2000);
    // The 50 ms between the first two writes gives no DELAY line, while 100 ms does. The unnamed
    // source at 1500 and the write after stop leave no trace.
    EXPECT_EQ(r.scriptText(), "; Register writes recorded by ZU_Zidurire\r\n"
                              ") 88 10 40 ; Register Table\r\n"
                              "c 8a ; Terminal\r\n"
                              "DELAY=250\r\n"
                              "w 20 2 ; Terminal\r\n"
                              "DELAY=100\r\n"
                              "b 88 11 52 3c ; Panel \"DELAY =9\": Gain\r\n");
    // The same recording is rendered again without its pauses, so timing is chosen when the script
    // is made and not while recording. DELAY=2 would match the DELAY=250 line seen above.
    r.keepTiming = false;
    EXPECT_EQ(r.scriptText().find("DELAY=2"), std::string::npos);
    // A new start throws away the lines of the previous recording.
    r.start();
    EXPECT_FALSE(r.hasLines());
}

// Builds the text of a one-register panel component. The index is hex without its 0x and may carry
// a bit range, so 1a5[5:2] becomes Index=0x1a5[5:2].
std::string comp(const std::string& label, const std::string& index) {
    return "=== Component ===\r\n[Register]\r\nIndex=0x" + index +
           "\r\n---\r\n[TLabel]\r\nCaption=" + label +
           "\r\n---\r\n[TEdit]\r\n---\r\n=== End ===\r\n";
}

TEST(RecordWrites, APanelTableAndTerminalSessionReplaysToTheSameRegisters) {
    Bench a; // the board of the session
    a.project.link.IncludePage = 1;
    a.project.link.TotalPage = 2;
    WriteRecorder recorder;
    // The callbacks capture this by reference, so it must be set before each part of the session
    // for the lines that follow to carry the right source.
    std::string source;
    // Both kinds of traffic go into one recorder on the pump's clock, which keeps panel, table and
    // terminal lines in the order they were sent.
    a.engine.commandSent = [&](std::string_view t) { recorder.command(t, source, a.pump.now); };
    a.engine.rawSent = [&](std::string_view t) { recorder.raw(t, source, a.pump.now); };
    recorder.start();

    // A panel: a whole byte, a bit field on page 1.
    std::istringstream cfgText(comp("Gain", "12[7:0]") + comp("Mode", "1a5[5:2]"));
    panels::PanelConfig cfg;
    panels::LoadOptions o;
    o.defaultPageRegister = 0xFF;
    panels::LoadConfigurationText(cfgText, o, cfg);
    SimulationImage image;
    panels::PanelEngine panel(std::move(cfg),
                              panels::PanelLink{a.engine, a.rx, a.pump, a.prompts, a.project.link,
                                                image, [] { return false; },
                                                [] { return std::string("fake"); }});
    source = "Panel Demo";
    ASSERT_TRUE(panel.WriteValue(panel.findComponent("Gain"), 0x3c));
    // The value 9 in bits 5..2 is 0x24 in place, under the mask 0x3C. Index 1a5 means register A5
    // on page 1, so the replay must also reproduce the page selection.
    ASSERT_TRUE(panel.WriteValue(panel.findComponent("Mode"), 0x9));

    // The register table: typed values on page 0 and page 1.
    source = "Register Table";
    RegisterTable table(a.engine, a.rx, a.pump, a.prompts, a.project, a.state);
    ASSERT_TRUE(table.selectTab(1));
    table.cellFocusIn(0x40);
    table.cellKey(0x40, RegisterTable::Key::Char, '.');
    table.cellKey(0x40, RegisterTable::Key::Char, '>');
    ASSERT_TRUE(table.selectTab(0));
    table.cellFocusIn(0x41);
    table.cellKey(0x41, RegisterTable::Key::Char, ',');

    // The terminal: another device by its c line, then back.
    source = "Terminal";
    // A w line names no device and goes to the one chosen by the last c line, so the replay is
    // right only if these three lines keep their order.
    ASSERT_TRUE(a.engine.SendRaw("c 8a\r"));
    ASSERT_TRUE(a.engine.SendRaw("w 30 77\r"));
    ASSERT_TRUE(a.engine.SendRaw("c 88\r"));
    a.pump.waitFor(1);
    recorder.stop();
    // Guards against a nearly empty script before it is replayed.
    ASSERT_GE(recorder.lineCount(), 8u);

    // The random suffix keeps test runs on the same machine from sharing one file.
    std::random_device rd;
    const auto path =
        std::filesystem::temp_directory_path() / ("zu_record_" + std::to_string(rd()) + ".txt");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is sent. Binary mode keeps the CR LF ends as recorded.
    std::ofstream(path, std::ios::binary) << recorder.scriptText();

    Bench b; // a fresh board
    SendTextEngine sender(b.engine, b.rx, b.pump, b.prompts, b.project.link, image,
                          [] { return false; });
    // EXPECT and not ASSERT, so the file below is removed even when the replay fails.
    EXPECT_EQ(sender.Send(path.string()), SendTextOutcome::Finished);
    std::filesystem::remove(path);

    const sim::MonitorConfig config = sim::DefaultMonitorConfig();
    const std::string before = sim::DumpText(config, sim::BoardMonitor(config));
    const std::string recorded = sim::DumpText(config, a.port.board);
    // Without this, a session that changed nothing would let the comparison of the two boards
    // pass.
    EXPECT_NE(recorded, before);
    EXPECT_EQ(sim::DumpText(config, b.port.board), recorded);
    // The selected page decides which registers later accesses to 88 reach, so it has to match as
    // well as the contents.
    EXPECT_EQ(b.port.board.currentPage(0x88), a.port.board.currentPage(0x88));
}

} // namespace
} // namespace zu
