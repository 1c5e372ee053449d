#pragma once
// What the register watch reads: a register of a device, optionally on a page
// and narrowed to a bit field, written as the panels write a field
// ("88:10", "88:1a5" for page 1 register A5, "8a:13[7:4]"), or a panel
// component with up to four fields.
#include <optional>
#include <string>
#include <vector>

namespace zu {

struct LinkSettings;
namespace panels {
struct stReg;
struct DeviceSlot;
class PanelEngine;
} // namespace panels

struct WatchField {
    int index = 0; // page x 256 + register
    int high = 7;
    int low = 0;
    int page() const { return index / 256; }
    int reg() const { return index % 256; }
    int width() const { return high - low + 1; }
};

// How a device's page is chosen: the page number goes into bits high..low of
// register reg, the other bits kept. reg -1: the device has no pages.
struct WatchPageSelect {
    int reg = -1;
    int high = 7;
    int low = 0;
    bool paged() const { return reg >= 0; }
    int pageOf(int value) const;
    int selectValue(int page, int oldValue) const;
};

struct WatchItem {
    std::string text; // as the user wrote it: the CSV header and the legend
    // A panel component's panel: its configuration file as the toolbar
    // entry names it; empty for a register item.
    std::string panel;
    int device = 0x88;
    std::vector<WatchField> fields; // field 1 most significant
    WatchPageSelect pageSelect;

    // The item's value from its registers' values, field by field.
    long long assemble(const std::vector<int>& registerValues) const;
    int bits() const;
};

// Parses "DD:RRR[H:L]": device and full index in hexadecimal (the index
// above FF names page and register, 1a5 = page 1 register a5), an optional
// bit field in decimal. The Default Device is paged as the project says;
// another device has no pages known, so a page above 0 is refused. Empty
// on success, else why.
std::string ParseWatchItem(const std::string& text, const LinkSettings& settings, WatchItem& out);

// The text of a register item: "88:10", "88:1a5"; the field only when it
// is not the whole byte ("8a:13[7:4]").
std::string WatchItemText(int device, int fullIndex, int high = 7, int low = 0);

// A panel component as a watch item: its fields and its device's page
// register (written whole, as the panel does). Empty on success, else why.
std::string WatchItemFromComponent(const std::string& label, const panels::stReg& reg,
                                   const panels::DeviceSlot& device, WatchItem& out);

// A component of a loaded panel by the label it shows or "#N".
std::string WatchItemFromPanel(const std::string& name, const panels::PanelEngine& panel,
                               WatchItem& out);

// The project's form of an item (after "[WatchItem]="): a register item as
// written; a panel component as "<panel PATH>LABEL", PATH its panel's
// configuration file.
std::string WatchItemProjectText(const WatchItem& item);
// A panel component's project form split into its panel and label; false
// for anything else (a register item).
bool SplitPanelItemText(const std::string& text, std::string& panel, std::string& label);

} // namespace zu
