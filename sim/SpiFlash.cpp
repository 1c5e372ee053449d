/*
 * Models an SPI flash chip in memory, driven by a clock the caller passes in. Between select() and
 * deselect(), shifted bytes collect in one buffer whose first byte is the command: readBack()
 * answers reads from it at once, while erases, programs and latch changes run only on deselect().
 * An erase changes the memory immediately and then sets the time until which the chip reports
 * busy. programImage() skips the buffer and writes whole images page by page. Erases and programs
 * that get as far as the write latch are recorded as events, refused ones included.
 */
#include "sim/SpiFlash.h"

#include "sim/XmodemPeer.h"

#include <algorithm>

namespace zu::sim {

namespace {
constexpr std::uint32_t kPage = 256;
constexpr std::int64_t kForever = -1;
} // namespace

SpiFlash::SpiFlash(FlashConfig config) : m_config(config) {}

// Allocated on first use and filled with 0xFF, the erased state. Const methods come through here
// too, so even a read or crc() may be what creates the memory.
std::vector<std::uint8_t>& SpiFlash::mem() const {
    if (m_memory.empty())
        m_memory.assign(kFlashSize, 0xFF);
    return m_memory;
}

// Overwrites the cells directly, with no latch, busy time or event. Excess data is cut off; a
// shorter image leaves the rest as it was.
void SpiFlash::load(const std::vector<std::uint8_t>& data) {
    std::copy_n(data.begin(), std::min<std::size_t>(data.size(), kFlashSize), mem().begin());
}

bool SpiFlash::busy(std::int64_t nowMs) const {
    // The sentinel needs its own test: -1 is below any clock value from zero up, so the comparison
    // alone would report a stuck chip as ready.
    return m_readyAt == kForever || nowMs < m_readyAt;
}

std::uint8_t SpiFlash::status(std::int64_t nowMs) const {
    return static_cast<std::uint8_t>((busy(nowMs) ? 0x01 : 0) | (m_wel ? 0x02 : 0));
}

void SpiFlash::select() {
    m_selected = true;
    m_shifted.clear();
    m_readOffset = 0;
}

// Appends, so a command may arrive over several calls; bytes sent while deselected are lost.
void SpiFlash::shiftOut(const std::vector<std::uint8_t>& bytes) {
    if (m_selected)
        m_shifted.insert(m_shifted.end(), bytes.begin(), bytes.end());
}

// The read offset lives until the next select(), so split reads continue: two ID bytes, then one
// more, yields the third. It advances even when the chip gives no answer.
std::vector<std::uint8_t> SpiFlash::readBack(int count, std::int64_t nowMs) {
    std::vector<std::uint8_t> out;
    const std::uint8_t cmd = m_shifted.empty() ? 0 : m_shifted[0];
    // A busy chip answers only the status read; the bus floats high.
    const bool answers = m_selected && !m_shifted.empty() && (cmd == 0x05 || !busy(nowMs));
    for (int i = 0; i < count; ++i, ++m_readOffset) {
        std::uint8_t v = 0xFF;
        if (answers) {
            switch (cmd) {
            case 0x9F:
                v = m_config.jedec[static_cast<std::size_t>(m_readOffset % 3)];
                break;
            case 0x05:
                v = status(nowMs);
                break;
            case 0x35:
                v = 0x00;
                break;
            case 0x90:
                v = m_readOffset % 2 == 0 ? m_config.jedec[0] : 0x17;
                break;
            case 0x4B:
                v = static_cast<std::uint8_t>(0xD0 + m_readOffset);
                break;
            case 0x03:
                if (m_shifted.size() >= 4) {
                    // 24-bit address, high byte first, plus the offset: 03 00 01 00 at offset 2
                    // reads 0x000102. Reading past the end wraps to 0.
                    const std::uint32_t a = ((std::uint32_t(m_shifted[1]) << 16) |
                                             (std::uint32_t(m_shifted[2]) << 8) | m_shifted[3]) +
                                            static_cast<std::uint32_t>(m_readOffset);
                    v = mem()[a % kFlashSize];
                }
                break;
            default:
                break;
            }
        }
        out.push_back(v);
    }
    return out;
}

void SpiFlash::deselect(std::int64_t nowMs) {
    if (m_selected && !m_shifted.empty())
        execute(nowMs);
    m_selected = false;
    m_shifted.clear();
}

std::vector<std::uint8_t> SpiFlash::transaction(const std::vector<std::uint8_t>& out, int readCount,
                                                std::int64_t nowMs) {
    select();
    shiftOut(out);
    // Must come before deselect(), which clears the command that readBack() answers from.
    auto in = readBack(readCount, nowMs);
    deselect(nowMs);
    return in;
}

// Needs at least one shifted byte, which deselect() checks. A command dropped for being busy
// leaves no event and keeps the latch.
void SpiFlash::execute(std::int64_t nowMs) {
    const std::uint8_t cmd = m_shifted[0];
    if (busy(nowMs))
        return; // only the status read is heard while busy
    auto address = [&] {
        return (std::uint32_t(m_shifted[1]) << 16) | (std::uint32_t(m_shifted[2]) << 8) |
               m_shifted[3];
    };
    switch (cmd) {
    case 0x06:
        m_wel = !m_config.ignoreWriteEnable;
        break;
    case 0x04:
        m_wel = false;
        break;
    case 0x01:
        m_wel = false;
        break;
    case 0x20:
    case 0x52:
    case 0xD8:
        if (m_shifted.size() >= 4)
            erase(cmd, address(), nowMs);
        break;
    case 0xC7:
    case 0x60:
        erase(cmd, 0, nowMs);
        break;
    case 0x02:
        if (m_shifted.size() >= 4) {
            const std::uint32_t a = address();
            const bool done = m_wel;
            if (done) {
                // Within the page: the address wraps at its end.
                const std::uint32_t page = a & ~(kPage - 1);
                for (std::size_t i = 4; i < m_shifted.size(); ++i) {
                    const std::uint32_t at =
                        page | ((a + static_cast<std::uint32_t>(i - 4)) & (kPage - 1));
                    program(at, &m_shifted[i], 1);
                }
            }
            // Recorded even without the latch, with done false; the length leaves out the command
            // and address bytes.
            m_events.push_back({FlashEvent::Kind::Program, cmd, a,
                                static_cast<std::uint32_t>(m_shifted.size() - 4), done});
            m_wel = false;
        }
        break;
    default:
        break;
    }
}

void SpiFlash::erase(std::uint8_t command, std::uint32_t address, std::int64_t nowMs) {
    std::uint32_t size = kFlashSize;
    int ms = m_config.chipEraseMs;
    if (command == 0x20) {
        size = 0x1000;
        ms = m_config.sectorEraseMs;
    } else if (command == 0x52) {
        size = 0x8000;
        ms = m_config.block32EraseMs;
    } else if (command == 0xD8) {
        size = 0x10000;
        ms = m_config.block64EraseMs;
    }
    // Rounds down to the start of the block: 0x012345 becomes 0x012000 for command 0x20 and
    // 0x010000 for 0x52.
    const std::uint32_t start = address / size * size % kFlashSize;
    const bool done = m_wel;
    m_events.push_back({FlashEvent::Kind::Erase, command, start, size, done});
    if (!done)
        return;
    m_wel = false;
    std::fill_n(mem().begin() + start, size, 0xFF);
    // With nowMs 1000 and 400 ms the chip is busy through 1399 and ready at 1400.
    m_readyAt = m_config.eraseNeverEnds ? kForever : nowMs + std::max(0, ms);
}

void SpiFlash::program(std::uint32_t address, const std::uint8_t* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t at = (address + static_cast<std::uint32_t>(i)) % kFlashSize;
        std::uint8_t v = data[i];
        // The flip comes before the AND, so it shows only where the cell's lowest bit is still
        // set.
        if (static_cast<std::int64_t>(at) == m_config.corruptAddress)
            v ^= 0x01;
        mem()[at] &= v; // programming only clears bits
    }
}

