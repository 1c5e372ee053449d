/*
 * Takes one sample of all watch items, either from the simulation image or by exchanging commands
 * with the board. A read sends its command and then looks for the answer in the reply ring,
 * starting at the position noted before sending. Every ring entry passed on the way goes through
 * follow, which keeps the last value of each device's page register, and ensurePage relies on that
 * value to write the page register only when the page differs. sample ends by writing back the
 * page values it replaced.
 */
#include "watch/WatchSampler.h"

#include "board/Pump.h"
#include "board/RegisterCommands.h"
#include "board/ReplyRing.h"
#include "board/SendEngine.h"
#include "board/SimulationImage.h"

namespace zu {

WatchSampler::WatchSampler(SendEngine& engine, ReplyRing& ring, IPump& pump,
                           const SimulationImage& image, std::function<bool()> simulationMode)
    : m_engine(engine), m_ring(ring), m_pump(pump), m_image(image),
      m_simulationMode(std::move(simulationMode)), m_ringPos(ring.writePos()) {}

void WatchSampler::setItems(std::vector<WatchItem> items) {
    m_items = std::move(items);
}

// Moving the ring position matters as much as clearing the map: otherwise the next drain would
// learn pages again from entries written before this call.
void WatchSampler::forgetPages() {
    m_pageValue.clear();
    m_ringPos = m_ring.writePos();
}

// Entries that are not the page register of a watched device are ignored. One match is enough,
// because the value is kept per device and not per item.
void WatchSampler::follow(int device, int index, int value) {
    for (const WatchItem& item : m_items)
        if (item.device == device && item.pageSelect.reg == index) {
            m_pageValue[device] = value;
            return;
        }
}

void WatchSampler::drain() {
    // At most one ring's worth: older entries are overwritten anyway.
    for (int n = 0; m_ringPos != m_ring.writePos() && n < ReplyRing::kSize; ++n) {
        const ReplyEntry e = m_ring.entry(m_ringPos);
        m_ringPos = (m_ringPos + 1) % ReplyRing::kSize;
        follow(e.device, e.index, e.value);
    }
}

WatchSampler::Exchange WatchSampler::send(const std::string& line) {
    if (m_engine.busy())
        return Exchange::Busy;
    if (m_engine.SendCommand(line))
        return Exchange::Ok;
    switch (m_engine.lastFailure()) {
    case SendFailure::Timeout:
        return Exchange::Missed;
    case SendFailure::None:
        return Exchange::Busy; // refused: another send took the engine
    default:
        return Exchange::Lost;
    }
}

// Empties the ring before each wait, and only the waits count against kIdlePolls, so other traffic
// does not use up the limit.
std::optional<int> WatchSampler::awaitReadBack(int fromPos, int device, int index) {
    int pos = fromPos;
    std::optional<int> found;
    for (int idle = 0; idle < kIdlePolls && !found;) {
        for (int n = 0; pos != m_ring.writePos() && n < ReplyRing::kSize; ++n) {
            const ReplyEntry e = m_ring.entry(pos);
            pos = (pos + 1) % ReplyRing::kSize;
            follow(e.device, e.index, e.value);
            if (e.device == device && e.index == index) {
                found = e.value;
                break;
            }
        }
        if (!found) {
            m_pump.waitFor(1);
            ++idle;
        }
    }
    // The position stays just behind the match, so entries after it are left for the next drain
    // and their page values are not lost.
    m_ringPos = pos;
    return found;
}

WatchSampler::Exchange WatchSampler::readRegister(int device, int index,
                                                  std::optional<int>& value) {
    // Older entries are followed first and then skipped. An earlier read-back of the same register
    // can therefore not pass for the answer to this command.
    drain();
    const int from = m_ring.writePos();
    m_ringPos = from;
    const Exchange x = send(ReadCommandLine(device, index));
    if (x != Exchange::Ok)
        return x;
    value = awaitReadBack(from, device, index);
    return value ? Exchange::Ok : Exchange::Missed;
}

WatchSampler::Exchange WatchSampler::ensurePage(const WatchItem& item, int page) {
    const WatchPageSelect& ps = item.pageSelect;
    drain();
    auto known = m_pageValue.find(item.device);
    if (known == m_pageValue.end()) {
        std::optional<int> v;
        if (const Exchange x = readRegister(item.device, ps.reg, v); x != Exchange::Ok)
            return x;
        // The read stored the value through follow, since the item's device and page register are
        // among m_items.
        known = m_pageValue.find(item.device);
        if (known == m_pageValue.end())
            return Exchange::Missed;
    }
    if (ps.pageOf(known->second) == page)
        return Exchange::Ok;
    // Copied before the write, because its read-back changes the map entry that known points to.
    const int old = known->second;
    const int from = m_ring.writePos();
    m_ringPos = from;
    const Exchange x = send(WriteCommandLine(item.device, ps.reg, ps.selectValue(page, old)));
    if (x != Exchange::Ok)
        return x;
    // emplace keeps an existing entry: going from page 0 to 1 and then to 2 still restores 0.
    m_restore.emplace(item.device, old); // the first value seen is the one to restore
    // The write's read-back says where the chip is now.
    if (!awaitReadBack(from, item.device, ps.reg))
        m_pageValue.erase(item.device);
    const auto now = m_pageValue.find(item.device);
    return now != m_pageValue.end() && ps.pageOf(now->second) == page ? Exchange::Ok
                                                                      : Exchange::Missed;
}

SampleOutcome WatchSampler::sample(WatchValues& values) {
    values.assign(m_items.size(), std::nullopt);
    // The image is read by the full index, page and register together, so no page is switched and
    // the engine is not used.
    if (m_simulationMode && m_simulationMode()) {
        for (std::size_t k = 0; k < m_items.size(); ++k) {
            std::vector<int> regs;
            for (const WatchField& f : m_items[k].fields)
                regs.push_back(m_image.value(f.index));
            values[k] = m_items[k].assemble(regs);
        }
        return SampleOutcome::Taken;
    }
    if (m_engine.busy())
        return SampleOutcome::Busy;
    m_restore.clear();
    bool silent = false;
    for (std::size_t k = 0; k < m_items.size() && !silent; ++k) {
        const WatchItem& item = m_items[k];
        std::vector<int> regs;
        for (const WatchField& f : item.fields) {
            Exchange x = Exchange::Ok;
            // The page register itself is read without choosing a page first.
            if (item.pageSelect.paged() && f.reg() != item.pageSelect.reg)
                x = ensurePage(item, f.page());
            std::optional<int> v;
            if (x == Exchange::Ok)
                x = readRegister(item.device, f.reg(), v);
            if (x == Exchange::Lost)
                return SampleOutcome::Lost;
            if (x == Exchange::Busy)
                return SampleOutcome::Busy;
            if (x == Exchange::Missed) {
                // A command that timed out: the board is silent for now.
                silent = m_engine.lastFailure() == SendFailure::Timeout;
                break;
            }
            regs.push_back(*v);
        }
        // An item with even one field unread stays empty; no value is put together from part of
        // its fields.
        if (regs.size() == item.fields.size())
            values[k] = item.assemble(regs);
    }
    // Pages this sample changed go back to what they were.
    for (const auto& [device, old] : m_restore) {
        if (silent)
            break;
        const auto it = m_pageValue.find(device);
        // A later item may have switched the device back already, and then no write is needed.
        if (it != m_pageValue.end() && it->second == old)
            continue;
        for (const WatchItem& item : m_items)
            if (item.device == device) {
                drain();
                const int from = m_ring.writePos();
                m_ringPos = from;
                const Exchange x = send(WriteCommandLine(device, item.pageSelect.reg, old));
                if (x == Exchange::Lost)
                    return SampleOutcome::Lost;
                // Without a confirmed value the page counts as unknown, so the next sample reads
                // the page register before relying on it.
                if (x != Exchange::Ok || !awaitReadBack(from, device, item.pageSelect.reg))
                    m_pageValue.erase(device);
                break;
            }
    }
    return SampleOutcome::Taken;
}

} // namespace zu
