#pragma once
// IPump over the Qt event loop. waitFor() processes pending events and then
// blocks in the event dispatcher until the next event or the end of the step,
// so a wait wakes the moment port data arrives instead of sleeping out its
// millisecond.
#include "board/Pump.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <memory>
#include <vector>

namespace zu {

class EventPump : public IPump {
public:
    EventPump();
    void processEvents() override;
    void waitFor(int ms) override;
    void waitUntil(int64_t deadlineMs) override;
    void sleepMs(int ms) override;
    int64_t nowMs() const override;
    bool onUiThread() const override;
    int waitDepth() const override { return m_depth; }
    // Letting go runs the actions that waited for it, in the order they
    // came, before it returns.
    void holdUserInput(bool hold) override;
    void afterUserInputHold(std::function<void()> action) override;

    // Number of blocking waits so far (for measurements).
    std::uint64_t waits() const { return m_waits; }

private:
    // Lets events run, blocking until the next event; the armed timer (or
    // none) bounds the block.
    void block();
    std::unique_ptr<QTimer> m_timer;
    // The deadline m_timer is armed for by waitUntil, else -1.
    int64_t m_armedDeadline = -1;
    std::uint64_t m_waits = 0;
    int m_depth = 0;          // UI thread only
    bool m_holdInput = false; // UI thread only
    std::vector<std::function<void()>> m_afterHold;
    QElapsedTimer m_clock;
    QThread* m_uiThread;
};

} // namespace zu
