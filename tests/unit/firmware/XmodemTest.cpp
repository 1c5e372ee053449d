/*
 * Runs the XMODEM sender and receiver over an in-memory line, first alone against hand-fed bytes
 * and then against each other, and at the end the SendXmodem upload around the sender. Bytes wait
 * in a queue until step() takes them, and time passes only through tick() or pause(), so time-outs
 * come at exact counts and no test really waits. A sender needs init() and a receiver reset()
 * before its first step. The expected blocks are built here separately, so a framing error shared
 * by both sides would still show.
 */
#include "firmware/Xmodem.h"
#include "board/Crc16.h"
#include "firmware/FirmwareTexts.h"
#include "firmware/Upload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

using namespace zu;

namespace {

// One side's view of the line: what it received, what it wrote. A peer (or a
// filter) may be attached to carry the writes across. Its clock moves on
// with each pause; the port is always open.
struct End : IXmodemSendLink {
    std::deque<std::uint8_t> in;
    std::vector<std::uint8_t> out;
    // Runs inside write(), so a peer's answer can already be in the queue when write() returns.
    std::function<void(const std::uint8_t*, int)> carry;
    std::function<void()> onTransferOn;
    std::int64_t now = 0;
    bool transfer = false;
    // With an empty queue b is left as it was; silence is reported by the return value alone.
    bool getByte(std::uint8_t& b) override {
        if (in.empty())
            return false;
        b = in.front();
        in.pop_front();
        return true;
    }
    // Drops everything queued so far, so bytes meant for a run must be fed after its last discard.
    void discardPending() override { in.clear(); }
    // out keeps the bytes as this side wrote them, even if a filter changes or drops them on the
    // way. Writing succeeds always, so a failing port isn't played here.
    bool write(const std::uint8_t* d, int n) override {
        out.insert(out.end(), d, d + n);
        if (carry)
            carry(d, n);
        return true;
    }
    // Moves at least 1 ms, so a loop that waits for nowMs() with pause(0) still comes to its end.
    void pause(int ms) override { now += std::max(ms, 1); }
    std::int64_t nowMs() const override { return now; }
    void setTransferMode(bool on) override {
        // The flag is set before the hook, so the hook already sees the line in transfer mode.
        transfer = on;
        if (on && onTransferOn)
            onTransferOn();
    }
    bool portOpen() const override { return true; }
    void feed(std::initializer_list<std::uint8_t> bytes) { in.insert(in.end(), bytes); }
    void feed(const std::vector<std::uint8_t>& bytes) {
        in.insert(in.end(), bytes.begin(), bytes.end());
    }
};

// i * 31 alone would repeat its low byte every 256 bytes, which is two blocks, and blocks 1 and 3
// would be equal. Adding i >> 8 keeps them apart: byte 0 is 0x00, byte 256 is 0x01. A block taken
// twice or skipped therefore shows in the data.
std::vector<std::uint8_t> Pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * 31 + (i >> 8));
    return v;
}

// A block by the protocol: SOH, number, complement, 128 data bytes, then a two-byte CRC or a
// one-byte sum, 133 or 132 bytes in all. The number is cut to a byte, so 256 goes out as 0x00 with
// 0xFF.
std::vector<std::uint8_t> Block(int number, const std::uint8_t* data, bool crc) {
    std::vector<std::uint8_t> b{kXmSoh, static_cast<std::uint8_t>(number),
                                static_cast<std::uint8_t>(~number)};
    b.insert(b.end(), data, data + kXmBlockSize);
    if (crc) {
        // The check covers the data only, not the header, and the CRC goes out high byte first. A
        // wrong complement thus leaves the CRC right.
        const auto c = Crc16Xmodem(data, kXmBlockSize);
        b.push_back(static_cast<std::uint8_t>(c >> 8));
        b.push_back(static_cast<std::uint8_t>(c));
    } else {
        b.push_back(static_cast<std::uint8_t>(std::accumulate(data, data + kXmBlockSize, 0u)));
    }
    return b;
}

// Runs a sender and a receiver against each other until both ended, adding
// ticks while the line is quiet. filter may change or drop bytes in either
// direction (toReceiver true: sender to receiver).
struct Loop {
    // Declared before sender and receiver, which are built on them: members are initialized in
    // this order.
    End s, r;
    XmodemSender sender{s};
    XmodemReceiver receiver{r};
    std::function<void(bool toReceiver, std::vector<std::uint8_t>&)> filter;
    XmodemStatus sendResult = XmodemStatus::Running, receiveResult = XmodemStatus::Running;

