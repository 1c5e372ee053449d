#pragma once
// IPump over the Qt event loop. waitFor() processes pending events and then
// blocks in the event dispatcher until the next event or the end of the step,
// so a wait wakes the moment port data arrives instead of sleeping out its
// millisecond.
#include "board/Pump.h"

#include <QElapsedTimer>
#include <QThread>

namespace zu {

class EventPump : public IPump {
public:
    EventPump();
    void processEvents() override;
    void waitFor(int ms) override;
    void sleepMs(int ms) override;
    int64_t nowMs() const override;
    bool onUiThread() const override;

private:
    QElapsedTimer m_clock;
    QThread* m_uiThread;
};

} // namespace zu
