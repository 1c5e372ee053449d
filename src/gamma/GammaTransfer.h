#pragma once
// Gamma traffic with the chip: the write sequences as lists of command lines,
// the runner that sends them through SendCommand, the read-back over the
// register reply ring, and the gamma enable switch.
//
// Threading: RunWriteSteps may run on the write thread (it only calls
// SendCommand, the pump's sleep and the callbacks it is given); everything
// else here runs on the UI thread.
#include "gamma/GammaChip.h"
#include "gamma/GammaTables.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zu {
class IPump;
class ReplyRing;
class SendEngine;
} // namespace zu

namespace zu::gamma {

inline constexpr int kProgressMax = 768;

// One command line; after it, an optional pause, and when it ends a table
// entry, the progress position (-1 otherwise).
struct GammaStep {
    std::string line;
    int pauseMs = 0;
    int progress = -1;
};

// The generic sequence: page, then one pass for identical tables (colour
// select 0, the red table) or three passes for red, green and blue.
std::vector<GammaStep> GenericWriteSteps(const ChipParams& chip, int device,
                                         const GammaTables& tables, bool tenBit, bool enable);
// The special sequence of the chip with one (QM7005): the 10-bit tables.
std::vector<GammaStep> SpecialWriteSteps(int device, const GammaTables& tables);
std::vector<GammaStep> WriteSteps(const ChipParams& chip, int device, const GammaTables& tables,
                                  bool tenBit, bool enable);

enum class TransferEnd { Finished, Cancelled, NoAnswer };

struct WriteResult {
    TransferEnd end = TransferEnd::Finished;
    std::string failedLine; // the line the board did not answer
};

// Sends the steps through send (SendCommand), pausing with sleep; checks
// cancel after every table entry and reports its progress.
WriteResult RunWriteSteps(const std::vector<GammaStep>& steps,
                          const std::function<bool(const std::string&)>& send,
                          const std::function<void(int ms)>& sleep, const std::atomic<bool>& cancel,
                          const std::function<void(int)>& progress);

// The link a read or the enable switch works over.
struct GammaLink {
    SendEngine& engine;
    ReplyRing& ring;
    IPump& pump;
    int device = 0x88;
};

// Sends the read command and returns the value of the newest ring entry for
// (device, index) stored after it (readback::kGamma); none after 20 idle
// milliseconds.
std::optional<int> ReadWithWait(GammaLink& link, int index);

// Writes one register.
bool I2CWriteData(GammaLink& link, int index, int value);

// The chip's gamma enable state; none when the board did not answer.
std::optional<bool> ReadGammaEnable(GammaLink& link, const ChipParams& chip);
// "Enable" clicked: switches the chip's gamma on (enable mask) or off (0).
bool SetGammaEnable(GammaLink& link, const ChipParams& chip, bool on);

struct ReadResult {
    TransferEnd end = TransferEnd::Finished;
    GammaTables tables; // the tables given, with the values read (when Finished)
    int reg = -1;       // the register that got no answer
    int colour = 0, level = 0;
};

// Reads the three tables. entryDone(position) runs after every entry (it
// shows progress and lets events run) and returns false to cancel. On
// Finished, 10-bit mode fills the 10-bit tables and the 8-bit tables with
// the values / 4; 8-bit mode fills the 8-bit tables.
ReadResult ReadGammaTables(GammaLink& link, const ChipParams& chip, bool tenBit, bool enable,
                           const GammaTables& current,
                           const std::function<bool(int position)>& entryDone);

} // namespace zu::gamma