    // Crosses the two lines. The lambdas hold this, so a Loop must not be copied or moved; the
    // copy would feed the first one's queues.
    Loop() {
        s.carry = [this](const std::uint8_t* d, int n) { pass(true, d, n); };
        r.carry = [this](const std::uint8_t* d, int n) { pass(false, d, n); };
    }
    void pass(bool toReceiver, const std::uint8_t* d, int n) {
        // The filter works on a copy, so the writer's out isn't touched. If it empties the copy,
        // the peer gets nothing: a lost answer.
        std::vector<std::uint8_t> bytes(d, d + n);
        if (filter)
            filter(toReceiver, bytes);
        (toReceiver ? r : s).feed(bytes);
    }
    // The sender must have been given its image before. maxRounds bounds a run in which the two
    // sides wait for each other; its results then stay Running and the test fails instead of
    // hanging.
    void run(bool crc = true, int maxRounds = 5'000'000) {
        receiver.reset(crc);
        for (int i = 0; i < maxRounds && (sendResult == XmodemStatus::Running || receiveResult == XmodemStatus::Running); ++i) {
            // Taken before the steps. Time passes only in rounds that began with both queues
            // empty, so no time-out can run down while bytes are still waiting.
            const bool quiet = s.in.empty() && r.in.empty();
            if (sendResult == XmodemStatus::Running)
                sendResult = sender.step();
            if (receiveResult == XmodemStatus::Running)
                receiveResult = receiver.step();
            if (quiet) {
                sender.tick();
                receiver.tick();
            }
        }
    }
};

} // namespace

struct ModeCase {
    bool crc;
    std::size_t size;
};

// GoogleTest finds this by the argument's type and prints "crc_129" instead of raw bytes.
static void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << (c.crc ? "crc_" : "checksum_") << c.size;
}

class XmodemRoundTrip : public ::testing::TestWithParam<ModeCase> {};

TEST_P(XmodemRoundTrip, ReceiverGetsTheImagePaddedToWholeBlocks) {
    const auto [crc, size] = GetParam();
    const auto image = Pattern(size);
    Loop l;
    // The arguments are the buffer, its size, the base and the end of the image within it.
    l.sender.init(image.data(), static_cast<std::int64_t>(image.size()), 0,
                  static_cast<std::int64_t>(image.size()));
    l.run(crc);
    // Rounded up: 129 bytes give 256 / 128 = 2 blocks, and 1 byte gives one.
    const int blocks = static_cast<int>((size + 127) / 128);
    EXPECT_EQ(l.sendResult, XmodemStatus::Done);
    // Acknowledged bytes are counted in whole blocks, filler included: 256 for an image of 129.
    EXPECT_EQ(l.sender.bytesAcked(), blocks * 128);
    EXPECT_EQ(l.receiveResult, XmodemStatus::Done);
    // The sender isn't told the mode; it takes it from the receiver's first request.
    EXPECT_EQ(l.sender.crcMode(), crc);
    ASSERT_EQ(l.receiver.data().size(), static_cast<std::size_t>(blocks) * 128);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), l.receiver.data().begin()));
    // For 129 bytes these are the last 127. For 300 full blocks the range is empty and the check
    // holds by itself.
    EXPECT_TRUE(std::all_of(l.receiver.data().begin() + static_cast<long>(size),
                            l.receiver.data().end(), [](auto b) { return b == 0xFF; }));
}

// 300 blocks pass block number 255 and wrap to 0x00.
INSTANTIATE_TEST_SUITE_P(Modes, XmodemRoundTrip,
                         ::testing::Values(ModeCase{true, 300 * 128}, ModeCase{false, 300 * 128},
                                           ModeCase{true, 129}, ModeCase{false, 1}));

TEST(XmodemSender, SendsTheBlockTheReceiverAsksForInItsCheckMode) {
    const auto image = Pattern(256);
    for (const bool crc : {true, false}) {
        End e;
        XmodemSender s(e);
        s.init(image.data(), 256, 0, 256);
        EXPECT_EQ(s.step(), XmodemStatus::Running);
        EXPECT_TRUE(e.out.empty()) << "nothing before the receiver asks";
        // 'C' asks for CRC blocks, NAK for checksum blocks. The mode then holds for block 2, which
        // is asked for by a plain ACK.
        e.feed({crc ? kXmCrc : kXmNak});
        EXPECT_EQ(s.step(), XmodemStatus::Running);
        EXPECT_EQ(e.out, Block(1, image.data(), crc));
        e.out.clear();
        e.feed({kXmAck});
        s.step();
        EXPECT_EQ(e.out, Block(2, image.data() + 128, crc));
    }
}

