#include "panels/PanelControls.h"

#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "panels/Calculation.h"
#include "panels/PanelTexts.h"

#include "board/Prompts.h"
#include "board/Pump.h"

#include <array>

namespace zu::panels {

namespace {

std::array<bool, 18> g_guards{};

// Sets the handler's guard for its run; refused when it was set already.
class Guarded {
  public:
    explicit Guarded(Handler h) : m_flag(g_guards[std::size_t(h)]) {
        m_ok = !m_flag;
        if (m_ok)
            m_flag = true;
    }
    ~Guarded() {
        if (m_ok)
            m_flag = false;
    }
    explicit operator bool() const { return m_ok; }

  private:
    bool& m_flag;
    bool m_ok = false;
};

bool idle(const PanelEngine& e) {
    return !e.reading() && !e.writing();
}

// A control's own read of its accessible slot: the read step of a pass, with
// no read-back taken before it.
React readAndShow(PanelEngine& engine, int slot) {
    engine.clearTaken();
    return engine.readPassSlot(slot) ? React::Done : React::Failed;
}

React write(PanelEngine& engine, int slot, std::uint32_t value) {
    return engine.WriteValue(slot, value) ? React::Done : React::Failed;
}

} // namespace

bool GuardSet(Handler h) {
    return g_guards[std::size_t(h)];
}

React EditKey(PanelEngine& engine, int slot, char key) {
    if (engine.simulation())
        return React::Swallowed;
    if (!idle(engine) || GuardSet(Handler::EditKey))
        return React::Passed;
    const stEditComp& s = engine.config().comp[std::size_t(slot)];
    if (s.calculated())
        return React::Swallowed;
    if (!engine.accessible(slot))
        return React::Passed;
    Guarded guard(Handler::EditKey);
    ControlValues& c = engine.values(slot);
    const std::uint32_t mask = s.reg.mask;
    // ESC only reads. Every other reaction needs the text as a number: a
    // text that is none (empty, negative, a typo) writes nothing, and the
    // user is told why instead of the board getting a value nobody chose.
    const Value typed = engine.parseEdit(c.editText);
    const bool needsValue = key == '\r' || key == ',' || key == '<' || key == '.' || key == '>';
    if (needsValue && !typed) {
        engine.link().prompts.message(
            NotANumberMessage(c.editText, engine.decimal(), engine.formatValue(slot, mask)));
        return React::BadValue;
    }
    std::uint32_t value = typed.value_or(0);
    // Clamped only at the mask, so a 32-bit field takes its whole range.
    if (value > mask)
        value = mask;
    switch (key) {
    case '\r':
        return write(engine, slot, value);
    case 27:
        return readAndShow(engine, slot);
    case ',':
    case '<':
    case '.':
    case '>': {
        const std::uint32_t old = value;
        if (key == '<')
            value = value <= 15 ? 0 : value - 16;
        else if (key == ',')
            value = value == 0 ? 0 : value - 1;
        else {
            const std::uint64_t up = std::uint64_t(value) + (key == '>' ? 16 : 1);
            value = up > mask ? mask : std::uint32_t(up);
        }
        c.editText = engine.formatValue(slot, value);
        engine.view().slotChanged(slot);
        // Through a scroll bar, a position that does not change writes nothing.
        if (s.has(Kind::ScrollBar) && value == old && c.scrollPos == value)
            return React::Swallowed;
        if (write(engine, slot, value) == React::Failed)
            return React::Failed;
        return React::Swallowed;
    }
    default:
        return React::Passed;
    }
}

React ChoiceChanged(PanelEngine& engine, int slot, int item, Kind kind) {
    if (engine.simulation() || !idle(engine) || !engine.accessible(slot) || item < 0)
        return React::Refused;
    Guarded guard(kind == Kind::Radio ? Handler::RadioClick : Handler::ComboChange);
    if (!guard)
        return React::Refused;
    ControlValues& c = engine.values(slot);
    (kind == Kind::Radio ? c.radioIndex : c.comboIndex) = item;
    return write(engine, slot, std::uint32_t(item));
}

React ChoiceRead(PanelEngine& engine, int slot, Kind kind) {
    if (engine.simulation() || !idle(engine) || !engine.accessible(slot))
        return React::Refused;
    Guarded guard(kind == Kind::Radio ? Handler::RadioRightClick : Handler::ComboRightClick);
    if (!guard)
        return React::Refused;
    return readAndShow(engine, slot);
}

React CheckLeftUp(PanelEngine& engine, int slot, bool newState, bool shift, bool ctrl) {
    if (engine.simulation() || !engine.accessible(slot))
        return React::Refused;
    Guarded guard(Handler::CheckMouseUp);
    if (!guard)
        return React::Refused;
    const std::uint32_t value = shift ? 1 : ctrl ? 0 : (newState ? 1 : 0);
    return write(engine, slot, value);
}

React CheckKeyToggle(PanelEngine& engine, int slot, bool newState) {
    if (engine.simulation() || !idle(engine) || !engine.accessible(slot))
        return React::Refused;
    Guarded guard(Handler::CheckClick);
    if (!guard)
        return React::Refused;
    return write(engine, slot, newState ? 1 : 0);
}

React CheckRead(PanelEngine& engine, int slot) {
    if (engine.simulation() || !engine.accessible(slot))
        return React::Refused;
    Guarded guard(Handler::CheckMouseUp);
    if (!guard)
        return React::Refused;
    return readAndShow(engine, slot);
}

React ScrollChanged(PanelEngine& engine, int slot, std::uint32_t position) {
    if (engine.simulation() || !idle(engine) || !engine.accessible(slot))
        return React::Refused;
    Guarded guard(Handler::ScrollChange);
    if (!guard)
        return React::Refused;
    ControlValues& c = engine.values(slot);
    c.editText = engine.formatValue(slot, position);
    engine.view().slotChanged(slot);
    return write(engine, slot, position);
}

int GridColumns(const PanelConfig& config, int slot) {
    const int w = config.comp[std::size_t(slot)].reg.width;
    return (w > 24 || w <= 0) ? 8 : w;
}

namespace {

React gridWrite(PanelEngine& engine, int slot, int column, int how) {
    if (engine.simulation() || !engine.accessible(slot))
        return React::Refused;
    const int n = GridColumns(engine.config(), slot);
    if (column < 0 || column >= n)
        return React::Refused;
    Guarded guard(how == 2 ? Handler::GridMouseDown : Handler::GridKey);
    if (!guard)
        return React::Refused;
    ControlValues& c = engine.values(slot);
    // The other bits are written back as they are, so they must have been
    // read: a grid never read (or whose last read failed) reads first.
    if (!c.known || c.failed) {
        const Value read = engine.ReadValue(slot);
        engine.ShowValue(slot, read);
        if (!read)
            return React::Failed;
    }
    const std::uint32_t bit = 1u << (n - 1 - column);
    // The bits beyond the grid keep the value last read.
    std::uint32_t v = c.gridBits;
    if (how == 2)
        v ^= bit;
    else if (how == 1)
        v |= bit;
    else
        v &= ~bit;
    c.gridBits = v;
    return write(engine, slot, v & engine.config().comp[std::size_t(slot)].reg.mask);
}

} // namespace

React GridToggle(PanelEngine& engine, int slot, int column) {
    return gridWrite(engine, slot, column, 2);
}

React GridSet(PanelEngine& engine, int slot, int column, bool one) {
    return gridWrite(engine, slot, column, one ? 1 : 0);
}

React GridRead(PanelEngine& engine, int slot) {
    if (engine.simulation() || !engine.accessible(slot))
        return React::Refused;
    Guarded guard(Handler::GridRead);
    if (!guard)
        return React::Refused;
    const Value v = engine.ReadValue(slot);
    engine.ShowValue(slot, v);
    return v ? React::Done : React::Failed;
}

React UpDownStep(PanelEngine& engine, int slot, bool up) {
    // The step works through the slot's edit box; beside a combo box alone
    // there is no text to step from.
    if (engine.simulation() || !engine.config().comp[std::size_t(slot)].has(Kind::Edit))
        return React::Refused;
    Guarded guard(Handler::UpDownMouseDown);
    if (!guard)
        return React::Refused;
    return EditKey(engine, slot, up ? '.' : ',');
}

React Wheel(PanelEngine& engine, int focusedEditSlot, int radioFocusSlot, bool up) {
    if (!idle(engine))
        return React::Refused;
    Guarded guard(up ? Handler::WheelUp : Handler::WheelDown);
    if (!guard)
        return React::Refused;
    // The first slot in slot order that has the focus takes the turn.
    const int slot =
        (focusedEditSlot >= 0 && (radioFocusSlot < 0 || focusedEditSlot < radioFocusSlot))
            ? focusedEditSlot
            : radioFocusSlot;
    if (slot < 0)
        return React::Refused;
    const stEditComp& s = engine.config().comp[std::size_t(slot)];
    if (slot == radioFocusSlot && s.has(Kind::Radio)) {
        if (engine.simulation())
            return React::Done;
        ControlValues& c = engine.values(slot);
        const int items = int(s.c(Kind::Radio).items.size());
        // A group with no selection yet starts at its first item.
        const int next = c.radioIndex < 0 ? 0 : c.radioIndex + (up ? -1 : 1);
        if (next < 0 || next >= items)
            return React::Done;
        c.radioIndex = next;
        engine.view().slotChanged(slot);
        return write(engine, slot, std::uint32_t(next));
    }
    const React r = EditKey(engine, slot, up ? '.' : ',');
    return r == React::Swallowed ? React::Done : r;
}

bool BoxMeets(const Box& b, const Box& r) {
    const bool h = (b.left > r.left && b.left < r.right) || (r.left > b.left && r.left < b.right);
    const bool v = (b.top > r.top && b.top < r.bottom) || (r.top > b.top && r.top < b.bottom);
    return h && v;
}

namespace {

struct Pass {
    explicit Pass(PanelEngine& e, bool reading) : e(e), reading(reading) {
        (reading ? e.setReading(true) : e.setWriting(true));
        e.view().passStarted();
    }
    ~Pass() {
        e.setReading(false);
        e.setWriting(false);
        e.view().passFinished();
    }
    PanelEngine& e;
    bool reading;
};

} // namespace

namespace {

// A bevel's block read or block write: refused in Simulation Mode, during a
// pass or while guarded. Otherwise the pass's flag is set for its run, and
// every slot whose box meets the rectangle takes the pass's step, until a
// step fails, Stop clears the flag or the panel is aborted. A read pass
// starts with no read-back taken.
React BlockPass(PanelEngine& engine, bool reading, const Box& rect,
                const std::vector<std::optional<Box>>& boxes) {
    if (engine.simulation() || !idle(engine))
        return React::Refused;
    Guarded guard(Handler::BevelMouseUp);
    if (!guard)
        return React::Refused;
    Pass pass(engine, reading);
    if (reading)
        engine.clearTaken();
    for (int slot = 0; slot < kSlots && slot < int(boxes.size()); ++slot) {
        const bool running = reading ? engine.reading() : engine.writing();
        if (!running || engine.aborted())
            return React::Done;
        const std::optional<Box>& box = boxes[std::size_t(slot)];
        if (!box || !BoxMeets(*box, rect))
            continue;
        if (!(reading ? engine.readPassSlot(slot) : engine.writePassSlot(slot)))
            return React::Failed;
    }
    return React::Done;
}

} // namespace

React BlockRead(PanelEngine& engine, const Box& rect,
                const std::vector<std::optional<Box>>& boxes) {
    return BlockPass(engine, true, rect, boxes);
}

React BlockWrite(PanelEngine& engine, const Box& rect,
                 const std::vector<std::optional<Box>>& boxes) {
    return BlockPass(engine, false, rect, boxes);
}

std::vector<std::string> MacroLines(const std::string& macro) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : macro) {
        if (c == '\n')
            continue;
        if (c == '\r') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    lines.push_back(line);
    return lines;
}

