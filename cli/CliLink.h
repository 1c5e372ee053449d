#pragma once
// What the verbs that talk to a board share: the core objects of one link,
// the prompts that print to standard error with a progress line, loading the
// settings and opening the port.
#include "CliOptions.h"
#include "CliText.h"

#include "board/AtomicFile.h"
#include "board/BoardTexts.h"
#include "board/Connection.h"
#include "board/Port.h"
#include "board/Prompts.h"
#include "board/ReceivePath.h"
#include "board/ReplyRing.h"
#include "board/SendEngine.h"
#include "board/TerminalModel.h"
#include "platform/EventPump.h"
#include "platform/SerialPortAdapter.h"
#include "project/ProjectFile.h"
#include "project/ProjectPaths.h"
#include "project/ProjectState.h"
#include "project/ProjectTexts.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zu::cli {

class StreamPrompts : public IPrompts {
  public:
    explicit StreamPrompts(std::ostream& err) : m_err(err) {}
    void message(const std::string& text, const std::string&) override {
        if (holding) {
            held.push_back(text);
            return;
        }
        // A port that is gone fails every later command the same way: once
        // is enough.
        if (text == m_lastMessage)
            return;
        m_lastMessage = text;
        clearProgress();
        m_err << "zu-cli: " << text << '\n' << std::flush;
    }
    // While holding, messages are kept for the verb to sum up in one line.
    bool holding = false;
    std::vector<std::string> held;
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
    std::string m_lastMessage;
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

    // The last command failed because the port went away (a hang-up, an
    // unplugged adapter), not because the board stayed quiet.
    bool portLost() const {
        return IsPortLoss(engine.lastFailure());
    }
    // The adapter's error text is left out: after a hang-up it tells of the
    // attempts to reopen, not of the loss. A network server's reason and last
    // words ("Port already in use") are kept apart for this.
    std::string portLostText() const {
        const std::string why = port.lostReason();
        return texts::PortLostText(project.link.Port) + (why.empty() ? "" : ": " + why);
    }
    // After a command that got no answer: whether the port went away. A
    // board that hangs up right after its last answer is seen going a moment
    // later, so this waits up to 500 ms for the port to close.
    bool portGoneAfterFailure() {
        for (int ms = 0; ms < 500 && !portLost() && port.isOpen(); ms += 10)
            pump.waitFor(10);
        return portLost() || !port.isOpen();
    }
};

inline int baudIndexOf(int rate) {
    for (int i = 1; i < kBaudRateCount; ++i)
        if (kBaudRates[i] == rate)
            return i;
    return 0; // a custom rate
}

// Settings from the project and the options. -1 when all is well, else the
// exit status.
inline int loadSettings(const Options& o, Link& link, std::ostream& err) {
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

// Whether a file can be put at path, with the save's own checks, and whether
// the folder has any room left.
// Empty when it can, else the reason. Checked before the board is asked for
// anything, so that nothing the board sends is lost to a bad OUT.
inline std::string CannotReplace(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(path);
    if (target.filename().empty() || fs::is_directory(target, ec))
        return "is a folder";
    // The writer's own checks: a protected file is refused, a writable file in
    // a folder that takes no temporary file is still written (in place).
    if (std::string why = WhyCannotWrite(path); !why.empty())
        return why;
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const fs::space_info space = fs::space(folder, ec);
    if (!ec && space.available == 0)
        return std::strerror(ENOSPC);
    return {};
}

inline int openPort(const Options& o, Link& link, std::ostream& err) {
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

} // namespace zu::cli