TEST(XmodemSender, BlockTwoHundredFiftySixGoesOutAsZero) {
    const auto image = Pattern(256 * 128);
    End e;
    XmodemSender s(e);
    s.init(image.data(), static_cast<std::int64_t>(image.size()), 0,
           static_cast<std::int64_t>(image.size()));
    e.feed({kXmCrc});
    s.step();
    // The request brought block 1; 255 ACKs lead on to block 256.
    for (int i = 1; i < 256; ++i) {
        e.out.clear();
        e.feed({kXmAck});
        s.step();
    }
    // The count itself doesn't wrap, only the byte on the line does.
    ASSERT_EQ(s.blockNumber(), 256);
    EXPECT_EQ(e.out[1], 0x00);
    EXPECT_EQ(e.out[2], 0xFF);
}

TEST(XmodemSender, LastBlockIsCompletedFromTheBufferThenWithFF) {
    // 129 bytes after the base: two blocks; the second carries 127 bytes from
    // beyond the image, of which the buffer holds only 27.
    std::vector<std::uint8_t> buffer = Pattern(16 + 129 + 27);
    End e;
    XmodemSender s(e);
    s.init(buffer.data(), static_cast<std::int64_t>(buffer.size()), 16, 16 + 129);
    EXPECT_EQ(s.blockCount(), 2);
    e.feed({kXmCrc});
    s.step();
    e.out.clear();
    e.feed({kXmAck});
    s.step();
    // Block 2 is one image byte and the 27 after it, then 100 bytes of 0xFF. Reading on for a full
    // 128 would run past the buffer.
    std::vector<std::uint8_t> expected(buffer.begin() + 16 + 128, buffer.end());
    expected.resize(128, 0xFF);
    EXPECT_EQ(e.out, Block(2, expected.data(), true));
}

TEST(XmodemSender, AnswersAndFaultsWhileWaitingForAnAck) {
    const auto image = Pattern(128 * 3);
    End e;
    // In order: 30 ticks until a time-out, 2 retries for a block, 3 EOTs, and 4 stray bytes put up
    // with before the start.
    XmodemSender s(e, XmodemSenderLimits{30, 2, 3, 4});
    std::vector<int> timeouts;
    s.onTimeoutRetry = [&](int block) { timeouts.push_back(block); };
    s.init(image.data(), 384, 0, 384);
    e.feed({kXmCrc});
    s.step();
    const auto block1 = e.out;

    // A 'C' crossing with the block and other bytes change nothing.
    e.out.clear();
    e.feed({kXmCrc, 'x', kXmCrc});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.step(), XmodemStatus::Running);
    EXPECT_TRUE(e.out.empty());
    EXPECT_TRUE(s.crcMode());

    // NAK: the same block again.
    e.feed({kXmNak});
    // The first of the two retries. A NAK and a time-out count against the same limit, so the
    // time-out below uses up the second.
    s.step();
    EXPECT_EQ(e.out, block1);

    // Silence for 30 ticks: again, with the terminal line's block number.
    e.out.clear();
    // One tick short of the limit. tick() only counts; the block goes out again in the step()
    // after the thirtieth.
    for (int i = 0; i < 29; ++i)
        s.tick();
    s.step();
    EXPECT_TRUE(e.out.empty());
    s.tick();
    s.step();
    EXPECT_EQ(e.out, block1);
    // Only the time-out was reported; the retry after the NAK doesn't call onTimeoutRetry.
    EXPECT_EQ(timeouts, std::vector<int>{1});

    // One more failure is over the limit of 2 retries: CAN CAN.
    e.out.clear();
    e.feed({kXmNak});
    EXPECT_EQ(s.step(), XmodemStatus::TooManyRetries);
    EXPECT_EQ(e.out, (std::vector<std::uint8_t>{kXmCan, kXmCan}));
    EXPECT_EQ(s.bytesAcked(), 0) << "a canceled run counts only the blocks acknowledged";
}

