/*
 * Brings a merged image onto the board: RunUpload checks the image, EnterBootLoader leads the
 * board to its download prompt by watching the terminal's line, and SendXmodem then steps an
 * XmodemSender until it reports an end. The link supplies both the clock and the pauses in which
 * bytes can arrive, and a TickClock turns that clock into the sender's ticks. Transfer mode goes
 * on just before the send loop, and each return from the loop passes through one helper that
 * switches it off. The outcome comes back as an UploadResult, whose flags tell a window whether to
 * show a box and whether to close.
 */
#include "firmware/Upload.h"

#include "board/Port.h"
#include "board/Pump.h"
#include "board/ReceivePath.h"
#include "board/TerminalModel.h"
#include "board/TextUtil.h"
#include "firmware/FirmwareTexts.h"
#include "firmware/MonitorLink.h"

namespace zu {
namespace {

// The sender's start and retry limits are counted in this unit, so changing it scales both
// time-outs: a limit of 30 ticks lasts about 3 seconds.
constexpr int kSenderTickMs = 100;

bool Put(IUploadLink& link, const std::string& text) {
    return link.write(reinterpret_cast<const std::uint8_t*>(text.data()),
                      static_cast<int>(text.size()));
}

// Waits until the line being received holds mark: rounds x pauses of stepMs,
// counted on the clock so that a slow round does not stretch the wait.
bool WaitFor(IUploadLink& link, const std::string& mark, int rounds, int stepMs) {
    // The deadline is fixed once: 6000 rounds of 3 ms put it 18 seconds away. The loop looks for
    // the mark before it checks the time, so text that came in during the last pause still counts.
    const std::int64_t end = link.nowMs() + static_cast<std::int64_t>(rounds) * stepMs;
    while (true) {
        if (link.currentLine().find(mark) != std::string::npos)
            return true;
        if (link.nowMs() >= end || !link.portOpen())
            return false;
        link.pause(stepMs);
    }
}

} // namespace

bool PortUploadLink::getByte(std::uint8_t& byte) { return m_rx.RingGetByte(byte); }

void PortUploadLink::discardPending() { m_rx.discardReceiveRing(); }

// A short write counts as a failure: the result is true only when the port took all size bytes.
bool PortUploadLink::write(const std::uint8_t* data, int size) {
    return m_port.write(reinterpret_cast<const char*>(data), size) == size;
}

// Returns a string of its own, so the caller's text stays put while the terminal receives more.
std::string PortUploadLink::currentLine() { return std::string(m_terminal.currentLine()); }

void PortUploadLink::pause(int ms) { PauseLettingEventsRun(m_pump, ms); }

std::int64_t PortUploadLink::nowMs() const { return m_pump.nowMs(); }

void PortUploadLink::setTransferMode(bool on) { m_rx.setTransferMode(on); }

bool PortUploadLink::portOpen() const { return m_port.isOpen(); }

std::string WithThousands(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    const int len = static_cast<int>(digits.size());
    for (int i = 0; i < len; ++i) {
        // A comma goes in where a multiple of three digits is left: 8483 has 4 digits, so at i = 1
        // three remain and the result is 8,483. The sign stays out of the count and is put back at
        // the end.
        if (i > 0 && (len - i) % 3 == 0)
            out += ',';
        out += digits[static_cast<std::size_t>(i)];
    }
    return n < 0 ? "-" + out : out;
}

int TickClock::advance(std::int64_t nowMs) {
    // A negative m_last means the clock has not started, so the first call only sets the starting
    // point.
    if (m_last < 0) {
        m_last = nowMs;
        return 0;
    }
    const int n = static_cast<int>((nowMs - m_last) / m_tickMs);
    // Moves on by whole ticks instead of jumping to nowMs, so no remainder is lost: with 100 ms
    // ticks, 250 ms give 2 ticks and leave 50 ms for the next call.
    m_last += static_cast<std::int64_t>(n) * m_tickMs;
    return n;
}

bool EnterBootLoader(IUploadLink& h) {
    // When the menu is already on the terminal's line, the dialogue that leads to it is skipped
    // and only the X below is sent.
    if (h.currentLine().find(texts::kBootMenuMark) == std::string::npos) {
        for (int i = 0; i < 4; ++i) {
            Put(h, "\x1b");
            h.pause(100);
        }
        for (const char* c : {"*", " ", "2"}) {
            Put(h, c);
            h.pause(20);
        }
        Put(h, "\r");
        h.pause(1);
        // Only the line being received is searched, so the mark must still be on it when a round
        // looks; without it the entry fails after about a second.
        if (!WaitFor(h, texts::kBootAskMark, 1000, 1))
            return false;
        Put(h, "y");
        h.pause(1);
        if (!WaitFor(h, texts::kBootMenuMark, 1000, 1))
            return false;
    }
    Put(h, "X");
    h.pause(10);
    if (!WaitFor(h, texts::kBootReadyMark, 6000, 3))
        return false;
    h.pause(10);
    return true;
}

std::string UploadDoneLine(const UploadResult& r) {
    return "Winbond MCU: " + texts::kDone + ". " + WithThousands(r.last - r.first + 1) +
           " bytes of the image (" + HexText(static_cast<unsigned>(r.first), 6) + " ~ " +
           HexText(static_cast<unsigned>(r.last), 6) + ") sent, " +
           std::to_string(r.bytesSent / kXmBlockSize) + " blocks acknowledged";
}

UploadResult RunUpload(const MergeState& merge, bool sendInitialCommand, IUploadLink& link,
                       IUploadView& view, XmodemSenderLimits limits) {
    // An end offset counted from address 0, not from the lowest bank: a highest written address of
    // 0x2122 gives 8483.
    const std::int64_t length = static_cast<std::int64_t>(merge.highestWritten) + 1;
    const std::string label = texts::kSendFileSizePrefix + WithThousands(length) + " bytes";
    UploadProgress start;
    start.message = label;
    view.progress(start);
    auto failed = [&](UploadOutcome o, std::string message) {
        link.setTransferMode(false);
        UploadResult r;
        r.first = merge.lowestBankStart;
        r.last = merge.highestWritten;
        r.outcome = o;
        r.message = std::move(message);
        return r;
    };
    // Checked before the boot loader dialogue, so an unusable merge ends the run before anything
    // is sent to the board.
    if (!merge.usable() || merge.image.size() < static_cast<std::size_t>(length))
        return failed(UploadOutcome::NothingToSend, texts::kFileErrorInHexMerge);
    if (sendInitialCommand && !EnterBootLoader(link))
        return failed(UploadOutcome::BootLoaderFailed, texts::kFirmwareDownloadError);
    // The size of the whole image goes along with length, so the last block is filled up with
    // image bytes beyond length where there are any, and with FF only past the image.
    return SendXmodem(merge.image.data(), static_cast<std::int64_t>(merge.image.size()),
                      merge.lowestBankStart, length, label, link, view, limits);
}

UploadResult SendXmodem(const std::uint8_t* buffer, std::int64_t bufferSize, std::int64_t base,
                        std::int64_t length, const std::string& label, IXmodemSendLink& link,
                        IUploadView& view, XmodemSenderLimits limits) {
    UploadResult r;
    r.first = base;
    r.last = length - 1;
    XmodemSender sender(link, limits);
    sender.onTimeoutRetry = [&](int block) {
        view.terminalLine(texts::kTimeoutRetryPrefix + std::to_string(block));
    };
    sender.init(buffer, bufferSize, base, length);
    link.setTransferMode(true);
    auto finish = [&](UploadOutcome o, std::string message, bool box, bool close) {
        link.setTransferMode(false);
        r.outcome = o;
        r.message = std::move(message);
        r.showBox = box;
        r.closeWindow = close;
        r.block = sender.blockNumber();
        r.blocks = sender.blockCount();
        r.bytesSent = sender.bytesAcked();
        return r;
    };
    auto progress = [&](int percent, std::int64_t bytes) {
        UploadProgress p;
        p.percent = percent;
        p.bytes = bytes;
        p.block = sender.blockNumber();
        p.blocks = sender.blockCount();
        p.message = label;
        view.progress(p);
    };
    TickClock clock(kSenderTickMs);
    // This first call starts the clock, so the time spent on the setup above adds no ticks.
    clock.advance(link.nowMs());
    std::int64_t lastProgress = -1;
    int lastBlock = -1;
    while (true) {
        // Ticks that are due go in before the step, so step() judges its time-outs by the current
        // time even after a slow round.
        for (int n = clock.advance(link.nowMs()); n > 0; --n)
            sender.tick();
        switch (sender.step()) {
        case XmodemStatus::Running:
        case XmodemStatus::WrongBlock: // a receiver's result
            break;
        case XmodemStatus::Done:
            progress(100, sender.bytesAcked());
            return finish(UploadOutcome::Done, label, false, true);
        case XmodemStatus::Canceled:
            return finish(UploadOutcome::CanceledByReceiver, texts::kXmodemCanceledByReceiver, true,
                          true);
        case XmodemStatus::Unexpected:
            return finish(UploadOutcome::UnknownError,
                          texts::kXmodemUnknownError + std::to_string(sender.blockNumber()) + "/" +
                              std::to_string(sender.blockCount()),
                          true, true);
        case XmodemStatus::TooManyRetries:
            return finish(UploadOutcome::TooManyRetries, texts::kXmodemTooManyRetries, true, false);
        case XmodemStatus::EotNotAcked:
            return finish(UploadOutcome::EotNotAcked, texts::kXmodemEotNotAcked, true, false);
        case XmodemStatus::NothingToSend:
            return finish(UploadOutcome::NothingToSend, texts::kFileErrorInHexMerge, false, false);
        case XmodemStatus::NoStart:
            return finish(UploadOutcome::TimedOut, texts::kXmodemTimeOut, true, true);
        }
        // Counts the block going out, so 100 is reached before the last ACK: block 34 of 67 gives
        // 50. The byte figure below counts the blocks before it, here 33 x 128 = 4224.
        const int percent =
            sender.blockCount() > 0 ? sender.blockNumber() * 100 / sender.blockCount() : 0;
        // Each block once, and the time now and then while one is retried.
        const std::int64_t now = link.nowMs();
        if (sender.blockNumber() != lastBlock || now - lastProgress >= 200) {
            lastBlock = sender.blockNumber();
            lastProgress = now;
            progress(percent, static_cast<std::int64_t>(sender.blockNumber() - 1) * kXmBlockSize);
        }
        if (view.canceled()) {
            // Everything went out and only the end is unconfirmed: say so.
            const bool afterData = sender.state() == XmodemSender::State::WaitEotAck;
            // cancel() moves the state to Done, so afterData has to be read before this call.
            sender.cancel();
            return finish(UploadOutcome::Canceled,
                          afterData ? texts::kUploadCanceledAfterData
                                    : texts::kXmodemCanceledByReceiver,
                          true, false);
        }
        // Comes after the step, so a final status that the step has just reached wins over a
        // closed port.
        if (!link.portOpen())
            return finish(UploadOutcome::PortClosed, {}, false, false);
        link.pause(0);
    }
}

} // namespace zu
