// zidurire.Board: zu-cli's verbs as calls on one open link.
#include "PyBoard.h"

#include "CliFirmware.h"
#include "CliLink.h"
#include "FlashVerbs.h"
#include "GammaVerb.h"
#include "RegisterVerbs.h"

#include "firmware/FirmwareTexts.h"
#include "firmware/FlashFlow.h"
#include "gamma/GammaChip.h"
#include "script/ScriptTexts.h"
#include "script/SendText.h"

#include <QEventLoop>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace zu::python {

namespace {

// Callers run this before they claim the board, so a bad argument fails without any traffic. A
// device of 256 gives "device must be 0x00 to 0xFF, not 256".
void checkByte(int v, const char* what) {
    if (v < 0 || v > 0xFF)
        throw py::value_error(std::string(what) + " must be 0x00 to 0xFF, not " +
                              std::to_string(v));
}

// Messages of zu-cli's standard error, without its "zu-cli: " prefix, on one
// line.
std::string joinMessages(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("zu-cli: ", 0) == 0)
            line.erase(0, 8);
        // Tested after the prefix is cut, so a line holding only the prefix is dropped too:
        // "zu-cli: a", an empty line and "b" give "a; b".
        if (line.empty())
            continue;
        if (!out.empty())
            out += "; ";
        out += line;
    }
    return out;
}

// Decides by wording alone whether a failure counts as a timeout, ignoring case. Rewording a
// message elsewhere can therefore change which Python exception the caller gets.
bool saysNoAnswer(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* word :
         {"timeout", "time out", "time-out", "no answer", "did not answer", "no prompt"})
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

} // namespace

// The constructing thread becomes the owner, and later calls are checked against it. The arguments
// are checked before a link exists, so those failures leave nothing to undo.
Board::Board(const std::optional<std::string>& port, const std::optional<std::string>& project,
             std::optional<int> baud, std::optional<int> timeoutMs)
    : m_owner(std::this_thread::get_id()) {
    if (!port && !project)
        throw py::value_error("Board needs a port or a project");
    if (timeoutMs && *timeoutMs <= 0)
        throw py::value_error("timeout_ms must be above 0");
    if (baud && *baud <= 0)
        throw py::value_error("baud must be above 0");
    // A thread Python started has no Qt event dispatcher until an event loop
    // asks for one, and the port's notifiers need it.
    { QEventLoop ensureDispatcher; }
    m_options.verb = cli::Verb::Read;
    m_options.port = port.value_or("");
    m_options.project = project.value_or("");
    m_options.baud = baud;
    m_link = std::make_unique<cli::Link>(m_err);
    // A negative result means go on; zero or more means stop. The link is dropped before
    // takeErrors, so the message comes from m_err alone.
    if (cli::loadSettings(m_options, *m_link, m_err) >= 0) {
        m_link.reset();
        throw py::value_error(takeErrors());
    }
    // Placed after the settings are loaded so that the argument wins over the project's value, and
    // before the port opens.
    if (timeoutMs)
        m_link->project.link.LineDelay = *timeoutMs;
    // Kept as a copy because the error text still needs the name after the link has been reset.
    m_portName = m_link->project.link.Port;
    int opened = -1;
    {
        // Opening may block, so other Python threads may run meanwhile. The result is judged after
        // the block, with the GIL held again.
        py::gil_scoped_release release;
        opened = cli::openPort(m_options, *m_link, m_err);
    }
    if (opened >= 0) {
        m_link.reset();
        throw BoardFailure(BoardFailure::Kind::Board, takeErrors(), m_portName);
    }
    m_link->rx.setLineMode(m_link->project.link.DisplayDebugString != 0);
    // From here messages are kept in prompts.held, which takeErrors adds to the error text and
    // each new Use empties.
    m_link->prompts.holding = true;
}

Board::~Board() {
    close();
}

// May be called again, and is called by the destructor: without a link it does nothing. On the
// owning thread the whole link is destroyed.
void Board::close() {
    if (!m_link)
        return;
    if (std::this_thread::get_id() == m_owner) {
        m_link.reset();
        return;
    }
    // Freed on another thread (by the garbage collector after its thread
    // ended): the port's objects may only be touched on their own thread,
    // whose event loop may be gone, so they are left behind and only the
    // device is let go, for the next one who opens it.
    const int fd = int(m_link->port.serialPort().handle());
    if (fd >= 0)
        ::close(fd);
    (void)m_link.release();
}

