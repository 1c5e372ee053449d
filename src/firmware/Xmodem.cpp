/*
 * Sends and receives data in numbered XMODEM blocks, with each end a state machine that its caller
 * drives through step() until a status other than Running comes back. A step takes at most one
 * byte from the link, and silence is judged by comparing ticks with the limits. The sender reads
 * from the caller's buffer after init(), while the receiver gathers accepted blocks in m_data
 * after reset(). The caller has to stop at the first final status, because some ends leave the
 * state as it was and a finished sender goes on answering Running.
 */
#include "firmware/Xmodem.h"

#include "board/Crc16.h"

#include <algorithm>
#include <cstring>

namespace zu {

// Takes one byte into the running check, with the previous result as the start value, so feeding a
// block byte by byte gives the check of the whole block. The sum keeps only 8 bits: 0xF0 + 0x20 =
// 0x110 becomes 0x10.
std::uint16_t XmodemCheckUpdate(std::uint16_t check, std::uint8_t byte, bool crc) {
    if (!crc)
        return static_cast<std::uint16_t>((check + byte) & 0xFF);
    return Crc16Xmodem(&byte, 1, check);
}

// ---------------------------------------------------------------- sender

XmodemSender::XmodemSender(IXmodemLink& link, XmodemSenderLimits limits)
    : m_link(link), m_limits(limits) {}

// Prepares a new run. The data is not copied, so buffer must stay valid until the run ends. length
// is an end offset in buffer, not a count from base, and both are held within the buffer.
void XmodemSender::init(const std::uint8_t* buffer, std::int64_t bufferSize, std::int64_t base,
                        std::int64_t length) {
    m_buffer = buffer;
    m_bufferSize = std::max<std::int64_t>(0, bufferSize);
    m_base = std::clamp<std::int64_t>(base, 0, m_bufferSize);
    length = std::min(length, m_bufferSize);
    // Rounds up to whole blocks: base 0 and length 8483 give (8483 + 127) / 128 = 67. A range that
    // is empty after the clamping gives 0, which step() reports as NothingToSend once the receiver
    // asks for data.
    m_count =
        length > m_base ? static_cast<int>((length - m_base + kXmBlockSize - 1) / kXmBlockSize) : 0;
    m_block = 1;
    m_state = State::WaitStart;
    m_retries = m_totalRetries = m_eotSends = m_noise = 0;
    m_allAcked = false;
    m_ticks.store(0, std::memory_order_relaxed);
    m_link.discardPending();
}

void XmodemSender::sendBlock() {
    m_link.discardPending(); // answers to earlier blocks are stale now
    auto& p = m_packet;
    // The number on the wire has 8 bits and wraps while m_block counts on: block 256 goes out as
    // 00 with complement FF, block 257 as 01.
    const auto number = static_cast<std::uint8_t>(m_block & 0xFF);
    p[0] = kXmSoh;
    p[1] = number;
    p[2] = static_cast<std::uint8_t>(number ^ 0xFF);
    const std::int64_t from = m_base + static_cast<std::int64_t>(m_block - 1) * kXmBlockSize;
    // Measured against the buffer's end, not length, so the last block can carry buffer bytes
    // beyond length; only what lies past the buffer becomes FF.
    const std::int64_t available = std::clamp<std::int64_t>(m_bufferSize - from, 0, kXmBlockSize);
    if (available > 0)
        std::memcpy(&p[3], m_buffer + from, static_cast<std::size_t>(available));
    std::fill(p.begin() + 3 + available, p.begin() + 3 + kXmBlockSize, std::uint8_t{0xFF});
    int size = 3 + kXmBlockSize;
    if (m_crc) {
        // The check covers the data bytes alone, not the three header bytes, and the CRC goes out
        // high byte first.
        const std::uint16_t crc = Crc16Xmodem(&p[3], kXmBlockSize);
        p[size++] = static_cast<std::uint8_t>(crc >> 8);
        p[size++] = static_cast<std::uint8_t>(crc & 0xFF);
    } else {
        unsigned sum = 0;
        for (int i = 0; i < kXmBlockSize; ++i)
            sum += p[3 + i];
        p[size++] = static_cast<std::uint8_t>(sum & 0xFF);
    }
    // One write for the whole block: far fewer system calls than byte by byte.
    m_link.write(p.data(), size);
    // The answer's time-out starts only after the write has returned.
    m_ticks.store(0, std::memory_order_relaxed);
}

void XmodemSender::sendEot() {
    const std::uint8_t eot = kXmEot;
    m_link.write(&eot, 1);
    ++m_eotSends;
    m_ticks.store(0, std::memory_order_relaxed);
}

// Also ends the state machine: further steps read nothing and return Running, so the caller has to
// leave its loop by itself.
void XmodemSender::cancel() {
    const std::uint8_t can[2] = {kXmCan, kXmCan};
    m_link.write(can, 2);
    m_state = State::Done;
}

// m_retries counts the resends of the current block and goes back to 0 with the next one, while
// m_totalRetries runs on. With maxRetries at 10, ten resends go out and the eleventh request
// cancels the run.
XmodemStatus XmodemSender::resend() {
    ++m_totalRetries;
    if (++m_retries > m_limits.maxRetries) {
        cancel();
        return XmodemStatus::TooManyRetries;
    }
    sendBlock();
    return XmodemStatus::Running;
}

XmodemStatus XmodemSender::step() {
    if (m_state == State::Done)
        return XmodemStatus::Running;
    std::uint8_t b = 0;
    const bool got = m_link.getByte(b);
    switch (m_state) {
    case State::WaitStart:
        if (!got) {
            // The ticks run from init() and noise does not set them back, so chatter cannot extend
            // the wait for a start.
            if (ticks() < m_limits.startTicks)
                return XmodemStatus::Running;
            m_state = State::Done;
            return XmodemStatus::NoStart;
        }
        if (b == kXmCrc || b == kXmNak) {
            if (m_count == 0) {
                cancel(); // nothing to send: end at once instead of an empty run
                return XmodemStatus::NothingToSend;
            }
            // The receiver's first byte chooses the check: 'C' asks for the CRC, NAK for the 8-bit
            // sum.
            m_crc = b == kXmCrc; // fixed for the whole run
            m_state = State::WaitAck;
            m_retries = 0;
            sendBlock();
            return XmodemStatus::Running;
        }
        if (b == kXmCan)
            return XmodemStatus::Canceled;
        // The tail of the boot loader's last line may still be arriving.
        return ++m_noise > m_limits.maxStartNoise ? XmodemStatus::Unexpected : XmodemStatus::Running;
    case State::WaitAck:
        if (!got) {
            if (ticks() < m_limits.retryTicks)
                return XmodemStatus::Running;
            if (onTimeoutRetry)
                onTimeoutRetry(m_block);
            return resend();
        }
        if (b == kXmAck) {
            // m_block stays at the last block once that is acknowledged, so m_allAcked records
            // that its ACK came too.
            if (m_block >= m_count) {
                m_state = State::WaitEotAck;
                m_allAcked = true;
                m_eotSends = 0;
                sendEot();
            } else {
                ++m_block;
                m_retries = 0;
                sendBlock();
            }
            return XmodemStatus::Running;
        }
        if (b == kXmNak)
            return resend();
        if (b == kXmCan)
            return XmodemStatus::Canceled;
        // A 'C' that crossed with the block is not a new start: the block is
        // out, and its answer (or the time-out) decides.
        return XmodemStatus::Running;
    case State::WaitEotAck:
        if (!got) {
            if (ticks() < m_limits.retryTicks)
                return XmodemStatus::Running;
        } else if (b == kXmAck) {
            m_state = State::Done;
            return XmodemStatus::Done;
        } else if (b == kXmCan) {
            return XmodemStatus::Canceled;
        } else if (b != kXmNak) {
            return XmodemStatus::Running;
        }
        // Reached by a time-out or a NAK; other stray bytes have returned above. The count
        // includes the first EOT, so a limit of 3 means three sends in all.
        if (m_eotSends >= m_limits.maxEotSends) {
            m_state = State::Done;
            return XmodemStatus::EotNotAcked;
        }
        sendEot();
        return XmodemStatus::Running;
    case State::Done:
        break;
    }
    return XmodemStatus::Running;
}

// ---------------------------------------------------------------- receiver

namespace {
constexpr int kMaxStartNoise = 1024;
}

XmodemReceiver::XmodemReceiver(IXmodemLink& link, XmodemReceiverLimits limits)
    : m_link(link), m_limits(limits) {}

// Sets up a new run and drops data received before. The first start request goes out only after
// idleTicks of silence, since the ticks begin at 0 here.
void XmodemReceiver::reset(bool crc) {
    m_state = State::AwaitHeader;
    m_crc = crc;
    m_started = m_resyncing = m_complementBad = false;
    m_pendingEnd = 0;
    m_expected = 1;
    m_count = m_errors = m_totalErrors = m_starts = m_packets = m_noise = 0;
    m_ticks.store(0, std::memory_order_relaxed);
    m_data.clear();
}

void XmodemReceiver::cancel() {
    const std::uint8_t can[2] = {kXmCan, kXmCan};
    m_link.write(can, 2);
}

// m_errors counts failures since the last newly stored block. Up to maxErrors the sender gets a
// NAK and the next byte is read as a possible header; one more failure cancels the run.
XmodemStatus XmodemReceiver::error() {
    ++m_totalErrors;
    if (++m_errors > m_limits.maxErrors) {
        cancel();
        return XmodemStatus::TooManyRetries;
    }
    put(kXmNak);
    m_state = State::AfterBlock;
    return XmodemStatus::Running;
}

// Judges a fully read block: first its complement and check, then its number. With block 5
// expected, a good 5 is stored, a good 4 is acknowledged again without storing, and a good 7
// cancels the run.
XmodemStatus XmodemReceiver::endBlock() {
    const bool good = !m_complementBad && m_received == m_check;
    if (!good)
        return error();
    m_state = State::AfterBlock;
    m_resyncing = false;
    if (m_number == m_expected) {
        // Stored as a whole block, filler included, so m_data grows in steps of kXmBlockSize.
        m_data.insert(m_data.end(), m_current.begin(), m_current.end());
        ++m_packets;
        ++m_expected;
        m_errors = 0;
        put(kXmAck);
        return XmodemStatus::Running;
    }
    if (m_number == static_cast<std::uint8_t>(m_expected - 1)) {
        put(kXmAck); // the sender missed our ACK: take nothing twice
        return XmodemStatus::Running;
    }
    cancel();
    return XmodemStatus::WrongBlock;
}

XmodemStatus XmodemReceiver::step() {
    std::uint8_t b = 0;
    if (!m_link.getByte(b)) {
        if (ticks() < m_limits.idleTicks)
            return XmodemStatus::Running;
        m_ticks.store(0, std::memory_order_relaxed);
        // An EOT or CAN seen while resyncing was only noted in m_pendingEnd; a full idle period
        // with no further byte confirms it.
        if (m_pendingEnd == kXmEot) {
            put(kXmAck); // silence after it: it really was the end
            return XmodemStatus::Done;
        }
        if (m_pendingEnd == kXmCan)
            return XmodemStatus::Canceled;
        if (!m_started) {
            // A negative maxStartRequests asks without limit. With 3, three requests go out and
            // the fourth silent period cancels.
            if (m_limits.maxStartRequests >= 0 && m_starts >= m_limits.maxStartRequests) {
                cancel();
                return XmodemStatus::TooManyRetries;
            }
            ++m_starts;
            put(m_crc ? kXmCrc : kXmNak);
            return XmodemStatus::Running;
        }
        // Silence in the middle of a block, or no next block: ask again, and
        // drop the late rest of a block until a header fits.
        m_resyncing = true;
        return error();
    }
    // Each byte restarts the idle time, so the limit measures the gap between bytes, not the
    // length of a block.
    m_ticks.store(0, std::memory_order_relaxed);

    switch (m_state) {
    case State::AwaitHeader:
    case State::AfterBlock:
        if (m_pendingEnd != 0) {
            m_pendingEnd = 0; // more bytes followed: it was data of a late block
        }
        if (b == kXmSoh) {
            m_state = State::BlockNumber;
            m_complementBad = false;
            m_started = true;
            return XmodemStatus::Running;
        }
        if (b == kXmEot || b == kXmCan) {
            if (m_resyncing) {
                // A late block may hold these bytes: believe them only when
                // silence follows.
                m_pendingEnd = b;
                return XmodemStatus::Running;
            }
            if (b == kXmCan)
                return XmodemStatus::Canceled;
            put(kXmAck);
            return XmodemStatus::Done;
        }
        if (!m_started) {
            // The echo of the start command and the sender's greeting.
            return ++m_noise > kMaxStartNoise ? XmodemStatus::Unexpected : XmodemStatus::Running;
        }
        m_resyncing = true; // garbage between blocks: wait for a header that fits
        return XmodemStatus::Running;
    case State::BlockNumber:
        m_number = b;
        m_state = State::Complement;
        return XmodemStatus::Running;
    case State::Complement: {
        // Outside a resync, a wrong complement is only remembered: the block is read to its end
        // and then refused in endBlock(), so its data bytes are not taken for headers.
        m_complementBad = b != static_cast<std::uint8_t>(m_number ^ 0xFF);
        // The number before the expected one fits as well, because the sender repeats a block when
        // its ACK got lost.
        const bool fits =
            m_number == m_expected || m_number == static_cast<std::uint8_t>(m_expected - 1);
        if (m_resyncing && (m_complementBad || !fits)) {
            m_state = State::AfterBlock; // an SOH inside late data
            return XmodemStatus::Running;
        }
        m_count = 0;
        m_check = 0;
        m_state = State::Data;
        return XmodemStatus::Running;
    }
    case State::Data:
        // The index stays in range because the state leaves Data as soon as m_count reaches
        // kXmBlockSize.
        m_current[static_cast<std::size_t>(m_count++)] = b;
        m_check = XmodemCheckUpdate(m_check, b, m_crc);
        if (m_count == kXmBlockSize)
            m_state = m_crc ? State::CheckHigh : State::CheckLow;
        return XmodemStatus::Running;
    case State::CheckHigh:
        m_received = static_cast<std::uint16_t>(b << 8);
        m_state = State::CheckLow;
        return XmodemStatus::Running;
    case State::CheckLow:
        // In CRC mode the two bytes join high first, so 12 and 34 make 0x1234; in checksum mode
        // CheckHigh was skipped and this byte is the whole check.
        m_received = m_crc ? static_cast<std::uint16_t>(m_received | b) : b;
        return endBlock();
    }
    return XmodemStatus::Running;
}

} // namespace zu
