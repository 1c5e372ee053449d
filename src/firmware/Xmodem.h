#pragma once
// The XMODEM engine: 128-byte blocks checked by CRC-16 or by an 8-bit sum, as
// the receiving side chooses. Sender and receiver are protocol objects: they
// read received bytes and write through an IXmodemLink, count time in ticks
// that their owner adds, and never block. The owner calls step() again and
// again, letting events run (or, on a worker thread, just calling again).
//
// Threading: step() belongs to one thread; tick() may be called from any
// thread (a window timer on the UI thread while a worker runs the sender).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace zu {

inline constexpr std::uint8_t kXmSoh = 0x01;
inline constexpr std::uint8_t kXmEot = 0x04;
inline constexpr std::uint8_t kXmAck = 0x06;
inline constexpr std::uint8_t kXmNak = 0x15;
inline constexpr std::uint8_t kXmCan = 0x18;
inline constexpr std::uint8_t kXmCrc = 'C';
inline constexpr int kXmBlockSize = 128;

// Where the engine's bytes come from and go to: the receive ring and the port.
class IXmodemLink {
  public:
    virtual ~IXmodemLink() = default;
    // Takes the oldest received byte; false when none is waiting.
    virtual bool getByte(std::uint8_t& byte) = 0;
    // Drops every received byte not yet taken.
    virtual void discardPending() = 0;
    // Writes bytes to the line; false when the port refused them.
    virtual bool write(const std::uint8_t* data, int size) = 0;
};

// The line as a send loop sees it: the engine's bytes, and the clock, the
// pauses, the transfer mode and the port's state around them.
class IXmodemSendLink : public IXmodemLink {
  public:
    // Pauses ms, letting events run where that is the caller's thread. A
    // pause of 0 waits for the next received byte, briefly.
    virtual void pause(int ms) = 0;
    virtual std::int64_t nowMs() const = 0; // monotonic milliseconds
    // Transfer mode on (the receive ring fills) or off.
    virtual void setTransferMode(bool on) = 0;
    // False once the port closed, or the caller wants every wait to end.
    virtual bool portOpen() const = 0;
};

// What one step() leaves: still running, finished, or how the run failed.
enum class XmodemStatus {
    Running,
    Done,           // the sender: EOT acknowledged; the receiver: EOT acknowledged by us
    Unexpected,     // the sender's start or a block header was garbage
    Canceled,       // the other side sent CAN
    TooManyRetries, // one block failed too often (CAN CAN was sent); the receiver:
                    // also when its start requests ran out
    EotNotAcked,    // the receiver never acknowledged the end
    WrongBlock,     // a block out of sequence; CAN CAN was sent
    NothingToSend,  // an empty image
    NoStart,        // the sender: no start request came in time
};

// Folds one byte into a running check: CRC-16/XMODEM when crc, else the
// 8-bit sum.
std::uint16_t XmodemCheckUpdate(std::uint16_t check, std::uint8_t byte, bool crc);

struct XmodemSenderLimits {
    int retryTicks = 30;     // ticks without an answer before a block is sent again
    int maxRetries = 10;     // sends of one block beyond the first, then CAN CAN
    int maxEotSends = 10;    // EOTs sent before the end counts as failed
    int maxStartNoise = 256; // bytes other than 'C'/NAK tolerated before the start
    int startTicks = 210;    // ticks without a start request before the run ends
};

class XmodemSender {
  public:
    enum class State { WaitStart, WaitAck, WaitEotAck, Done };

    explicit XmodemSender(IXmodemLink& link, XmodemSenderLimits limits = {});

    // XmodemSendInit. Blocks are cut from buffer[base, length); the last block
    // is completed from the buffer beyond length and with 0xFF past its end,
    // so nothing is ever read outside the buffer.
    void init(const std::uint8_t* buffer, std::int64_t bufferSize, std::int64_t base,
              std::int64_t length);
    // XmodemSendStep: handles at most one received byte.
    XmodemStatus step();

    void tick() { m_ticks.fetch_add(1, std::memory_order_relaxed); }
    int ticks() const { return m_ticks.load(std::memory_order_relaxed); }

