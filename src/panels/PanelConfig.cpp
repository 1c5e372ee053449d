/*
 * Turns the text of a panel file into a PanelConfig and makes the control hints and window icon
 * from it. The text becomes a list of lines that two passes walk with one shared cursor: the first
 * gives the bevels the lowest slots, the second gives each component the next slot and reads the
 * configuration and icon parts. Device addresses are copied into the registers last, since the
 * device sections may stand behind the components using them. A bad value does not stop the load:
 * it leaves a message, and the key, field, register or device it belongs to is left out.
 */
#include "panels/PanelConfig.h"

#include "board/Numbers.h"
#include "board/TextUtil.h"
#include "panels/PanelTexts.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

namespace zu::panels {

int stReg::usedFields() const {
    int n = 0;
    for (const Field& f : fields)
        n += f.used() ? 1 : 0;
    return n;
}

namespace {

constexpr std::size_t kMaxLine = 9999;
constexpr long long kMaxPixels = 32767;
constexpr int kMaxDescription = 99;

bool has(const std::string& line, std::string_view key) {
    return line.find(key) != std::string::npos;
}

// Gives an empty string both when the key is missing and when nothing follows it, so callers test
// has() first where the difference counts. The key may stand anywhere in the line, and its first
// occurrence is used.
std::string after(const std::string& line, std::string_view key) {
    const auto p = FindAfter(line, key);
    return p ? line.substr(*p) : std::string();
}

// Everything from the first ';' is dropped, also inside captions, hints and commands. Button
// macros and icon data are the exceptions: their readers look at the raw line.
std::string cutComment(std::string line) {
    const auto p = line.find(';');
    if (p != std::string::npos)
        line.resize(p);
    return line;
}

// A number as the file writes it: optional blanks, in hexadecimal an optional
// "0x", in decimal an optional "-", then digits up to a blank, a tab or the
// end. What follows a blank is not looked at ("Top=20 Width=99" is a top of
// 20: a line sets only its first key). None for anything else.
std::optional<long long> scanNumber(std::string_view text, bool hexadecimal) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    text.remove_prefix(i);
    text = text.substr(0, text.find_first_of(" \t"));
    if (!hexadecimal && !text.empty() && text[0] == '+')
        return std::nullopt; // the file writes no "+"
    // Far past any limit a key can have: the caller's range check tells.
    constexpr long long kBeyond = 1LL << 40;
    const IntegerPolicy policy{.base = hexadecimal ? 16 : 10,
                               .sign = hexadecimal ? Sign::None : Sign::Plain,
                               .hexPrefix = hexadecimal,
                               .overflow = Overflow::Saturate,
                               .min = -kBeyond,
                               .max = kBeyond};
    return ReadInteger(text, policy);
}

// The whole file as lines, each at most kMaxLine characters, without comment
// cutting (the parts decide that).
struct Lines {
    std::vector<std::string> text;
    // Index of the next line to hand out. Readers step it back by one to return a line to their
    // caller, or save and restore it to look ahead.
    std::size_t pos = 0;
    bool next(std::string& out) {
        if (pos >= text.size())
            return false;
        out = text[pos++];
        return true;
    }
    int number() const { return int(pos); } // 1-based number of the line just read
};

// Splits the stream once, so that both passes can run over the same lines. An overlong line is
// stored in pieces, and each piece counts as a line of its own in the numbers that messages show.
Lines readLines(std::istream& in) {
    Lines lines;
    std::string line;
    while (ReadTextLine(in, line, false) >= 0) {
        // ReadTextLine keeps up to 10000 characters; the file's own limit is
        // one less, the rest comes back as the next line.
        while (line.size() > kMaxLine) {
            lines.text.push_back(line.substr(0, kMaxLine));
            line.erase(0, kMaxLine);
        }
        lines.text.push_back(std::move(line));
        line.clear();
    }
    return lines;
}

// Parses into m_cfg through references, so the lines, options and config must outlive it. The
// calls must come in the order firstPass, secondPass, resolve: the second pass starts at the slot
// count the first one leaves, and resolve needs the devices that the second one reads.
class Reader {
  public:
    Reader(Lines& lines, const LoadOptions& options, PanelConfig& config)
        : m_lines(lines), m_options(options), m_cfg(config) {}

    void firstPass();
    void secondPass();
    void resolve();