// Guards one call on the board for as long as the object lives. The thread is checked first, so
// the busy flag catches a second call on the owning thread, such as Python code run during a call
// that uses the same Board. exchange tests and sets in one step; when it finds the flag set, the
// constructor throws, the destructor does not run, and the outer call's flag stays set.
Board::Use::Use(Board& board) : m_board(board) {
    if (std::this_thread::get_id() != board.m_owner)
        throw std::runtime_error("this Board belongs to the thread that opened it; open a Board "
                                 "per thread");
    if (!board.m_link)
        throw py::value_error("the Board is closed");
    if (board.m_busy.exchange(true))
        throw std::runtime_error("the Board is busy with another call");
    // Leftovers of an earlier call are cleared, so that a failure reports only what this call
    // produced.
    board.m_err.str({});
    board.m_link->prompts.held.clear();
}

Board::Use::~Use() {
    m_board.m_busy.store(false);
}

// Gathers the error stream and the held prompts into one line and empties both, so a second call
// in a row returns an empty string. It also works without a link, which the constructor's failure
// paths rely on.
std::string Board::takeErrors() {
    std::string text = joinMessages(m_err.str());
    m_err.str({});
    if (m_link) {
        for (const std::string& m : m_link->prompts.held) {
            const std::string line = cli::OneLine(m, "; ");
            // A held message already contained in the text is skipped, so one reported both ways
            // appears once.
            if (text.find(line) == std::string::npos)
                text += (text.empty() ? "" : "; ") + line;
        }
        m_link->prompts.held.clear();
    }
    return text;
}

// Always throws; callers read their results right after it without another check. A lost port is
// tested first, because a vanished port can also produce a text about a missing answer, which
// would otherwise be raised as a timeout.
void Board::raiseFailure(const std::string& text, bool portLost) {
    using K = BoardFailure::Kind;
    const K kind = portLost ? K::ConnectionLost : saysNoAnswer(text) ? K::Timeout : K::Board;
    throw BoardFailure(kind, text, m_portName);
}

// Uses what the call has collected. If the port is lost and the text does not say so, the link's
// own wording replaces it; the fallback serves only when there is no text at all.
void Board::raiseFailure(const std::string& fallback) {
    std::string text = takeErrors();
    const bool lost = m_link && m_link->portLost();
    if (lost && text.find(m_link->portLostText()) == std::string::npos)
        text = m_link->portLostText();
    raiseFailure(text.empty() ? fallback : text, lost);
}

int Board::read(int device, int index) {
    checkByte(device, "device");
    checkByte(index, "index");
    Use use(*this);
    cli::RegisterReply r;
    {
        // The GIL is given up only for the exchange with the board. The reply is carried out of
        // the block so that failures are raised with the GIL held again.
        py::gil_scoped_release release;
        r = cli::ReadRegister(use.link(), device, index);
    }
    if (!r.value)
        raiseFailure(r.error, r.portLost);
    return *r.value;
}

int Board::write(int device, int index, int value) {
    checkByte(device, "device");
    checkByte(index, "index");
    checkByte(value, "value");
    Use use(*this);
    cli::RegisterReply r;
    {
        py::gil_scoped_release release;
        r = cli::WriteRegister(use.link(), device, index, value);
    }
    if (!r.value)
        raiseFailure(r.error, r.portLost);
    // This is the value from the reply, not the argument passed in.
    return *r.value;
}

std::map<std::pair<int, int>, int> Board::dump() {
    Use use(*this);
    cli::DumpOutcome d;
    {
        py::gil_scoped_release release;
        d = cli::DumpRegisters(use.link());
    }
    if (!d.ok)
        raiseFailure(d.failureText(), d.portLost);
    // Only registers with a value get an entry, so a missing key means no value was obtained,
    // which a 0 could not express. Keys are page and index; at() turns the pair into the position
    // in the flat array.
    std::map<std::pair<int, int>, int> out;
    for (int page = 0; page < d.values.pages; ++page)
        for (int i = 0; i < kRegistersPerPage; ++i)
            if (d.values.hasValue(page, i))
                out[{page, i}] = d.values.current[std::size_t(RegisterValues::at(page, i))];
    return out;
}

