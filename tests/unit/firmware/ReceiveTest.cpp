// The XMODEM receive flow against the emulator's sender ("ddpx") in process,
// over the board double: no window, no pty.
#include "FlashRig.h"

#include "board/Connection.h"
#include "firmware/FirmwareTexts.h"
#include "firmware/Receive.h"

#include <gtest/gtest.h>

#include <functional>

namespace zu {
namespace {

// Turns the rig's text pattern into bytes, so that a test can build the same data twice: once for
// the emulated sender and once as the expected result.
std::vector<std::uint8_t> Bytes(int n) {
    const std::string s = test::Pattern(static_cast<std::size_t>(n));
    return {s.begin(), s.end()};
}

// The default monitor with n bytes for its boot loader to send. The tests that want a board
// without a sender build the rig without it.
sim::MonitorConfig Sending(int n) {
    sim::MonitorConfig c = sim::DefaultMonitorConfig();
    c.boot.sendData = Bytes(n);
    return c;
}

// The view: records what it was shown; cancelWhen ends the run.
struct RecordingView : IReceiveView {
    // last is stored before the hook runs, so a later canceled() judges the same progress that
    // onProgress saw.
    void progress(const ReceiveProgress& p) override {
        ++calls;
        last = p;
        if (onProgress)
            onProgress(p);
    }
    // With no cancelWhen the run goes to its own end. Before the first progress call the predicate
    // sees a default ReceiveProgress.
    bool canceled() override { return cancelWhen && cancelWhen(last); }
    int calls = 0;
    ReceiveProgress last;
    std::function<bool(const ReceiveProgress&)> cancelWhen;
    std::function<void(const ReceiveProgress&)> onProgress;
};

// The flash flows' rig (the board double, its pump, the link) with a
// receive's options and view.
struct ReceiveRig : test::FlashRig {
    using FlashRig::FlashRig;
    ReceiveResult run() { return RunReceive(engine, rx, port, pump, options, receiveView); }
    // Built from the options as they stand now, not as they were during the run, so a test can
    // change them afterwards and ask again about the same result.
    std::string failure(const ReceiveResult& r) const {
        return ReceiveFailureText(r, port.portName(), options);
    }
    ReceiveOptions options;
    RecordingView receiveView;
};

TEST(Receive, TakesTheBoardsFileWithItsPaddingAndGivesThePortBack) {
    ReceiveRig rig(Sending(1000));
    rig.options.startCommand = "ddpx";
    bool heldDuringRun = false;
    rig.receiveView.onProgress = [&](const ReceiveProgress&) {
        // Both flags must be seen true in the same report. The result is latched, because after
        // run() they have to be false again.
        heldDuringRun =
            heldDuringRun || (rig.engine.portOwnedByTransfer.load() && rig.rx.transferMode.load());
    };
    const ReceiveResult r = rig.run();
    ASSERT_EQ(r.outcome, ReceiveOutcome::Received) << rig.failure(r);
    auto expected = Bytes(1000);
    // XMODEM carries whole 128-byte blocks: 1000 bytes take 8 of them, 1024 bytes, so the last 24
    // are filler. The receiver keeps them, since nothing in a block tells filler from data.
    expected.resize(1024, 0x1A);
    EXPECT_EQ(r.data, expected);
    EXPECT_EQ(r.progress.packets, 8);
    EXPECT_EQ(r.progress.retries, 0);
    EXPECT_TRUE(r.progress.started);
    EXPECT_EQ(rig.port.written.rfind("ddpx\rC", 0), 0u) << "the start command, then 'C'";
    EXPECT_TRUE(heldDuringRun);
    EXPECT_FALSE(rig.engine.portOwnedByTransfer.load());
    EXPECT_FALSE(rig.rx.transferMode.load());
    EXPECT_EQ(rig.failure(r), "");
    // The monitor answers again.
    EXPECT_TRUE(rig.engine.SendCommand("( 88 00\r"));
}

TEST(Receive, WithoutASenderTheStartRequestsRunOutAndTheMessageSaysSo) {
    ReceiveRig rig;
    rig.options.startCommand = "ddpq";
    rig.options.startRequestLimit = 5;
    const ReceiveResult r = rig.run();
    EXPECT_EQ(r.outcome, ReceiveOutcome::NoSender);
    EXPECT_EQ(r.progress.startRequests, 5);
    EXPECT_FALSE(r.progress.started);
    EXPECT_EQ(rig.failure(r), "No XMODEM sender answered on COM7 after 5 start requests; the "
                              "board did not start sending after \"ddpq\"");
    rig.options.startCommand.clear();
    EXPECT_EQ(rig.failure(r), "No XMODEM sender answered on COM7 after 5 start requests");
}

// A sender may have taken one of the start requests before its first block
// arrives: a Cancel then still sends CAN CAN, so that it stops. (The window
// sent it only once a block had begun.)
TEST(Receive, CancelBeforeTheFirstBlockStillSendsCanCan) {
    ReceiveRig rig;
    // Only start requests advance here, so the run ends at the second one, before there is a
    // block.
    rig.receiveView.cancelWhen = [](const ReceiveProgress& p) { return p.startRequests >= 2; };
    const ReceiveResult r = rig.run();
    EXPECT_EQ(r.outcome, ReceiveOutcome::Canceled);
    EXPECT_EQ(rig.failure(r), "");
    // On a shorter output size() - 2 would wrap around and substr would throw.
    ASSERT_GE(rig.port.written.size(), 2u);
    EXPECT_EQ(rig.port.written.substr(rig.port.written.size() - 2), "\x18\x18");
}

TEST(Receive, CancelMidFileStopsTheBoardsSender) {
    // 32768 bytes are 256 blocks, so after four of them the sender cannot have finished by itself.
    ReceiveRig rig(Sending(0x8000));
    rig.options.startCommand = "ddpx";
    rig.receiveView.cancelWhen = [](const ReceiveProgress& p) { return p.packets >= 4; };
    const ReceiveResult r = rig.run();
    EXPECT_EQ(r.outcome, ReceiveOutcome::Canceled);
    EXPECT_TRUE(r.data.empty()) << "a canceled run hands out nothing";
    EXPECT_FALSE(rig.port.board.boot().active()) << "the board's sender took CAN CAN";
}

TEST(Receive, ABoardThatGoesAwayOrFallsSilentEndsTheRunNamingThePort) {
    {
        ReceiveRig rig(Sending(0x8000));
        rig.options.startCommand = "ddpx";
        rig.receiveView.onProgress = [&](const ReceiveProgress& p) {
            if (p.packets >= 4)
                rig.port.hangUp();
        };
        const ReceiveResult r = rig.run();
        EXPECT_EQ(r.outcome, ReceiveOutcome::PortLost);
        EXPECT_EQ(rig.failure(r), PortLostText("COM7"));
        EXPECT_FALSE(rig.rx.transferMode.load());
    }
    {
        ReceiveRig rig(Sending(0x8000));
        rig.options.startCommand = "ddpx";
        rig.receiveView.onProgress = [&](const ReceiveProgress& p) {
            // Unlike hangUp, this leaves the port open and only stops the answers. The run has to
            // notice through its time-outs, hence TooManyRetries and not PortLost.
            if (p.packets >= 4)
                rig.port.silent = true;
        };
        const ReceiveResult r = rig.run();
        EXPECT_EQ(r.outcome, ReceiveOutcome::TooManyRetries);
        EXPECT_GE(r.progress.retries, 10);
        EXPECT_EQ(rig.failure(r), texts::kXmodemTooManyRetries + " (COM7)");
        EXPECT_TRUE(rig.port.isOpen()) << "the port stays the application's";
        EXPECT_FALSE(rig.engine.portOwnedByTransfer.load());
    }
}

} // namespace
} // namespace zu
