// Whatever the board sends reaches the XMODEM receiver; it must end (or keep
// running) without reading or writing out of bounds, and never take more
// blocks than whole blocks arrived.
#include "firmware/Xmodem.h"

#include <cstdint>
#include <cstdlib>

namespace {
struct Feed : zu::IXmodemLink {
    const std::uint8_t* data;
    std::size_t size, pos = 0;
    std::size_t written = 0;
    bool getByte(std::uint8_t& b) override {
        if (pos >= size)
            return false;
        b = data[pos++];
        return true;
    }
    void discardPending() override {}
    bool write(const std::uint8_t*, int n) override {
        written += static_cast<std::size_t>(n);
        return true;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (bool crc : {true, false}) {
        Feed f;
        f.data = data;
        f.size = size;
        zu::XmodemReceiver r(f, zu::XmodemReceiverLimits{10, 10, 5});
        r.reset(crc);
        zu::XmodemStatus result = zu::XmodemStatus::Running;
        // Idle ticks between bytes now and then, as a silent line would give.
        for (std::size_t i = 0; result == zu::XmodemStatus::Running && i < size * 2 + 200; ++i) {
            if (f.pos >= f.size || (i % 97) == 96)
                for (int t = 0; t < 10; ++t)
                    r.tick();
            result = r.step();
        }
        if (result == zu::XmodemStatus::Running && f.pos >= f.size)
            std::abort(); // limits must end a run on a silent line
        if (r.data().size() != static_cast<std::size_t>(r.packets()) * zu::kXmBlockSize ||
            r.data().size() > size)
            std::abort();
    }
    return 0;
}
