#include "CliRunner.h"
#include "PanelVerbs.h"

#include "CliFirmware.h"
#include "CliLink.h"
#include "FlashVerbs.h"
#include "WatchVerb.h"

#include "board/AtomicFile.h"
#include "board/BoardTexts.h"
#include "board/Connection.h"
#include "board/InputFile.h"
#include "board/Port.h"
#include "board/Prompts.h"
#include "board/ReceivePath.h"
#include "board/RegisterCommands.h"
#include "board/ReplyRing.h"
#include "board/SendEngine.h"
#include "board/SimulationImage.h"
#include "board/TerminalModel.h"
#include "board/TextUtil.h"
#include "convert/FormatConvertor.h"
#include "platform/EventPump.h"
#include "platform/SerialPortAdapter.h"
#include "project/ProjectFile.h"
#include "project/ProjectPaths.h"
#include "project/ProjectTexts.h"
#include "regtable/PageField.h"
#include "regtable/ReferenceValues.h"
#include "regtable/RegTableTexts.h"
#include "regtable/RegisterSave.h"
#include "regtable/RegisterTable.h"
#include "script/ScriptReader.h"
#include "script/ScriptTexts.h"
#include "script/SendText.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <vector>

namespace zu::cli {

namespace {

constexpr int kIdlePolls = 100; // read-back wait, as the panels do
constexpr const char* kCommunicationError2 = "Communication Error2 (Timeout)";

int runSend(const Options& o, Link& link, const RunEnvironment& env) {
    // A script that cannot be read fails before anything goes to the board.
    if (!ScriptReader::FileSize(o.file)) {
        *env.err << "zu-cli: " << texts::kCannotOpenScript << " [" << o.file << "]\n";
        return kExitFailed;
    }
    if (const int r = openPort(o, link, *env.err); r >= 0)
        return r;
    SimulationImage image; // not used: the command line never simulates
    SendTextEngine sender(link.engine, link.rx, link.pump, link.prompts, link.project.link, image,
                          [] { return false; });
    sender.options.noHandshake = o.noHandshake;
    sender.options.cutComment = o.cutComments;
    sender.options.echoOff = o.echoOff;
    sender.hooks.progress = [&](std::int64_t pos, std::int64_t size) {
        const int percent = size > 0 ? int(pos * 100 / size) : 100;
        link.prompts.progress(link.pump.nowMs(), texts::SendingText(pos) + " of " +
                                                     std::to_string(size) + " (" +
                                                     std::to_string(percent) + "%)");
    };
    link.prompts.holding = true;
    const SendTextOutcome outcome = sender.Send(o.file);
    link.prompts.clearProgress();
    // The run's own message names the lost port and the line; the engine's
    // "Com Port Connection Error" before it would only repeat it.
    const auto& held = link.prompts.held;
    const bool lostSaid = std::any_of(held.begin(), held.end(), [](const std::string& m) {
        return m.rfind("Connection to ", 0) == 0;
    });
    link.prompts.holding = false;
    for (const std::string& m : std::vector<std::string>(held))
        if (!(lostSaid && m == texts::kComPortConnectionError))
            link.prompts.message(m, {});
    return outcome == SendTextOutcome::Finished ? kExitOk : kExitFailed;
}

// The panels' read-and-wait: from the ring position before the command, take
// entries until (device, index) turns up; 100 idle polls of about 1 ms.
std::optional<int> awaitReadBack(Link& link, int readPos, int device, int index) {
    for (int idle = 0; idle < kIdlePolls;) {
        while (readPos != link.ring.writePos()) {
            const ReplyEntry e = link.ring.entry(readPos);
            link.ring.setTaken(readPos, 1);
            readPos = (readPos + 1) % ReplyRing::kSize;
            if (e.device == device && e.index == index)
                return e.value;
        }
        link.pump.waitFor(1);
        ++idle;
    }
    return std::nullopt;
}

constexpr int kMaxReads = 5; // reads of one register before read or write gives up

std::optional<int> readOnce(Link& link, int device, int index) {
    const int readPos = link.ring.writePos();
    I2CReadByte(link.engine, device, index);
    return awaitReadBack(link, readPos, device, index);
}

// A value counts once two read-backs agree: a byte damaged on a noisy line
// changes one of them, and a damaged line that still parses would otherwise
// pass for the register's value. first: a read-back already at hand.
std::optional<int> confirmedValue(Link& link, int device, int index, std::optional<int> first) {
    std::vector<int> seen;
    if (first)
        seen.push_back(*first);
    for (int n = 0; n < kMaxReads && !link.portLost(); ++n) {
        const auto v = readOnce(link, device, index);
        if (!v)
            continue;
        if (std::find(seen.begin(), seen.end(), *v) != seen.end())
            return v;
        seen.push_back(*v);
    }
    return std::nullopt;
}

int runRegister(const Options& o, Link& link, const RunEnvironment& env) {
    if (const int r = openPort(o, link, *env.err); r >= 0)
        return r;
    link.rx.setLineMode(link.project.link.DisplayDebugString != 0);
    link.prompts.holding = true;
    std::optional<int> first;
    if (o.verb == Verb::Write) {
        const int readPos = link.ring.writePos();
        // A send that is not confirmed shows up as a missing read-back, as in
        // the panels.
        I2CWriteByte(link.engine, o.device, o.index, o.value);
        first = awaitReadBack(link, readPos, o.device, o.index);
        if (!first && !link.portLost()) {
            *env.err << "zu-cli: " << kCommunicationError2 << '\n';
            return kExitFailed;
        }
    }
    const auto value = confirmedValue(link, o.device, o.index, first);
    if (!value) {
        // No read-back at all, or read-backs that never agreed.
        *env.err << "zu-cli: " << (link.portLost() ? link.portLostText() : kCommunicationError2)
                 << '\n';
        return kExitFailed;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x", *value & 0xFF);
    *env.out << buf << '\n' << std::flush;
    return kExitOk;
}

// Reports the page being read on the progress line.
class DumpProgress : public IRegisterTableView {
  public:
    DumpProgress(RegisterTable*& table, Link& link) : m_table(table), m_link(link) {}
    void pageChanged() override {
        if (m_table)
            m_link.prompts.progress(m_link.pump.nowMs(),
                                    "Reading page " + std::to_string(m_table->displayedPage()));
    }

  private:
    RegisterTable*& m_table;
    Link& m_link;
};

// A dump holds hundreds of values, so the chance that one of them is damaged
// the same way twice on a noisy line is no longer small: a dumped value
// counts once three read-backs agree.
constexpr int kDumpAgreeing = 3;
constexpr int kDumpPasses = 3; // Read Alls before the one-by-one reads

// What the read-backs of the dump said, register by register (indexed like
// RegisterValues), until three of them agree.
class DumpEvidence {
  public:
    explicit DumpEvidence(const RegisterValues& shape)
        : m_seen(shape.current.size()), m_value(shape.current.size(), 0),
          m_settled(shape.current.size(), 0) {}

    void add(std::size_t k, int value) {
        if (m_settled[k])
            return;
        auto& seen = m_seen[k];
        seen.push_back(value);
        if (std::count(seen.begin(), seen.end(), value) >= kDumpAgreeing) {
            m_settled[k] = 1;
            m_value[k] = value;
        }
    }
    bool settled(std::size_t k) const { return m_settled[k] != 0; }
    int value(std::size_t k) const { return m_value[k]; }

  private:
    std::vector<std::vector<int>> m_seen;
    std::vector<int> m_value;
    std::vector<std::uint8_t> m_settled;
};

// One Read All of the table. A register counts as read in it only when
// exactly one read-back landed there: a second one is a damaged line of
// another register (or a mistaken chip page), and either could be the
// wrong one. Returns how many registers were read.
int readPass(RegisterTable& table, DumpEvidence& evidence) {
    table.readAll();
    const RegisterValues& v = table.values();
    int read = 0;
    for (int page = 0; page < v.pages; ++page)
        for (int i = 0; i < kRegistersPerPage; ++i)
            if (v.isValid(page, i) && table.answerCount(page, i) == 1) {
                const std::size_t k = std::size_t(RegisterValues::at(page, i));
                evidence.add(k, v.current[k]);
                ++read;
            }
    return read;
}

// The registers the passes left unsettled, read again in short range reads
// of just those registers (a gap of a few settled ones is read along rather
// than split the read), round after round until three read-backs of each
// (those of the passes included) agree, at most kSettleRounds rounds. As in
// the passes, a register that got two read-backs in one read takes neither.
// The settling stops once the board has not answered kSilentReads reads in a
// row or the port is lost; what is left stays missing.
class DumpSettler {
  public:
    DumpSettler(Link& link, const RegisterValues& read, DumpEvidence& evidence)
        : m_link(link), m_read(read), m_evidence(evidence) {}

    void settle(int pageAfter) {
        int selected = -1;
        for (int page = 0; page < m_read.pages && !gaveUp(); ++page) {
            for (int round = 0; round < kSettleRounds && !gaveUp(); ++round) {
                const auto runs = unsettledRuns(page);
                if (runs.empty())
                    break;
                if (selected != page && !selectPage(page))
                    return; // the reads would land on an unknown page
                selected = page;
                for (const auto& [first, last] : runs) {
                    if (gaveUp())
                        break;
                    readRun(page, first, last);
                }
            }
        }
        // The chip goes back to the page Read All left it on.
        if (selected >= 0 && selected != pageAfter && !gaveUp())
            selectPage(pageAfter);
    }

  private:
    static constexpr int kSilentReads = 10;
    static constexpr int kSettleRounds = 8;
    static constexpr int kGapReadAlong = 8;

    bool gaveUp() const { return m_silent >= kSilentReads || m_link.portLost(); }
    int device() const { return m_link.project.link.I2CAddress & 0xFF; }

    // Runs of unsettled valid registers of page, as (first, last).
    std::vector<std::pair<int, int>> unsettledRuns(int page) const {
        std::vector<std::pair<int, int>> runs;
        for (int i = 0; i < kRegistersPerPage; ++i) {
            const std::size_t k = std::size_t(RegisterValues::at(page, i));
            if (!m_read.valid[k] || m_evidence.settled(k))
                continue;
            if (!runs.empty() && i - runs.back().second <= kGapReadAlong)
                runs.back().second = i;
            else
                runs.emplace_back(i, i);
        }
        return runs;
    }

    // Reads first..last of page (on the chip already) once.
    void readRun(int page, int first, int last) {
        int readPos = m_link.ring.writePos();
        if (first == last)
            I2CReadByte(m_link.engine, device(), first);
        else
            I2CReadRange(m_link.engine, device(), first, last);
        // The read-backs come before the prompt; the last one may still be
        // on its way when the prompt was lost.
        std::array<int, kRegistersPerPage> count{}, value{};
        bool any = false, lastSeen = false;
        for (int idle = 0; idle < kIdlePolls && !lastSeen;) {
            while (readPos != m_link.ring.writePos()) {
                const ReplyEntry e = m_link.ring.entry(readPos);
                m_link.ring.setTaken(readPos, 1);
                readPos = (readPos + 1) % ReplyRing::kSize;
                if (e.device != device() || e.index < first || e.index > last)
                    continue;
                any = true;
                ++count[std::size_t(e.index)];
                value[std::size_t(e.index)] = e.value;
                lastSeen = lastSeen || e.index == last;
            }
            if (!lastSeen) {
                m_link.pump.waitFor(1);
                ++idle;
            }
        }
        m_silent = any ? 0 : m_silent + 1;
        for (int i = first; i <= last; ++i)
            if (count[std::size_t(i)] == 1)
                m_evidence.add(std::size_t(RegisterValues::at(page, i)), value[std::size_t(i)]);
    }

    std::optional<int> readOne(int index) {
        const auto v = readOnce(m_link, device(), index);
        m_silent = v ? 0 : m_silent + 1;
        return v;
    }

    // The page register's value, once three reads agree.
    std::optional<int> pageRegister() {
        const int reg = m_link.project.link.PageIndex & 0xFF;
        std::vector<int> seen;
        for (int n = 0; n < kMaxReads + kDumpAgreeing && !gaveUp(); ++n)
            if (const auto v = readOne(reg)) {
                seen.push_back(*v);
                if (std::count(seen.begin(), seen.end(), *v) >= kDumpAgreeing)
                    return v;
            }
        return std::nullopt;
    }

    // Puts the chip on page: the page register's value is settled first (its
    // other bits are kept), then written, and the page counts as selected
    // once the register reads back what was written.
    bool selectPage(int page) {
        const auto& s = m_link.project.link;
        if (s.IncludePage == 0)
            return true;
        const auto old = pageRegister();
        if (!old)
            return false;
        const int want = PageBits{s.PageIndexS, s.PageIndexE}.selectValue(page, *old) & 0xFF;
        if (*old == want)
            return true;
        I2CWriteByte(m_link.engine, device(), s.PageIndex & 0xFF, want);
        const auto now = pageRegister();
        return now && *now == want;
    }

    Link& m_link;
    const RegisterValues& m_read;
    DumpEvidence& m_evidence;
    int m_silent = 0;
};

int runDump(const Options& o, Link& link, const RunEnvironment& env) {
    std::ostream& err = *env.err;
    // Both files are checked before anything goes to the board.
    if (const std::string why = CannotReplace(o.out); !why.empty()) {
        err << "zu-cli: " << CannotOpenFileMessage(o.out) << ": " << why << '\n';
        return kExitFailed;
    }
    const PageSettings pageSettings = PageSettingsOf(link.project.link);
    RegisterValues reference;
    reference.resize(EffectiveTotalPage(link.project.link));
    if (!o.reference.empty()) {
        std::string bytes, why;
        if (!ReadInputFile(o.reference, bytes, why)) {
            err << "zu-cli: " << texts::kCannotOpenReference << " [" << o.reference << "] " << why
                << '\n';
            return kExitFailed;
        }
        std::istringstream in(bytes);
        if (ReadReferenceValues(in, pageSettings, reference) == 0) {
            err << "zu-cli: no register values of device "
                << HexText(unsigned(pageSettings.i2cAddress)) << " in the reference ["
                << o.reference << "]\n";
            return kExitFailed;
        }
    }
    if (const int r = openPort(o, link, err); r >= 0)
        return r;
    link.rx.setLineMode(link.project.link.DisplayDebugString != 0);
    RegisterTable* tablePtr = nullptr;
    DumpProgress view(tablePtr, link);
    RegisterTable table(link.engine, link.rx, link.pump, link.prompts, link.project, link.state);
    tablePtr = &table;
    table.setView(&view);
    link.prompts.holding = true;

    // Three Read Alls, then the registers still unsettled one at a time; a
    // register without three agreeing read-backs counts as missing.
    DumpEvidence evidence(table.values());
    // A pass that placed no value may still have been answered (a page
    // selection whose read-backs did not agree stops it early): the board
    // counts as silent only when no read-back at all came in the pass. A pass
    // brings far fewer than the ring's 1000 entries, so the position moves.
    bool answering = true;
    for (int n = 0; n < kDumpPasses && answering && !link.portLost(); ++n) {
        const int ringBefore = link.ring.writePos();
        answering = readPass(table, evidence) > 0 || link.ring.writePos() != ringBefore;
    }
    if (answering && !link.portLost())
        DumpSettler(link, table.values(), evidence).settle(table.displayedPage());
    link.prompts.clearProgress();
    table.setView(nullptr);

    const RegisterValues& read = table.values();
    int total = 0, missing = 0, firstMissing = -1;
    for (std::size_t i = 0; i < read.valid.size(); ++i) {
        if (!read.valid[i])
            continue;
        ++total;
        if (!evidence.settled(i)) {
            ++missing;
            if (firstMissing < 0)
                firstMissing = int(i);
        }
    }
    const std::string untouched =
        std::filesystem::exists(o.out) ? o.out + " left as it was" : "nothing written to " + o.out;
    if (link.portLost()) {
        err << "zu-cli: " << link.portLostText() << " during dump; " << untouched << '\n';
        return kExitFailed;
    }
    if (missing > 0) {
        err << "zu-cli: " << missing << " of " << total
            << " registers did not answer or gave different values (the first: page "
            << firstMissing / kRegistersPerPage << " register "
            << HexText(unsigned(firstMissing % kRegistersPerPage)) << ")";
        // The table's message may carry its detail on a second line.
        if (!link.prompts.held.empty())
            err << "; " << OneLine(link.prompts.held.front(), "; ");
        err << "; " << untouched << '\n';
        return kExitFailed;
    }

    RegisterValues values = read;
    for (std::size_t i = 0; i < values.current.size(); ++i)
        if (evidence.settled(i)) {
            values.current[i] = evidence.value(i);
            values.read[i] = 1;
        }
    values.reference = reference.reference;
    const int pageIndex = link.project.link.PageIndex;
    std::string text;
    if (o.format == "table")
        text = TableText(values, LocalSaveTime());
    else if (o.format == "firmware")
        text = FirmwareText(values, pageIndex, o.onlyDifference);
    else
        text = DownloadableText(values, pageIndex, o.onlyDifference);
    std::string why;
    if (!WriteFileAtomic(o.out, text, &why)) {
        err << "zu-cli: " << CannotOpenFileMessage(o.out) << ": " << why << '\n';
        return kExitFailed;
    }
    return kExitOk;
}

int runConvert(const Options& o, const RunEnvironment& env) {
    ConvertKind kind = ConvertKind::TextToC;
    if (o.conversion == "c2text")
        kind = ConvertKind::CToText;
    else if (o.conversion == "table2text")
        kind = ConvertKind::TableToText;
    std::string why;
    const ConvertResult r = ConvertFile(kind, o.in, o.out, &why);
    if (r == ConvertResult::Ok)
        return kExitOk;
    const bool input = r == ConvertResult::CannotOpenInput;
    *env.err << "zu-cli: " << ConvertMessage(kind, r) << " [" << (input ? o.in : o.out) << "]"
             << (why.empty() ? "" : ": " + why) << '\n';
    return kExitFailed;
}

// The files a verb reads, each checked by the one input reader before
// anything else happens: a folder or an oversized file ends the verb with
// its name and the reason.
std::vector<std::string> InputFiles(const Options& o) {
    std::vector<std::string> files;
    auto add = [&](const std::string& f) {
        if (!f.empty())
            files.push_back(f);
    };
    add(o.project);
    switch (o.verb) {
    case Verb::Send:
        add(o.file);
        break;
    case Verb::Dump:
        add(o.reference);
        break;
    case Verb::Convert:
        add(o.in);
        break;
    case Verb::Panel:
        add(o.panelFile);
        break;
    case Verb::Xmodem:
        if (o.xmodemAction == "send")
            add(o.file);
        break;
    case Verb::Gamma:
        add(o.gamma.load);
        break;
    case Verb::Merge:
    case Verb::Upload:
    case Verb::Flash:
        for (const std::string& b : o.banks) {
            // START:FILE or START:hex:FILE / START:bin:FILE
            const auto colon = b.find(':');
            if (colon == std::string::npos)
                continue;
            std::string f = b.substr(colon + 1);
            if (f.rfind("hex:", 0) == 0 || f.rfind("bin:", 0) == 0)
                f = f.substr(4);
            add(f);
        }
        break;
    default:
        break;
    }
    return files;
}

} // namespace

bool HandlesInterrupt(const Options& o) {
    return o.verb == Verb::Upload || o.verb == Verb::Xmodem || o.verb == Verb::Flash ||
           o.verb == Verb::Spi;
}

std::string InterruptedLine(int signal, const std::string& what) {
    return std::string("zu-cli: interrupted (") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") +
           "): " + what;
}

int Run(const Options& o, const RunEnvironment& env) {
    if (o.help) {
        *env.out << UsageText(o.verb);
        return kExitOk;
    }
    for (const std::string& f : InputFiles(o)) {
        // A missing or unreadable file gets the verb's own message below.
        if (::access(f.c_str(), R_OK) != 0)
            continue;
        if (const std::string why = InputFileProblem(f); !why.empty()) {
            *env.err << "zu-cli: Cannot read " << f << ": " << why << '\n';
            return kExitFailed;
        }
    }
    if (o.verb == Verb::Convert)
        return runConvert(o, env);
    if (o.verb == Verb::Eval)
        return RunEval(o, env);
    if (o.verb == Verb::Gamma && o.gamma.action == "save")
        return RunGammaSave(o.gamma, *env.out, *env.err);
    Link link(*env.err);
    link.prompts.enabled = env.progress;
    if (o.verb == Verb::Merge && o.project.empty())
        return RunFirmwareVerb(o, link, env); // no board, no settings needed
    // A panel's list and views come from its file alone: no port is needed,
    // and without a project the Default Device has its usual settings.
    const bool fileOnly = o.verb == Verb::Panel && o.port.empty() && o.project.empty() &&
                          PanelActionNeedsNoBoard(o.panelAction);
    if (!fileOnly)
        if (const int r = loadSettings(o, link, *env.err); r >= 0)
            return r;
    switch (o.verb) {
    case Verb::Send:
        return runSend(o, link, env);
    case Verb::Read:
    case Verb::Write:
        return runRegister(o, link, env);
    case Verb::Dump:
        return runDump(o, link, env);
    case Verb::Merge:
    case Verb::Upload:
    case Verb::Xmodem:
        return RunFirmwareVerb(o, link, env);
    case Verb::Flash:
    case Verb::Spi:
        return RunFlashVerb(o, link, env);
    case Verb::Watch:
        return RunWatch(o.watch, o, link, env);
    case Verb::Panel: {
        PanelCli cli{link.engine,
                     link.rx,
                     link.pump,
                     link.prompts,
                     link.project,
                     [&] { return openPort(o, link, *env.err); },
                     [&] { return link.project.link.Port; }};
        return RunPanel(o, cli, env);
    }
    case Verb::Gamma: {
        if (const int r = openPort(o, link, *env.err); r >= 0)
            return r;
        GammaBoard board{link.engine, link.ring, link.pump, link.project.link.I2CAddress,
                         link.project.link.Port};
        board.portLost = [&link] {
            // A board that hangs up right after its last answer is seen
            // going a moment after the command that got no answer.
            for (int ms = 0; ms < 500 && !link.portLost() && link.port.isOpen(); ms += 10)
                link.pump.waitFor(10);
            return link.portLost() || !link.port.isOpen();
        };
        board.held = &link.prompts.held;
        // One line sums up a failure: a port that is gone fails every later
        // command, and each would say so.
        link.prompts.holding = true;
        return RunGammaOnBoard(o.gamma, board, *env.out, *env.err);
    }
    default:
        break;
    }
    *env.err << UsageText();
    return kExitUsage;
}

} // namespace zu::cli
