#include "firmware/FlashFlow.h"

#include "board/BoardTexts.h"
#include "board/Crc16.h"
#include "board/Port.h"
#include "board/Pump.h"
#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "board/Settings.h"
#include "board/TextUtil.h"
#include "firmware/FirmwareTexts.h"
#include "firmware/Upload.h"

#include <algorithm>

namespace zu {

namespace {

constexpr int kWakeTries = 100;
constexpr int kCrcPolls = 100;
constexpr int kBaudIndex115200 = 13;
constexpr int kRawPromptMs = 1000; // the prompt after a raw line

std::string Hex6(std::uint32_t v) {
    return HexText(v, 6);
}

} // namespace

// Clears a busy guard on every way out.
struct FlashProgrammer::Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
};

std::string CrcErrorText(std::uint32_t first, std::uint32_t last, std::uint16_t computed,
                         std::optional<std::uint16_t> received) {
    return texts::kCrcErrorAt + Hex6(first) + " ~ " + Hex6(last) + " [" + Hex6(computed) + "]" +
           ", Received [" + (received ? Hex6(*received) : std::string("FFFFFFFF")) + "]";
}

std::vector<std::string> FlashDoneLines(const std::string& tab, const FlashResult& r) {
    std::vector<std::string> lines;
    const std::string flash = r.flashName.empty() || r.flashName == "Unknown SPI flash"
                                  ? std::string("the flash")
                                  : "the " + r.flashName;
    lines.push_back(tab + ": " + texts::kDone + ". " +
                    (r.bytesWritten > 0 ? WithThousands(r.bytesWritten) + " bytes written to " +
                                              flash
                                        : "Nothing written: " + flash + " held the image"));
    if (r.verified) {
        std::string v = "Verified:";
        for (std::size_t i = 0; i < r.verifiedRanges.size(); ++i)
            v += (i ? ", " : " ") + Hex6(r.verifiedRanges[i].first) + " ~ " +
                 Hex6(r.verifiedRanges[i].second);
        lines.push_back(v);
    } else {
        lines.push_back("Not verified (Skip Verification)");
    }
    if (r.unitsCompared > 0)
        lines.push_back("Skipped " + std::to_string(r.unitsSkipped) + " of " +
                        std::to_string(r.unitsCompared) + " unchanged units");
    return lines;
}

bool EnterSpiMode(MonitorLink& link) {
    link.setBaud(kBaudIndexI2c);
    bool ok = true;
    for (const std::string& line : kSpiEnterLines)
        ok = link.command(line) && ok;
    link.setBaud(kBaudIndexSpi);
    return ok;
}

namespace {

// Until the prompt (of the given kind, or any) has been seen, at most ms.
void SendSpiExitLines(MonitorLink& link, int normalBaudIndex) {
    for (const std::string& line : kSpiExitLines)
        link.command(line);
    link.setBaud(normalBaudIndex);
}

bool PromptWithin(MonitorLink& link, int ms, const std::string& kind = {}) {
    const std::int64_t end = link.nowMs() + ms;
    while (!(link.promptSeen() && (kind.empty() || link.promptKind() == kind))) {
        if (link.nowMs() >= end || !link.portOpen())
            return false;
        link.pause(0);
    }
    return true;
}

} // namespace

void LeaveSpiMode(MonitorLink& link, int normalBaudIndex) {
    // The raw line's prompt is waited for: one that came late would answer
    // the next line instead and put every wait after it one line off, so
    // that the last line would still be on its way when the rate changes
    // and the dongle would take it in the wrong mode (and answer it in the
    // next session, one line off again).
    link.clearPromptSeen();
    link.raw(kSpiLeaveLine);
    PromptWithin(link, kRawPromptMs);
    SendSpiExitLines(link, normalBaudIndex);
}

void ReturnFromSpiRate(MonitorLink& link, int normalBaudIndex) {
    if (link.baud() == kBaudIndexSpi)
        SendSpiExitLines(link, normalBaudIndex);
}

FlashProgrammer::FlashProgrammer(FlashPath path, MonitorLink& link, IFlashView& view,
                                 FlashLimits limits)
    : m_path(path), m_link(link), m_view(view), m_limits(limits) {}

std::string FlashProgrammer::port() const {
    return m_link.portName();
}

