#pragma once
// Runs one zu-cli verb over the same core the application uses: the project
// file, the send engine and receive path over the Qt serial adapter, the
// Send Text File engine, the register table's Read All and save formats, the
// conversions. Needs a QCoreApplication (the event pump and the port use its
// event loop); links no widgets.
#include "CliOptions.h"

#include <iosfwd>

namespace zu::cli {

struct RunEnvironment {
    std::ostream* out = nullptr; // values printed by read and write
    std::ostream* err = nullptr; // messages, and the progress line
    bool progress = false;       // show a progress line (stderr is a terminal)
};

// Returns the exit status (kExitOk, kExitFailed, kExitUsage).
int Run(const Options& options, const RunEnvironment& env);

} // namespace zu::cli
