#pragma once
// What the main window hands to the other windows: its core objects and the
// few main-window actions they need. No singletons: every window gets this in
// its constructor. All members live as long as the main window; UI thread
// only unless a member says otherwise.
#include "project/ProjectFile.h"

#include <functional>

namespace zu {

class SendEngine;
class ReceivePath;
class ReplyRing;
class TerminalModel;
class IPort;
class IPump;
class IPrompts;
class SimulationImage;
struct WatchItem;

struct AppContext {
    SendEngine& engine;
    ReceivePath& rx;
    ReplyRing& ring;
    TerminalModel& terminal;
    IPort& port;
    IPump& pump;
    IPrompts& prompts;
    ProjectData& project; // project.link holds the LinkSettings
    ProjectState& state;
    SimulationImage& simulationImage;

    std::function<bool()> simulationMode;
    std::function<bool()> debugRizazevo;
    // The Flush buffer command (does nothing while Debug Rizazevo is ticked).
    std::function<void()> flushTerminal;
    // Shows terminal model changes made outside the receive path.
    std::function<void()> renderTerminal;
    std::function<void()> showPortStatus;
    // Opens the Preference dialog on the given tab (0 Connection, 1 Device & Table).
    std::function<void(int tab)> openPreference;
    // Shows the Register Watch window and adds the item to it ("Watch" in
    // the register table's and the panels' context menus).
    std::function<void(const WatchItem& item)> watchItem;

    LinkSettings& settings() const { return project.link; }
};

} // namespace zu
