/*
 * Runs the board's half of an XMODEM transfer in either direction as two state machines that hold
 * no port or clock of their own. The caller starts one, feeds it received bytes through step() and
 * the time through poll(), and sends on whatever string comes back; an empty string means nothing
 * to send. The receiver collects a block, checks it and answers, while the sender moves on or
 * repeats according to the answers it gets. Both stamp m_last when a byte arrives, and poll()
 * measures silence from there.
 */
#include "sim/XmodemPeer.h"

namespace zu::sim {
namespace {
constexpr std::uint8_t kSoh = 1, kEot = 4, kAck = 6, kNak = 0x15, kCan = 0x18;
constexpr int kBlock = 128;
constexpr std::int64_t kStartRepeatMs = 1000;
constexpr std::int64_t kStallMs = 1000;
constexpr std::int64_t kGiveUpMs = 10000; // silence between blocks: the sender is gone
constexpr std::int64_t kFirstRequestMs = 200;
constexpr int kMaxErrors = 10;
} // namespace

// CRC with polynomial 0x1021, start value 0, high bit first. The single byte 0x01 enters as
// 0x0100, reaches 0x8000 after seven shifts, and the eighth gives 0x1021. No data gives 0.
std::uint16_t Crc16(const std::uint8_t* data, std::size_t size) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
        for (int b = 0; b < 8; ++b)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// ------------------------------------------------------------- receiver

std::string XmodemBoardReceiver::start(std::int64_t nowMs) {
    *this = XmodemBoardReceiver(m_faults);
    m_active = true;
    // The first request follows shortly, once the PC has read the prompt line.
    m_last = nowMs - kStartRepeatMs + kFirstRequestMs;
    // Noise stays on the same line, after the text the PC waits for.
    return m_faults.garbageBeforeStart ? std::string(" \x7f?~") : std::string();
}

// Drops the partial block so that the next byte is judged as a header again. Ten errors in a row
// are answered with NAK; the eleventh cancels. An accepted new block resets the count.
std::string XmodemBoardReceiver::error() {
    m_block.clear();
    if (++m_errors > kMaxErrors) {
        m_active = false;
        m_canceled = true;
        return std::string(2, static_cast<char>(kCan));
    }
    return std::string(1, static_cast<char>(kNak));
}

std::string XmodemBoardReceiver::step(std::uint8_t b, std::int64_t nowMs) {
    if (!m_active)
        return {};
    m_last = nowMs;
    if (m_block.empty()) {
        if (b == kEot) {
            // The run stays active here, so poll() ends it as canceled after ten seconds of
            // silence.
            if (m_faults.neverAckEot)
                return {};
            if (m_faults.nakFirstEot && !m_eotNaked) {
                m_eotNaked = true;
                return std::string(1, static_cast<char>(kNak));
            }
            m_active = false;
            m_finished = true;
            return std::string(1, static_cast<char>(kAck));
        }
        if (b == kCan) {
            m_active = false;
            m_canceled = true;
            return {};
        }
        if (b != kSoh)
            return {}; // noise between blocks
        m_started = true;
    }
    // Once a header is in, EOT and CAN values are plain data. Layout of the 133 bytes: header 0,
    // number 1, complement 2, data 3 to 130, CRC 131 (high) and 132 (low).
    m_block.push_back(b);
    if (m_block.size() < static_cast<std::size_t>(3 + kBlock + 2))
        return {};
    // A whole block (CRC mode: the board always asks with 'C').
    const std::uint8_t number = m_block[1];
    const bool complementOk = m_block[2] == static_cast<std::uint8_t>(~number);
    const std::uint16_t crc = Crc16(&m_block[3], kBlock);
    const bool crcOk = m_block[3 + kBlock] == (crc >> 8) && m_block[4 + kBlock] == (crc & 0xFF);
    if (!complementOk || !crcOk)
        return error();
    // Repeats count too: when block 2 is NAKed by a fault, its resend is number 3 here.
    ++m_seen;
    if (m_seen == m_faults.cancelAtBlock) {
        m_active = false;
        m_canceled = true;
        return std::string(2, static_cast<char>(kCan));
    }
    if (m_seen == m_faults.nakBlock) {
        // Stays spent in later runs as well, since start() carries m_faults over.
        m_faults.nakBlock = -1;
        return error();
    }
    std::string answer(1, static_cast<char>(kAck));
    if (m_seen == m_faults.dropAckBlock) {
        m_faults.dropAckBlock = -1;
        answer.clear();
    }
    // Numbers wrap from 255 to 0. A repeat of the previous block, as after a lost ACK, is
    // acknowledged but not stored again; another number means lost sync and cancels.
    if (number == m_expected) {
        m_data.insert(m_data.end(), m_block.begin() + 3, m_block.begin() + 3 + kBlock);
        ++m_expected;
        ++m_blocks;
        m_errors = 0;
    } else if (number != static_cast<std::uint8_t>(m_expected - 1)) {
        m_active = false;
        m_canceled = true;
        answer = std::string(2, static_cast<char>(kCan));
    }
    m_block.clear();
    return answer;
}

std::string XmodemBoardReceiver::poll(std::int64_t nowMs) {
    if (!m_active)
        return {};
    if (!m_started) {
        if (nowMs - m_last < kStartRepeatMs)
            return {};
        m_last = nowMs;
        const bool first = m_firstRequest;
        m_firstRequest = false;
        return first && m_faults.extraCs ? "CCC" : "C";
    }
    // The NAK empties m_block, so further silence runs towards the ten-second limit instead of
    // causing more NAKs.
    if (!m_block.empty() && nowMs - m_last >= kStallMs) {
        m_last = nowMs;
        return error();
    }
    // A sender that stopped between blocks (killed, unplugged) would leave
    // the board waiting for ever: it gives up and goes back to its prompt.
    if (m_block.empty() && nowMs - m_last >= kGiveUpMs) {
        m_active = false;
        m_canceled = true;
    }
    return {};
}

// ------------------------------------------------------------- sender

void XmodemBoardSender::start(std::vector<std::uint8_t> data, std::int64_t nowMs) {
    m_data = std::move(data);
    // Rounds up: 300 bytes make 3 blocks, the last with 44 data bytes and 84 of padding. Empty
    // data makes 0, so the first answer is EOT.
    m_count = static_cast<int>((m_data.size() + kBlock - 1) / kBlock);
    m_active = true;
    m_finished = m_sentEot = m_begun = false;
    m_block = 1;
    m_tries = 0;
    m_last = nowMs;
}

// Built from m_block alone without changing state, so calling it again after a NAK repeats the
// same bytes. One past the last block stands for EOT.
std::string XmodemBoardSender::block() const {
    std::string out;
    if (m_block > m_count)
        return std::string(1, static_cast<char>(kEot));
    std::uint8_t data[kBlock];
    for (int i = 0; i < kBlock; ++i) {
        const std::size_t at =
            static_cast<std::size_t>(m_block - 1) * kBlock + static_cast<std::size_t>(i);
        data[i] = at < m_data.size() ? m_data[at] : 0x1A;
    }
    out += static_cast<char>(kSoh);
    // Block 256 goes out as number 0 with complement 255.
    out += static_cast<char>(m_block & 0xFF);
    out += static_cast<char>(~m_block & 0xFF);
    out.append(reinterpret_cast<const char*>(data), kBlock);
    if (m_crc) {
        const std::uint16_t crc = Crc16(data, kBlock);
        out += static_cast<char>(crc >> 8);
        out += static_cast<char>(crc & 0xFF);
    } else {
        unsigned sum = 0;
        for (auto d : data)
            sum += d;
        out += static_cast<char>(sum & 0xFF);
    }
    return out;
}

std::string XmodemBoardSender::step(std::uint8_t b, std::int64_t nowMs) {
    if (!m_active)
        return {};
    m_last = nowMs;
    if (!m_begun) {
        if (b != 'C' && b != kNak)
            return {};
        // The receiver's first request fixes the check for the whole run: 'C' for CRC, NAK for the
        // one-byte sum.
        m_crc = b == 'C';
        m_begun = true;
        return block();
    }
    if (b == kCan) {
        m_active = false;
        return {};
    }
    if (b == kAck) {
        // This ACK answers the EOT, as m_block has already passed the last block.
        if (m_block > m_count) {
            m_active = false;
            m_finished = true;
            return {};
        }
        ++m_block;
        m_tries = 0;
        return block();
    }
    if (b == kNak) {
        if (++m_tries > kMaxErrors) {
            m_active = false;
            return std::string(2, static_cast<char>(kCan));
        }
        return block();
    }
    return {}; // a 'C' that crossed with block 1, or noise
}

std::string XmodemBoardSender::poll(std::int64_t nowMs) {
    if (m_active && nowMs - m_last > 30000)
        m_active = false;
    return {};
}

} // namespace zu::sim
