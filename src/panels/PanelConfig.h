#pragma once
// A control panel's configuration file (".cfg", written by the panel editor)
// and what the reader builds from it: the device table, 512 component slots
// with the description of each control they hold, the window section and the
// icon. Plain data; the panel window turns the descriptions into widgets.
//
// The reader never trusts the file: out-of-range numbers, fields cut short,
// a trailing backslash, a short bitmap or too many components are reported
// in `messages` (one line each, with the file's line number) and the bad part
// is skipped; the rest of the file is still read.
#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace zu::panels {

inline constexpr int kSlots = 512;
inline constexpr int kDeviceSlots = 5;
inline constexpr int kFields = 4;
// Full indices (page x 256 + register) the panel can name: 256 pages.
inline constexpr int kMaxFullIndex = 0xFFFF;
// Files beyond this size are refused: a panel file is a few hundred KiB.
inline constexpr std::uintmax_t kMaxConfigBytes = 32u * 1024u * 1024u;

struct DeviceSlot {
    std::string name;
    int currentPage = -1;
    int address = -1;
    int pageRegister = -1; // -1: the device has no pages
};

struct Field {
    int index = -1; // page x 256 + register; -1 = unused
    int high = 7;
    int low = 0;
    bool used() const { return index >= 0; }
    int width() const { return used() ? high - low + 1 : 0; }
    std::uint32_t ones() const { return width() >= 32 ? 0xFFFFFFFFu : (1u << width()) - 1u; }
    int bitSpec() const { return high * 16 + low; }
};

// The register description of a component.
struct stReg {
    int device = 0;
    std::string preCommand;
    std::string postCommand;
    int address = 0;       // the device slot's address, resolved after the file is read
    int indirectAddr = -1; // above 0; "IndirectAddr=0x00" is direct access
    int indirectData = -1;
    std::array<Field, kFields> fields{};
    std::uint32_t mask = 1;
    int width = 0;

    bool indirect() const { return indirectAddr >= 0; }
    int usedFields() const;
};

struct Geometry {
    int left = 0, top = 0, width = -1, height = -1; // -1: the control's own size
};

struct FontDesc {
    std::string name; // empty: the window's font
    int size = 0;     // points; 0: the window's
    bool bold = false, italic = false, underline = false, strikeout = false;
    bool hasColor = false;
    std::uint32_t color = 0; // as in the file: blue in the high byte
};

struct ControlDesc {
    bool present = false;
    Geometry geo;
    FontDesc font;
    std::string caption;
    std::vector<std::string> items; // combo box and radio group
    int columns = 1;                // radio group
    std::string macro;              // macro button: macro or calculation text
    // The register description text as it stood when the section ended:
    // the device slot named and the rest of the "Index=0x" line. The address
    // goes in front when the hint is built, after the whole file is read.
    int descDevice = -1; // -1: no "Index=0x" line before it
    std::string descRest;
};

enum class Kind {
    Edit,
    Combo,
    Radio,
    UpDown,
    ScrollBar,
    Label,
    CheckBox,
    Bevel,
    StaticText,
    Grid,
    Button,
};
inline constexpr int kKinds = 11;

struct stEditComp {
    bool inUse = false;
    bool hasRegister = false;
    // A number of its register section was bad: the component keeps its
    // controls but has no address, so nothing is ever read or written for it.
    bool registerBroken = false;
    stReg reg;
    std::string hint; // "[Hint]="
    std::array<ControlDesc, kKinds> controls{};
    int line = 0;            // where the component starts in the file
    bool radioFocus = false; // its radio group has the keyboard focus

    ControlDesc& c(Kind k) { return controls[std::size_t(k)]; }
    const ControlDesc& c(Kind k) const { return controls[std::size_t(k)]; }
    bool has(Kind k) const { return c(k).present; }
    // An edit box with a macro button: its macro text is a calculation.
    bool calculated() const { return has(Kind::Edit) && has(Kind::Button); }
};

struct WindowDesc {
    std::string caption = "FmCustom";
    Geometry geo;
    FontDesc font;
};

struct LoadOptions {
    int chipSelection = 0; // project "[QM70xx]="; 11 is "(Zorbel2.2x)"
    int defaultAddress = 0x88;
    int defaultPageRegister = 0xFF; // -1 when the Default Device has no pages
};

struct PanelConfig {
    std::array<DeviceSlot, kDeviceSlots> devices{};
    std::vector<stEditComp> comp = std::vector<stEditComp>(kSlots);
    WindowDesc window;
    std::vector<std::uint8_t> icon; // the bitmap file bytes; empty: no icon
    int bevels = 0;                 // slots 0 .. bevels-1 hold the bevels
    int components = 0;             // slots read (bevels included)
    std::vector<std::string> messages;
};

inline constexpr int kChipSelectionZorbel22 = 11;

// Reads the file at path. False when it cannot be opened or is too large
// ("File Open Error...(" + path + ")" in messages); config then holds the
// preset devices only.
bool LoadConfiguration(const std::string& path, const LoadOptions& options, PanelConfig& config);
// Reads from a stream (tests, fuzzing).
void LoadConfigurationText(std::istream& in, const LoadOptions& options, PanelConfig& config);

// The hint of one control as the panel shows it.
std::string ControlHint(const PanelConfig& config, int slot, Kind kind);

// The icon part alone, for the toolbar: the bitmap file bytes, or empty.
// False when the file cannot be opened.
bool LoadConfigIconBytes(const std::string& path, std::vector<std::uint8_t>& bmp);

// A 16 x 16, 4-bit bitmap turned into the 318-byte icon file the panel window
// uses: the colour of the bottom-left pixel becomes transparent. Empty, with
// a reason, when the bitmap is not that.
std::vector<std::uint8_t> IconFromBitmap(const std::vector<std::uint8_t>& bmp, std::string* why);

// The file's name without folder and extension (the toolbar's hint and the
// Window menu's caption).
std::string ConfigBaseName(const std::string& path);

} // namespace zu::panels