TEST(XmodemSender, EndsOnlyWhenTheReceiverAcknowledgesEot) {
    const auto image = Pattern(128);
    End e;
    XmodemSender s(e, XmodemSenderLimits{30, 10, 3, 4});
    s.init(image.data(), 128, 0, 128);
    e.feed({kXmNak});
    s.step();
    e.out.clear();
    e.feed({kXmAck});
    s.step();
    EXPECT_EQ(e.out, std::vector<std::uint8_t>{kXmEot});
    // The NAK brings the second EOT. The 'z' is read by the next step and brings nothing.
    e.feed({kXmNak, 'z'});
    s.step();
    EXPECT_EQ(s.step(), XmodemStatus::Running);
    EXPECT_EQ(e.out, (std::vector<std::uint8_t>{kXmEot, kXmEot}));
    for (int i = 0; i < 30; ++i)
        s.tick();
    s.step();
    EXPECT_EQ(e.out.size(), 3u) << "EOT again after a silent time-out";
    // The third EOT has gone out, so this silence ends the run instead of sending a fourth.
    for (int i = 0; i < 30; ++i)
        s.tick();
    EXPECT_EQ(s.step(), XmodemStatus::EotNotAcked) << "three EOTs are the limit";
    EXPECT_EQ(s.bytesAcked(), 128) << "every block was acknowledged before the end";

    // init() makes the same sender ready again after a failed run: this one starts with a 'C', so
    // in CRC mode, and counts its bytes from zero.
    s.init(image.data(), 128, 0, 128);
    e.feed({kXmCrc});
    s.step();
    e.feed({kXmAck});
    s.step();
    e.feed({kXmAck});
    EXPECT_EQ(s.step(), XmodemStatus::Done);
    EXPECT_EQ(s.bytesAcked(), 128);
}

TEST(XmodemSender, StartFaults) {
    const auto image = Pattern(128);
    End e;
    // 3 stray bytes are allowed before the start, and the last value is the 50 ticks it waits for
    // a request.
    XmodemSender s(e, XmodemSenderLimits{30, 10, 10, 3, 50});
    s.init(image.data(), 128, 0, 128);
    e.feed({'\r', '\n', 'x'});
    // Three bytes are exactly the limit; the 'y' below is the fourth and ends the run.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.step(), XmodemStatus::Running) << "the tail of the boot loader's line is no error";
    e.feed({'y'});
    EXPECT_EQ(s.step(), XmodemStatus::Unexpected);

    s.init(image.data(), 128, 0, 128);
    e.feed({kXmCan});
    EXPECT_EQ(s.step(), XmodemStatus::Canceled);

    s.init(image.data(), 128, 64, 64); // nothing after the base
    EXPECT_EQ(s.blockCount(), 0);
    e.out.clear();
    e.feed({kXmCrc});
    // A receiver has asked and is waiting, so it is told with CAN CAN. In the last case nobody
    // asked, and the line stays untouched.
    EXPECT_EQ(s.step(), XmodemStatus::NothingToSend);
    EXPECT_EQ(e.out, (std::vector<std::uint8_t>{kXmCan, kXmCan}));

    // No start request within the limit: the run ends, with nothing sent.
    s.init(image.data(), 128, 0, 128);
    e.out.clear();
    for (int i = 0; i < 49; ++i)
        s.tick();
    EXPECT_EQ(s.step(), XmodemStatus::Running);
    s.tick();
    EXPECT_EQ(s.step(), XmodemStatus::NoStart);
    EXPECT_TRUE(e.out.empty());
}

TEST(XmodemReceiver, SameAnswersWhetherBytesArriveOneByOneOrInBulk) {
    const auto image = Pattern(3 * 128);
    std::vector<std::uint8_t> stream;
    for (int b = 0; b < 3; ++b) {
        const auto blk = Block(b + 1, image.data() + b * 128, true);
        stream.insert(stream.end(), blk.begin(), blk.end());
    }
    stream.push_back(kXmEot);

    End bulk;
    XmodemReceiver rb(bulk);
    rb.reset();
    bulk.feed(stream);
    XmodemStatus result = XmodemStatus::Running;
    // Has no bound of its own; it ends because the stream closes with an EOT.
    while (result == XmodemStatus::Running)
        result = rb.step();
    EXPECT_EQ(result, XmodemStatus::Done);

    End single;
    XmodemReceiver rs(single);
    rs.reset();
    XmodemStatus result2 = XmodemStatus::Running;
    // <= allows one more step after the last byte has been fed.
    for (std::size_t i = 0; result2 == XmodemStatus::Running && i <= stream.size(); ++i) {
        if (i < stream.size())
            single.feed({stream[i]});
        result2 = rs.step();
    }
    EXPECT_EQ(result2, XmodemStatus::Done);
    EXPECT_EQ(bulk.out, single.out);
    // One ACK for each block and one for the EOT. There is no 'C', since no tick passed and
    // reset() by itself writes nothing.
    EXPECT_EQ(bulk.out, (std::vector<std::uint8_t>{kXmAck, kXmAck, kXmAck, kXmAck}));
    EXPECT_EQ(rb.data(), image);
    EXPECT_EQ(rs.data(), image);
}

