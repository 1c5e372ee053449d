#pragma once
// The command send engine: SendCommand writes a command line one character at
// a time and, after each CR or ESC, waits until the monitor's prompt has come
// back; SendRaw writes characters without any handshake.
//
// Threading: SendCommand may be called from the UI thread and from a worker
// thread (the gamma write thread); one call sends at a time, guarded by an
// atomic test-and-set. SendRaw is for the UI thread (or the thread that owns
// the port). On a worker thread the wait only sleeps while the UI thread keeps
// running the receive path, and a mode directive's rate change goes through
// IPort::setBaudIndex, which the port hands to its owner thread.
#include "board/Settings.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace zu {

class IPort;
class IPump;
class IPrompts;
class ReceivePath;

// Why the last SendCommand failed, so that callers can say what happened.
enum class SendFailure {
    None,
    Timeout,    // the prompt did not come back in time
    PortLost,   // the port closed while waiting (the board hung up)
    OpenFailed, // the port could not be opened
    WriteFailed // a write failed; the port was closed
};

// The loss of the port rather than a quiet board.
inline bool IsPortLoss(SendFailure f) {
    return f == SendFailure::PortLost || f == SendFailure::OpenFailed ||
           f == SendFailure::WriteFailed;
}

// A command line that got no answer, in the words every front end uses:
// "no answer to `( 88 10` on COM3" (the line without its CR or LF), "no
// answer to an empty line on COM3".
std::string NoAnswerText(std::string_view line, const std::string& port);

// What happened on the wire to a command, naming the port: "no answer to
// `p 2 1` on COM3" when the line is given, else "COM3: no prompt within
// 2000 ms"; "Connection to COM3 lost", "Cannot open COM3: <why>"; a send that
// did not fail for the engine (refused, or the caller's own check) is "COM3:
// the board did not answer" while the port is open.
std::string DescribeSendFailure(SendFailure why, const IPort& port, int lineTimeoutMs,
                                std::string_view line = {});

class SendEngine {
  public:
    static constexpr std::size_t kMaxLine = 10000;

    SendEngine(IPort& port, IPump& pump, IPrompts& prompts, ReceivePath& rx,
               const LinkSettings& settings);

    bool SendCommand(std::string_view line);
    bool SendRaw(std::string_view text);

    std::atomic<bool> simulationMode{false};
    std::atomic<bool> portOwnedByTransfer{false};
    bool busy() const { return m_busy.test(); }
    SendFailure lastFailure() const { return m_lastFailure.load(std::memory_order_acquire); }
    std::string portName() const;

    // "<CLEAR>" does what the Flush buffer button does; the main window
    // provides it (it knows about Debug Rizazevo).
    std::function<void()> flushAction;
    // Brings the terminal's view up to date now; called before a "DELAY="
    // wait so the "*DELAY" line is seen while the wait runs.
    std::function<void()> renderTerminal;

    // Told every command line SendCommand had confirmed (after the
    // substitutions; several CR-ended commands may come in one text), and
    // every text SendRaw wrote whole, on the thread that sent it. Used by
    // the write recorder; empty when nobody listens.
    std::function<void(std::string_view text)> commandSent;
    std::function<void(std::string_view text)> rawSent;

    // The pause after a character: CharDelay x 10000 empty iterations.
    static void charPause(int charDelay);

  private:
    bool runDirective(std::string_view line, bool& handled);
    bool sendLine(const std::string& line);
    bool waitForPrompt();
    bool ensureOpen();
    bool switchRate(int index);

    IPort& m_port;
    IPump& m_pump;
    IPrompts& m_prompts;
    ReceivePath& m_rx;
    const LinkSettings& m_settings;
    std::atomic_flag m_busy = ATOMIC_FLAG_INIT;
    std::atomic<SendFailure> m_lastFailure{SendFailure::None};
};

} // namespace zu
