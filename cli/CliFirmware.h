#pragma once
// zu-cli merge, upload and xmodem.
#include "CliRunner.h"

namespace zu::cli {

struct Link;

// Runs one of the three verbs on a link whose settings are loaded.
int RunFirmwareVerb(const Options& options, Link& link, const RunEnvironment& env);

} // namespace zu::cli
