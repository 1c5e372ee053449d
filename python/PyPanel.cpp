// zidurire.Panel: a control panel's engine without its window, as zu-cli's
// panel verb drives it.
#include "PyBoard.h"

#include "PanelVerbs.h"

#include "panels/Calculation.h"
#include "panels/PanelControls.h"
#include "panels/PanelTexts.h"

namespace zu::python {

using namespace panels;

namespace {

// An empty list gives an empty string, and {"a", "b"} gives "a; b". The separator is held back
// while out is empty, so nothing stands before the first text.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += (out.empty() ? "" : "; ") + l;
    return out;
}

// The widest value the component's fields hold together.
std::uint64_t fieldMaximum(const stEditComp& c) {
    // Fields of 3 and 5 bits make 8 bits and a maximum of 255; a component without fields gives 0.
    // From 32 bits up the result is capped at the largest std::uint32_t, which also keeps the
    // shift in range.
    int bits = 0;
    for (const Field& f : c.reg.fields)
        bits += f.width();
    return bits >= 32 ? 0xFFFFFFFFull : (std::uint64_t(1) << bits) - 1;
}

} // namespace

// The shared_ptr keeps the Board alive for as long as the Panel exists, since the engine works
// over parts of the Board's link.
Panel::Panel(std::shared_ptr<Board> board, const std::string& path)
    : m_board(std::move(board)), m_path(path) {
    // Taken before anything else because loading the configuration already reads link.project,
    // which needs an open board.
    Board::Use use(*m_board);
    cli::Link& link = use.link();
    PanelConfig config;
    const bool loaded = cli::LoadPanelConfig(path, link.project, config);
    if (!loaded)
        throw py::value_error(path + ": " + joined(config.messages));
    // Copied before config is moved into the engine below. After a successful load the messages
    // become notes; after a failed one they were the exception's text.
    m_notes = config.messages;
    // The port callable captures this plain pointer. It stays valid because m_board owns the Board
    // and is declared before m_engine, so it is destroyed after the engine.
    Board* b = m_board.get();
    PanelLink panelLink{link.engine,
                        link.rx,
                        link.pump,
                        link.prompts,
                        link.project.link,
                        m_image,
                        [] { return false; },
                        [b] { return b->port(); }};
    m_engine = std::make_unique<PanelEngine>(std::move(config), std::move(panelLink));
}

// Lists the slots in use in slot order, calculated fields and components without a register
// included. It works from the loaded configuration and takes no Board::Use.
std::vector<std::string> Panel::components() const {
    std::vector<std::string> out;
    for (int slot = 0; slot < kSlots; ++slot)
        if (m_engine->config().comp[std::size_t(slot)].inUse)
            out.push_back(cli::ComponentName(*m_engine, slot));
    return out;
}

int Panel::slotOf(const std::string& label) const {
    // A negative slot means no match and becomes Python's KeyError, so callers can index comp with
    // the result directly.
    const int slot = m_engine->findComponent(label);
    if (slot < 0)
        throw py::key_error("no component " + label + " in " + m_path);
    return slot;
}

// Gate for the calls that read or write one register. The calculated test comes first so that such
// a field gets the hint to use calc() rather than the message about a missing register.
int Panel::accessibleSlot(const std::string& label) const {
    const int slot = slotOf(label);
    if (m_engine->config().comp[std::size_t(slot)].calculated())
        throw py::value_error(label + " is a calculated field: use calc()");
    if (!m_engine->accessible(slot))
        throw py::value_error(label + " has no register");
    return slot;
}

void Panel::raiseEngineFailure(const char* fallback) {
    // What fails in a panel is a read-back that did not come (or did not
    // agree): the board's silence, unless the port went away.
    const std::string& why = m_engine->lastFailure();
    // Dereferences m_link, so callers must still hold their Board::Use. The text is chosen in
    // order: the lost port's, then the engine's last failure, then the fallback.
    const bool lost = m_board->m_link->portLost();
    throw BoardFailure(lost ? BoardFailure::Kind::ConnectionLost : BoardFailure::Kind::Timeout,
                       lost ? m_board->m_link->portLostText() : why.empty() ? fallback : why,
                       m_board->port());
}

