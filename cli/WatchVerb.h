#pragma once
// zu-cli watch: samples registers at an interval and prints them as CSV.
//
//   watch [--interval MS] [--count N | --duration S] [--csv FILE] [--panel CFG] ITEM...
#include <iosfwd>
#include <string>
#include <vector>

namespace zu::cli {

struct WatchOptions {
    int intervalMs = 200; // 10 to 60000
    long count = 0;       // samples; 0: no limit
    long durationS = 0;   // seconds; 0: no limit
    std::string csv;      // empty: standard output
    std::string panel;    // configuration file whose components may be named
    std::vector<std::string> items;
};

inline constexpr const char* kWatchUsage =
    "usage: zu-cli [--port NAME | --project FILE] [--baud RATE]\n"
    "         watch [--interval MS] [--count N | --duration S] [--csv FILE]\n"
    "               [--panel CFG] ITEM...\n"
    "  Reads the ITEMs every MS milliseconds (10 to 60000, default 200) and\n"
    "  prints CSV: a header row naming the items as written, then one row per\n"
    "  sample (ISO 8601 local time in milliseconds, each value in decimal, an\n"
    "  empty cell for a sample the board did not answer). Runs until N\n"
    "  samples, S seconds or Ctrl-C.\n"
    "  ITEM        DEVICE:REGISTER[HIGH:LOW] in hexadecimal: 88:10, 88:1a5 (page 1,\n"
    "              register a5 of the Default Device), 8a:13[7:4] (bits 7 to 4);\n"
    "              or, with --panel, a component's label or #N\n"
    "  --csv FILE  write the rows to FILE at the end instead (replaced whole;\n"
    "              left as it was when the board never answered)\n"
    "  Exit status 0 when every item was read at least once, 1 when the board\n"
    "  never answered, an item never was, or the link was lost.\n";

struct Options;
struct Link;
struct RunEnvironment;

// Parses the verb's arguments. False with a message on a usage error.
bool ParseWatchOptions(const std::vector<std::string>& args, WatchOptions& out, std::string& error);

// Runs the watch over an open-able link; returns the exit status.
int RunWatch(const WatchOptions& watch, const Options& options, Link& link,
             const RunEnvironment& env);

} // namespace zu::cli
