#include "CliRunner.h"
#include "PanelVerbs.h"

#include "board/Port.h"
#include "board/Prompts.h"
#include "board/ReceivePath.h"
#include "board/RegisterCommands.h"
#include "board/ReplyRing.h"
#include "board/SendEngine.h"
#include "board/SimulationImage.h"
#include "board/TerminalModel.h"
#include "board/BoardTexts.h"
#include "board/Connection.h"
#include "convert/FormatConvertor.h"
#include "platform/EventPump.h"
#include "platform/SerialPortAdapter.h"
#include "project/ProjectFile.h"
#include "project/ProjectPaths.h"
#include "project/ProjectTexts.h"
#include "regtable/RegisterSave.h"
#include "regtable/RegisterTable.h"
#include "script/ScriptReader.h"
#include "script/ScriptTexts.h"
#include "script/SendText.h"

#include <cstdio>
#include <memory>
#include <ostream>

namespace zu::cli {

namespace {

constexpr int kIdlePolls = 100; // read-back wait, as the panels do
constexpr const char* kCommunicationError2 = "Communication Error2 (Timeout)";

class StreamPrompts : public IPrompts {
public:
    explicit StreamPrompts(std::ostream& err) : m_err(err) {}
    void message(const std::string& text, const std::string&) override {
        clearProgress();
        m_err << "zu-cli: " << text << '\n' << std::flush;
    }
    // Nobody to ask: the cautious answer.
    Answer question(const std::string&, const std::string&, Buttons) override {
        return Answer::Cancel;
    }
    std::optional<std::string> chooseOpenFile(const FileChoice&) override { return {}; }
    std::optional<std::string> chooseSaveFile(const FileChoice&) override { return {}; }

    // The progress line: rewritten in place, at most every 100 ms.
    void progress(std::int64_t nowMs, const std::string& text) {
        if (!enabled || nowMs - m_lastProgress < 100)
            return;
        m_lastProgress = nowMs;
        m_err << '\r' << text << "\033[K" << std::flush;
        m_progressShown = true;
    }
    void clearProgress() {
        if (m_progressShown)
            m_err << "\r\033[K" << std::flush;
        m_progressShown = false;
    }
    bool enabled = false;

private:
    std::ostream& m_err;
    std::int64_t m_lastProgress = -1000;
    bool m_progressShown = false;
};

// The core objects of a link to the board.
struct Link {
    explicit Link(std::ostream& err) : prompts(err) {}

    ProjectData project;
    ProjectState state = InitialProjectState("");
    StreamPrompts prompts;
    TerminalModel terminal;
    ReplyRing ring;
    ReceivePath rx{terminal, ring, prompts};
    SerialPortAdapter port;
    EventPump pump;
    SendEngine engine{port, pump, prompts, rx, project.link};