  private:
    // The one number reader for every numeric key of the file: a value that
    // is no number of the key's base, or lies outside lo..hi, is reported
    // with its line and gives none; the caller leaves out what it was for.
    std::optional<int> number(std::string_view key, const std::string& line, bool hexadecimal,
                              long long lo, long long hi, std::string_view consequence) {
        // The result is narrowed to int after the range check, so lo and hi must themselves fit an
        // int. The message quotes everything behind the key, including text after a blank that
        // scanNumber did not look at.
        const std::string text = after(line, key);
        const auto v = scanNumber(text, hexadecimal);
        if (v && *v >= lo && *v <= hi)
            return int(*v);
        note(std::string(key) + text + ": not a " + (hexadecimal ? "hexadecimal" : "decimal") +
             " number from " + (hexadecimal ? HexText(unsigned(lo), 1) : std::to_string(lo)) +
             " to " + (hexadecimal ? HexText(unsigned(hi), 1) : std::to_string(hi)) + "; " +
             std::string(consequence));
        return std::nullopt;
    }
    void note(const std::string& what) {
        if (m_quiet)
            return;
        m_cfg.messages.push_back("line " + std::to_string(m_lines.number()) + ": " + what);
    }
    std::string escapes(const std::string& value);
    bool isEnd(const std::string& line) const { return has(line, kEndMarker); }

    void readComponent(int slot);
    void skipComponent();
    void readRegister(stEditComp& comp);
    void parseIndex(stEditComp& comp, const std::string& line);
    void readControl(stEditComp& comp, Kind kind, int slot);
    bool commonKey(ControlDesc& c, const std::string& line);
    void readConfiguration();
    void readWindow();
    void readDevice(int slot);
    void readIcon();
    // Sets m_endOfComponent when a section ran into "=== End ===".
    bool sectionEnds(const std::string& line) {
        if (isEnd(line)) {
            m_endOfComponent = true;
            return true;
        }
        return has(line, "---");
    }

    Lines& m_lines;
    const LoadOptions& m_options;
    PanelConfig& m_cfg;
    // Device and index text of the latest "Index=0x" line, set by parseIndex and copied by
    // readControl into each control that follows. -1 means no such line has been read yet, and
    // ControlHint then writes no address.
    int m_descDevice = -1;
    std::string m_descRest;
    bool m_endOfComponent = false;
    bool m_quiet = false; // the first pass leaves the reports to the second
};

// A backslash and the one character after it, whichever it is, become a line break: the four
// characters a, backslash, n, b give a, CR, LF, b. A literal backslash therefore cannot be
// written, and a doubled one is a single line break.
std::string Reader::escapes(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out.push_back(value[i]);
            continue;
        }
        if (i + 1 >= value.size()) {
            note("a backslash ends the value; it is dropped");
            break;
        }
        out += "\r\n";
        ++i;
    }
    return out;
}

// ---- first pass: the bevels, largest first in the lowest slots ------------

void Reader::firstPass() {
    struct Bevel {
        Geometry geo;
        std::string hint;
    };
    std::vector<Bevel> bevels;
    std::string line;
    m_lines.pos = 0;
    m_quiet = true;
    while (m_lines.next(line)) {
        if (!has(cutComment(line), kComponentMarker))
            continue;
        std::string hint;
        bool got = false;
        Bevel bevel;
        while (m_lines.next(line)) {
            line = cutComment(line);
            if (isEnd(line))
                break;
            if (has(line, kHintKey)) {
                hint = escapes(after(line, kHintKey));
            } else if (has(line, "[TBevel]")) {
                // A scratch control, so that commonKey can parse the bevel's keys; only its
                // geometry is kept. A second bevel section in the same component replaces the
                // geometry of the first.
                ControlDesc c;
                while (m_lines.next(line)) {
                    line = cutComment(line);
                    if (isEnd(line) || (!commonKey(c, line) && has(line, "---")))
                        break;
                }
                bevel.geo = c.geo;
                got = true;
                // The inner loop may have consumed the component's end marker. Without this test
                // the outer loop would read on into the next component and mix the two.
                if (isEnd(line))
                    break;
            }
        }
        if (got) {
            // Attached only when the component is finished, because the hint line may stand before
            // or after the bevel section.
            bevel.hint = hint;
            // The message is pushed directly because note() is silent during this pass. With every
            // slot taken by a bevel, the second pass starts full, skips the components and does
            // not add the message again.
            if (int(bevels.size()) >= kSlots) {
                m_cfg.messages.push_back(kTooManyComponents);
                break;
            }
            bevels.push_back(bevel);
        }
    }
    // Stable: of equal widths the earlier in the file comes first.
    std::stable_sort(bevels.begin(), bevels.end(),
                     [](const Bevel& a, const Bevel& b) { return a.geo.width > b.geo.width; });
    // Widths 100, 300, 200 in file order end up as 300 in slot 0, 200 in slot 1 and 100 in slot 2.
    // The slot numbers of bevels thus say nothing about the order of components in the file.
    for (std::size_t j = 0; j < bevels.size(); ++j) {
        stEditComp& s = m_cfg.comp[j];
        s.inUse = true;
        s.hint = bevels[j].hint;
        ControlDesc& c = s.c(Kind::Bevel);
        c.present = true;
        c.geo = bevels[j].geo;
    }
    m_cfg.bevels = int(bevels.size());
    m_quiet = false;
}

