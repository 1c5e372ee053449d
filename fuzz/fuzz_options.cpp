// The command lines of zu-cli and zu-board-sim: arguments split at NUL
// bytes. A parse that succeeds gives values in their ranges.
#include "CliOptions.h"
#include "sim/Options.h"

#include <cstdlib>
#include <string>
#include <vector>

// Both parsers get the same argument list, so one input exercises the two programs; a refusal is
// fine as long as it gives a message.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    std::string arg;
    for (std::size_t i = 0; i < size; ++i) {
        // Two NULs in a row give an empty argument: the bytes a, 0, 0, b become "a", "" and "b".
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += char(data[i]);
        }
    }
    // The last argument needs no closing NUL.
    if (!arg.empty())
        args.push_back(arg);

    zu::cli::Options cli;
    std::string error;
    if (zu::cli::ParseOptions(args, cli, error)) {
        for (int v : {cli.device, cli.index, cli.value})
            if (v < 0 || v > 0xFF)
                std::abort();
        // A request for help is exempt from needing a reference.
        if (cli.onlyDifference && cli.reference.empty() && !cli.help)
            std::abort();
    } else if (error.empty()) {
        std::abort();
    }

    zu::sim::ProgramOptions sim;
    // Cleared so that a message left by the first parser cannot pass for one from the second.
    error.clear();
    if (zu::sim::ParseProgramOptions(args, sim, error)) {
        const auto& o = sim.server;
        if (o.dropFraction < 0 || o.dropFraction > 1 || o.corruptFraction < 0 ||
            o.corruptFraction > 1 || o.monitor.devices.empty())
            std::abort();
        for (const auto& d : o.monitor.devices)
            if (d.pages < 1 || d.pages > 256)
                std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
