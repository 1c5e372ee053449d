#include "platform/EventPump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <chrono>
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
    QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
    if (!dispatcher) {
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
    Depth depth(m_depth);
    dispatcher->processEvents(
        (m_holdInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents) |
        QEventLoop::WaitForMoreEvents);
    m_timer->stop();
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