// ---- second pass ------------------------------------------------------------

void Reader::secondPass() {
    std::string line;
    m_lines.pos = 0;
    // Component slots begin right behind the bevels. A component with a bevel takes two slots, one
    // filled in the first pass and one here for its register and controls; a component that holds
    // nothing else still uses up its slot here.
    int slot = m_cfg.bevels;
    bool full = slot >= kSlots;
    while (m_lines.next(line)) {
        // Tested on the raw line and ahead of the other markers; readIcon then consumes the icon's
        // lines itself, so that they are not searched for components.
        if (has(line, kIconMarker)) {
            readIcon();
            continue;
        }
        const std::string cut = cutComment(line);
        if (has(cut, kComponentMarker)) {
            if (full) {
                skipComponent();
                continue;
            }
            readComponent(slot);
            ++slot;
            if (slot >= kSlots) {
                full = true;
                // Only a further component is one too many.
                const std::size_t here = m_lines.pos;
                std::string rest;
                bool more = false;
                while (m_lines.next(rest))
                    if (has(cutComment(rest), kComponentMarker)) {
                        more = true;
                        break;
                    }
                // The look-ahead must not consume anything: a configuration part or an icon behind
                // the last component still has to be read by the outer loop.
                m_lines.pos = here;
                if (more)
                    m_cfg.messages.push_back(kTooManyComponents);
            }
        } else if (has(cut, kConfigurationMarker)) {
            readConfiguration();
        }
    }
    m_cfg.components = slot;
}

void Reader::skipComponent() {
    std::string line;
    while (m_lines.next(line))
        if (isEnd(cutComment(line)))
            return;
}

// Hands each section to its reader, which consumes the lines up to the section's "---" or the
// component's end. Sections take effect in file order: the register's index line must come before
// the controls whose hints show it, and an edit box before the up-down or scroll bar that depends
// on it.
void Reader::readComponent(int slot) {
    stEditComp& comp = m_cfg.comp[std::size_t(slot)];
    comp.line = m_lines.number();
    comp.hint.clear();
    std::string raw;
    while (m_lines.next(raw)) {
        const std::string line = cutComment(raw);
        // Cleared for each line, so that the test at the bottom of the loop only reacts to the
        // section just read. When a section has swallowed the end marker, the loop must stop there
        // or it would go on into the next component.
        m_endOfComponent = false;
        if (isEnd(line))
            return;
        if (has(line, kHintKey)) {
            comp.hint = escapes(after(line, kHintKey));
        } else if (has(line, "[Register]")) {
            readRegister(comp);
        } else if (has(line, "[TBevel]")) {
            // Built in the first pass; its lines are skipped here.
            while (m_lines.next(raw))
                if (sectionEnds(cutComment(raw)))
                    break;
        } else {
            static const std::pair<const char*, Kind> kSections[] = {
                {"[TEdit]", Kind::Edit},           {"[TComboBox]", Kind::Combo},
                {"[TLabel]", Kind::Label},         {"[TUpDown]", Kind::UpDown},
                {"[TScrollBar]", Kind::ScrollBar}, {"[TCheckBox]", Kind::CheckBox},
                {"[TButton]", Kind::Button},       {"[TStaticText]", Kind::StaticText},
                {"[TRadioGroup]", Kind::Radio},    {"[TStringGrid]", Kind::Grid},
            };
            for (const auto& [name, kind] : kSections)
                if (has(line, name)) {
                    readControl(comp, kind, slot);
                    break;
                }
        }
        if (m_endOfComponent)
            return;
    }
    note("the file ends inside a component");
}