// Gives one entry per accessible slot, empty where the read failed. A panel without accessible
// components returns an empty list and no error.
std::vector<std::pair<std::string, std::optional<std::uint32_t>>> Panel::readAll() {
    Board::Use use(*m_board);
    std::vector<std::pair<std::string, std::optional<std::uint32_t>>> out;
    bool anyAnswered = false;
    std::string firstUnanswered; // what the first failed read went without
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!m_engine->accessible(slot))
            continue;
        Value v;
        {
            // Released for each slot and taken back in between, so other Python threads run during
            // each read while the result is put together with the GIL held.
            py::gil_scoped_release release;
            m_engine->clearTaken();
            v = m_engine->ReadValue(slot);
        }
        // A lost port fails every read after it the same way: once is enough.
        if (!v && use.link().portLost())
            raiseEngineFailure(kReadTimeout);
        if (v)
            anyAnswered = true;
        else if (firstUnanswered.empty())
            firstUnanswered = m_engine->lastFailure();
        out.emplace_back(cli::ComponentName(*m_engine, slot), v);
    }
    // None for one component is a failed read among good ones; a board that
    // answered none of them is a silent board, and that is no result.
    if (!out.empty() && !anyAnswered) {
        // The message below names the port itself, so a leading "port: " is cut from the engine's
        // text: with port COM3, "COM3: no reply" becomes "no reply". The 2 counts the colon and
        // the blank.
        const std::string port = m_board->port();
        if (firstUnanswered.rfind(port + ": ", 0) == 0)
            firstUnanswered.erase(0, port.size() + 2);
        throw BoardFailure(BoardFailure::Kind::Timeout,
                           std::string(kReadTimeout) + ": no component of " + m_path +
                               " answered on " + port + " (" + firstUnanswered + ")",
                           port);
    }
    return out;
}

std::uint32_t Panel::get(const std::string& label) {
    // The label is checked before the Board::Use, so a wrong name raises its own error even when
    // the board is closed or busy.
    const int slot = accessibleSlot(label);
    Board::Use use(*m_board);
    Value v;
    {
        py::gil_scoped_release release;
        m_engine->clearTaken();
        v = m_engine->ReadValue(slot);
    }
    if (!v)
        raiseEngineFailure(kReadTimeout);
    return *v;
}

void Panel::setValue(const std::string& label, std::uint32_t value) {
    const int slot = accessibleSlot(label);
    const stEditComp& c = m_engine->config().comp[std::size_t(slot)];
    // Refused before anything is sent: an 8-bit component takes 255 and raises ValueError for 256.
    if (value > fieldMaximum(c))
        throw py::value_error(std::to_string(value) + " is over the field of " + label +
                              " (at most " + std::to_string(fieldMaximum(c)) + ")");
    Board::Use use(*m_board);
    // Both ways of writing end in one React, with WriteValue's bool turned into Done or Failed, so
    // a single test after the block covers them.
    React r;
    {
        py::gil_scoped_release release;
        if (c.has(Kind::Edit)) {
            // As Enter in the edit box, with the value in the display's base.
            m_engine->values(slot).editText = m_engine->formatValue(slot, value);
            r = EditKey(*m_engine, slot, '\r');
        } else {
            r = m_engine->WriteValue(slot, value) ? React::Done : React::Failed;
        }
    }
    if (r != React::Done)
        raiseEngineFailure(kWriteTimeout);
}

void Panel::setText(const std::string& label, const std::string& text) {
    const int slot = accessibleSlot(label);
    const stEditComp& c = m_engine->config().comp[std::size_t(slot)];
    Value v;
    // Without an edit box the text is resolved here, before the board is used, and an unknown item
    // sends nothing. With one, the text is judged only by EditKey, which is why BadValue is tested
    // after the block.
    if (!c.has(Kind::Edit)) {
        // A string names an item; numbers are given as ints.
        v = cli::PanelValueFromText(*m_engine, slot, text, false);
        if (!v)
            throw py::value_error(label + " has no item \"" + text + "\"");
    }
    Board::Use use(*m_board);
    React r;
    {
        py::gil_scoped_release release;
        if (c.has(Kind::Edit)) {
            // As Enter in the edit box: the text as typed.
            m_engine->values(slot).editText = text;
            r = EditKey(*m_engine, slot, '\r');
        } else {
            // v holds a value here, because the same test for Kind::Edit above raised when the
            // lookup found none.
            r = m_engine->WriteValue(slot, *v) ? React::Done : React::Failed;
        }
    }
    if (r == React::BadValue) // no number for the field: nothing was sent
        throw py::value_error(label + ": " + m_board->takeErrors());
    if (r != React::Done)
        raiseEngineFailure(kWriteTimeout);
}

