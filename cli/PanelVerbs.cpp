/*
 * Runs a control panel's actions from the command line and evaluates single expressions, with text
 * output where a window would show controls. RunPanel loads the panel file into a configuration,
 * hands that to a PanelEngine and then answers one action per call. Listings are built from the
 * configuration alone; the other actions first resolve their slot or check the output file, then
 * open the port and go through the engine. Results go to env.out, most errors to env.err, and the
 * return value is the process exit status. The helpers turn slots into names, shown values and
 * rectangles, and typed text into values.
 */
#include "PanelVerbs.h"

#include "CliLink.h"

#include "board/AtomicFile.h"
#include "board/Prompts.h"
#include "board/Pump.h"
#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "board/SimulationImage.h"
#include "board/TextUtil.h"
#include "panels/Calculation.h"
#include "panels/PanelControls.h"
#include "panels/PanelEngine.h"
#include "panels/PanelTexts.h"
#include "panels/RegisterViews.h"
#include "project/ProjectFile.h"
#include "regtable/PanelRegisterSave.h"
#include "regtable/RegisterSave.h"

#include <algorithm>
#include <ostream>

namespace zu::cli {

using namespace panels;

namespace {

// Terminal lines of calculated fields go to the output.
class LineView : public IPanelView {
  public:
    explicit LineView(std::ostream& out) : m_out(out) {}
    void terminalLine(const std::string& line) override { lines.push_back(line); }
    void flush() {
        for (const std::string& l : lines)
            m_out << l << '\n';
        lines.clear();
        m_out << std::flush;
    }
    std::vector<std::string> lines;

