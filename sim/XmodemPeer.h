#pragma once
// The board's side of XMODEM (128-byte blocks, CRC-16 or sum as the receiver
// asks): a receiver for firmware uploads and a sender for the PC's receive
// window, with faults. Protocol objects: bytes in, bytes out, time only
// through poll(nowMs).
//
// Threading: not thread-safe; the owner serialises access.
#include <cstdint>
#include <string>
#include <vector>

namespace zu::sim {

struct XmodemFaults {
    int nakBlock = -1;               // NAK this block once (1-based count of blocks)
    int dropAckBlock = -1;           // do not ACK this block once
    int cancelAtBlock = -1;          // answer this block with CAN CAN
    bool garbageBeforeStart = false; // a few bytes of noise before the first 'C'
    bool extraCs = false;            // three 'C's at the start instead of one
    bool nakFirstEot = false;
    bool neverAckEot = false;
};

class XmodemBoardReceiver {
  public:
    explicit XmodemBoardReceiver(XmodemFaults faults = {}) : m_faults(faults) {}
    // Starts a run: the first start request goes out at once.
    std::string start(std::int64_t nowMs);
    // One received byte; returns what the board answers.
    std::string step(std::uint8_t b, std::int64_t nowMs);
    // Repeats the start request every second until a block comes, and NAKs
    // a block that stalled for a second.
    std::string poll(std::int64_t nowMs);

    bool active() const { return m_active; }
    bool finished() const { return m_finished; } // EOT acknowledged
    bool canceled() const { return m_canceled; }
    const std::vector<std::uint8_t>& data() const { return m_data; }
    int blocks() const { return m_blocks; }

  private:
    std::string error();
    XmodemFaults m_faults;
    bool m_active = false, m_finished = false, m_canceled = false;
    bool m_started = false; // a header arrived
    bool m_eotNaked = false;
    bool m_firstRequest = true;
    std::vector<std::uint8_t> m_block; // the block being received
    std::vector<std::uint8_t> m_data;
    std::uint8_t m_expected = 1;
    int m_blocks = 0; // accepted
    int m_seen = 0;   // complete blocks seen, for the faults
    int m_errors = 0;
    std::int64_t m_last = 0;
};

class XmodemBoardSender {
  public:
    // Waits for 'C' or NAK, then sends data in blocks (0x1A padding) and EOT.
    void start(std::vector<std::uint8_t> data, std::int64_t nowMs);
    std::string step(std::uint8_t b, std::int64_t nowMs);
    // Gives up after 30 s without an answer.
    std::string poll(std::int64_t nowMs);

    bool active() const { return m_active; }
    bool finished() const { return m_finished; }

  private:
    std::string block() const;
    std::vector<std::uint8_t> m_data;
    bool m_active = false, m_finished = false, m_crc = true, m_sentEot = false, m_begun = false;
    int m_block = 1;
    int m_count = 0;
    int m_tries = 0;
    std::int64_t m_last = 0;
};

std::uint16_t Crc16(const std::uint8_t* data, std::size_t size);

} // namespace zu::sim