void FlashProgrammer::status(const std::string& s) {
    m_view.status(s);
}

void FlashProgrammer::stage(const std::string& s) {
    m_view.stage(s);
}

int FlashProgrammer::elapsedSeconds() const {
    return static_cast<int>((m_link.nowMs() - m_started) / 1000);
}

bool FlashProgrammer::fail(std::string message) {
    m_message = std::move(message);
    return false;
}

// A command that failed: the Part's text, then what happened on which port.
bool FlashProgrammer::failLink(const std::string& first) {
    if (canceled()) {
        status(texts::kCanceled);
        return fail({});
    }
    const std::string why = m_link.failureText();
    return fail(why.empty() ? first : first + "\n" + why);
}

// ------------------------------------------------------------ primitives

// A Cancel also ends the wait for a prompt (it sets prompt seen): what the
// last line holds then answers nothing.
bool FlashProgrammer::command(const std::string& line) {
    return m_link.command(line) && !canceled();
}

bool FlashProgrammer::SpiSelect(bool on) {
    return command(SpiSelectLine(on));
}

bool FlashProgrammer::SpiSendBytes(const std::vector<std::uint8_t>& bytes) {
    return command(SpiSendLine(bytes));
}

std::optional<std::vector<std::uint8_t>> FlashProgrammer::SpiReadBytes(int count, int digits) {
    if (!command(SpiReadLine(count, digits)))
        return std::nullopt;
    // The prompt has come back, so the last complete line is this command's
    // answer (or its echo, when the board gave none).
    return ParseSpiReadAnswer(m_link.lastLine(), count);
}

std::optional<std::vector<std::uint8_t>>
FlashProgrammer::Transaction(const std::vector<std::uint8_t>& out, int readCount) {
    if (m_path == FlashPath::Isp) {
        if (!command(IspSpiLine(readCount, out)))
            return std::nullopt;
        if (readCount == 0)
            return std::vector<std::uint8_t>{};
        return ParseIspAnswer(m_link.lastLine(), readCount);
    }
    std::optional<std::vector<std::uint8_t>> in;
    if (SpiSelect(true) && SpiSendBytes(out)) {
        // The status read writes its count as one digit, the JEDEC read as two.
        in = readCount == 0 ? std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{})
                            : SpiReadBytes(readCount, readCount == 1 ? 1 : 2);
        if (in && SpiSelect(false))
            return in;
    }
    SpiSelect(false);
    return std::nullopt;
}

bool FlashProgrammer::SpiWriteEnable() {
    return Transaction({flash::kWriteEnable}, 0).has_value();
}

std::optional<std::uint8_t> FlashProgrammer::SpiReadStatus() {
    const auto in = Transaction({flash::kReadStatus}, 1);
    if (!in)
        return std::nullopt;
    return (*in)[0];
}

int FlashProgrammer::SpiReadManufacturer() {
    const auto in = Transaction({flash::kJedecId}, 3);
    return in ? (*in)[0] : -1;
}

std::optional<std::vector<std::uint8_t>> FlashProgrammer::ReadJedec() {
    if (m_path == FlashPath::Isp && !EnterIsp())
        return std::nullopt;
    auto in = Transaction({flash::kJedecId}, 3);
    if (!in)
        failLink(m_path == FlashPath::Isp ? texts::kCommunicationErrorIsp
                                          : texts::kCommunicationError);
    return in;
}

bool FlashProgrammer::EnterIsp() {
    // Raw sends do not wait for the prompt: it is waited for here (bounded),
    // since a prompt that came late would answer the next command instead
    // and put every answer after it one line off.
    m_link.clearPromptSeen();
    m_link.raw(kEscText);
    m_link.pause(50);
    PromptWithin(m_link, kRawPromptMs);
    if (m_link.promptKind() == "I2C") {
        m_link.clearPromptSeen();
        m_link.raw(kRebootIsp);
        m_link.pause(200);
        if (!PromptWithin(m_link, 3000, "ISP"))
            return fail(texts::kCommunicationError + "\n" + port() +
                        ": no ISP monitor prompt after \"Reboot ISP\"");
    }
    if (!command("\r"))
        return failLink(texts::kCommunicationError);
    for (const std::string& line : kIspPrepareLines)
        if (!command(line))
            return failLink(texts::kCommunicationError);
    return true;
}

