#pragma once
// The board emulator on a pseudo-terminal, reached through the Qt serial
// adapter and the core's send engine and receive path: the rig of the link
// tests. Prompts are scripted (empty script: messages recorded, Cancel).
#include "ScriptedPrompts.h"

#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "platform/EventPump.h"
#include "platform/SerialPortAdapter.h"
#include "project/ProjectFile.h"
#include "sim/PtyServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

namespace zu::test {

class PtyLinkFixture : public ::testing::Test {
  protected:
    // Starts a board and points the port at it; the port opens on first send.
    void startPtyBoard(sim::ServerOptions options, int lineDelayMs,
                       std::function<void(std::string_view)> logger = {}) {
        server = std::make_unique<sim::PtyServer>(options);
        if (logger)
            server->setLogger(std::move(logger));
        ASSERT_TRUE(server->start()) << server->errorString();
        settings.Port = server->slavePath();
        settings.CharDelay = 0;
        settings.LineDelay = lineDelayMs;
        port.setPortName(settings.Port);
        port.setBaudIndex(settings.BaudRate);
        PortEvents events;
        events.rxChar = [this] { rx.ComPort1RxChar(port); };
        port.setEvents(events);
    }
    void TearDown() override {
        port.setEvents({});
        port.close();
        if (server)
            server->stop();
    }
    // Lets events run until cond holds or the bound passes.
    template <class F> bool waitUntil(F cond, int boundMs = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            pump.waitFor(5);
        }
        return true;
    }

    std::unique_ptr<sim::PtyServer> server;
    ProjectData project;
    LinkSettings& settings = project.link;
    ScriptedPrompts prompts;
    TerminalModel terminal;
    ReplyRing ring;
    ReceivePath rx{terminal, ring, prompts};
    SerialPortAdapter port;
    EventPump pump;
    SendEngine engine{port, pump, prompts, rx, settings};
};

} // namespace zu::test