void Panel::macro(const std::string& label) {
    const int slot = slotOf(label);
    const stEditComp& c = m_engine->config().comp[std::size_t(slot)];
    // A calculated field keeps its expression in the Button's macro text, as calc() shows, so it
    // has to be excluded explicitly or its expression would be run as a macro.
    if (c.calculated() || !c.has(Kind::Button))
        throw py::value_error(label + " is not a macro button");
    Board::Use use(*m_board);
    React r;
    {
        py::gil_scoped_release release;
        r = RunMacro(*m_engine, slot);
    }
    if (r != React::Done)
        raiseEngineFailure("the macro stopped");
}

double Panel::calc(const std::string& label) {
    const int slot = slotOf(label);
    const stEditComp& c = m_engine->config().comp[std::size_t(slot)];
    if (!c.calculated())
        throw py::value_error(label + " is not a calculated field");
    Board::Use use(*m_board);
    CalcOutcome out;
    {
        py::gil_scoped_release release;
        // The expression is the macro text of the field's Button; the outcome carries either a
        // value or the lines that explain the failure.
        out = Calculate(*m_engine, c.c(Kind::Button).macro, true);
    }
    if (out.ok)
        return out.value;
    // A variable whose read failed is the board's failure, not the equation's.
    const std::string& why = m_engine->lastFailure();
    // Looks for an output line that ends in the engine's last failure: "x: no reply" matches "no
    // reply". An empty text would match every line, hence the first test, and the size test keeps
    // the subtraction from wrapping.
    const bool readFailed =
        !why.empty() && std::any_of(out.terminal.begin(), out.terminal.end(), [&](const auto& l) {
            return l.size() >= why.size() && l.compare(l.size() - why.size(), why.size(), why) == 0;
        });
    if (readFailed || use.link().portLost())
        raiseEngineFailure(kReadTimeout);
    throw EquationFailure(joined(out.terminal));
}

std::vector<std::pair<std::string, std::uint32_t>> Panel::block(const std::string& frame,
                                                                const std::string& action) {
    const int slot = slotOf(frame);
    const PanelConfig& cfg = m_engine->config();
    if (!cfg.comp[std::size_t(slot)].has(Kind::Bevel))
        throw py::value_error(frame + " is not a framed area");
    if (action != "read" && action != "write")
        throw py::value_error("block takes \"read\" or \"write\", not \"" + action + "\"");
    const bool read = action == "read";
    // The same rectangle and boxes serve the transfer and the choice of results below, so both go
    // by one geometry.
    const cli::BlockGeometry g = cli::BlockGeometryOf(cfg, slot);
    Board::Use use(*m_board);
    React r;
    {
        py::gil_scoped_release release;
        r = read ? BlockRead(*m_engine, g.rect, g.boxes) : BlockWrite(*m_engine, g.rect, g.boxes);
    }
    if (r != React::Done)
        raiseEngineFailure(read ? kReadTimeout : kWriteTimeout);
    // Filled only for "read", once the whole block has succeeded; "write" returns it empty.
    // Components outside the frame, without a register or without a value are left out.
    std::vector<std::pair<std::string, std::uint32_t>> out;
    if (read)
        for (int k = 0; k < kSlots; ++k)
            if (g.boxes[std::size_t(k)] && BoxMeets(*g.boxes[std::size_t(k)], g.rect) &&
                m_engine->accessible(k))
                if (const Value v = m_engine->valueFromControls(k))
                    out.emplace_back(cli::ComponentName(*m_engine, k), *v);
    return out;
}

} // namespace zu::python