TEST(XmodemReceiver, JudgesEachBlock) {
    const auto image = Pattern(2 * 128);
    End e;
    XmodemReceiver r(e);
    r.reset();
    // Clears the old answers, then steps until the bytes are used up or the run ends, so e.out
    // holds just the answer to this input.
    auto run = [&](std::vector<std::uint8_t> bytes) {
        e.out.clear();
        e.feed(bytes);
        XmodemStatus result = XmodemStatus::Running;
        while (result == XmodemStatus::Running && !e.in.empty())
            result = r.step();
        return result;
    };
    // Wrong complement with a right CRC: NAK; the next block is judged alone.
    auto bad = Block(1, image.data(), true);
    // Turns the complement of 1 from 0xFE into 0xFF. The CRC doesn't cover it, so only the header
    // check can catch this.
    bad[2] ^= 0x01;
    EXPECT_EQ(run(bad), XmodemStatus::Running);
    EXPECT_EQ(e.out, std::vector<std::uint8_t>{kXmNak});
    auto corrupt = Block(1, image.data(), true);
    // Byte 50 is a data byte, so here the header is right and the CRC no longer fits.
    corrupt[50] ^= 0x10;
    EXPECT_EQ(run(corrupt), XmodemStatus::Running);
    EXPECT_EQ(e.out, std::vector<std::uint8_t>{kXmNak});
    EXPECT_EQ(run(Block(1, image.data(), true)), XmodemStatus::Running);
    EXPECT_EQ(e.out, std::vector<std::uint8_t>{kXmAck});
    // A repeat of the block just taken (its ACK was lost): ACKed, not kept twice.
    EXPECT_EQ(run(Block(1, image.data(), true)), XmodemStatus::Running);
    EXPECT_EQ(e.out, std::vector<std::uint8_t>{kXmAck});
    EXPECT_EQ(r.packets(), 1);
    // A block out of sequence cancels.
    EXPECT_EQ(run(Block(3, image.data(), true)), XmodemStatus::WrongBlock);
    EXPECT_EQ(e.out, (std::vector<std::uint8_t>{kXmCan, kXmCan}));
}

TEST(XmodemReceiver, AsksForTheStartEveryTenIdleTicksAndGivesUpWhenTold) {
    End e;
    // The last value allows 3 start requests.
    XmodemReceiver r(e, XmodemReceiverLimits{10, 10, 3});
    r.reset();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 9; ++i) {
            r.tick();
            EXPECT_EQ(r.step(), XmodemStatus::Running);
        }
        r.tick();
        EXPECT_EQ(r.step(), XmodemStatus::Running);
    }
    EXPECT_EQ(e.out, (std::vector<std::uint8_t>{'C', 'C', 'C'}));
    // The fourth silent stretch would need a fourth request, so the run ends.
    for (int i = 0; i < 10; ++i)
        r.tick();
    EXPECT_EQ(r.step(), XmodemStatus::TooManyRetries);
}

TEST(XmodemReceiver, LateRestOfAStalledBlockIsDroppedUntilAHeaderFits) {
    const auto image = Pattern(2 * 128);
    End e;
    XmodemReceiver r(e);
    r.reset();
    const auto b1 = Block(1, image.data(), true);
    // Half of the block, then silence: NAK.
    e.feed(std::vector<std::uint8_t>(b1.begin(), b1.begin() + 60));
    while (!e.in.empty())
        r.step();
    for (int i = 0; i < 10; ++i)
        r.tick();
    r.step();
    // A NAK and not a 'C', because a block had already begun.
    EXPECT_EQ(e.out, std::vector<std::uint8_t>{kXmNak});
    // The late rest holds SOH, EOT and CAN bytes; none of them ends the run.
    std::vector<std::uint8_t> late(b1.begin() + 60, b1.end());
    // A false header: 0x07 would need 0xF8 behind it, but the byte there is 0xC0, so the search
    // must go on.
    late[5] = kXmSoh;
    late[6] = 0x07;
    late[20] = kXmEot;
    late[40] = kXmCan;
    e.out.clear();
    e.feed(late);
    e.feed(b1); // the sender's answer to the NAK
    XmodemStatus result = XmodemStatus::Running;
    while (result == XmodemStatus::Running && !e.in.empty())
        result = r.step();
    EXPECT_EQ(result, XmodemStatus::Running);
    EXPECT_EQ(r.packets(), 1);
    // A single ACK: the dropped bytes brought no answer of their own. A NAK for them would make
    // the sender repeat a block once more.
    EXPECT_EQ(e.out, std::vector<std::uint8_t>{kXmAck});
    // Back in step after a good block: an EOT ends the run at once.
    e.out.clear();
    e.feed({kXmEot});
    EXPECT_EQ(r.step(), XmodemStatus::Done);
    EXPECT_EQ(e.out, std::vector<std::uint8_t>{kXmAck});
}

