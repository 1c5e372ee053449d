#pragma once
// Everything the board sends arrives here. In terminal mode the characters go
// to the terminal model line by line, the monitor's prompt is recognised and
// every completed line is parsed for register read-backs. In transfer mode
// every byte goes to the receive ring for the XMODEM engine.
//
// Threading: runs on the UI thread. promptSeen, lineArrived, currentDevice,
// transfer mode and the receive ring's write index are atomic because the send
// engine and the transfer code may read them from a worker thread.
#include "board/ReplyRing.h"
#include "board/TerminalModel.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace zu {

class IPort;
class IPrompts;

enum class LastControl { None, CR, LF };

class ReceivePath {
  public:
    // Large enough for several 133-byte XMODEM blocks arriving in one read; the
    // ring never overwrites unread bytes (a full ring leaves them in the port).
    static constexpr int kReceiveRingSize = 4096;
    static constexpr int kMaxRun = 100; // characters per insertion

    ReceivePath(TerminalModel& terminal, ReplyRing& ring, IPrompts& prompts);

    // The port's receive event: reads what is waiting and handles it.
    void ComPort1RxChar(IPort& port);
    // Handles characters already read from the port (tests, benchmarks).
    void handleReceived(std::string_view data);
    void ParseReplyLine(std::string_view line);

    // Handshake flags, see the send engine.
    std::atomic<bool> promptSeen{false};
    std::atomic<bool> lineArrived{false};
    std::atomic<int> currentDevice{0};
    std::atomic<bool> transferMode{false};
    // Transfer mode on or off: received bytes go to the receive ring instead
    // of the terminal. Turning it on drops what the ring held, so that a
    // transfer reads only bytes that came after it started. Any thread.
    void setTransferMode(bool on) {
        if (on)
            discardReceiveRing();
        transferMode.store(on);
    }

    bool lineMode() const { return m_lineMode; }
    void setLineMode(bool on) { m_lineMode = on; }
    const std::string& lastReceivedLine() const { return m_lastReceivedLine; }
    const std::string& promptKind() const { return m_promptKind; }
    LastControl lastControl() const { return m_lastControl; }

    // The receive ring read by the XMODEM engine: single producer (this
    // object, on the UI thread), single consumer (the engine, on any thread).
    std::uint8_t receiveRingAt(int i) const { return m_rxRing[i % kReceiveRingSize]; }
    int receiveRingWriteIndex() const { return m_rxWrite.load(std::memory_order_acquire); }
    int receiveRingReadIndex() const { return m_rxRead.load(std::memory_order_acquire); }
    // Consumer side: takes the oldest unread byte; false when the ring is empty.
    bool RingGetByte(std::uint8_t& byte);
    // Consumer side: drops every unread byte.
    void discardReceiveRing() {
        m_rxRead.store(m_rxWrite.load(std::memory_order_acquire), std::memory_order_release);
    }
    // Empties the ring; only while no transfer runs.
    void resetReceiveRing() {
        m_rxWrite.store(0);
        m_rxRead.store(0);
    }
    // Bytes the ring can still take.
    int receiveRingFree() const;
    // Consumer side: waits until the ring holds a byte, wakeReceiveWaiter()
    // is called or timeout has passed; true when a byte is waiting. The
    // producer wakes the waiter as soon as it has stored bytes, so a
    // transfer on a worker thread answers without polling the ring.
    bool waitForReceived(std::chrono::microseconds timeout);
    // Ends the current or next waitForReceived at once (a stop request).
    void wakeReceiveWaiter();

    // Called with each completed line as the pane shows it when its LF
    // arrives (the capture writer hooks in here).
    std::function<void(std::string_view)> onLineCompleted;

    TerminalModel& terminal() { return m_terminal; }
    ReplyRing& ring() { return m_ring; }

  private:
    void handleTerminal(std::string_view data);
    void checkPrompt();

    TerminalModel& m_terminal;
    ReplyRing& m_ring;
    IPrompts& m_prompts;
    bool m_receiving = false;
    bool m_lineMode = false;
    LastControl m_lastControl = LastControl::None;
    // Where in the current line the text after the board's last BS begins.
    // The monitor never edits its own answers: a backspace in one is damage,
    // and what it left before it may join pieces of two answers.
    std::size_t m_parseFrom = 0;
    std::string m_lastReceivedLine;
    std::string m_promptKind;
    std::array<std::uint8_t, kReceiveRingSize> m_rxRing{};
    std::atomic<int> m_rxWrite{0};
    std::atomic<int> m_rxRead{0};
    std::mutex m_waitMutex;
    std::condition_variable m_waitCv;
    bool m_wakeRequested = false; // guarded by m_waitMutex
};

} // namespace zu