// --------------------------------------------------------------- erases

// Write enable, then a look at the status: a chip that did not take it would
// ignore the erase and leave the old bytes, which would only show up (if at
// all) as a CRC error much later.
bool FlashProgrammer::writeEnableChecked(const std::string& errorText) {
    if (!SpiWriteEnable())
        return failLink(texts::kCommunicationError);
    const auto st = SpiReadStatus();
    if (!st)
        return failLink(texts::kCommunicationError);
    if (!(*st & flash::kStatusWriteEnabled))
        return fail(errorText + "\nThe flash on " + port() + " did not take write enable (status " +
                    HexText(*st, 2) + ")");
    return true;
}

// Polls the flash's status until its busy bit clears, every pollMs, for at
// most limitMs; "after" ends the time-out message ("... was still busy
// <after>"). False once it has failed the run (link, Cancel or time-out).
bool FlashProgrammer::waitWhileBusy(int pollMs, int limitMs, const std::string& after) {
    const std::int64_t start = m_link.nowMs();
    while (true) {
        m_link.pause(0);
        const auto st = SpiReadStatus();
        if (!st)
            return failLink(texts::kCommunicationError);
        if (!(*st & flash::kStatusBusy))
            break;
        m_link.pause(pollMs);
        if (canceled()) {
            status(texts::kCanceled);
            return fail({});
        }
        m_link.flush();
        if (m_link.nowMs() - start >= limitMs)
            return fail(texts::kEraseError + "\nThe flash on " + port() + " was still busy " +
                        after);
    }
    m_link.flush();
    return true;
}

bool FlashProgrammer::eraseRegion(const EraseOp& op) {
    m_eraseResult = false;
    status((op.block ? texts::kEraseBlockPrefix : texts::kEraseSectorPrefix) + Hex6(op.address));
    if (!writeEnableChecked(texts::kEraseError))
        return false;
    if (m_path == FlashPath::Isp) {
        // The monitor waits for the erase to finish before its prompt: the
        // line gets the erase's bound (a slow chip takes up to 2 s), as the
        // status polls of the SPI path do, not the line time-out.
        bool ok;
        {
            ScopedLineTimeout timeout(m_link, m_limits.regionEraseMs);
            ok = command(IspEraseLine(op.command, op.address));
        }
        if (!ok)
            return failLink(texts::kEraseError + " at " + Hex6(op.address));
    } else {
        std::vector<std::uint8_t> bytes = {op.command, static_cast<std::uint8_t>(op.address >> 16),
                                           static_cast<std::uint8_t>(op.address >> 8),
                                           static_cast<std::uint8_t>(op.address)};
        if (!Transaction(bytes, 0))
            return failLink(texts::kCommunicationError);
        if (!waitWhileBusy(m_limits.regionPollMs, m_limits.regionEraseMs,
                           std::to_string(m_limits.regionEraseMs) + " ms after the erase at " +
                               Hex6(op.address)))
            return false;
    }
    status(texts::kEraseOk);
    m_link.setTransferMode(false);
    m_eraseResult = true;
    return true;
}

bool FlashProgrammer::chipErase() {
    m_eraseResult = false;
    status(texts::kEraseChip);
    if (!writeEnableChecked(texts::kEraseError))
        return false;
    if (!Transaction({flash::kChipErase}, 0))
        return failLink(texts::kCommunicationError);
    if (!waitWhileBusy(m_limits.chipPollMs, m_limits.chipEraseMs,
                       std::to_string(m_limits.chipEraseMs / 1000) + " s after the chip erase"))
        return false;
    status(texts::kEraseOk);
    m_eraseResult = true;
    return true;
}

FlashResult FlashProgrammer::ChipEraseAction() {
    FlashResult r;
    if (m_chipEraseBusy) {
        r.busy = true;
        return r;
    }
    Guard guard(m_chipEraseBusy);
    m_message.clear();
    std::optional<ScopedLineTimeout> timeout;
    if (m_path == FlashPath::Isp) {
        timeout.emplace(m_link, m_limits.ispLineTimeoutMs);
        if (!EnterIsp()) {
            r.message = m_message;
            return r;
        }
    }
    r.ok = chipErase();
    m_link.setTransferMode(false);
    r.message = m_message;
    return r;
}