React RunMacro(PanelEngine& engine, int slot) {
    const stEditComp& s = engine.config().comp[std::size_t(slot)];
    if (s.calculated())
        return CalculateField(engine, slot);
    Guarded guard(Handler::MacroClick);
    if (!guard)
        return React::Refused;
    engine.syncReadPosition();
    PanelEngine::ListRun run;
    for (const std::string& line : MacroLines(s.c(Kind::Button).macro)) {
        if (engine.aborted())
            return React::Done;
        const bool sent = engine.SendListLine(line + "\r", run);
        engine.DrainReplies();
        if (!sent) {
            engine.showFailure(kWriteTimeout);
            return React::Failed;
        }
    }
    if (!engine.FinishList(run)) {
        engine.showFailure(kWriteTimeout);
        return React::Failed;
    }
    // The components whose registers the macro wrote show their new values.
    if (!engine.RefreshWritten(run.written, -1)) {
        engine.showFailure(kReadTimeout);
        return React::Failed;
    }
    return React::Done;
}

React CalculateField(PanelEngine& engine, int slot) {
    const stEditComp& s = engine.config().comp[std::size_t(slot)];
    if (!s.calculated())
        return React::Refused;
    // Shared with macros: a calculation that would start itself again ends.
    Guarded guard(Handler::MacroClick);
    if (!guard)
        return React::Refused;
    const CalcOutcome out = Calculate(engine, s.c(Kind::Button).macro, engine.decimal());
    const bool sim = engine.simulation();
    if (!out.ok || !sim)
        for (const std::string& line : out.terminal)
            engine.view().terminalLine(line);
    if (!out.ok)
        return React::Failed;
    ControlValues& c = engine.values(slot);
    c.editText = out.shown;
    c.failed = false;
    engine.view().slotChanged(slot);
    if (!sim)
        engine.link().engine.SendCommand("\x1b");
    return React::Done;
}

} // namespace zu::panels
