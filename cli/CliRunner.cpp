#include "CliRunner.h"
#include "PanelVerbs.h"

#include "CliFirmware.h"
#include "CliLink.h"

#include "board/AtomicFile.h"
#include "board/BoardTexts.h"
#include "board/Connection.h"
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
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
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

// Whether a file can be put at path, by creating (and removing) a file
// beside it the way the save will. Empty when it can, else the reason.
std::string cannotReplace(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(path);
    if (target.filename().empty() || fs::is_directory(target, ec))
        return "is a folder";
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::random_device rd;
    const fs::path probe = folder / (".zu-cli-probe-" + std::to_string(rd()));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

// One Read All of the table: the value of every register that answered.
struct DumpPass {
    std::vector<int> value;
    std::vector<std::uint8_t> answered;
    int answers = 0;
};

DumpPass readPass(RegisterTable& table) {
    table.readAll();
    DumpPass p;
    const RegisterValues& v = table.values();
    p.value = v.current;
    p.answered.assign(v.current.size(), 0);
    for (int page = 0; page < v.pages; ++page)
        for (int i = 0; i < kRegistersPerPage; ++i)
            if (v.isValid(page, i) && !table.unanswered(page, i)) {
                p.answered[std::size_t(RegisterValues::at(page, i))] = 1;
                ++p.answers;
            }
    return p;
}

int runDump(const Options& o, Link& link, const RunEnvironment& env) {
    std::ostream& err = *env.err;
    // Both files are checked before anything goes to the board.
    if (const std::string why = cannotReplace(o.out); !why.empty()) {
        err << "zu-cli: " << CannotOpenFileMessage(o.out) << ": " << why << '\n';
        return kExitFailed;
    }
    const PageSettings pageSettings = PageSettingsOf(link.project.link);
    RegisterValues reference;
    reference.resize(EffectiveTotalPage(link.project.link));
    if (!o.reference.empty()) {
        std::ifstream in(o.reference, std::ios::binary);
        if (!in || std::filesystem::is_directory(o.reference)) {
            err << "zu-cli: " << texts::kCannotOpenReference << " [" << o.reference << "]\n";
            return kExitFailed;
        }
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

    // Every value is read twice and kept when both reads agree; a third read
    // settles the registers that differ or did not answer once. A register
    // without two agreeing reads counts as missing.
    const DumpPass a = readPass(table);
    std::vector<std::uint8_t> confirmed(a.value.size(), 0);
    std::vector<int> value = a.value;
    std::size_t unsettled = 0;
    if (a.answers > 0 && !link.portLost()) {
        const DumpPass b = readPass(table);
        for (std::size_t i = 0; i < value.size(); ++i) {
            confirmed[i] = a.answered[i] && b.answered[i] && a.value[i] == b.value[i];
            unsettled += !confirmed[i] && table.values().valid[i];
        }
        if (unsettled > 0 && b.answers > 0 && !link.portLost()) {
            const DumpPass c = readPass(table);
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (confirmed[i] || !c.answered[i])
                    continue;
                if ((a.answered[i] && a.value[i] == c.value[i]) ||
                    (b.answered[i] && b.value[i] == c.value[i])) {
                    confirmed[i] = 1;
                    value[i] = c.value[i];
                }
            }
        }
    }
    link.prompts.clearProgress();
    table.setView(nullptr);

    const RegisterValues& read = table.values();
    int total = 0, missing = 0, firstMissing = -1;
    for (std::size_t i = 0; i < confirmed.size(); ++i) {
        if (!read.valid[i])
            continue;
        ++total;
        if (!confirmed[i]) {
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
        if (!link.prompts.held.empty())
            err << "; " << link.prompts.held.front();
        err << "; " << untouched << '\n';
        return kExitFailed;
    }

    RegisterValues values = read;
    values.current = value;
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
    const ConvertResult r = ConvertFile(kind, o.in, o.out);
    if (r == ConvertResult::Ok)
        return kExitOk;
    const bool input = r == ConvertResult::CannotOpenInput;
    *env.err << "zu-cli: " << ConvertMessage(kind, r) << " [" << (input ? o.in : o.out) << "]\n";
    return kExitFailed;
}

} // namespace

int Run(const Options& o, const RunEnvironment& env) {
    if (o.help) {
        *env.out << UsageText(o.verb);
        return kExitOk;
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
        return RunGammaOnBoard(o.gamma, board, *env.out, *env.err);
    }
    default:
        break;
    }
    *env.err << UsageText();
    return kExitUsage;
}

} // namespace zu::cli