// --------------------------------------------------------- write, verify

bool FlashProgrammer::writeSpan(const MergeState& merge, const WriteSpan& span) {
    m_link.raw(AddrLine(span.flashAddress));
    m_link.pause(50);
    m_link.raw(m_path == FlashPath::Isp ? kIspReceiveLine : kSpiReceiveLine);
    for (int i = 0; i < 10; ++i)
        m_link.pause(10);
    m_link.setTransferMode(true); // the start requests stay out of the terminal
    // Only the span's own bytes: the last block is completed with 0xFF,
    // which programs nothing.
    m_buffer.assign(merge.image.begin() + span.flashAddress,
                    merge.image.begin() + span.flashAddress + span.length);
    m_view.clearTerminal();
    status(texts::kSendFileSizePrefix + WithThousands(span.length) + " bytes...");
    m_view.terminalLine(texts::kWriting);

    // Every tenth block on the progress bar, with the time so far.
    struct SendView final : IUploadView {
        explicit SendView(FlashProgrammer& f) : flow(f) {}
        void progress(const UploadProgress& p) override {
            if (p.blocks == 0 || (p.block - 1) % 10 != 0 || p.block == lastShown)
                return;
            lastShown = p.block;
            flow.m_view.progress(p.percent, WithThousands(p.bytes) + " bytes, " +
                                                std::to_string(flow.elapsedSeconds()) + " sec");
        }
        void terminalLine(const std::string& line) override { flow.m_view.terminalLine(line); }
        bool canceled() override { return flow.canceled(); }
        FlashProgrammer& flow;
        int lastShown = -1;
    } view(*this);
    const UploadResult sent =
        SendXmodem(m_buffer.data(), static_cast<std::int64_t>(m_buffer.size()), 0,
                   static_cast<std::int64_t>(m_buffer.size()), {}, m_link, view, m_limits.xmodem);
    // Where the run stopped: the bytes before the block that was going out.
    const std::string errorAt =
        texts::kXmodemErrorAt +
        WithThousands(static_cast<std::int64_t>(std::max(sent.block - 1, 0)) * kXmBlockSize) +
        " bytes";
    switch (sent.outcome) {
    case UploadOutcome::Done:
        break;
    case UploadOutcome::CanceledByReceiver:
        status(texts::kXmodemCanceled);
        return fail(texts::kXmodemCanceled);
    case UploadOutcome::UnknownError:
        status(errorAt);
        return fail(errorAt);
    case UploadOutcome::TooManyRetries:
        return fail(errorAt + "\n" + texts::kXmodemTooManyRetries + " (" + port() + ")");
    case UploadOutcome::EotNotAcked:
        return fail(texts::kXmodemEotNotAcked + " (" + port() + ")");
    case UploadOutcome::NothingToSend:
        return fail(texts::kFileError);
    case UploadOutcome::TimedOut:
        return fail(errorAt + "\n" + port() + ": no XMODEM start request within " +
                    std::to_string(m_limits.xmodem.startTicks / 10) + " s");
    case UploadOutcome::Canceled:
        // CAN CAN went out: the board's receiver ends at once instead of
        // waiting out its time-out and taking the next commands as data.
        return fail(sent.canceledAfterData() ? texts::kUploadCanceledAfterData : errorAt);
    case UploadOutcome::PortClosed:
    case UploadOutcome::BootLoaderFailed:
    case UploadOutcome::LostOwnership:
        return fail(texts::kCommunicationError + "\n" + texts::PortLostText(port()));
    }
    m_view.progress(100, WithThousands(span.length) + " bytes, " +
                                 std::to_string(elapsedSeconds()) + " sec");
    stage("Written: " + WithThousands(span.length) + " bytes at " + Hex6(span.flashAddress));
    return true;
}

void FlashProgrammer::wakeMonitor() {
    for (int i = 0; i < kWakeTries; ++i) {
        m_link.clearPromptSeen();
        m_link.raw(kEscText);
        m_link.pause(20);
        if (m_link.promptSeen()) {
            m_link.pause(10);
            return;
        }
        if (!m_link.portOpen())
            return;
    }
}