TEST(XmodemLoop, CompletesUnderCorruptionAndLostAcks) {
    const auto image = Pattern(200 * 128 + 17);
    Loop l;
    std::uint32_t seed = 12345;
    auto rnd = [&] {
        // The start value is fixed, so each run meets the same faults. The upper bits are used
        // because the low bits of such a generator repeat after a short time.
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) % 1000;
    };
    // Blocks lose a byte in a thousand; answers are corrupted (1 %) or lost (3 %).
    l.filter = [&](bool toReceiver, std::vector<std::uint8_t>& bytes) {
        // A hit byte has one bit flipped and stays in place, so a block keeps its length. An ACK,
        // 0x06, becomes 0x26, which is no XMODEM answer; a spoiled answer can't turn into a
        // different valid one.
        for (auto& b : bytes)
            if (rnd() < (toReceiver ? 1u : 10u))
                b ^= 0x20;
        if (!toReceiver && bytes.size() == 1 && rnd() < 30)
            bytes.clear();
    };
    l.sender.init(image.data(), static_cast<std::int64_t>(image.size()), 0,
                  static_cast<std::int64_t>(image.size()));
    l.run();
    ASSERT_EQ(l.sendResult, XmodemStatus::Done);
    // 25617 bytes take 201 blocks, 25728 bytes, so the received data is longer than the image and
    // only its front is compared.
    ASSERT_GE(l.receiver.data().size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), l.receiver.data().begin()));
    // Shows that the filter did hit something; without retries the test would prove nothing.
    EXPECT_GT(l.sender.retries(), 0);
}

namespace {

struct CancelingView : IUploadView {
    std::function<bool()> when;
    bool canceled() override { return when && when(); }
};

} // namespace

TEST(SendXmodem, ACancelSaysWhetherOnlyTheEndWasLeft) {
    const auto image = Pattern(256);
    for (const bool afterData : {false, true}) {
        SCOPED_TRACE(afterData ? "after the data" : "during the data");
        End line;
        // Fed when transfer mode begins, so the request is there once the sender looks for it.
        line.onTransferOn = [&] { line.feed({kXmCrc}); }; // the receiver asks for the start
        int sent = 0;
        bool eotSent = false;
        // Block 1 is always acknowledged; block 2 only when the run is to
        // reach the end.
        line.carry = [&](const std::uint8_t* d, int n) {
            // ++sent comes first, so each block written is counted, whichever case is running. The
            // SOH test keeps EOT and CAN out of the count.
            if (n > 1 && d[0] == kXmSoh && (++sent == 1 || afterData))
                line.feed({kXmAck});
            // The EOT is only noted, not acknowledged, so the sender is still waiting when the
            // cancel comes.
            eotSent = eotSent || (n == 1 && d[0] == kXmEot);
        };
        CancelingView view;
        // Without afterData the cancel comes once block 2 is out but not acknowledged, which is
        // why bytesSent is 128 and not 256.
        view.when = [&] { return afterData ? eotSent : sent == 2; };
        const UploadResult r = SendXmodem(image.data(), 256, 0, 256, "label", line, view);
        EXPECT_EQ(r.outcome, UploadOutcome::Canceled);
        EXPECT_EQ(r.canceledAfterData(), afterData);
        EXPECT_EQ(r.message, afterData ? texts::kUploadCanceledAfterData
                                       : texts::kXmodemCanceledByReceiver);
        EXPECT_EQ(r.bytesSent, afterData ? 256 : 128);
        ASSERT_GE(line.out.size(), 2u);
        EXPECT_EQ(line.out[line.out.size() - 2], kXmCan);
        EXPECT_EQ(line.out.back(), kXmCan);
        EXPECT_FALSE(line.transfer) << "transfer mode ends with the run";
    }
}