void SpiFlash::programImage(std::uint32_t address, const std::vector<std::uint8_t>& data,
                            std::int64_t nowMs) {
    // Only the local time moves forward. A chip that never becomes ready stays busy, so nothing is
    // written and the event says so.
    if (busy(nowMs) && m_readyAt != kForever)
        nowMs = m_readyAt; // the monitor waits for the chip first
    // Unlike a page program, an image is cut at the end of the chip instead of wrapping.
    const std::size_t n = std::min<std::size_t>(data.size(), kFlashSize - address % kFlashSize);
    bool done = !busy(nowMs);
    for (std::size_t off = 0; off < n && done;) {
        const std::uint32_t a = address + static_cast<std::uint32_t>(off);
        // Splits at page boundaries: 288 bytes at 0x1F0 go out as 16, 256 and 16.
        const std::size_t room = kPage - (a % kPage);
        const std::size_t k = std::min(room, n - off);
        // Write enable, then the page program.
        m_wel = !m_config.ignoreWriteEnable;
        if (!m_wel) {
            done = false;
            break;
        }
        program(a, data.data() + off, k);
        m_wel = false;
        off += k;
    }
    // One event covers the whole image; its length is the intended one even when done is false.
    m_events.push_back({FlashEvent::Kind::Program, 0x02, address % kFlashSize,
                        static_cast<std::uint32_t>(n), done});
}

std::uint16_t SpiFlash::crc(std::uint32_t address, std::uint32_t length) const {
    // Clamping the start first keeps the subtraction below from underflowing; a start past the end
    // gives an empty range.
    const std::uint32_t a = std::min(address, kFlashSize);
    const std::uint32_t n = std::min(length, kFlashSize - a);
    return Crc16(mem().data() + a, n);
}

} // namespace zu::sim
