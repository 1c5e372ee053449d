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
    std::unique_ptr<QTimer> m_timer;
    std::uint64_t m_waits = 0;
    int m_depth = 0;          // UI thread only
    bool m_holdInput = false; // UI thread only
    std::vector<std::function<void()>> m_afterHold;
    QElapsedTimer m_clock;
    QThread* m_uiThread;
};

} // namespace zu