// Starts from an empty register, so a second register section replaces the first completely. A bad
// device or indirect port number sets registerBroken, and resolve then gives the register the
// address -1 instead of letting it use a default device or port.
void Reader::readRegister(stEditComp& comp) {
    comp.inUse = true;
    comp.hasRegister = true;
    comp.registerBroken = false;
    stReg& r = comp.reg;
    r = stReg{};
    std::string line;
    while (m_lines.next(line)) {
        line = cutComment(line);
        if (isEnd(line)) {
            m_endOfComponent = true;
            break;
        }
        if (has(line, "Device=")) {
            if (const auto d = number("Device=", line, false, 0, kDeviceSlots - 1,
                                      "nothing of this component is read or written"))
                r.device = *d;
            else
                comp.registerBroken = true;
        } else if (has(line, "IndirectAddr=0x")) {
            // 0 is no index port: indirect access needs one above 0.
            if (const auto v = number("IndirectAddr=0x", line, true, 0, kMaxFullIndex,
                                      "nothing of this component is read or written"))
                r.indirectAddr = *v > 0 ? *v : -1;
            else
                comp.registerBroken = true;
        } else if (has(line, "IndirectData=0x")) {
            if (const auto v = number("IndirectData=0x", line, true, 0, kMaxFullIndex,
                                      "nothing of this component is read or written"))
                r.indirectData = *v;
            else
                comp.registerBroken = true;
        } else if (has(line, "PreCommand=")) {
            r.preCommand = escapes(after(line, "PreCommand="));
        } else if (has(line, "PostCommand=")) {
            r.postCommand = escapes(after(line, "PostCommand="));
        } else if (has(line, "Index=0x")) {
            parseIndex(comp, line);
        } else if (has(line, "---")) {
            break;
        }
    }
    // An index port without a data port cannot be used, so the register falls back to direct
    // access. A broken register is left alone here because its fault has already been reported.
    if (r.indirect() && r.indirectData < 0 && !comp.registerBroken) {
        note("IndirectAddr= without IndirectData=; the access stays direct");
        r.indirectAddr = -1;
    }
    r.width = 0;
    for (const Field& f : r.fields)
        r.width += f.width();
    // One bit set for each bit of the value: fields [7:0] and [1:0] make a width of 10 and the
    // mask 0x3FF. Width 32 has its own case because shifting a 32-bit number by 32 is undefined in
    // C++; with no usable field the mask is 1.
    r.mask = r.width == 0 ? 1u : (r.width >= 32 ? 0xFFFFFFFFu : (1u << r.width) - 1u);
}

// Reads a chain of fields such as "12[7:0]0x13[1:0]", whose leading "0x" belongs to the key. This
// gives index 0x12 with bits 7..0 and index 0x13 with bits 1..0, together 10 bits. Each field is
// checked by itself: a bad one is reported and skipped while the others stay. At most kFields
// fields are looked at, and a later index line replaces the fields of an earlier one.
void Reader::parseIndex(stEditComp& comp, const std::string& line) {
    stReg& r = comp.reg;
    const std::string rest = after(line, "Index=0x");
    // Taken at this moment, so the hint names the right device only when the device line stands
    // above the index line.
    m_descDevice = r.device;
    m_descRest = rest.substr(0, kMaxDescription);
    r.fields = {};
    std::size_t p = 0; // at the first field's hex digits
    int width = 0;
    for (int k = 0; k < kFields; ++k) {
        // At most eight hexadecimal digits, then "[".
        constexpr IntegerPolicy kIndex{
            .base = 16, .wholeToken = false, .maxDigits = 8, .max = 0xFFFFFFFF};
        const IntegerRead read = ScanInteger(std::string_view(rest).substr(p), kIndex);
        std::size_t q = p + read.length;
        const unsigned index = unsigned(read.value.value_or(0));
        const int digits = int(read.length);
        int high = -1, low = -1;
        bool ok = digits > 0 && q < rest.size() && rest[q] == '[';
        if (ok) {
            // The colon has to come before the bracket that closes this field. In "12[7]0x13[1:0]"
            // the first colon found belongs to the second field and lies behind the first "]", so
            // the first field is refused instead of borrowing bits from its neighbour.
            const auto colon = rest.find(':', q);
            const auto close = rest.find(']', q);
            ok = colon != std::string::npos && close != std::string::npos && colon < close;
            if (ok) {
                const auto h =
                    scanNumber(std::string_view(rest).substr(q + 1, colon - q - 1), false);
                const auto l =
                    scanNumber(std::string_view(rest).substr(colon + 1, close - colon - 1), false);
                ok = h && l;
                // Clamped before the narrowing to int: 4294967299 would otherwise wrap to 3 and
                // pass as a bit number. Here it becomes 99 and a missing number -1, and the range
                // test below refuses both.
                high = int(std::clamp<long long>(h.value_or(-1), -1, 99));
                low = int(std::clamp<long long>(l.value_or(-1), -1, 99));
                q = close + 1;
            }
        }
        const std::string shown = "0x" + rest.substr(p, std::min<std::size_t>(q - p, 20));
        if (!ok) {
            note("field " + shown + " is cut short; skipped");
        } else if (high > 7 || low < 0 || high < low) {
            note("field " + shown + ": bits must lie in 7..0, high not below low; skipped");
        } else if (index > unsigned(kMaxFullIndex)) {
            note("field " + shown + ": index beyond page FF; skipped");
        } else if (width + high - low + 1 > 32) {
            note("field " + shown + ": the value would be wider than 32 bits; skipped");
        } else {
            r.fields[std::size_t(k)] = Field{int(index), high, low};
            // Only accepted fields count towards the 32 bits, so a field skipped as too wide does
            // not stop a later, narrower one from fitting.
            width += high - low + 1;
        }
        // The next field begins with "0x" after this one's closing bracket.
        const auto next = rest.find("0x", ok ? q : p);
        // After a field that was cut short the search restarts at its own digits, since its
        // closing bracket is unknown; after a complete one it starts behind the bracket. Anything
        // between two fields is passed over without a message.
        if (next == std::string::npos)
            break;
        p = next + 2;
    }
    // Keep the used fields in order, without holes left by skipped ones.
    std::array<Field, kFields> packed{};
    int n = 0;
    for (const Field& f : r.fields)
        if (f.used())
            packed[std::size_t(n++)] = f;
    r.fields = packed;
}