    State state() const { return m_state; }
    int blockNumber() const { return m_block; }
    int blockCount() const { return m_count; }
    bool crcMode() const { return m_crc; }
    int retries() const { return m_totalRetries; } // over the whole run
    // Blocks the receiver acknowledged, and their bytes.
    int blocksAcked() const { return m_allAcked ? m_count : m_block - 1; }
    std::int64_t bytesAcked() const {
        return static_cast<std::int64_t>(blocksAcked()) * kXmBlockSize;
    }

    // Called with the block number when a block goes out again after a
    // time-out (the terminal's "==> Timeout, Retry xmode_block:" line).
    std::function<void(int block)> onTimeoutRetry;

    // Ends the run from this side: CAN CAN, so that the receiver stops
    // waiting for the next block instead of holding the line.
    void cancel();

  private:
    void sendBlock();
    XmodemStatus resend();
    void sendEot();

    IXmodemLink& m_link;
    XmodemSenderLimits m_limits;
    const std::uint8_t* m_buffer = nullptr;
    std::int64_t m_bufferSize = 0;
    std::int64_t m_base = 0;
    int m_count = 0;
    int m_block = 1;
    bool m_crc = true;
    State m_state = State::WaitStart;
    int m_retries = 0;
    int m_totalRetries = 0;
    int m_eotSends = 0;
    int m_noise = 0;
    bool m_allAcked = false; // the last block was acknowledged: only the end is left
    std::atomic<int> m_ticks{0};
    std::array<std::uint8_t, 3 + kXmBlockSize + 2> m_packet{};
};

struct XmodemReceiverLimits {
    int idleTicks = 10;        // ticks of silence before 'C' (at the start) or NAK
    int maxErrors = 10;        // NAKs for one block before CAN CAN
    int maxStartRequests = -1; // 'C's sent before giving up; -1 never
};

class XmodemReceiver {
  public:
    enum class State {
        AwaitHeader,
        BlockNumber,
        Complement,
        Data,
        CheckHigh,
        CheckLow,
        AfterBlock
    };

    explicit XmodemReceiver(IXmodemLink& link, XmodemReceiverLimits limits = {});

    // XmodemReceiveReset; crc false asks for the 8-bit sum (NAK) instead.
    void reset(bool crc = true);
    // XmodemReceiveStep: handles at most one received byte.
    XmodemStatus step();

    void tick() { m_ticks.fetch_add(1, std::memory_order_relaxed); }
    int ticks() const { return m_ticks.load(std::memory_order_relaxed); }

    State state() const { return m_state; }
    int packets() const { return m_packets; }     // blocks accepted
    int retries() const { return m_totalErrors; } // NAKs sent
    // Every accepted block, padding included, in order.
    const std::vector<std::uint8_t>& data() const { return m_data; }
    // The block being received or the last one accepted.
    const std::array<std::uint8_t, kXmBlockSize>& currentBlock() const { return m_current; }

    // CAN CAN: the sender ends its transfer (the receiving side's Cancel).
    void cancel();

  private:
    void idle();
    XmodemStatus endBlock();
    XmodemStatus error(); // NAK the block; CAN CAN after too many
    void put(std::uint8_t b) { m_link.write(&b, 1); }

    IXmodemLink& m_link;
    XmodemReceiverLimits m_limits;
    State m_state = State::AwaitHeader;
    bool m_crc = true;
    bool m_started = false;   // a block header was seen
    bool m_resyncing = false; // after an idle NAK or a bad block: late bytes are dropped
    bool m_complementBad = false;
    std::uint8_t m_pendingEnd = 0; // EOT or CAN seen while resyncing
    std::uint8_t m_number = 0;
    std::uint8_t m_expected = 1;
    int m_count = 0;
    std::uint16_t m_check = 0;
    std::uint16_t m_received = 0;
    int m_errors = 0;
    int m_totalErrors = 0;
    int m_starts = 0;
    int m_noise = 0;
    int m_packets = 0;
    std::atomic<int> m_ticks{0};
    std::array<std::uint8_t, kXmBlockSize> m_current{};
    std::vector<std::uint8_t> m_data;
};

} // namespace zu