    ~Link() {
        port.setEvents({});
        port.close();
    }
};

int baudIndexOf(int rate) {
    for (int i = 1; i < kBaudRateCount; ++i)
        if (kBaudRates[i] == rate)
            return i;
    return 0; // a custom rate
}

// Settings from the project and the options. -1 when all is well, else the
// exit status.
int loadSettings(const Options& o, Link& link, std::ostream& err) {
    if (!o.project.empty()) {
        switch (ReadProjectFile(o.project, link.project, FolderOf(o.project))) {
        case ProjectLoadResult::Ok:
            AdoptProjectPath(link.state, o.project);
            break;
        case ProjectLoadResult::NotAProject:
            err << "zu-cli: " << NotAProjectMessage(o.project) << '\n';
            return kExitFailed;
        default:
            err << "zu-cli: " << CannotOpenFileMessage(o.project) << '\n';
            return kExitFailed;
        }
    }
    if (!o.port.empty())
        link.project.link.Port = o.port;
    if (o.port.empty() && o.project.empty()) {
        err << "zu-cli: " << VerbName(o.verb) << " needs --port NAME or --project FILE\n"
            << UsageText();
        return kExitUsage;
    }
    return -1;
}

int openPort(const Options& o, Link& link, std::ostream& err) {
    LinkSettings& s = link.project.link;
    int index = BaudIndexFor(s.ConnectType, s.BaudRate);
    if (o.baud) {
        index = baudIndexOf(*o.baud);
        s.BaudRate = index; // "<MODE=NORMAL>" returns to it
        if (index == 0)
            link.port.setCustomRate(*o.baud);
    }
    link.port.setPortName(s.Port);
    link.port.setBaudIndex(index);
    PortEvents events;
    Link* l = &link;
    events.rxChar = [l] { l->rx.ComPort1RxChar(l->port); };
    link.port.setEvents(events);
    if (!link.port.open()) {
        err << "zu-cli: " << texts::kComPortConnectionError << " (" << s.Port << ": "
            << link.port.errorString() << ")\n";
        return kExitFailed;
    }
    link.port.clearInput();
    return -1;
}

int runSend(const Options& o, Link& link, const RunEnvironment& env) {
    // A script that cannot be read fails before anything goes to the board.
    if (!ScriptReader::FileSize(o.file)) {
        *env.err << "zu-cli: " << texts::kCannotOpenScript << " [" << o.file << "]\n";
        return kExitFailed;
    }
    if (const int r = openPort(o, link, *env.err); r >= 0)
        return r;
    SimulationImage image; // not used: the command line never simulates
    SendTextEngine sender(link.engine, link.rx, link.pump, link.prompts, link.project.link,
                          image, [] { return false; });
    sender.options.noHandshake = o.noHandshake;
    sender.options.cutComment = o.cutComments;
    sender.options.echoOff = o.echoOff;
    sender.hooks.progress = [&](std::int64_t pos, std::int64_t size) {
        const int percent = size > 0 ? int(pos * 100 / size) : 100;
        link.prompts.progress(link.pump.nowMs(), texts::SendingText(pos) + " of " +
                                                     std::to_string(size) + " (" +
                                                     std::to_string(percent) + "%)");
    };
    const SendTextOutcome outcome = sender.Send(o.file);
    link.prompts.clearProgress();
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

int runRegister(const Options& o, Link& link, const RunEnvironment& env) {
    if (const int r = openPort(o, link, *env.err); r >= 0)
        return r;
    link.rx.setLineMode(link.project.link.DisplayDebugString != 0);
    const int readPos = link.ring.writePos();
    // A send that is not confirmed shows up as a missing read-back, as in
    // the panels.
    if (o.verb == Verb::Read)
        I2CReadByte(link.engine, o.device, o.index);
    else
        I2CWriteByte(link.engine, o.device, o.index, o.value);
    const auto value = awaitReadBack(link, readPos, o.device, o.index);
    if (!value) {
        *env.err << "zu-cli: " << kCommunicationError2 << '\n';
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

int runDump(const Options& o, Link& link, const RunEnvironment& env) {
    if (const int r = openPort(o, link, *env.err); r >= 0)
        return r;
    link.rx.setLineMode(link.project.link.DisplayDebugString != 0);
    RegisterTable* tablePtr = nullptr;
    DumpProgress view(tablePtr, link);
    RegisterTable table(link.engine, link.rx, link.pump, link.prompts, link.project, link.state);
    tablePtr = &table;
    table.setView(&view);
    const CommandResult r = table.readAll();
    link.prompts.clearProgress();
    table.setView(nullptr);
    if (r != CommandResult::Done)
        return kExitFailed; // its time-out message is shown

    const RegisterValues& values = table.values();
    const int pageIndex = link.project.link.PageIndex;
    std::string text;
    if (o.format == "table")
        text = TableText(values, LocalSaveTime());
    else if (o.format == "firmware")
        text = FirmwareText(values, pageIndex, o.onlyDifference);
    else
        text = DownloadableText(values, pageIndex, o.onlyDifference);
    if (!WriteFileReplacing(o.out, text)) {
        *env.err << "zu-cli: " << CannotOpenFileMessage(o.out) << '\n';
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
    Link link(*env.err);
    link.prompts.enabled = env.progress;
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
    case Verb::Panel: {
        PanelCli cli{link.engine, link.rx,  link.pump, link.prompts, link.project,
                     [&] { return openPort(o, link, *env.err); },
                     [&] { return link.project.link.Port; }};
        return RunPanel(o, cli, env);
    }
    default:
        break;
    }
    *env.err << UsageText();
    return kExitUsage;
}

} // namespace zu::cli