void Board::send(const std::string& path, bool handshake, bool cutComments, bool echoOff) {
    Use use(*this);
    cli::Link& link = use.link();
    // Lives outside the block without the GIL, so that a Python exception caught during the run
    // can be raised after it.
    PythonSide side;
    SendTextOutcome outcome;
    {
        py::gil_scoped_release release;
        SimulationImage image; // never used: the module does not simulate
        SendTextEngine sender(link.engine, link.rx, link.pump, link.prompts, link.project.link,
                              image, [] { return false; });
        sender.options.noHandshake = !handshake;
        sender.options.cutComment = cutComments;
        sender.options.echoOff = echoOff;
        // Ctrl-C is the dialog's Cancel.
        sender.hooks.progress = [&](std::int64_t, std::int64_t) {
            if (side.stopRequested())
                sender.Cancel();
        };
        outcome = sender.Send(path);
    }
    // Must come before the outcome is judged: a stop from Python also ends the run unfinished and
    // would otherwise be reported as a script failure.
    side.rethrow();
    if (outcome == SendTextOutcome::CannotOpen) {
        takeErrors();
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
        throw py::error_already_set();
    }
    if (outcome != SendTextOutcome::Finished)
        raiseFailure("the script stopped");
}

std::vector<std::string> Board::command(const std::string& line) {
    // The method adds the closing CR itself; a line end inside the text would start a second
    // command whose answer would mix with the first.
    if (line.find_first_of("\r\n") != std::string::npos)
        throw py::value_error("command takes one line, without CR or LF");
    Use use(*this);
    cli::Link& link = use.link();
    // Completed lines leave the terminal unless the debug line mode is on:
    // they are taken as they complete. The first is the echo; the prompt
    // that ends the answer is never completed.
    std::vector<std::string> lines;
    // The usual handler is set aside for this call only. The temporary one refers to the local
    // list, so the old one has to be back before this function ends.
    auto before = std::move(link.rx.onLineCompleted);
    link.rx.onLineCompleted = [&lines](std::string_view l) { lines.emplace_back(l); };
    bool ok = false;
    {
        py::gil_scoped_release release;
        ok = link.engine.SendCommand(line + "\r");
    }
    link.rx.onLineCompleted = std::move(before);
    if (!ok) {
        if (link.portLost())
            raiseFailure(link.portLostText(), true);
        // The collected messages are thrown away in favour of a text naming the command and the
        // port. Its words "no answer" make raiseFailure choose the timeout kind.
        takeErrors();
        raiseFailure(std::string(texts::kCommunicationErrorTimeout) + ": no answer to \"" + line +
                         "\" on " + m_portName,
                     false);
    }
    // Line ends are trimmed and the echo is dropped: "r 10" and "[10]=3F", each with a trailing
    // CR, give just "[10]=3F". With no lines at all there is no echo to remove, hence the check
    // before erase.
    for (std::string& l : lines)
        while (!l.empty() && l.back() == '\r')
            l.pop_back();
    if (!lines.empty())
        lines.erase(lines.begin());
    return lines;
}

std::tuple<int, int, int> Board::flashId(const std::string& via) {
    Use use(*this);
    cli::Link& link = use.link();
    std::optional<std::vector<std::uint8_t>> bytes;
    // The session ends with the block below, so its error text is copied out here.
    std::string failure;
    {
        py::gil_scoped_release release;
        IFlashView none;
        // Only the exact text "spi" selects that route; any other value takes the other one.
        cli::FlashSession session(link, via == "spi", none);
        if (!session.ready())
            failure = session.error();
        else if (!(bytes = session.programmer().ReadJedec()))
            failure = cli::OneLine(session.programmer().message());
    }
    if (!bytes)
        raiseFailure(failure, link.portLost());
    // A completed read can still be a failure: the first byte is judged, and a manufacturer that
    // is turned down raises an error instead of returning the three numbers.
    const FlashVendor v = JudgeManufacturer((*bytes)[0]);
    if (v.failure)
        raiseFailure(v.text, link.portLost());
    return {(*bytes)[0], (*bytes)[1], (*bytes)[2]};
}

