#pragma once
// What the main window hands to the register table, built here around the
// board emulator on a pseudo-terminal: the real serial adapter, event pump,
// receive path and send engine, and scripted prompts.
#include "ScriptedPrompts.h"

#include "app/AppContext.h"
#include "board/ReceivePath.h"
#include "board/ReplyRing.h"
#include "board/SendEngine.h"
#include "board/SimulationImage.h"
#include "board/TerminalModel.h"
#include "platform/EventPump.h"
#include "platform/SerialPortAdapter.h"
#include "project/ProjectFile.h"
#include "project/ProjectState.h"
#include "sim/PtyServer.h"

#include <functional>
#include <memory>

namespace zu::test {

struct Harness {
    explicit Harness(sim::ServerOptions options = {}) : board(options) {
        started = board.start();
        project.link.Port = board.slavePath();
        project.link.CharDelay = 0;
        project.link.LineDelay = 1000;
        port.setPortName(project.link.Port);
        port.setBaudIndex(project.link.BaudRate);
        PortEvents events;
        events.rxChar = [this] { rx.ComPort1RxChar(port); };
        port.setEvents(events);
    }
    ~Harness() {
        port.setEvents({});
        port.close();
        board.stop();
    }
    int boardRegister(int page, int index) {
        return board.withMonitor([&](sim::BoardMonitor& m) {
            return int(m.reg(0x88, page, std::uint8_t(index)).value_or(0xFFFF));
        });
    }

    sim::PtyServer board;
    bool started = false;
    ScriptedPrompts prompts;
    ProjectData project;
    ProjectState state;
    TerminalModel terminal;
    ReplyRing ring;
    ReceivePath rx{terminal, ring, prompts};
    SerialPortAdapter port;
    EventPump pump;
    SendEngine engine{port, pump, prompts, rx, project.link};
    SimulationImage image;
    // The main window's actions: the Preference dialog is recorded, and a
    // test may give the flush of the terminal a body.
    struct Actions : IAppActions {
        std::vector<int> preferenceTabs;
        std::function<void()> onFlush;
        void openPreference(int tab) override { preferenceTabs.push_back(tab); }
        void flushTerminal() override {
            if (onFlush)
                onFlush();
        }
    } actions;
    std::vector<int>& preferenceTabs = actions.preferenceTabs;
    AppContext context{engine,  rx,      ring,  terminal, port,         pump,
                       prompts, project, state, image,    project.link, actions};
};

} // namespace zu::test