// A geometry or font key; true when the line held one.
bool Reader::commonKey(ControlDesc& c, const std::string& line) {
    // The order of the tests decides, not the order in the line: "Width=9 Left=5" sets the left
    // edge to 5 and leaves the width alone. A key with a bad number still returns true, so the
    // caller does not try the line as something else.
    constexpr std::string_view kIgnored = "the key is ignored";
    if (has(line, "Left=")) {
        if (const auto v = number("Left=", line, false, -kMaxPixels, kMaxPixels, kIgnored))
            c.geo.left = *v;
    } else if (has(line, "Top=")) {
        if (const auto v = number("Top=", line, false, -kMaxPixels, kMaxPixels, kIgnored))
            c.geo.top = *v;
    } else if (has(line, "Width=")) {
        if (const auto v = number("Width=", line, false, 0, kMaxPixels, kIgnored))
            c.geo.width = *v;
    } else if (has(line, "Height=")) {
        if (const auto v = number("Height=", line, false, 0, kMaxPixels, kIgnored))
            c.geo.height = *v;
    } else if (has(line, "FontStyle=")) {
        // Each word must be closed by a slash; text behind the last one is not read. A style
        // clears those that come after it in the order bold, italic, underline, strikeout, so
        // "Bold/Italic/" gives both but "Italic/Bold/" leaves only bold.
        std::string words = after(line, "FontStyle=");
        std::size_t start = 0;
        FontDesc& f = c.font;
        for (auto slash = words.find('/'); slash != std::string::npos;
             start = slash + 1, slash = words.find('/', start)) {
            const std::string w = words.substr(start, slash - start);
            if (w == "Bold") {
                f.bold = true;
                f.italic = f.underline = f.strikeout = false;
            } else if (w == "Italic") {
                f.italic = true;
                f.underline = f.strikeout = false;
            } else if (w == "Underline") {
                f.underline = true;
                f.strikeout = false;
            } else if (w == "Strikeout") {
                f.strikeout = true;
            }
        }
    } else if (has(line, "FontName="))
        c.font.name = after(line, "FontName=");
    else if (has(line, "FontSize=")) {
        if (const auto v = number("FontSize=", line, false, 0, 200, kIgnored))
            c.font.size = *v;
    } else if (has(line, "FontColor=0x")) {
        if (const auto v = number("FontColor=0x", line, true, 0, 0xFFFFFF, kIgnored)) {
            // Tells a colour of 0, which is black, from no colour given.
            c.font.hasColor = true;
            c.font.color = unsigned(*v);
        }
    } else
        return false;
    return true;
}

// An item counts only when a slash closes it: "a/b/" gives a and b, while "a/b" gives just a. Two
// slashes in a row give an empty item.
std::vector<std::string> splitItems(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (auto slash = text.find('/'); slash != std::string::npos;
         start = slash + 1, slash = text.find('/', start))
        items.push_back(text.substr(start, slash - start));
    return items;
}

