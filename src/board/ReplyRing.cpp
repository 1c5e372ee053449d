/*
 * Keeps recent register read-backs in a circular array that one thread fills while others look
 * entries up by position. A reader that sees an advanced writePos() also sees the fields stored
 * before it, because the position is published last.
 */
#include "board/ReplyRing.h"

namespace zu {

namespace {
int wrap(int pos) {
    pos %= ReplyRing::kSize;
    // The remainder keeps the sign of pos, so -1 stays -1 and becomes 999 here, while 1000 becomes
    // 0. Callers can therefore step back past the start.
    return pos < 0 ? pos + ReplyRing::kSize : pos;
}
} // namespace

void ReplyRing::store(int device, int index, int value) {
    // Single producer: only the receive path writes, so load-then-store of the
    // position is enough; the release store publishes the entry's fields.
    const int pos = m_writePos.load(std::memory_order_relaxed);
    Slot& s = m_slots[pos];
    s.device.store(device & 0xFF, std::memory_order_relaxed);
    s.index.store(index & 0xFF, std::memory_order_relaxed);
    s.value.store(value & 0xFF, std::memory_order_relaxed);
    m_writePos.store((pos + 1) % kSize, std::memory_order_release);
}

void ReplyRing::setWritePos(int pos) {
    m_writePos.store(wrap(pos), std::memory_order_release);
}

ReplyEntry ReplyRing::entry(int pos) const {
    const Slot& s = m_slots[wrap(pos)];
    return {s.device.load(std::memory_order_acquire), s.index.load(std::memory_order_acquire),
            s.value.load(std::memory_order_acquire), s.taken.load(std::memory_order_acquire)};
}

void ReplyRing::setTaken(int pos, int mark) {
    m_slots[wrap(pos)].taken.store(mark, std::memory_order_release);
}

void ReplyRing::clear() {
    for (Slot& s : m_slots) {
        s.device.store(0);
        s.index.store(0);
        s.value.store(0);
        s.taken.store(0);
    }
    m_writePos.store(0);
}

} // namespace zu
