#pragma once
// The register table core against the emulator's monitor in-process, over
// the one board double: its port feeds what is written to the board, and
// its pump delivers the board's output to the receive path whenever events
// "run". Time is a counter.
#include "BoardDouble.h"
#include "ScriptedPrompts.h"

#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "project/ProjectFile.h"
#include "project/ProjectState.h"

#include <string>

namespace zu::test {

using RecordingPrompts = ScriptedPrompts;

// One board, one link and a project, wired as the main window wires them.
struct Bench {
    explicit Bench(sim::MonitorConfig config = sim::DefaultMonitorConfig()) : port(config) {
        project.link.CharDelay = 0;
        project.link.LineDelay = 200;
        state.folder = "/nonexistent/";
        port.setPortName("fake");
        WireReceive(port, rx);
        port.open();
    }
    ProjectData project;
    ProjectState state;
    BoardDouble port;
    RecordingPrompts prompts;
    TerminalModel terminal;
    ReplyRing ring;
    ReceivePath rx{terminal, ring, prompts};
    DoublePump pump{port};
    SendEngine engine{port, pump, prompts, rx, project.link};
};

// A monitor whose 0x88 has the given pages and page field.
inline sim::MonitorConfig Chip(int pages, int high = 0, int low = 0, int pageReg = 0xFF) {
    sim::MonitorConfig c;
    sim::DeviceConfig d;
    d.address = 0x88;
    d.pages = pages;
    d.pageReg = std::uint8_t(pageReg);
    d.pageBitHigh = high;
    d.pageBitLow = low;
    c.devices.push_back(d);
    return c;
}

} // namespace zu::test