  private:
    std::ostream& m_out;
};

// Gives one index[high:low] part per used field, separated by single spaces. A register whose
// fields are all unused gives an empty string.
std::string fieldsText(const stReg& r) {
    std::string out;
    for (const Field& f : r.fields) {
        if (!f.used())
            continue;
        if (!out.empty())
            out += ' ';
        out += HexText(unsigned(f.index), 3) + "[" + std::to_string(f.high) + ":" +
               std::to_string(f.low) + "]";
    }
    return out;
}

} // namespace

std::string ComponentName(const PanelEngine& e, int slot) {
    const std::string label = e.componentLabel(slot);
    return label.empty() ? "#" + std::to_string(slot) : label;
}

// The value the control shows, as a line of output.
std::string ShownText(const PanelEngine& e, int slot) {
    // Existing edit text wins over the other controls. A slot with an edit box returns its text
    // even when that is empty, so the "--" below can appear only for slots without one.
    if (!e.values(slot).editText.empty() || e.config().comp[std::size_t(slot)].has(Kind::Edit))
        return e.values(slot).editText;
    const Value v = e.valueFromControls(slot);
    return v ? e.formatValue(slot, *v) : std::string("--"); // never read: nothing to show
}

// Captions are tried before numbers and must match exactly. The value is the item's position, so
// with items "4", "8", "16" the text "8" gives 1, not 8. Of two items with the same caption the
// first one wins.
Value PanelValueFromText(const PanelEngine& e, int slot, const std::string& text, bool numbers) {
    const stEditComp& s = e.config().comp[std::size_t(slot)];
    for (Kind k : {Kind::Combo, Kind::Radio}) {
        const auto& items = s.c(k).items;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (s.has(k) && items[i] == text)
                return std::uint32_t(i);
    }
    // The caption stands for the ticked state only; clearing a check box takes a number, which the
    // line below parses.
    if (s.has(Kind::CheckBox) && text == s.c(Kind::CheckBox).caption)
        return 1u;
    return numbers ? e.parseEdit(text) : std::nullopt;
}

namespace {

// A lost port says so (lost: its text) in place of the engine's time-out.
int fail(PanelEngine& e, const RunEnvironment& env, const std::string& what,
         const std::string& lost) {
    if (!lost.empty()) {
        *env.err << "zu-cli: " << lost << '\n';
        return kExitFailed;
    }
    *env.err << "zu-cli: " << what;
    if (!e.lastFailure().empty())
        *env.err << " (" << e.lastFailure() << ")";
    *env.err << '\n';
    return kExitFailed;
}

} // namespace

// Must stay in step with RunPanel, which answers these three actions and returns before it calls
// openPort.
bool PanelActionNeedsNoBoard(const std::string& action) {
    return action == "list" || action == "registers" || action == "bitmap";
}

bool LoadPanelConfig(const std::string& path, const ProjectData& project, PanelConfig& config) {
    const LinkSettings& s = project.link;
    LoadOptions options;
    options.chipSelection = project.QM70xx;
    options.defaultAddress = s.I2CAddress;
    // Without paging in the project, -1 is passed whatever PageIndex holds.
    options.defaultPageRegister = s.IncludePage != 0 ? s.PageIndex : -1;
    return LoadConfiguration(path, options, config);
}

BlockGeometry BlockGeometryOf(const PanelConfig& cfg, int frameSlot) {
    // Without a window, a slot's box is its first control's rectangle as the
    // file places it.
    BlockGeometry out;
    // Indexed by slot number. A slot with no control of positive width keeps an empty entry and so
    // belongs to no block.
    out.boxes.resize(kSlots);
    for (int k = 0; k < kSlots; ++k) {
        const stEditComp& b = cfg.comp[std::size_t(k)];
        // The order of the kinds is a priority: the first one present with a positive width
        // supplies the box, and the break keeps later kinds from replacing it.
        for (Kind kind : {Kind::Edit, Kind::Combo, Kind::CheckBox, Kind::Radio, Kind::Bevel,
                          Kind::Button, Kind::StaticText, Kind::Grid})
            if (b.has(kind) && b.c(kind).geo.width > 0) {
                const Geometry& g = b.c(kind).geo;
                // Right and bottom are left plus width and top plus height, with a height of at
                // least 1 so that the box is never flat. Left 10, top 20, width 80, height 0 gives
                // 10, 20, 90, 21.
                out.boxes[std::size_t(k)] =
                    Box{g.left, g.top, g.left + g.width, g.top + std::max(g.height, 1)};
                break;
            }
    }
    // Taken from the bevel without a check that the slot has one; RunPanel makes that check before
    // calling.
    const Geometry& g = cfg.comp[std::size_t(frameSlot)].c(Kind::Bevel).geo;
    out.rect = Box{g.left, g.top, g.left + g.width, g.top + g.height};
    // The loop gave the frame a box like any other slot. It is removed so that the frame does not
    // count as part of its own contents.
    out.boxes[std::size_t(frameSlot)].reset();
    return out;
}

int RunPanel(const Options& o, PanelCli& cli, const RunEnvironment& env) {
    const LinkSettings& s = cli.project.link;
    PanelConfig config;
    const bool loaded = LoadPanelConfig(o.panelFile, cli.project, config);
    // Messages are printed on success too, as notes with the file name in front; after a failed
    // load they are printed as they stand.
    for (const std::string& m : config.messages)
        *env.err << "zu-cli: " << (loaded ? o.panelFile + ": " : "") << m << '\n';
    if (!loaded)
        return kExitFailed;
    SimulationImage image; // the command line never simulates
    PanelLink link{cli.engine,           cli.rx,      cli.pump, cli.prompts, s, image,
                   [] { return false; }, cli.portName};
    PanelEngine engine(std::move(config), std::move(link));
    LineView view(*env.out);
    engine.setView(&view);
    if (o.decimal)
        engine.setDecimal(true);
    // The configuration was moved into the engine above, so from here on the panel is read through
    // this reference and not through config.
    const PanelConfig& cfg = engine.config();
    const std::string& action = o.panelAction;
    // lostText may be left unset, and calling an empty std::function throws, hence the test.
    auto lost = [&] { return cli.lostText ? cli.lostText() : std::string(); };
    // A failure whose message the engine has shown: a lost port is said too.
    auto failedShown = [&] {
        if (const std::string l = lost(); !l.empty())
            *env.err << "zu-cli: " << l << '\n';
        return kExitFailed;
    };

    if (action == "list") {
        for (int slot = 0; slot < kSlots; ++slot) {
            const stEditComp& c = cfg.comp[std::size_t(slot)];
            if (!c.inUse)
                continue;
            *env.out << '#' << slot << '\t' << ComponentName(engine, slot) << '\t'
                     << (c.hasRegister && c.reg.address >= 0 ? HexText(unsigned(c.reg.address), 2)
                                                             : std::string("--"))
                     << '\t' << (c.hasRegister ? fieldsText(c.reg) : std::string()) << '\n';
        }
        return kExitOk;
    }
    if (action == "registers" || action == "bitmap") {
        const auto lines = action == "registers"
                               ? RegisterListLines(cfg, cfg.window.caption)
                               : BitMapLines(cfg, cfg.window.caption, s.I2CAddress);
        for (const std::string& l : lines)
            *env.out << l << '\n';
        return kExitOk;
    }

    int slot = -1;
    // These actions need a component name in panelArgs[0], and set and block a second argument as
    // well. The sizes are not tested here, so the options must arrive complete. An unknown name is
    // reported before the port is opened.
    if (action == "get" || action == "set" || action == "macro" || action == "calc" ||
        action == "block") {
        slot = engine.findComponent(o.panelArgs[0]);
        if (slot < 0) {
            *env.err << "zu-cli: no component " << o.panelArgs[0] << " in " << o.panelFile << '\n';
            return kExitFailed;
        }
    }
    // OUT is checked before the board is read: a save that cannot land
    // would only have cost the reads.
    if (action == "save")
        if (const std::string why = CannotReplace(o.panelArgs[0]); !why.empty()) {
            *env.err << "zu-cli: " << CannotOpenFileMessage(o.panelArgs[0]) << ": " << why << '\n';
            return kExitFailed;
        }
    // A negative result means the port is open and the action goes on; any other value, zero
    // included, is the exit status to return.
    if (const int r = cli.openPort(); r >= 0)
        return r;

    if (action == "read-all") {
        if (engine.ReadAll() != PassResult::Done)
            return failedShown(); // nothing is printed
        // Besides the slots the engine can access, calculated fields are listed, but only those
        // that hold text.
        for (int k = 0; k < kSlots; ++k) {
            const stEditComp& c = cfg.comp[std::size_t(k)];
            if (engine.accessible(k) ||
                (c.inUse && c.calculated() && !engine.values(k).editText.empty()))
                *env.out << ComponentName(engine, k) << '\t' << ShownText(engine, k) << '\n';
        }
        // Terminal lines collected by the view are dropped, which keeps the output to name and
        // value pairs.
        view.lines.clear();
        return kExitOk;
    }
    if (action == "get" || action == "calc") {
        const stEditComp& c = cfg.comp[std::size_t(slot)];
        // For a calculated field get and calc do the same: the macro runs, and its terminal lines
        // are printed even when it fails.
        if (c.calculated()) {
            const CalcOutcome out = Calculate(engine, c.c(Kind::Button).macro, !o.hex);
            for (const std::string& l : out.terminal)
                *env.out << l << '\n';
            return out.ok ? kExitOk : failedShown();
        }
        // Only calc is refused here; get carries on to the register read.
        if (action == "calc") {
            *env.err << "zu-cli: " << o.panelArgs[0] << " is not a calculated field\n";
            return kExitUsage;
        }
        // A frame, a label or a macro button has no value: reading one
        // would print a number the board never sent.
        if (!engine.accessible(slot)) {
            *env.err << "zu-cli: " << o.panelArgs[0] << " has no register to read\n";
            return kExitUsage;
        }
        engine.clearTaken();
        const Value v = engine.ReadValue(slot);
        // Tests for a missing value, not for zero: a register that reads 0 is printed like any
        // other.
        if (!v)
            return fail(engine, env, kReadTimeout, lost());
        *env.out << engine.formatValue(slot, *v) << '\n';
        return kExitOk;
    }
    if (action == "set") {
        if (!engine.accessible(slot)) {
            *env.err << "zu-cli: " << o.panelArgs[0] << " has no register to write\n";
            return kExitUsage;
        }
        const stEditComp& c = cfg.comp[std::size_t(slot)];
        React r;
        // The edit box takes precedence. A slot that has one never reaches PanelValueFromText, so
        // captions are not looked up for it.
        if (c.has(Kind::Edit)) {
            // As Enter in the edit box: text that is no number writes nothing.
            engine.values(slot).editText = o.panelArgs[1];
            r = EditKey(engine, slot, '\r');
            if (r == React::BadValue)
                return kExitUsage; // the message says why; nothing was sent
        } else {
            const Value v = PanelValueFromText(engine, slot, o.panelArgs[1]);
            if (!v) {
                *env.err << "zu-cli: bad VALUE: " << o.panelArgs[1] << '\n';
                return kExitUsage;
            }
            r = engine.WriteValue(slot, *v) ? React::Done : React::Failed;
        }
        // Covers both branches: whatever the edit key or WriteValue returned, anything but Done
        // counts as a failed write.
        if (r != React::Done)
            return fail(engine, env, kWriteTimeout, lost());
        *env.out << ShownText(engine, slot) << '\n';
        return kExitOk;
    }
    if (action == "macro") {
        // A calculated field keeps its macro under the button kind too, so testing for a button
        // alone would let it through.
        if (cfg.comp[std::size_t(slot)].calculated() ||
            !cfg.comp[std::size_t(slot)].has(Kind::Button)) {
            *env.err << "zu-cli: " << o.panelArgs[0] << " is not a macro button\n";
            return kExitUsage;
        }
        return RunMacro(engine, slot) == React::Done ? kExitOk : failedShown();
    }
    if (action == "block") {
        const stEditComp& c = cfg.comp[std::size_t(slot)];
        if (!c.has(Kind::Bevel)) {
            *env.err << "zu-cli: " << o.panelArgs[0] << " is not a framed area\n";
            return kExitUsage;
        }
        const BlockGeometry g = BlockGeometryOf(cfg, slot);
        const Box& rect = g.rect;
        const auto& boxes = g.boxes;
        // Any word other than "read" selects the write, so the argument must have been limited to
        // the two words beforehand.
        const bool read = o.panelArgs[1] == "read";
        const React r = read ? BlockRead(engine, rect, boxes) : BlockWrite(engine, rect, boxes);
        if (r != React::Done)
            return failedShown();
        if (read) {
            // Lists the slots whose box meets the frame, provided they have a register or are
            // calculated. A block write prints nothing.
            for (int k = 0; k < kSlots; ++k)
                if (boxes[std::size_t(k)] && BoxMeets(*boxes[std::size_t(k)], rect) &&
                    (engine.accessible(k) || cfg.comp[std::size_t(k)].calculated()))
                    *env.out << ComponentName(engine, k) << '\t' << ShownText(engine, k) << '\n';
        }
        return kExitOk;
    }
    if (action == "save") {
        // The values come from the board: each register the panel uses is
        // read, on every page the project has; none lies beyond Total Page.
        const PanelUsedMap map = BuildUsedMap(cfg);
        // At least one page and at most kMaxPages, whatever the project says: a Total Page of 0
        // gives 1, and so does a project without paging.
        const int pages = s.IncludePage != 0 ? std::clamp(s.TotalPage, 1, kMaxPages) : 1;
        RegisterValues values;
        values.resize(pages);
        for (int i = 0; i < kUsedMapSize; ++i) {
            if (!map.used[std::size_t(i)])
                continue;
            // The map is flat, page after page: entry kRegistersPerPage + 5 is register 5 of page
            // 1. With 2 pages, entries of page 2 and up are reported and skipped, and the save
            // still ends with success.
            const int page = i / kRegistersPerPage, index = i % kRegistersPerPage;
            if (page >= pages) {
                *env.err << "zu-cli: register " << HexText(unsigned(i), 3)
                         << " lies beyond Total Page " << pages << "; not saved\n";
                continue;
            }
            // One failed read ends the save before anything is written, so an existing output file
            // keeps its contents.
            const Value v = engine.ReadRegister(0, cfg.devices[0].address, i);
            if (!v)
                return fail(engine, env, kReadTimeout, lost());
            values.setCurrent(page, index, int(*v));
            values.valid[std::size_t(RegisterValues::at(page, index))] = 1;
        }
        // Every format other than "firmware" is saved as a downloadable script.
        const SaveFormat format =
            o.format == "firmware" ? SaveFormat::Firmware : SaveFormat::Downloadable;
        const std::string text =
            PanelText(format, values, map, s.PageIndex, o.comments, LocalSaveTime());
        std::string why;
        // Can still fail although OUT was checked earlier, since the file system may have changed
        // during the reads.
        if (!WriteFileAtomic(o.panelArgs[0], text, &why)) {
            *env.err << "zu-cli: " << CannotOpenFileMessage(o.panelArgs[0]) << ": " << why << '\n';
            return kExitFailed;
        }
        return kExitOk;
    }
    // Reached by an action that no branch above knows, after the port has been opened.
    return kExitUsage;
}

// Needs neither a panel nor a port. When the evaluation fails, its terminal lines are printed in
// place of the result, on the normal output.
int RunEval(const Options& o, const RunEnvironment& env) {
    const CalcOutcome out = EvaluateForDisplay(o.expression, !o.hex);
    if (!out.ok) {
        for (const std::string& l : out.terminal)
            *env.out << l << '\n';
        return kExitFailed;
    }
    *env.out << out.shown << '\n';
    return kExitOk;
}

} // namespace zu::cli
