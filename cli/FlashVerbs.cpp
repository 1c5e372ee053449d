// zu-cli flash and spi: the Auto flow of the Firmware Upload window's SPI
// Direct and QM70xx MCU-ISP tabs, the JEDEC identification, and one flash
// transaction as the SPI Direct Test window runs it.
#include "FlashVerbs.h"

#include "CliFirmware.h"
#include "CliLink.h"

#include "board/TextUtil.h"
#include "firmware/FirmwareTexts.h"
#include "firmware/FlashFlow.h"

namespace zu::cli {

namespace {

// Puts one space between the bytes and none before the first. An empty vector gives an empty
// string.
std::string ByteText(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out += (i ? " " : "") + HexText(bytes[i], 2);
    return out;
}

// Runs one transaction: chip select on, bytes out, answer in, chip select off. The optional result
// has three states: no value is a failure, an empty vector is a transaction that asked for no
// answer, and a filled one holds the bytes read.
int runSpi(const Options& o, FlashProgrammer& p, MonitorLink& fl, const RunEnvironment& env) {
    std::vector<std::uint8_t> out;
    for (int b : o.spiBytes)
        out.push_back(static_cast<std::uint8_t>(b));
    std::optional<std::vector<std::uint8_t>> in;
    // The tests stop at the first failure, so nothing is sent or read unless the select worked.
    // With no bytes to send, that step is left out and counts as passed.
    if (p.SpiSelect(true) && (out.empty() || p.SpiSendBytes(out)))
        in = o.spiRead == 0 ? std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{})
                            : p.SpiReadBytes(o.spiRead, 2);
    // Taken before chip select goes off, since that exchange could replace the reason. If only the
    // deselect fails, this is empty and the reason is asked for afterwards.
    const std::string why = in ? std::string() : fl.failureText();
    // Chip select off in every case, as the test window does.
    const bool off = p.SpiSelect(false);
    if (!in || !off) {
        *env.err << "zu-cli: " << texts::kCommunicationError << " ("
                 << (why.empty() ? fl.failureText() : why) << ")\n";
        return kExitFailed;
    }
    if (!in->empty())
        *env.out << ByteText(*in) << '\n' << std::flush;
    return kExitOk;
}

// The first identification byte decides the vendor. When it is judged a failure the bytes still go
// to standard output, so the user sees what the flash answered.
int runId(FlashProgrammer& p, const RunEnvironment& env) {
    const auto bytes = p.ReadJedec();
    if (!bytes) {
        *env.err << "zu-cli: " << OneLine(p.message()) << '\n';
        return kExitFailed;
    }
    const FlashVendor v = JudgeManufacturer((*bytes)[0]);
    if (v.failure) {
        *env.out << ByteText(*bytes) << '\n' << std::flush;
        *env.err << "zu-cli: " << v.text << '\n';
        return kExitFailed;
    }
    *env.out << ByteText(*bytes) << "  " << v.text << '\n' << std::flush;
    return kExitOk;
}

// lastStatus refers to the view's own string, so after Auto it holds the last status the flow
// reported, not the one from before the call.
int runAuto(const Options& o, const MergeState& merge, FlashProgrammer& p,
            const std::string& lastStatus, const RunEnvironment& env) {
    FlashOptions fo;
    fo.erase = EraseFrom(o.erase);
    fo.sizes.block = static_cast<std::uint32_t>(o.blockSize);
    fo.sizes.sector = static_cast<std::uint32_t>(o.sectorSize);
    fo.changedOnly = o.changedOnly;
    fo.skipVerify = o.skipVerify;
    fo.ignoreId = o.ignoreId;
    fo.rebootAfterDone = !o.noReboot;
    const FlashResult r = p.Auto(merge, fo);
    if (r.ok) {
        *env.out << (r.verified ? "Verified" : "Written, not verified") << '\n' << std::flush;
        return kExitOk;
    }
    // The reason comes from the first source that has one: the result's message, then the last
    // status, then the general communication error.
    const std::string& text = r.message.empty() ? lastStatus : r.message;
    *env.err << "zu-cli: " << OneLine(text.empty() ? texts::kCommunicationError : text) << '\n';
    return kExitFailed;
}

} // namespace

// An unknown name is not reported: it gives Block, the same as "block" itself.
EraseOption EraseFrom(const std::string& name) {
    if (name == "chip")
        return EraseOption::FullChip;
    if (name == "sector")
        return EraseOption::Sector;
    if (name == "none")
        return EraseOption::None;
    return EraseOption::Block;
}

