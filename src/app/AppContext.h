#pragma once
// What the main window hands to the other windows: its core objects and the
// few main-window actions they need. No singletons: every window gets this in
// its constructor. All members live as long as the main window; UI thread
// only unless a member says otherwise.
#include "board/Settings.h"

namespace zu {

class SendEngine;
class ReceivePath;
class ReplyRing;
class TerminalModel;
class IPort;
class IPump;
class IPrompts;
class SimulationImage;
struct ProjectData;
struct ProjectState;
struct WatchItem;

// The main-window actions other windows call. Every action does nothing by
// default, so a window made without a main window (a test, a tool) never
// calls an action nobody filled in; the main window overrides them all.
class IAppActions {
  public:
    virtual ~IAppActions() = default;
    virtual bool simulationMode() const { return false; }
    virtual bool debugRizazevo() const { return false; }
    // The Flush buffer command (does nothing while Debug Rizazevo is ticked).
    virtual void flushTerminal() {}
    // Shows terminal model changes made outside the receive path.
    virtual void renderTerminal() {}
    virtual void showPortStatus() {}
    // Opens the Preference dialog on the given tab (0 Connection, 1 Device & Table).
    virtual void openPreference(int tab) { (void)tab; }
    // Shows the Register Watch window and adds the item to it ("Watch" in
    // the register table's and the panels' context menus, offered only when
    // offersWatch() says there is a watch window to take it).
    virtual void watchItem(const WatchItem& item) { (void)item; }
    virtual bool offersWatch() const { return false; }
};

struct AppContext {
    SendEngine& engine;
    ReceivePath& rx;
    ReplyRing& ring;
    TerminalModel& terminal;
    IPort& port;
    IPump& pump;
    IPrompts& prompts;
    ProjectData& project;
    ProjectState& state;
    SimulationImage& simulationImage;
    LinkSettings& linkSettings; // project.link
    IAppActions& actions;

    LinkSettings& settings() const { return linkSettings; }

    bool simulationMode() const { return actions.simulationMode(); }
    bool debugRizazevo() const { return actions.debugRizazevo(); }
    void flushTerminal() const { actions.flushTerminal(); }
    void renderTerminal() const { actions.renderTerminal(); }
    void showPortStatus() const { actions.showPortStatus(); }
    void openPreference(int tab) const { actions.openPreference(tab); }
    void watchItem(const WatchItem& item) const { actions.watchItem(item); }
};

} // namespace zu
