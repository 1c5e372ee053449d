/*
 * Waits for a register's answer in the reply ring and decides when repeated reads may be believed.
 * A caller sets the read position with start() before its command goes out; wait() then alternates
 * between searching the ring and running the pump, during which new entries get stored.
 * ReadAgreed() does not touch the ring: it counts equal values from the read function it is given.
 */
#include "board/ReadBack.h"

#include "board/Pump.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zu {

ReadBack::ReadBack(ReplyRing& ring, IPump& pump) : m_ring(ring), m_pump(pump) {
    start();
}

void ReadBack::start() {
    m_pos = m_ring.writePos();
}

void ReadBack::setPosition(int pos) {
    // The remainder of a negative number is negative in C++, so the size is added once more: -1
    // becomes kSize - 1.
    m_pos = ((pos % ReplyRing::kSize) + ReplyRing::kSize) % ReplyRing::kSize;
}

std::optional<ReplyEntry> ReadBack::take() {
    if (m_pos == m_ring.writePos())
        return std::nullopt;
    const ReplyEntry e = m_ring.entry(m_pos);
    m_ring.setTaken(m_pos, 1);
    m_pos = (m_pos + 1) % ReplyRing::kSize;
    return e;
}

ReadBack::Match ReadBack::Register(int device, int index) {
    return [device, index](const ReplyEntry& e) { return e.device == device && e.index == index; };
}

ReadBackResult ReadBack::wait(const ReadBackPolicy& policy, const Match& match, const Seen& seen,
                              const Stop& stop) {
    ReadBackResult r;
    int idle = 0;
    for (;;) {
        if (stop && stop()) {
            r.end = ReadBackEnd::Stopped;
            return r;
        }
        if (policy.take == ReadBackTake::InTurn) {
            if (m_pos != m_ring.writePos()) {
                // Kept before take() advances m_pos, so that seen gets the entry's own position.
                const int pos = m_pos;
                const ReplyEntry e = *take();
                if (seen)
                    seen(pos, e);
                if (match(e)) {
                    r.entry = e;
                    r.end = ReadBackEnd::Matched;
                    return r;
                }
                continue;
            }
        } else {
            // Everything stored by now is looked at; the newest match wins.
            const int to = m_ring.writePos();
            for (; m_pos != to; m_pos = (m_pos + 1) % ReplyRing::kSize)
                if (const ReplyEntry e = m_ring.entry(m_pos); match(e))
                    r.entry = e;
            if (r.entry) {
                r.end = ReadBackEnd::Matched;
                return r;
            }
        }
        // Tested after the search, so a limit of 0 still looks once at what is stored.
        if (idle >= policy.idleLimitMs) {
            r.end = ReadBackEnd::IdleLimit;
            return r;
        }
        const auto t0 = m_pump.nowMs();
        m_pump.waitFor(1);
        // Unmatched entries don't reset idle. With a limit of 100, a 250 ms step counts as 100,
        // and the ring is searched once more before giving up.
        idle += int(std::clamp<std::int64_t>(m_pump.nowMs() - t0, 1, policy.idleLimitMs));
    }
}

AgreedRead ReadAgreed(const AgreePolicy& policy, const std::function<std::optional<int>()>& read,
                      const std::function<bool()>& giveUp, std::optional<int> first) {
    AgreedRead r;
    std::vector<int> seen;
    auto agreed = [&](int v) {
        seen.push_back(v);
        if (policy.inARow) {
            const auto n = std::size_t(std::max(policy.agreeing, 1));
            return seen.size() >= n && std::all_of(seen.end() - std::ptrdiff_t(n), seen.end(),
                                                   [v](int s) { return s == v; });
        }
        // With two agreeing, 5, 7, 5 is enough here but not in a row.
        return std::count(seen.begin(), seen.end(), v) >= policy.agreeing;
    };
    if (first) {
        r.answered = true;
        if (agreed(*first)) {
            r.value = first;
            return r;
        }
    }
    for (int n = 0; n < policy.maxReads; ++n) {
        if (giveUp && giveUp())
            break;
        const std::optional<int> v = read();
        if (!v)
            continue;
        r.answered = true;
        if (agreed(*v)) {
            r.value = v;
            return r;
        }
    }
    return r;
}

} // namespace zu
