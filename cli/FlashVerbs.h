#pragma once
// zu-cli flash and spi: the SPI flash through the dongle's SPI mode or the
// chip's ISP monitor, over the same core as the Firmware Upload window.
#include "CliRunner.h"

namespace zu::cli {

struct Link;

int RunFlashVerb(const Options& options, Link& link, const RunEnvironment& env);

} // namespace zu::cli
