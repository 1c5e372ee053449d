#pragma once
// zu-cli panel and eval: a control panel's engine without its window.
#include "CliOptions.h"
#include "CliRunner.h"

#include "panels/PanelControls.h"
#include "panels/PanelEngine.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zu {
class SendEngine;
class ReceivePath;
class IPump;
class IPrompts;
struct ProjectData;
} // namespace zu

namespace zu::cli {

struct PanelCli {
    SendEngine& engine;
    ReceivePath& rx;
    IPump& pump;
    IPrompts& prompts;
    ProjectData& project;
    std::function<int()> openPort; // -1 when open, else the exit status
    std::function<std::string()> portName;
    // After a failure: "Connection to PORT lost: ..." when the port went
    // away, else empty. A lost port is said once, not as a time-out.
    std::function<std::string()> lostText;
};

// list, registers and bitmap read only the file.
bool PanelActionNeedsNoBoard(const std::string& action);

// The panel file read with the project's chip selection, Default Device and
// page register, as the panel window reads it. False when it cannot be used;
// config.messages says why (and holds the file's notes either way).
bool LoadPanelConfig(const std::string& path, const ProjectData& project,
                     panels::PanelConfig& config);

// A component's label, or "#slot" when it has none.
std::string ComponentName(const panels::PanelEngine& e, int slot);
// The value the control shows, as text.
std::string ShownText(const panels::PanelEngine& e, int slot);
// VALUE for a slot: a number in the display's base (unless numbers is
// false), or for a check box, combo box or radio group the caption of an
// item.
panels::Value PanelValueFromText(const panels::PanelEngine& e, int slot, const std::string& text,
                                 bool numbers = true);

// A framed area's rectangle and the boxes of every slot (none for the frame
// itself), as the file places them: what a block read or write goes by
// without a window.
struct BlockGeometry {
    panels::Box rect;
    std::vector<std::optional<panels::Box>> boxes;
};
BlockGeometry BlockGeometryOf(const panels::PanelConfig& config, int frameSlot);

int RunPanel(const Options& options, PanelCli& cli, const RunEnvironment& env);
int RunEval(const Options& options, const RunEnvironment& env);

} // namespace zu::cli