// Collects the section in a local control and stores it only at the end, replacing an earlier
// section of the same kind. A dependent control without its edit or combo box is still read to its
// end, so that its lines are not taken for parts of the component, and is then dropped.
void Reader::readControl(stEditComp& comp, Kind kind, int slot) {
    (void)slot;
    // Dependent controls need their edit box (or combo box) first.
    const bool allowed = (kind != Kind::UpDown || comp.has(Kind::Edit) || comp.has(Kind::Combo)) &&
                         (kind != Kind::ScrollBar || comp.has(Kind::Edit));
    ControlDesc c;
    std::string line;
    while (m_lines.next(line)) {
        // The button section keeps ';' in its macro.
        if (!(kind == Kind::Button && has(line, "Macro=")))
            line = cutComment(line);
        if (isEnd(line)) {
            m_endOfComponent = true;
            break;
        }
        // The caption is text: "Caption=Width=" is a caption, not a width.
        const bool captioned = kind == Kind::Radio || kind == Kind::Label ||
                               kind == Kind::StaticText || kind == Kind::CheckBox ||
                               kind == Kind::Button || kind == Kind::Grid;
        // Handled before the geometry keys and before the "---" test, so "Caption=---" is a
        // caption too. The component's end marker has been tested earlier and wins even inside a
        // caption.
        if (captioned && has(line, "Caption=")) {
            c.caption = after(line, "Caption=");
            continue;
        }
        if (commonKey(c, line))
            continue;
        if ((kind == Kind::Combo || kind == Kind::Radio) && has(line, "Items=")) {
            c.items = splitItems(after(line, "Items="));
        } else if (kind == Kind::Radio && has(line, "Columns=")) {
            if (const auto v = number("Columns=", line, false, 1, 64, "the key is ignored"))
                c.columns = *v;
        } else if (kind == Kind::Button && has(line, "Macro=")) {
            c.macro = escapes(after(line, "Macro="));
        } else if (has(line, "---")) {
            break;
        }
    }
    if (!allowed)
        return;
    comp.inUse = true;
    c.present = true;
    c.descDevice = m_descDevice;
    c.descRest = m_descRest;
    // A grid keeps no caption of its own. The text goes to the label only when the label's section
    // was read before this one; otherwise it is dropped.
    if (kind == Kind::Grid) {
        // "Caption=" names the slot's label, when there is one.
        if (!c.caption.empty() && comp.has(Kind::Label))
            comp.c(Kind::Label).caption = c.caption;
        c.caption.clear();
    }
    comp.c(kind) = std::move(c);
}

void Reader::readConfiguration() {
    std::string line;
    while (m_lines.next(line)) {
        line = cutComment(line);
        if (isEnd(line))
            return;
        if (has(line, "[TForm]")) {
            readWindow();
        } else {
            for (int n = 1; n <= 4; ++n)
                if (has(line, "[Device " + std::to_string(n) + "]")) {
                    // With the Zorbel22 selection, devices 1 to 4 fill slots 0 to 3. Otherwise
                    // they fill slots 1 to 4, and slot 0 keeps the default device from
                    // presetDevices.
                    const int slot = m_options.chipSelection == kChipSelectionZorbel22 ? n - 1 : n;
                    readDevice(slot);
                    break;
                }
        }
    }
    note("the file ends inside the configuration part");
}

void Reader::readWindow() {
    WindowDesc& w = m_cfg.window;
    w.font = FontDesc{}; // the window's font style is emptied first
    ControlDesc c;
    // Starting from the current geometry keeps the values of keys that the section does not set.
    c.geo = w.geo;
    c.font = w.font;
    std::string line;
    while (m_lines.next(line)) {
        line = cutComment(line);
        if (has(line, "Caption="))
            w.caption = after(line, "Caption=");
        else if (commonKey(c, line))
            continue;
        else if (has(line, "---") || isEnd(line)) {
            // Reading the end marker here would hide it from readConfiguration, which would then
            // run on past its part. Stepping back one line lets that loop see it; readDevice does
            // the same.
            if (isEnd(line))
                --m_lines.pos; // the configuration part ends there too
            break;
        }
    }
    w.geo = c.geo;
    w.font = c.font;
}

void Reader::readDevice(int slot) {
    DeviceSlot& d = m_cfg.devices[std::size_t(slot)];
    constexpr std::string_view kDeviceLeftOut = "nothing is read or written on this device";
    // Applied after the loop, so one bad number withdraws the whole device, even if a good address
    // stands before or after it.
    bool broken = false;
    std::string line;
    while (m_lines.next(line)) {
        line = cutComment(line);
        if (has(line, "Address=")) {
            if (const auto v = number("Address=", line, true, 0, 0xFF, kDeviceLeftOut))
                d.address = *v;
            else
                broken = true;
        } else if (has(line, "PageControl=")) {
            if (const auto v = number("PageControl=", line, true, 0, 0xFF, kDeviceLeftOut))
                d.pageRegister = *v;
            else
                broken = true;
        } else if (has(line, "Name="))
            d.name = after(line, "Name=").substr(0, 99);
        else if (has(line, "---") || isEnd(line)) {
            if (isEnd(line))
                --m_lines.pos;
            break;
        }
    }
    // Its components get no address: the passes and every control skip them.
    if (broken)
        d.address = -1;
}

