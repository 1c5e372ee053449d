#pragma once
// The application's side of the link for benchmarks: the Qt serial adapter,
// the event pump, the receive path and the send engine on one port, with
// CharDelay 0. Header-only; UI thread only.
#include "BenchCommon.h"

#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "platform/EventPump.h"
#include "platform/SerialPortAdapter.h"
#include "project/ProjectFile.h"

#include <string>

namespace zu::bench {

struct EngineRig {
    // Opens path at the given rate index; check isOpen().
    explicit EngineRig(const std::string& path, int baudIndex = 13) {
        settings.Port = path;
        settings.BaudRate = baudIndex;
        settings.CharDelay = 0;
        port.setPortName(path);
        port.setBaudIndex(baudIndex);
        PortEvents events;
        events.rxChar = [this] { rx.ComPort1RxChar(port); };
        port.setEvents(events);
        port.open();
    }
    ~EngineRig() {
        port.setEvents({});
        port.close();
    }
    EngineRig(const EngineRig&) = delete;
    EngineRig& operator=(const EngineRig&) = delete;

    bool isOpen() const { return port.isOpen(); }

    ProjectData project;
    LinkSettings& settings = project.link;
    CountingPrompts prompts;
    TerminalModel terminal;
    ReplyRing ring;
    ReceivePath rx{terminal, ring, prompts};
    SerialPortAdapter port;
    EventPump pump;
    SendEngine engine{port, pump, prompts, rx, settings};
};

} // namespace zu::bench
