#pragma once
// The only way a core wait lets window events run. The Qt implementation
// processes pending events and then blocks until the next event (port data, a
// timer, input) or the end of the step, whichever comes first.
#include <cstdint>
#include <functional>

namespace zu {

class IPump {
public:
    virtual ~IPump() = default;
    // Lets pending events run once, without blocking.
    virtual void processEvents() = 0;
    // Lets events run and blocks until the next event or until ms have
    // passed. On a thread other than the UI thread it only sleeps.
    virtual void waitFor(int ms) = 0;
    // As waitFor(), bounded by a moment of nowMs() instead of a step: lets
    // events run and blocks until the next event or until the deadline. A
    // wait that is called again and again with the same deadline (the send
    // engine's, which moves only when a line completes) lets an
    // implementation keep its bound armed instead of setting it up on every
    // wake. By default one step of waitFor(1).
    virtual void waitUntil(int64_t deadlineMs) {
        (void)deadlineMs;
        waitFor(1);
    }
    // Sleeps without processing events.
    virtual void sleepMs(int ms) = 0;
    // Monotonic milliseconds.
    virtual int64_t nowMs() const = 0;
    virtual bool onUiThread() const = 0;

    // How many waits are running on the UI thread, one inside the other: 0
    // when the event loop runs on its own, more while some action (a send,
    // a table command, a script) waits for the board and lets events run.
    virtual int waitDepth() const { return 0; }
    // While held, the waits let port data and timers run but keep mouse and
    // key input for later: a short exchange that must not be joined by a
    // click's own exchange.
    virtual void holdUserInput(bool /*hold*/) {}
    // A user's action started by a timer (an auto-repeat) is not held back
    // with the input, so it would come inside that short exchange and find
    // the engine busy. It asks here instead: while input is held the action
    // waits and runs as soon as the hold is let go, before anything else;
    // otherwise it runs at once.
    virtual void afterUserInputHold(std::function<void()> action) { action(); }
};

} // namespace zu
