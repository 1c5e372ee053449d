#include "firmware/Upload.h"

#include "board/TextUtil.h"
#include "firmware/FirmwareTexts.h"

namespace zu {
namespace {

constexpr int kSenderTickMs = 100;
constexpr int kStartTimeoutTicks = 210; // 21 s without a block going out

bool Put(const UploadHooks& h, const std::string& text) {
    return h.write(reinterpret_cast<const std::uint8_t*>(text.data()),
                   static_cast<int>(text.size()));
}

// Waits until the last line holds mark: rounds x pauses of stepMs, counted
// on the clock so that a slow round does not stretch the wait.
bool WaitFor(const UploadHooks& h, const std::string& mark, int rounds, int stepMs) {
    const std::int64_t end = h.nowMs() + static_cast<std::int64_t>(rounds) * stepMs;
    while (true) {
        if (h.lastLine().find(mark) != std::string::npos)
            return true;
        if (h.nowMs() >= end || (h.portOpen && !h.portOpen()))
            return false;
        h.pause(stepMs);
    }
}

} // namespace

std::string WithThousands(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    const int len = static_cast<int>(digits.size());
    for (int i = 0; i < len; ++i) {
        if (i > 0 && (len - i) % 3 == 0)
            out += ',';
        out += digits[static_cast<std::size_t>(i)];
    }
    return n < 0 ? "-" + out : out;
}

int TickClock::advance(std::int64_t nowMs) {
    if (m_last < 0) {
        m_last = nowMs;
        return 0;
    }
    const int n = static_cast<int>((nowMs - m_last) / m_tickMs);
    m_last += static_cast<std::int64_t>(n) * m_tickMs;
    return n;
}

bool EnterBootLoader(const UploadHooks& h) {
    if (h.lastLine().find(texts::kBootMenuMark) == std::string::npos) {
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

UploadResult RunUpload(const MergeState& merge, bool sendInitialCommand, IXmodemLink& link,
                       const UploadHooks& h, XmodemSenderLimits limits) {
    UploadResult r;
    const std::int64_t length = static_cast<std::int64_t>(merge.highestWritten) + 1;
    r.first = merge.lowestBankStart;
    r.last = merge.highestWritten;
    const std::string sizeText = texts::kSendFileSizePrefix + WithThousands(length) + " bytes";
    if (h.progress)
        h.progress(0, 0, sizeText);
    auto finish = [&](UploadOutcome o, std::string message, bool box, bool close) {
        h.setTransferMode(false);
        r.outcome = o;
        r.message = std::move(message);
        r.showBox = box;
        r.closeWindow = close;
        return r;
    };
    if (!merge.usable() || merge.image.size() < static_cast<std::size_t>(length))
        return finish(UploadOutcome::NothingToSend, texts::kFileErrorInHexMerge, false, false);
    if (sendInitialCommand && !EnterBootLoader(h))
        return finish(UploadOutcome::BootLoaderFailed, texts::kFirmwareDownloadError, false, false);

    XmodemSender sender(link, limits);
    sender.onTimeoutRetry = [&](int block) {
        if (h.terminalLine)
            h.terminalLine(texts::kTimeoutRetryPrefix + std::to_string(block));
    };
    sender.init(merge.image.data(), static_cast<std::int64_t>(merge.image.size()),
                merge.lowestBankStart, length);
    h.setTransferMode(true);
    TickClock clock(kSenderTickMs);
    clock.advance(h.nowMs());
    std::int64_t lastProgress = -1;
    int lastPercent = -1;
    while (true) {
        for (int n = clock.advance(h.nowMs()); n > 0; --n)
            sender.tick();
        const int result = sender.step();
        r.bytesSent = static_cast<std::int64_t>(sender.blocksAcked()) * kXmBlockSize;
        if (result > 0) {
            if (h.progress)
                h.progress(100, r.bytesSent, sizeText);
            return finish(UploadOutcome::Done, sizeText, false, true);
        }
        switch (result) {
        case kXmCanceled:
            return finish(UploadOutcome::CanceledByReceiver, texts::kXmodemCanceledByReceiver, true,
                          true);
        case kXmUnexpected:
            return finish(UploadOutcome::UnknownError,
                          texts::kXmodemUnknownError + std::to_string(sender.blockNumber()) + "/" +
                              std::to_string(sender.blockCount()),
                          true, true);
        case kXmTooManyRetries:
            return finish(UploadOutcome::TooManyRetries, texts::kXmodemTooManyRetries, true, false);
        case kXmEotNotAcked:
            return finish(UploadOutcome::EotNotAcked, texts::kXmodemEotNotAcked, true, false);
        case kXmNothingToSend:
            return finish(UploadOutcome::NothingToSend, texts::kFileErrorInHexMerge, false, false);
        default:
            break;
        }
        if (sender.state() == XmodemSender::State::WaitStart &&
            sender.ticks() >= kStartTimeoutTicks)
            return finish(UploadOutcome::TimedOut, texts::kXmodemTimeOut, true, true);
        const int percent =
            sender.blockCount() > 0 ? sender.blockNumber() * 100 / sender.blockCount() : 0;
        const std::int64_t now = h.nowMs();
        if (h.progress && (percent != lastPercent || now - lastProgress >= 200)) {
            lastPercent = percent;
            lastProgress = now;
            h.progress(percent, static_cast<std::int64_t>(sender.blockNumber() - 1) * kXmBlockSize,
                       sizeText);
        }
        if (h.canceled && h.canceled()) {
            // Everything went out and only the end is unconfirmed: say so.
            const bool afterData = sender.state() == XmodemSender::State::WaitEotAck;
            sender.cancel();
            return finish(UploadOutcome::Canceled,
                          afterData ? texts::kUploadCanceledAfterData
                                    : texts::kXmodemCanceledByReceiver,
                          true, false);
        }
        if (h.portOpen && !h.portOpen())
            return finish(UploadOutcome::PortClosed, {}, false, false);
        h.pause(0);
    }
}

} // namespace zu
