/*
 * Runs one XMODEM receive from start command to outcome in a single loop on the caller's thread.
 * Each pass checks for a cancel, hands the elapsed ticks to the receiver, lets it take one step,
 * and then looks at the result, the port and the view. Transfer mode and the port-ownership flag
 * are set before the first byte goes out and cleared after the loop, after any cancel bytes. The
 * outcome then selects the user's message in a separate function, which needs the options of the
 * same run.
 */
#include "firmware/Receive.h"

#include "board/Connection.h"
#include "board/Port.h"
#include "board/Pump.h"
#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "firmware/FirmwareTexts.h"
#include "firmware/RingLink.h"
#include "firmware/Upload.h"

namespace zu {

namespace {

constexpr int kTickMs = 10;     // the receiver's tick
constexpr int kProgressMs = 50; // how often the view hears of the run

ReceiveOutcome OutcomeOf(XmodemStatus status, bool started) {
    switch (status) {
    case XmodemStatus::Done:
        return ReceiveOutcome::Received;
    case XmodemStatus::Canceled:
        return ReceiveOutcome::CanceledBySender;
    case XmodemStatus::TooManyRetries:
        // The receiver reports one status for both cases: before any block has begun, it is the
        // start requests that ran out, so there was no sender.
        return started ? ReceiveOutcome::TooManyRetries : ReceiveOutcome::NoSender;
    case XmodemStatus::WrongBlock:
        return ReceiveOutcome::WrongBlock;
    case XmodemStatus::Running:
    case XmodemStatus::Unexpected:
    case XmodemStatus::EotNotAcked:
    case XmodemStatus::NothingToSend:
        break;
    }
    return ReceiveOutcome::UnknownError;
}

} // namespace

ReceiveResult RunReceive(SendEngine& engine, ReceivePath& rx, IPort& port, IPump& pump,
                         const ReceiveOptions& options, IReceiveView& view) {
    ReceiveResult out;
    ReceiveProgress& p = out.progress;
    ReceiveRingLink link(rx, [&](const std::uint8_t* d, int n) {
        // Start requests are recognized on their way out, as a single C or NAK byte. Once note()
        // has set started, a NAK asks for a block again and is not counted.
        if (!p.started && n == 1 && (d[0] == kXmCrc || d[0] == kXmNak))
            ++p.startRequests;
        return port.write(reinterpret_cast<const char*>(d), n) == n;
    });
    XmodemReceiver receiver(link, XmodemReceiverLimits{10, 10, options.startRequestLimit});
    engine.portOwnedByTransfer.store(true);
    rx.setTransferMode(true);
    if (!options.startCommand.empty()) {
        const std::string line = options.startCommand + "\r";
        // With its CR the command is at least two bytes long, so the writer above never counts it
        // as a start request.
        link.write(reinterpret_cast<const std::uint8_t*>(line.data()),
                   static_cast<int>(line.size()));
    }
    receiver.reset(true);

    const auto pending = [&rx] { return rx.receiveRingReadIndex() != rx.receiveRingWriteIndex(); };
    const auto note = [&] {
        p.packets = receiver.packets();
        p.retries = receiver.retries();
        // Once true, started stays true, even when the receiver is back to awaiting a header
        // between blocks.
        p.started = p.started || receiver.state() != XmodemReceiver::State::AwaitHeader ||
                    receiver.packets() > 0;
    };
    TickClock clock(kTickMs);
    const std::int64_t startMs = pump.nowMs();
    clock.advance(startMs);
    std::int64_t lastShown = startMs;
    view.progress(p);
    XmodemStatus result = XmodemStatus::Running;
    bool lost = false, canceled = false;
    while (true) {
        if (view.canceled()) {
            canceled = true;
            break;
        }
        // After a long wait several ticks may be due; all are delivered, so the receiver's
        // time-outs follow the clock and not the number of passes.
        for (int n = clock.advance(pump.nowMs()); n > 0; --n)
            receiver.tick();
        result = receiver.step();
        note();
        if (result != XmodemStatus::Running)
            break;
        // The step's result is tested before this, so a transfer that finishes on an already
        // closed port still counts as received.
        if (!port.isOpen() && !pending()) {
            lost = true;
            break;
        }
        if (const std::int64_t now = pump.nowMs(); now - lastShown >= kProgressMs) {
            lastShown = now;
            p.elapsedMs = now - startMs;
            view.progress(p);
        }
        // A step takes one byte: wait only when none is left, or a block
        // costs a wait per byte.
        if (!pending())
            pump.waitFor(1);
    }
    // CAN CAN, so that the board stops sending.
    if (canceled && port.isOpen())
        receiver.cancel();
    rx.setTransferMode(false);
    engine.portOwnedByTransfer.store(false);
    p.elapsedMs = pump.nowMs() - startMs;
    view.progress(p);
    // The flags come first because both exits can leave result at Running, which OutcomeOf would
    // turn into UnknownError.
    out.outcome = canceled ? ReceiveOutcome::Canceled
                  : lost   ? ReceiveOutcome::PortLost
                           : OutcomeOf(result, p.started);
    if (out.outcome == ReceiveOutcome::Received)
        out.data = receiver.data();
    return out;
}

std::string ReceiveFailureText(const ReceiveResult& r, const std::string& portName,
                               const ReceiveOptions& options) {
    switch (r.outcome) {
    case ReceiveOutcome::Received:
    case ReceiveOutcome::Canceled:
        return {};
    case ReceiveOutcome::PortLost:
        return PortLostText(portName);
    case ReceiveOutcome::CanceledBySender:
        return "XMODEM canceled by sender.";
    case ReceiveOutcome::NoSender:
        // The count quoted is the limit from the options, not the counted requests: with the
        // default, 600.
        return "No XMODEM sender answered on " + portName + " after " +
               std::to_string(options.startRequestLimit) + " start requests" +
               (options.startCommand.empty()
                    ? std::string()
                    : "; the board did not start sending after \"" + options.startCommand + "\"");
    case ReceiveOutcome::TooManyRetries:
        return texts::kXmodemTooManyRetries + " (" + portName + ")";
    case ReceiveOutcome::WrongBlock:
        return texts::kXmodemWrongBlock;
    case ReceiveOutcome::UnknownError:
        break;
    }
    return texts::kXmodemUnknownError;
}

} // namespace zu
