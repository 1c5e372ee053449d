/*
 * Turns a panel's configuration into three views of the registers its components use: a table, a
 * picture of the used bits, and a lookup by full register index. Each view walks config.comp and
 * skips slots by its own test: the table takes any device, the bit picture goes by address, and
 * the used map by device slot 0. A full index is the page times 256 plus the register within the
 * page. The configuration is only read, never changed.
 */
#include "panels/RegisterViews.h"

#include "board/TextUtil.h"

namespace zu::panels {

namespace {

// An address of 0 or below counts as no register, even when hasRegister is set.
bool listed(const stEditComp& s) {
    return s.inUse && s.hasRegister && s.reg.address > 0;
}

// A component can have several of these kinds; their captions are joined in this order without a
// separator.
std::string captions(const stEditComp& s) {
    std::string out;
    for (Kind k : {Kind::Label, Kind::CheckBox, Kind::Radio})
        if (s.has(k))
            out += s.c(k).caption;
    return out;
}

// Each form is padded to 7 characters, so that with 3 index digits a column is 10 wide and lines
// up with the header: [3] gets 4 spaces, [7:4] gets 2. A whole byte, 7:0, is left blank.
std::string bitPart(const Field& f) {
    if (f.high == 7 && f.low == 0)
        return "       ";
    if (f.high == f.low)
        return "[" + std::to_string(f.high) + "]    ";
    return "[" + std::to_string(f.high) + ":" + std::to_string(f.low) + "]  ";
}

std::string title(const std::string& caption) {
    return "       *** Registers in <" + caption + "> ***";
}

} // namespace

std::vector<std::string> RegisterListLines(const PanelConfig& config, const std::string& caption) {
    std::vector<std::string> lines{
        title(caption), "", "ADR Idx1      Idx2      Idx3      ; Comment", std::string(56, '-')};
    for (const stEditComp& s : config.comp) {
        if (!listed(s))
            continue;
        const stReg& r = s.reg;
        std::string line = HexText(unsigned(r.address) & 0xFF, 2) + "  ";
        for (int k = 0; k < kFields; ++k) {
            const Field& f = r.fields[std::size_t(k)];
            if (!f.used())
                line += k == 0 ? "   " + std::string(7, ' ') : std::string(10, ' ');
            else
                // Pages above F keep their digits: 10A5 is not 0A5.
                line += HexText(unsigned(f.index), 3) + bitPart(f);
        }
        if (r.indirectAddr >= 0)
            line += "(" + HexText(unsigned(r.indirectAddr) & 0xFF, 2) + "," +
                    HexText(unsigned(r.indirectData) & 0xFF, 2) + ")  ";
        line += "; " + captions(s);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> BitMapLines(const PanelConfig& config, const std::string& caption,
                                     int defaultAddress) {
    std::vector<std::string> lines{title(caption)};
    // One byte per full index, 256 pages of 256 registers; fields on the same register merge by
    // OR. Bits 7:4 at index 0x10A5 set 0xF0 on page 10, row A0, column 5.
    std::vector<unsigned char> map(65536, 0);
    for (const stEditComp& s : config.comp) {
        if (!s.inUse || !s.hasRegister || s.reg.address != defaultAddress)
            continue;
        for (const Field& f : s.reg.fields)
            if (f.used() && f.index <= 0xFFFF)
                for (int b = f.low; b <= f.high; ++b)
                    map[std::size_t(f.index)] |= static_cast<unsigned char>(1u << b);
    }
    for (int page = 0; page < 256; ++page) {
        bool any = false;
        for (int i = 0; i < 256 && !any; ++i)
            any = map[std::size_t(page * 256 + i)] != 0;
        if (!any)
            continue;
        lines.push_back("");
        lines.push_back("<Page " + HexText(unsigned(page), 2) + ">");
        std::string header = "       ";
        for (int c = 0; c < 16; ++c)
            header += HexText(unsigned(c), 2) + "       ";
        lines.push_back(header);
        std::string row;
        for (int i = 0; i < 256; ++i) {
            const unsigned char byte = map[std::size_t(page * 256 + i)];
            for (int b = 7; b >= 0; --b)
                row.push_back((byte >> b) & 1 ? '1' : '-');
            row.push_back(' ');
            // A row is complete at its 16th byte: at i = 0xAF the label is i - 15, that is A0.
            if (i % 16 == 15) {
                lines.push_back(HexText(unsigned(i - 15), 2) + ": " + row);
                row.clear();
            }
        }
    }
    return lines;
}

PanelUsedMap BuildUsedMap(const PanelConfig& config) {
    PanelUsedMap map;
    map.deviceAddress = config.devices[0].address;
    for (const stEditComp& s : config.comp) {
        if (!listed(s) || s.reg.device != 0)
            continue;
        for (const Field& f : s.reg.fields) {
            if (!f.used() || f.index >= kUsedMapSize)
                continue;
            const std::size_t i = std::size_t(f.index);
            map.used[i] = true;
            // The first caption opens the comment and later ones follow a comma: a register used
            // by Gain and Mute gets "  ; Gain, Mute".
            map.comment[i] += map.comment[i].empty() ? "  ; " : ", ";
            map.comment[i] += captions(s);
        }
    }
    return map;
}

} // namespace zu::panels
