#pragma once
// Command line of zu-board-sim, parsed apart from main() so tests reach it.
#include "sim/PtyServer.h"

#include <cstdint>
#include <utility>

#include <string>
#include <vector>

namespace zu::sim {

// A register given on the command line: device, page, index.
struct RegisterAt {
    std::uint8_t device = 0x88;
    int page = 0;
    std::uint8_t index = 0;
};

struct ProgramOptions {
    ServerOptions server;
    // --set: values loaded before serving.
    std::vector<std::pair<RegisterAt, std::uint8_t>> preset;
    std::string logFile;  // every line executed, ESC included
    std::string dumpFile; // every register of every device at exit
    std::string firmwareDumpPath; // the last firmware received, written at exit
    std::string flashDumpPath;    // the 16 MiB SPI flash, written at exit
    std::string flashLoadPath;    // the SPI flash's contents at start
    bool quiet = false;
    bool help = false;
    bool gammaDump = false; // print the gamma tables on stdout at exit
};

// Parses the arguments after the program name. False with a message on a bad
// option or value; nothing else is reported.
bool ParseProgramOptions(const std::vector<std::string>& args, ProgramOptions& out,
                         std::string& error);

std::string UsageText();

// "88:1:a5" (hex device, decimal page, hex index). False when malformed.
bool ParseRegisterAt(const std::string& text, RegisterAt& out);
// "88:10=1/100": register 10 of device 88 counts by 1 every 100 ms.
bool ParseDrift(const std::string& text, DriftConfig& out);
// The registers of every device as text: one line per 16 registers,
// "DD:PP:II  v0 v1 ... v15" in hex.
std::string DumpText(const MonitorConfig& config, const BoardMonitor& monitor);

// "88:2,8a:1": addresses in hexadecimal, page counts in decimal (":1" may be
// left out). False on a malformed list.
bool ParseDeviceList(const std::string& text, std::vector<DeviceConfig>& out);

} // namespace zu::sim
