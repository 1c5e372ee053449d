#pragma once
// zu-cli merge, upload and xmodem.
#include "CliRunner.h"

#include "merge/HexMerge.h"

#include <ostream>

namespace zu::cli {

struct Link;

// Runs one of the three verbs on a link whose settings are loaded.
int RunFirmwareVerb(const Options& options, Link& link, const RunEnvironment& env);

// The merge of the banks given as START:FILE or the project's, without
// writing: -1 when the image may be used, else the exit status (after the
// message).
int MergeForVerb(const Options& options, Link& link, MergeState& state, std::ostream& err);

} // namespace zu::cli