// Works on a copy of the options, so the banks of one call do not carry over to the next. Zero or
// more from the merge is a failure, raised as value_error since the banks are the caller's input.
// Both callers run it before starting their transfer.
void Board::mergeBanks(cli::Link& link, const std::vector<std::string>& banks, MergeState& state) {
    cli::Options o = m_options;
    o.banks = banks;
    const int r = cli::MergeForVerb(o, link, state, m_err);
    if (r >= 0)
        throw py::value_error(takeErrors());
    takeErrors(); // the merge's notes
}

FlashOutcome Board::flash(const std::vector<std::string>& banks, const std::string& via,
                          const std::string& erase, bool changedOnly, bool verify,
                          py::object progress) {
    Use use(*this);
    cli::Link& link = use.link();
    MergeState merge;
    mergeBanks(link, banks, merge);
    FlashOptions fo;
    fo.erase = cli::EraseFrom(erase);
    fo.sizes.block = std::uint32_t(m_options.blockSize);
    fo.sizes.sector = std::uint32_t(m_options.sectorSize);
    fo.changedOnly = changedOnly;
    // The Python argument asks for the check, while the option leaves it out, so the value is
    // inverted.
    fo.skipVerify = !verify;
    PythonSide side(std::move(progress));
    FlashOutcome out;
    std::string lastStatus, failure;
    bool ok = false;
    {
        py::gil_scoped_release release;
        // Links the programmer to the Python side: it keeps the last status as a spare error text,
        // records the stages and passes on a stop request. Its methods run while the GIL is
        // released, so PythonSide has to take it before touching a Python object.
        struct View : IFlashView {
            std::string& lastStatus;
            PythonSide& side;
            FlashOutcome& out;
            View(std::string& l, PythonSide& s, FlashOutcome& o) : lastStatus(l), side(s), out(o) {}
            void status(const std::string& s) override { lastStatus = s; }
            void progress(int percent, const std::string&) override { side.progress(percent, 100); }
            void stage(const std::string& s) override { out.stages.push_back(s); }
            bool canceled() override { return side.stopRequested(); }
        } view(lastStatus, side, out);
        cli::FlashSession session(link, via == "spi", view);
        if (!session.ready()) {
            failure = session.error();
        } else {
            const FlashResult r = session.programmer().Auto(merge, fo);
            ok = r.ok;
            out.verified = r.verified;
            out.unitsCompared = r.unitsCompared;
            out.unitsSkipped = r.unitsSkipped;
            out.verifiedRanges = r.verifiedRanges;
            out.flashName = r.flashName;
            // When the result has no message of its own, the last status shown is the best
            // description of where it stopped.
            failure = cli::OneLine(r.message.empty() ? lastStatus : r.message);
            // Sent only on success, so a failed run is not reported to the callback as finished.
            if (ok)
                side.finished(100);
        }
    }
    // An exception from the callback, or an interrupt, comes before the failure that the resulting
    // stop would cause.
    side.rethrow();
    if (!ok)
        raiseFailure(failure.empty() ? texts::kCommunicationError : failure, link.portLost());
    return out;
}

// Follows the same order as flash: merge first, transfer without the GIL, then the Python
// exception, if there is one, before the upload's own failure.
void Board::upload(const std::vector<std::string>& banks, py::object progress) {
    Use use(*this);
    cli::Link& link = use.link();
    MergeState merge;
    mergeBanks(link, banks, merge);
    PythonSide side(std::move(progress));
    UploadResult r;
    {
        py::gil_scoped_release release;
        r = cli::UploadOverLink(
            link, merge, true,
            [&](int percent, std::int64_t, const std::string&) { side.progress(percent, 100); },
            [&] { return side.stopRequested(); });
        if (r.outcome == UploadOutcome::Done)
            side.finished(100);
    }
    side.rethrow();
    // A PortClosed outcome counts as a lost connection even if the link has not noted the loss
    // itself.
    if (r.outcome != UploadOutcome::Done)
        raiseFailure(cli::UploadFailureText(r, link),
                     link.portLost() || r.outcome == UploadOutcome::PortClosed);
}

namespace {

// Runs before the board is claimed, so wrong options raise value_error without touching the link.
cli::GammaOptions parseGamma(const std::vector<std::string>& args) {
    cli::GammaOptions o;
    std::string error;
    if (!cli::ParseGammaOptions(args, o, error))
        throw py::value_error(error);
    return o;
}

} // namespace

