#pragma once
// The XMODEM receive of a file from the board, as one flow for the "Xmodem
// Receive" window and zu-cli xmodem receive: the start command, transfer
// mode and the port kept from every other sender for the run, the receiver
// ticked from the pump's clock, and what ended the run.
//
// Every run ends: at the board's acknowledged EOT, a CAN, an error, a lost
// port, no sender after the start requests ran out, or the caller's cancel
// (which sends CAN CAN while the port is open, so that a sender that took
// one of the start requests stops too). Bytes that arrived before a hang-up
// are taken before the closed port counts (lrzsz's sx hangs up right after
// its EOT is acknowledged).
//
// Threading: runs on the port's thread (the UI thread in the window) and
// lets events run between steps through the pump, so the receive path, the
// view and the cancel keep working.
#include "firmware/Xmodem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zu {

class IPort;
class IPump;
class ReceivePath;
class SendEngine;

// 'C' requests (one every 100 ms) before a run without a sender ends: 60 s.
inline constexpr int kReceiveStartRequests = 600;

struct ReceiveOptions {
    // Sent with a CR before the first start request; empty sends nothing.
    std::string startCommand;
    int startRequestLimit = kReceiveStartRequests;
};

// Where a run stands, for the view.
struct ReceiveProgress {
    int packets = 0;
    int retries = 0;
    int startRequests = 0; // sent while no block has come
    bool started = false;  // a block has begun
    std::int64_t elapsedMs = 0;
};

enum class ReceiveOutcome {
    Received,         // EOT acknowledged: data() holds every block
    Canceled,         // the caller's cancel
    PortLost,         // the port closed under the run
    CanceledBySender, // CAN
    NoSender,         // the start requests ran out
    TooManyRetries,   // a block failed too often (CAN CAN sent)
    WrongBlock,       // a block out of sequence (CAN CAN sent)
    UnknownError,
};

struct ReceiveResult {
    ReceiveOutcome outcome = ReceiveOutcome::UnknownError;
    std::vector<std::uint8_t> data; // every accepted block, padding included
    ReceiveProgress progress;       // at the end
};

// What the run shows and asks; every call has a quiet default.
class IReceiveView {
  public:
    virtual ~IReceiveView() = default;
    // About every 50 ms of the run, and once at its end.
    virtual void progress(const ReceiveProgress&) {}
    // Checked on every step.
    virtual bool canceled() { return false; }
};

// Runs a receive over an open port.
ReceiveResult RunReceive(SendEngine& engine, ReceivePath& rx, IPort& port, IPump& pump,
                         const ReceiveOptions& options, IReceiveView& view);

// The message for a run that ended without a file, naming the port (empty
// for Received and Canceled).
std::string ReceiveFailureText(const ReceiveResult& result, const std::string& portName,
                               const ReceiveOptions& options);

} // namespace zu