std::optional<std::uint16_t> FlashProgrammer::queryCrc(std::uint32_t address,
                                                       std::uint32_t length) {
    m_link.clearPromptSeen();
    // Without the prompt after the line, the last line may be an earlier
    // chunk's answer: no answer is taken then.
    if (!command(CrcLine(address, length)))
        return std::nullopt;
    for (int i = 0; i < kCrcPolls; ++i) {
        if (const auto crc = ParseCrcAnswer(m_link.lastLine()))
            return crc;
        if (!m_link.portOpen())
            break;
        m_link.pause(10);
    }
    return std::nullopt;
}

bool FlashProgrammer::verifySpan(const MergeState& merge, const WriteSpan& span) {
    status(texts::kVerifying);
    m_link.setTransferMode(false);
    wakeMonitor();
    m_link.keepLines(true);
    for (std::uint32_t off = 0; off < span.length; off += flash::kChunk) {
        const std::uint32_t a = span.flashAddress + off;
        const std::uint32_t n = std::min<std::uint32_t>(flash::kChunk, span.length - off);
        const auto received = queryCrc(a, n);
        const std::uint16_t computed = Crc16Xmodem(merge.image.data() + a, n);
        if (!received || *received != computed) {
            std::string text = CrcErrorText(a, a + n - 1, computed, received);
            if (!received)
                text +=
                    "\n" + m_link.failureText();
            return fail(text);
        }
        if (m_path == FlashPath::Spi)
            m_view.markLastLineOk();
    }
    stage("Verified: " + Hex6(span.flashAddress) + " ~ " +
          Hex6(span.flashAddress + span.length - 1));
    return true;
}

bool FlashProgrammer::compareUnits(const MergeState& merge, const std::vector<EraseOp>& units,
                                   std::vector<EraseOp>& changed) {
    status(texts::kComparing);
    m_link.setTransferMode(false);
    wakeMonitor();
    int done = 0;
    for (const EraseOp& unit : units) {
        bool same = true;
        for (const CrcWindow& w : UnitWindows(unit)) {
            const auto received = queryCrc(w.address, w.length);
            if (!received)
                return failLink(texts::kCommunicationError);
            if (*received != Crc16Xmodem(merge.image.data() + w.address, w.length)) {
                same = false;
                break;
            }
        }
        if (!same)
            changed.push_back(unit);
        ++done;
        m_view.progress(done * 100 / static_cast<int>(units.size()),
                            std::to_string(done) + " of " + std::to_string(units.size()) +
                                " units compared");
        if (canceled()) {
            status(texts::kCanceled);
            return fail({});
        }
    }
    return true;
}

// --------------------------------------------------------------- Auto

bool FlashProgrammer::identify(FlashResult& r) {
    int code = -1;
    if (m_path == FlashPath::Isp) {
        if (!command(IspSpiLine(3, {flash::kJedecId})))
            return failLink(texts::kCommunicationErrorIsp);
        // An answer that cannot be read is an unknown flash, as on SPI.
        const auto in = ParseIspAnswer(m_link.lastLine(), 3);
        code = in ? (*in)[0] : -1;
    } else {
        code = SpiReadManufacturer();
    }
    const FlashVendor v = JudgeManufacturer(code);
    if (v.failure)
        return fail(v.text);
    r.flashName = v.text;
    m_view.caption(v.text);
    stage("Flash: " + v.text +
          (code >= 0 ? " (" + HexText(static_cast<unsigned>(code), 2) + ")" : std::string()));
    return true;
}

FlashResult FlashProgrammer::failureExit(FlashResult r) {
    r.ok = false;
    r.message = m_message;
    if (!m_message.empty())
        m_view.message(m_message);
    m_link.pause(100);
    if (m_path == FlashPath::Spi) {
        m_link.command(kPortLineA);
        m_link.command(kPortLineB);
        m_link.pause(100);
    }
    m_link.setTransferMode(false);
    return r;
}