// The result refers to the link and its held messages rather than owning them, so it must not
// outlive the link. Both callers keep it inside one call.
cli::GammaBoard Board::gammaBoard(cli::Link& link) const {
    cli::GammaBoard board{link.engine, link.ring, link.pump, link.project.link.I2CAddress,
                          m_portName};
    // As zu-cli: a port that went away is said once, else the board's
    // silence with the link's first message.
    board.portLost = [&link] { return link.portGoneAfterFailure(); };
    board.held = &link.prompts.held;
    return board;
}

void Board::gammaWrite(const std::vector<std::string>& args,
                       const std::optional<std::vector<std::vector<int>>>& tables) {
    const cli::GammaOptions o = parseGamma(args);
    gamma::GammaTables t;
    // Tables passed in take the place of those computed from the options. They are checked
    // completely before the board is claimed, so a bad entry cannot leave a half-written table.
    if (tables) {
        // Entries as gamma_read gives them, in the bit mode's range.
        const int top = o.tenBit ? 1023 : 255;
        if (tables->size() != 3)
            throw py::value_error("tables takes three lists: red, green, blue");
        for (int c = 0; c < 3; ++c) {
            const auto& list = (*tables)[std::size_t(c)];
            if (list.size() != std::size_t(gamma::kLevels))
                throw py::value_error("each table has 256 entries, not " +
                                      std::to_string(list.size()));
            for (int level = 0; level < gamma::kLevels; ++level) {
                const int v = list[std::size_t(level)];
                // The limit follows the bit mode: 512 is accepted with ten bits and refused with
                // eight. This check also keeps the narrowing to one byte below from losing bits.
                if (v < 0 || v > top)
                    throw py::value_error("table entry " + std::to_string(v) + " is not 0 to " +
                                          std::to_string(top));
                if (o.tenBit)
                    t.t10[std::size_t(c)][std::size_t(level)] = v;
                else
                    t.t8[std::size_t(c)][std::size_t(level)] = std::uint8_t(v);
            }
        }
    } else {
        std::ostringstream err;
        if (!cli::BuildGammaTables(o, t, err))
            throw py::value_error(joinMessages(err.str()));
    }
    Use use(*this);
    cli::Link& link = use.link();
    PythonSide side;
    cli::GammaBoardOutcome r;
    {
        py::gil_scoped_release release;
        cli::GammaBoard board = gammaBoard(link);
        std::atomic<bool> cancel{false};
        // The writer takes its stop through the flag, which the progress callback sets once Python
        // asks for it.
        r = cli::WriteGammaToBoard(o, t, board, cancel, [&](int) {
            if (side.stopRequested())
                cancel.store(true);
        });
    }
    side.rethrow();
    // A cancelled run is not put down to the port, even if the port is closed by then.
    if (!r.ok)
        raiseFailure(r.error, !r.cancelled && (link.portLost() || !link.port.isOpen()));
}

std::tuple<std::vector<int>, std::vector<int>, std::vector<int>>
Board::gammaRead(const std::vector<std::string>& args) {
    const cli::GammaOptions o = parseGamma(args);
    Use use(*this);
    cli::Link& link = use.link();
    PythonSide side;
    cli::GammaBoardOutcome r;
    {
        py::gil_scoped_release release;
        cli::GammaBoard board = gammaBoard(link);
        // Unlike the writer, the reader stops when its callback returns false, hence the negation.
        r = cli::ReadGammaFromBoard(o, board, [&](int) { return !side.stopRequested(); });
    }
    side.rethrow();
    if (!r.ok)
        raiseFailure(r.error, !r.cancelled && (link.portLost() || !link.port.isOpen()));
    // One list per colour, in level order and in the range of the chosen bit mode, so the result
    // can be given back to gammaWrite with the same mode.
    std::array<std::vector<int>, 3> out;
    for (int c = 0; c < 3; ++c)
        for (int level = 0; level < gamma::kLevels; ++level)
            out[std::size_t(c)].push_back(r.tables.value(c, level, o.tenBit));
    return {out[0], out[1], out[2]};
}

} // namespace zu::python
