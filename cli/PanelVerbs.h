#pragma once
// zu-cli panel and eval: a control panel's engine without its window.
#include "CliOptions.h"
#include "CliRunner.h"

#include <functional>
#include <string>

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
};

// list, registers and bitmap read only the file.
bool PanelActionNeedsNoBoard(const std::string& action);
int RunPanel(const Options& options, PanelCli& cli, const RunEnvironment& env);
int RunEval(const Options& options, const RunEnvironment& env);

} // namespace zu::cli
