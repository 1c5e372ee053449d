#pragma once
// Runs one zu-cli verb over the same core the application uses: the project
// file, the send engine and receive path over the Qt serial adapter, the
// Send Text File engine, the register table's Read All and save formats, the
// conversions. Needs a QCoreApplication (the event pump and the port use its
// event loop); links no widgets.
#include "CliOptions.h"

#include <atomic>
#include <iosfwd>
#include <string>

namespace zu::cli {

struct RunEnvironment {
    std::ostream* out = nullptr; // values printed by read and write
    std::ostream* err = nullptr; // messages, and the progress line
    bool progress = false;       // show a progress line (stderr is a terminal)
    // The signal (SIGINT, SIGTERM) that asks the run to stop, 0 while none.
    // The transfers end the way their protocol allows, restore the link and
    // return kExitInterrupted; other verbs leave the signal its default.
    const std::atomic<int>* interrupt = nullptr;

    int interruptSignal() const { return interrupt ? interrupt->load() : 0; }
};

// Whether a verb handles SIGINT and SIGTERM itself (see interrupt above).
bool HandlesInterrupt(const Options& options);

// The one line for a run that a signal ended: "zu-cli: interrupted (SIGINT):
// " + what.
std::string InterruptedLine(int signal, const std::string& what);

// Returns the exit status (kExitOk, kExitFailed, kExitUsage, kExitInterrupted).
int Run(const Options& options, const RunEnvironment& env);

} // namespace zu::cli
