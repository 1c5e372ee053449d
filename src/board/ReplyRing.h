#pragma once
// The register reply ring: read-backs picked out of received lines, 1000
// entries, the oldest overwritten. Written only by the receive path on the UI
// thread; read by register table, panels, and the gamma write thread, so the
// fields are atomic words.
#include <array>
#include <atomic>

namespace zu {

struct ReplyEntry {
    int device = 0;
    int index = 0;
    int value = 0;
    int taken = 0;
};

class ReplyRing {
public:
    static constexpr int kSize = 1000;

    // Stores (device, index, value) modulo 256 at the write position and
    // advances it; the taken mark is left alone.
    void store(int device, int index, int value);

    int writePos() const { return m_writePos.load(std::memory_order_acquire); }
    void setWritePos(int pos);
    ReplyEntry entry(int pos) const;
    void setTaken(int pos, int mark);
    void clear(); // all entries zero, write position 0

private:
    struct Slot {
        std::atomic<int> device{0}, index{0}, value{0}, taken{0};
    };
    std::array<Slot, kSize> m_slots;
    std::atomic<int> m_writePos{0};
};

} // namespace zu