// Works on raw lines. The size key must open its line; a missing, bad or zero size means no icon.
// The bytes are stored in the config only when exactly that many have been read, so a half-read
// icon never gets there.
void Reader::readIcon() {
    std::string line;
    long size = -1;
    while (m_lines.next(line)) {
        if (has(line, "---"))
            return;
        if (line.rfind(kBmpSizeKey, 0) == 0) {
            size = number(kBmpSizeKey, line, false, 0, 65536, "no icon").value_or(-1);
            break;
        }
    }
    if (size <= 0)
        return;
    std::vector<std::uint8_t> bytes;
    while (long(bytes.size()) < size && m_lines.next(line)) {
        if (has(line, "---")) {
            --m_lines.pos;
            break;
        }
        // Two digits make a byte. An odd last character of a line is ignored, not joined to the
        // next line, and digits beyond the announced size are not looked at.
        for (std::size_t i = 0; i + 1 < line.size() && long(bytes.size()) < size; i += 2) {
            const int hi = HexDigitValue(line[i]), lo = HexDigitValue(line[i + 1]);
            if (hi < 0 || lo < 0) {
                note("the icon data holds a character that is not a hexadecimal digit; no icon");
                return;
            }
            bytes.push_back(std::uint8_t(hi * 16 + lo));
        }
    }
    if (long(bytes.size()) < size) {
        note("the icon data is shorter than [BmpSize]=; no icon");
        return;
    }
    m_cfg.icon = std::move(bytes);
}

// The device number is a valid index even for a broken register, because a number out of range was
// never stored. The address -1 marks a register that is not to be accessed.
void Reader::resolve() {
    for (stEditComp& s : m_cfg.comp) {
        if (!s.hasRegister)
            continue;
        s.reg.address = s.registerBroken ? -1 : m_cfg.devices[std::size_t(s.reg.device)].address;
    }
}

// Gives the devices their values before the file is read; device sections then overwrite only what
// they name.
void presetDevices(const LoadOptions& options, PanelConfig& config) {
    for (DeviceSlot& d : config.devices)
        d = DeviceSlot{};
    DeviceSlot& d0 = config.devices[0];
    if (options.chipSelection == kChipSelectionZorbel22) {
        d0.address = 0;
        d0.pageRegister = 0;
    } else {
        d0.name = "Default";
        d0.address = options.defaultAddress;
        d0.pageRegister = options.defaultPageRegister;
    }
}

std::string hex2(int v) {
    return HexText(unsigned(v) & 0xFFu, 2);
}

} // namespace

// The config is emptied first, so nothing of an earlier load survives. The presets must come
// before the passes, or they would wipe out the devices read from the file.
void LoadConfigurationText(std::istream& in, const LoadOptions& options, PanelConfig& config) {
    config = PanelConfig{};
    presetDevices(options, config);
    Lines lines = readLines(in);
    Reader reader(lines, options, config);
    reader.firstPass();
    reader.secondPass();
    reader.resolve();
}

bool LoadConfiguration(const std::string& path, const LoadOptions& options, PanelConfig& config) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    // On failure the config is still usable: empty, with the preset devices and a message that
    // names the path.
    if (!in || ec || size > kMaxConfigBytes) {
        config = PanelConfig{};
        presetDevices(options, config);
        config.messages.push_back(FileOpenErrorMessage(path));
        // When the size cannot be read, file_size returns the largest possible value, so without
        // the test of ec a missing file would also be reported as too large.
        if (!ec && size > kMaxConfigBytes)
            config.messages.push_back("the file is larger than a panel file can be");
        return false;
    }
    LoadConfigurationText(in, options, config);
    return true;
}

// Lines are joined with a CR in the order indirect ports, address and index text, pre-command,
// post-command, component hint; empty commands and hints are left out. A grid borrows the hint of
// its edit box, and the edit box of a calculated component that of its button, where the chain
// ends. The slot must be a valid index, as it is not checked.
std::string ControlHint(const PanelConfig& config, int slot, Kind kind) {
    const stEditComp& s = config.comp[std::size_t(slot)];
    const ControlDesc& c = s.c(kind);
    std::string desc;
    if (c.descDevice >= 0)
        desc = "[" + hex2(config.devices[std::size_t(c.descDevice)].address) + "]  0x" + c.descRest;
    switch (kind) {
    case Kind::StaticText:
    case Kind::Bevel:
        return s.hint;
    case Kind::Label:
        return s.hint.empty() ? desc : desc + "\r" + s.hint;
    case Kind::Button: {
        if (s.calculated())
            return s.hint.empty() ? c.macro : c.macro + "\r" + s.hint;
        return s.hint.empty() ? c.macro : c.macro + "\r" + s.hint;
    }
    case Kind::Grid:
        if (s.has(Kind::Edit))
            return ControlHint(config, slot, Kind::Edit);
        return {};
    default:
        break;
    }
    if (kind == Kind::Edit && s.calculated())
        return ControlHint(config, slot, Kind::Button);
    std::string h = desc;
    const stReg& r = s.reg;
    if (r.indirectAddr >= 0)
        h = "(I) Addr=" + hex2(r.indirectAddr) + ", Data=" + hex2(r.indirectData) + "\r" + h;
    if (!r.preCommand.empty())
        h += "\r(PRE) " + r.preCommand;
    if (!r.postCommand.empty())
        h += "\r(POST) " + r.postCommand;
    if (!s.hint.empty())
        h += "\r" + s.hint;
    return h;
}

