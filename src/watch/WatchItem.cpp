/*
 * Turns the ways of naming a watched register into a WatchItem: typed text such as "88:1a5", or a
 * component of a panel. An item holds a device, one or more bit fields and, for a paged device,
 * the register that selects the page. The Parse and From functions return an empty string on
 * success and an error text otherwise, and they write out only on success. Other functions join
 * the register values read into one number and convert items to and from project text.
 */
#include "watch/WatchItem.h"

#include "board/Numbers.h"
#include "board/Settings.h"
#include "board/TextUtil.h"
#include "panels/PanelConfig.h"
#include "panels/PanelEngine.h"
#include "regtable/PageField.h"

#include <cstdio>
#include <string_view>

namespace zu {

namespace {

// Hexadecimal digits only, at most four, no sign, no "0x".
std::optional<int> hexNumber(const std::string& s, std::size_t maxDigits) {
    if (s.size() > maxDigits)
        return std::nullopt;
    const auto v = ReadHex(s, 0xFFFF);
    if (!v)
        return std::nullopt;
    return static_cast<int>(*v);
}

std::optional<int> bitNumber(const std::string& s) {
    if (s.size() != 1 || s[0] < '0' || s[0] > '7')
        return std::nullopt;
    return s[0] - '0';
}

} // namespace

int WatchPageSelect::pageOf(int value) const {
    return PageBits{high, low}.pageOf(value);
}

// Masked to the eight bits that a register takes.
int WatchPageSelect::selectValue(int page, int oldValue) const {
    return PageBits{high, low}.selectValue(page, oldValue) & 0xFF;
}

// The first field ends up in the highest bits. Two fields of width 4 and 8, both from bit 0, with
// the values 0x0A and 0x5C give 0xA, then 0xA5C. It stops at the shorter of the two lists.
long long WatchItem::assemble(const std::vector<int>& registerValues) const {
    long long v = 0;
    for (std::size_t k = 0; k < fields.size() && k < registerValues.size(); ++k) {
        const WatchField& f = fields[k];
        const long long ones = (1LL << f.width()) - 1;
        v = (v << f.width()) | ((registerValues[k] >> f.low) & ones);
    }
    return v;
}

int WatchItem::bits() const {
    int n = 0;
    for (const WatchField& f : fields)
        n += f.width();
    return n;
}

// A full index holds the page above its low byte: 0x1a5 is page 1, register a5, and device 88
// gives "88:1a5". Index 16 gives "88:10". The bit range is added only when it isn't the whole
// register.
std::string WatchItemText(int device, int fullIndex, int high, int low) {
    char buf[32];
    if (fullIndex >= 256)
        std::snprintf(buf, sizeof buf, "%02x:%x%02x", device & 0xFF, fullIndex / 256,
                      fullIndex % 256);
    else
        std::snprintf(buf, sizeof buf, "%02x:%02x", device & 0xFF, fullIndex & 0xFF);
    std::string text = buf;
    if (high != 7 || low != 0)
        text += "[" + std::to_string(high) + ":" + std::to_string(low) + "]";
    return text;
}

std::string ParseWatchItem(const std::string& text, const LinkSettings& settings, WatchItem& out) {
    const std::string bad = "bad register " + text +
                            " (DEVICE:REGISTER[HIGH:LOW], e.g. 88:10, "
                            "88:1a5, 8a:13[7:4])";
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return bad;
    std::string rest = text.substr(colon + 1);
    WatchField field;
    // In "8a:13[7:4]" rest is "13[7:4]", with the bracket at 2, the colon at 4 and the closing
    // bracket at 6, which has to be the last character. A range of one bit such as [4:4] is
    // allowed, a reversed one is not.
    if (const auto open = rest.find('['); open != std::string::npos) {
        const auto close = rest.find(']', open);
        const auto sep = rest.find(':', open);
        if (close != rest.size() - 1 || sep == std::string::npos || sep > close)
            return bad;
        const auto high = bitNumber(rest.substr(open + 1, sep - open - 1));
        const auto low = bitNumber(rest.substr(sep + 1, close - sep - 1));
        if (!high || !low || *high < *low)
            return bad;
        field.high = *high;
        field.low = *low;
        rest = rest.substr(0, open);
    }
    const auto device = hexNumber(text.substr(0, colon), 2);
    const auto index = hexNumber(rest, 4);
    if (!device || !index)
        return bad;
    field.index = *index;
    WatchItem item;
    item.text = text;
    item.device = *device;
    item.fields = {field};
    // The page settings belong to the one device at I2CAddress. For another device, or with
    // IncludePage at 0, only registers on page 0 are accepted.
    const bool defaultDevice = *device == (settings.I2CAddress & 0xFF);
    if (defaultDevice && settings.IncludePage != 0) {
        item.pageSelect = {settings.PageIndex & 0xFF, settings.PageIndexS, settings.PageIndexE};
        if (field.page() >= settings.TotalPage)
            return "no page " + std::to_string(field.page()) + " on device " +
                   HexText(unsigned(*device)) + " (" + std::to_string(settings.TotalPage) +
                   " pages): " + text;
    } else if (field.page() > 0) {
        return "device " + HexText(unsigned(*device)) + " has no pages: " + text;
    }
    out = std::move(item);
    return {};
}

std::string WatchItemFromComponent(const std::string& label, const panels::stReg& reg,
                                   const panels::DeviceSlot& device, WatchItem& out) {
    if (reg.indirect())
        return label + " is reached through an index register and cannot be watched";
    if (reg.address < 0)
        return label + " has no device";
    WatchItem item;
    item.text = label;
    item.device = reg.address & 0xFF;
    for (const panels::Field& f : reg.fields)
        if (f.used())
            item.fields.push_back({f.index, f.high, f.low});
    if (item.fields.empty())
        return label + " has no register";
    if (device.pageRegister >= 0)
        item.pageSelect = {device.pageRegister & 0xFF, 7, 0};
    out = std::move(item);
    return {};
}

std::string WatchItemFromPanel(const std::string& name, const panels::PanelEngine& panel,
                               WatchItem& out) {
    const int slot = panel.findComponent(name);
    if (slot < 0)
        return "no component " + name + " in the panel";
    const panels::PanelConfig& cfg = panel.config();
    const panels::stEditComp& c = cfg.comp[std::size_t(slot)];
    if (!c.hasRegister)
        return name + " has no register";
    const int d = c.reg.device;
    // Stands in when the component's device number lies outside the table, so the array isn't read
    // out of bounds. It has to live as long as the reference that may be bound to it.
    const panels::DeviceSlot none;
    const panels::DeviceSlot& device =
        d >= 0 && d < panels::kDeviceSlots ? cfg.devices[std::size_t(d)] : none;
    return WatchItemFromComponent(name, c.reg, device, out);
}

namespace {
constexpr std::string_view kPanelOpen = "<panel ";
} // namespace

// An item from a panel is stored with the panel in front, as in "<panel main>Gain";
// SplitPanelItemText() takes it apart again.
std::string WatchItemProjectText(const WatchItem& item) {
    if (item.panel.empty())
        return item.text;
    return std::string(kPanelOpen) + item.panel + ">" + item.text;
}

bool SplitPanelItemText(const std::string& text, std::string& panel, std::string& label) {
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    if (text.rfind(kPanelOpen, 0) != 0)
        return false;
    // The first '>' ends the panel name; later ones belong to the label. An empty name or label
    // gives false, but with an empty label panel has already been overwritten.
    const std::size_t end = text.find('>', kPanelOpen.size());
    if (end == std::string::npos || end == kPanelOpen.size())
        return false;
    panel = text.substr(kPanelOpen.size(), end - kPanelOpen.size());
    label = text.substr(end + 1);
    return !label.empty();
}

} // namespace zu
