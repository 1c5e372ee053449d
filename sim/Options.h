#pragma once
// Command line of zu-board-sim, parsed apart from main() so tests reach it.
#include "sim/PtyServer.h"

#include <string>
#include <vector>

namespace zu::sim {

struct ProgramOptions {
    ServerOptions server;
    bool quiet = false;
    bool help = false;
};

// Parses the arguments after the program name. False with a message on a bad
// option or value; nothing else is reported.
bool ParseProgramOptions(const std::vector<std::string>& args, ProgramOptions& out,
                         std::string& error);

std::string UsageText();

// "88:2,8a:1": addresses in hexadecimal, page counts in decimal (":1" may be
// left out). False on a malformed list.
bool ParseDeviceList(const std::string& text, std::vector<DeviceConfig>& out);

} // namespace zu::sim