FlashResult FlashProgrammer::Auto(const MergeState& merge, const FlashOptions& o) {
    FlashResult r;
    m_started = m_link.nowMs();
    if (m_autoBusy) {
        r.busy = true;
        return r;
    }
    Guard guard(m_autoBusy);
    m_message.clear();

    // The ISP run holds the line time-out at its own value; every ending
    // gives the earlier one back.
    std::optional<ScopedLineTimeout> timeout;
    if (m_path == FlashPath::Isp) {
        timeout.emplace(m_link, m_limits.ispLineTimeoutMs);
        m_link.setBaud(kBaudIndex115200);
    }

    const std::vector<FlashBank> banks = BanksToProgram(merge);
    if (!merge.hasData || merge.highestWritten == 0 || banks.empty() ||
        merge.image.size() < flash::kSize) {
        status(texts::kFileError);
        return failureExit(r);
    }
    if (!merge.usable()) {
        fail(texts::kMergeRefused +
             (merge.sizeLimitHit ? "it was cut at the 16 MiB limit" : "the merge failed"));
        return failureExit(r);
    }

    if (m_path == FlashPath::Isp && !EnterIsp())
        return failureExit(r);
    if (!o.ignoreId && !identify(r))
        return failureExit(r);

    std::vector<EraseOp> erases;
    std::vector<WriteSpan> writes;
    if (o.changedOnly) {
        const std::vector<EraseOp> units = CompareUnits(o.erase, banks, o.sizes);
        std::vector<EraseOp> changed;
        if (!compareUnits(merge, units, changed))
            return failureExit(r);
        r.unitsCompared = static_cast<int>(units.size());
        r.unitsSkipped = static_cast<int>(units.size() - changed.size());
        const std::string skipped = "Skipped " + std::to_string(r.unitsSkipped) + " of " +
                                    std::to_string(r.unitsCompared) + " unchanged units";
        status(skipped);
        stage(skipped);
        if (o.erase == EraseOption::FullChip) {
            // The whole chip goes or nothing does.
            if (!changed.empty()) {
                erases = ErasePlan(o.erase, banks, o.sizes);
                for (const FlashBank& b : banks)
                    writes.push_back(BankWriteSpan(b));
            }
        } else {
            if (o.erase != EraseOption::None)
                erases = CoalesceErases(changed, o.sizes);
            writes = ChangedWriteSpans(banks, changed);
        }
    } else {
        erases = ErasePlan(o.erase, banks, o.sizes);
        for (const FlashBank& b : banks)
            writes.push_back(BankWriteSpan(b));
    }

    if (o.erase == EraseOption::FullChip && !erases.empty()) {
        if (m_chipEraseBusy) {
            fail(texts::kFlashBusy);
            return failureExit(r);
        }
        Guard chipGuard(m_chipEraseBusy);
        if (!chipErase()) {
            if (m_path == FlashPath::Isp)
                m_message = texts::kEraseErrorIsp + (m_message.empty() ? "" : "\n" + m_message);
            return failureExit(r);
        }
        stage("Erased: the whole chip");
    } else if (!erases.empty()) {
        for (const EraseOp& op : erases) {
            if (m_path == FlashPath::Spi)
                m_link.pause(0);
            if (!eraseRegion(op))
                return failureExit(r);
        }
        stage("Erased: " + std::to_string(erases.size()) + " units");
    }

    // A changed-only run checks every bank afterwards, skipped units too.
    for (const WriteSpan& span : writes) {
        if (!writeSpan(merge, span))
            return failureExit(r);
        r.bytesWritten += span.length;
        if (!o.skipVerify && !o.changedOnly) {
            if (!verifySpan(merge, span))
                return failureExit(r);
            r.verifiedRanges.emplace_back(span.flashAddress, span.flashAddress + span.length - 1);
        }
        m_link.setTransferMode(true);
        m_link.pause(100);
    }
    if (!o.skipVerify && o.changedOnly)
        for (const FlashBank& b : banks) {
            const WriteSpan span = BankWriteSpan(b);
            if (!verifySpan(merge, span))
                return failureExit(r);
            r.verifiedRanges.emplace_back(span.flashAddress, span.flashAddress + span.length - 1);
        }
    r.verified = !o.skipVerify;

    m_link.setTransferMode(false);
    if (m_path == FlashPath::Isp && o.rebootAfterDone) {
        m_link.raw(kRebootSpi);
        m_link.pause(100);
    }
    m_view.caption(texts::kDone);
    r.ok = true;
    r.closeWindow = true;
    return r;
}

} // namespace zu
