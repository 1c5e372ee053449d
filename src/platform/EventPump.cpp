#include "platform/EventPump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

namespace zu {

EventPump::EventPump() : m_uiThread(QThread::currentThread()) { m_clock.start(); }

namespace {

struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
};

} // namespace

void EventPump::processEvents() {
    if (!onUiThread())
        return;
    Depth depth(m_depth);
    QCoreApplication::processEvents(m_holdInput ? QEventLoop::ExcludeUserInputEvents
                                                : QEventLoop::AllEvents);
}

void EventPump::waitFor(int ms) {
    if (!onUiThread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    if (ms <= 0) {
        processEvents();
        return;
    }
    if (!QThread::currentThread()->eventDispatcher()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    // The timer bounds the block; any other event (port data, input) ends it
    // earlier. One timer is reused: a wait runs every millisecond.
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
    }
    m_timer->start(ms);
    m_armedDeadline = -1;
    block();
    m_timer->stop();
}

void EventPump::waitUntil(int64_t deadlineMs) {
    const int64_t left = deadlineMs - nowMs();
    // A worker sleeps in steps of a millisecond, as in waitFor(1): nothing
    // wakes it, and its caller looks at its flags after every step.
    if (!onUiThread() || left <= 0 || !QThread::currentThread()->eventDispatcher()) {
        waitFor(static_cast<int>(std::clamp<int64_t>(left, 0, 1)));
        return;
    }
    // Armed once per deadline, not on every wake: a paced board wakes this
    // wait once per byte, and setting a timer up and down each time was
    // about a tenth of the wait's CPU. A timer that fired, or one armed for
    // another deadline, is armed again; one left armed when the wait ends
    // only wakes the event loop once, in vain.
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
    }
    if (m_armedDeadline != deadlineMs || !m_timer->isActive()) {
        m_timer->start(static_cast<int>(std::min<int64_t>(left, INT_MAX)));
        m_armedDeadline = deadlineMs;
    }
    block();
}

void EventPump::block() {
    Depth depth(m_depth);
    QThread::currentThread()->eventDispatcher()->processEvents(
        (m_holdInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents) |
        QEventLoop::WaitForMoreEvents);
    ++m_waits;
}

void EventPump::holdUserInput(bool hold) {
    m_holdInput = hold;
    if (hold)
        return;
    while (!m_afterHold.empty() && !m_holdInput) {
        auto action = std::move(m_afterHold.front());
        m_afterHold.erase(m_afterHold.begin());
        action();
    }
}

void EventPump::afterUserInputHold(std::function<void()> action) {
    if (m_holdInput)
        m_afterHold.push_back(std::move(action));
    else
        action();
}

void EventPump::sleepMs(int ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t EventPump::nowMs() const { return m_clock.elapsed(); }

bool EventPump::onUiThread() const { return QThread::currentThread() == m_uiThread; }

} // namespace zu