// The starting rate is read among the initializers, before EnterSpiMode can change it, so the
// destructor knows where to go back to. Either failure leaves the programmer empty and ready()
// false; programmer() must not be called then, as it dereferences the empty optional.
FlashSession::FlashSession(Link& link, bool spi, IFlashView& view)
    : m_view(view), m_fl(link.engine, link.rx, link.port, link.pump, link.project.link),
      m_normalBaud(link.port.baudIndex()) {
    if (spi && !link.port.canChangeRate()) {
        m_error = texts::RateCannotChangeMessage(link.project.link.Port);
        return;
    }
    // Set before the attempt, not after it: an entry that fails halfway may have changed the rate
    // already, and the destructor then still takes it back.
    m_entered = spi;
    if (spi && !EnterSpiMode(m_fl)) {
        m_error = std::string(texts::kCommunicationError) + " (" + m_fl.failureText() + ")";
        return;
    }
    m_programmer.emplace(spi ? FlashPath::Spi : FlashPath::Isp, m_fl, m_view);
}

// The body runs before the members are destroyed, so m_fl can still be used here. An ISP session,
// or one refused because the rate cannot change, has m_entered false and sends nothing.
FlashSession::~FlashSession() {
    // Back to the rate the run started at, the dongle out of its SPI mode.
    if (m_entered)
        LeaveSpiMode(m_fl, m_normalBaud);
}

namespace {

// The flows' stages and progress on the terminal: stages on standard
// output, status and progress on the progress line, retries as messages.
class CliFlashView : public IFlashView {
  public:
    CliFlashView(Link& link, const RunEnvironment& env) : m_link(link), m_env(env) {}
    // The text is kept as well as shown, because runAuto falls back on it when a failure has no
    // message.
    void status(const std::string& s) override {
        lastStatus = s;
        m_link.prompts.progress(m_link.pump.nowMs(), s);
    }
    void progress(int percent, const std::string& label) override {
        m_link.prompts.progress(m_link.pump.nowMs(),
                                label + " (" + std::to_string(percent) + "%)");
    }
    // The progress line is cleared first, so that the stage does not end up on the same terminal
    // line.
    void stage(const std::string& s) override {
        m_link.prompts.clearProgress();
        *m_env.out << s << '\n' << std::flush;
    }
    // Without an interrupt flag in the environment the signal reads as 0, and the flow is not
    // cancelled.
    bool canceled() override { return m_env.interruptSignal() != 0; }
    // Of the lines meant for a terminal, just the time-out retries are passed on; the others are
    // dropped.
    void terminalLine(const std::string& s) override {
        if (s.rfind(texts::kTimeoutRetryPrefix, 0) == 0)
            m_link.prompts.message(s, {});
    }

    std::string lastStatus;

  private:
    Link& m_link;
    const RunEnvironment& m_env;
};

} // namespace

// The banks are merged before the port opens, so a bank that cannot be merged ends the run with
// the board untouched. The spi verb and the flash identification need no image and leave merge as
// it was made.
int RunFlashVerb(const Options& o, Link& link, const RunEnvironment& env) {
    MergeState merge;
    if (o.verb == Verb::Flash && !o.flashId)
        if (const int r = MergeForVerb(o, link, merge, *env.err); r >= 0)
            return r;
    if (const int r = openPort(o, link, *env.err); r >= 0)
        return r;
    // The spi verb has no other path; flash goes through the ISP monitor unless via says spi.
    const bool spi = o.verb == Verb::Spi || o.via == "spi";

    CliFlashView view(link, env);
    const std::string& lastStatus = view.lastStatus;

    // Declared outside the inner block because the session has to end before an interrupt is
    // reported: the line below speaks of the dongle as back, which needs the destructor to have
    // run.
    int status = kExitFailed;
    {
        // The session's end takes the dongle back to the rate the run
        // started at, out of its SPI mode (after an interrupt too).
        FlashSession session(link, spi, view);
        if (!session.ready()) {
            *env.err << "zu-cli: " << session.error() << '\n';
            return kExitFailed;
        }
        FlashProgrammer& p = session.programmer();
        if (o.verb == Verb::Spi)
            status = runSpi(o, p, session.flashLink(), env);
        else if (o.flashId)
            status = runId(p, env);
        else
            status = runAuto(o, merge, p, lastStatus, env);
        link.prompts.clearProgress();
    }
    // A signal outranks the status: a run that received one returns kExitInterrupted even if its
    // work was finished.
    if (const int sig = env.interruptSignal(); sig != 0) {
        *env.err << InterruptedLine(sig, std::string(o.verb == Verb::Spi ? "spi" : "flash") +
                                             " stopped" +
                                             (spi ? ", the dongle is back from SPI mode" : ""))
                 << '\n';
        return kExitInterrupted;
    }
    return status;
}

} // namespace zu::cli
