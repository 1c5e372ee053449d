#include "watch/ui/WatchPoller.h"

#include "board/BoardTexts.h"
#include "board/Connection.h"
#include "board/Pump.h"

#include <algorithm>

namespace zu {

namespace {
// How soon a deferred sample is tried again.
constexpr int kRetryMs = 5;
} // namespace

WatchPoller::WatchPoller(WatchSampler& sampler, IPump& pump, std::function<std::string()> portName,
                         QObject* parent)
    : QObject(parent), m_sampler(sampler), m_pump(pump), m_portName(std::move(portName)) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &WatchPoller::tick);
    clear();
}

void WatchPoller::setIntervalMs(int ms) {
    m_intervalMs = std::clamp(ms, kMinIntervalMs, kMaxIntervalMs);
}

void WatchPoller::clear() {
    std::vector<std::string> names;
    for (const WatchItem& item : m_sampler.items())
        names.push_back(item.text);
    m_log.reset(std::move(names));
}

void WatchPoller::start() {
    if (m_running)
        return;
    m_running = true;
    m_sampler.forgetPages();
    m_due = m_pump.nowMs();
    m_timer.start(0);
}

void WatchPoller::stop() {
    m_timer.stop();
    if (!m_running)
        return;
    m_running = false;
    emit stopped(QString());
}

void WatchPoller::tick() {
    if (!m_running || m_sampling)
        return;
    // Someone else's exchange is under way (its wait let this timer run):
    // it goes first.
    if (m_pump.waitDepth() > 0 || m_sampler.items().empty()) {
        ++m_deferred;
        m_timer.start(kRetryMs);
        return;
    }
    WatchSample sample;
    sample.timeMs = WallClockMs();
    m_sampling = true;
    m_pump.holdUserInput(true);
    const SampleOutcome outcome = m_sampler.sample(sample.values);
    m_sampling = false;
    // A user's action that came meanwhile from a timer runs now, before
    // the next sample.
    m_pump.holdUserInput(false);
    if (!m_running)
        return; // stopped from inside the sample's wait
    if (outcome == SampleOutcome::Lost) {
        m_running = false;
        emit stopped(QString::fromStdString(texts::PortLostText(m_portName())));
        return;
    }
    if (outcome == SampleOutcome::Busy) {
        ++m_deferred;
        m_timer.start(kRetryMs);
        return;
    }
    m_log.add(std::move(sample));
    emit sampled();
    // One interval after the last due time; ticks a slow sample overran
    // are not made up.
    const qint64 now = m_pump.nowMs();
    m_due = std::max(m_due + m_intervalMs, now);
    m_timer.start(int(m_due - now));
}

} // namespace zu