// True with an empty bmp means that the file was loaded but gave no icon; false means that it
// could not be loaded.
bool LoadConfigIconBytes(const std::string& path, std::vector<std::uint8_t>& bmp) {
    PanelConfig config;
    bmp.clear();
    if (!LoadConfiguration(path, LoadOptions{}, config))
        return false;
    bmp = config.icon;
    return true;
}

// Builds a one-image icon file from a 16x16 bitmap with 4 bits per pixel. The result has 318
// bytes: 6 for the directory, 16 for its entry, 40 for the info header, 64 for the palette, 128
// for the pixels and 64 for the mask. Other input gives an empty vector and, if why is not null,
// the reason.
std::vector<std::uint8_t> IconFromBitmap(const std::vector<std::uint8_t>& bmp, std::string* why) {
    auto fail = [&](const char* reason) {
        if (why)
            *why = reason;
        return std::vector<std::uint8_t>{};
    };
    // The bitmap's file and info headers, 16 palette entries of 4 bytes, and 16 rows of 8 bytes.
    // Checking this minimum first keeps the header reads below inside the buffer.
    constexpr std::size_t kHeader = 14 + 40, kPalette = 64, kPixels = 128;
    if (bmp.size() < kHeader + kPalette + kPixels)
        return fail(kBitmapSizeMessage);
    auto le32 = [&](std::size_t at) {
        return std::uint32_t(bmp[at]) | std::uint32_t(bmp[at + 1]) << 8 |
               std::uint32_t(bmp[at + 2]) << 16 | std::uint32_t(bmp[at + 3]) << 24;
    };
    auto le16 = [&](std::size_t at) { return unsigned(bmp[at]) | unsigned(bmp[at + 1]) << 8; };
    if (bmp[0] != 'B' || bmp[1] != 'M' || le32(14) < 40 || le32(18) != 16 || le32(22) != 16 ||
        le16(28) != 4)
        return fail(kBitmapSizeMessage);
    // The info header may be longer than 40 bytes, which moves the palette and pixels back, so the
    // size is checked again with the length the file states.
    const std::size_t infoEnd = 14 + le32(14);
    if (infoEnd + kPalette + kPixels > bmp.size())
        return fail(kBitmapSizeMessage);
    std::vector<std::uint8_t> ico(318, 0);
    auto put16 = [&](std::size_t at, unsigned v) {
        ico[at] = std::uint8_t(v);
        ico[at + 1] = std::uint8_t(v >> 8);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            ico[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    put16(2, 1);
    put16(4, 1);
    ico[6] = 16;
    ico[7] = 16;
    ico[8] = 16;
    put32(14, 296);
    put32(18, 22);
    put32(22, 40);
    put32(26, 16);
    // Twice the real height, as the icon format counts the pixel rows and the mask rows together.
    put32(30, 32);
    put16(34, 1);
    put16(36, 4);
    put32(42, 192);
    std::copy_n(bmp.begin() + long(infoEnd), kPalette + kPixels, ico.begin() + 62);
    // The bottom-left pixel's colour is transparent: black in the palette,
    // set in the mask.
    const int transparent = bmp[infoEnd + kPalette] >> 4;
    // Where the mask bit is set, the pixel is combined with the background by XOR, and only black
    // leaves the background unchanged. A first pixel byte of 0x7A makes colour 7 transparent and
    // clears bytes 90 to 93.
    std::fill_n(ico.begin() + 62 + 4 * transparent, 4, 0);
    const std::size_t pixels = 62 + kPalette, mask = pixels + kPixels;
    for (int row = 0; row < 16; ++row)
        for (int x = 0; x < 16; ++x) {
            // Each byte holds two pixels, the left one in the high half. Mask rows are 4 bytes
            // long, of which the first two are used: x = 9 sets 0x40 in the second byte. Every
            // pixel of the transparent colour is masked, also inside the picture.
            const std::uint8_t b = ico[pixels + std::size_t(row * 8 + x / 2)];
            const int colour = (x % 2 == 0) ? b >> 4 : b & 0x0F;
            if (colour == transparent)
                ico[mask + std::size_t(row * 4 + x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        }
    return ico;
}

std::string ConfigBaseName(const std::string& path) {
    // Drops the directory and only the last extension, so "x.y.txt" gives "x.y".
    return std::filesystem::path(path).stem().string();
}

} // namespace zu::panels
