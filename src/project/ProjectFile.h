#pragma once
// The project file: everything a user sets up for one board, its reader and
// its writer. Plain data and file I/O only; the main window applies the data
// to its widgets (font, geometry, toolbar, merge window) and opens the port.
//
// Numbers are stored as read, without range checks: negative delays, page
// bits above 7, bank types other than 0/1, a QM70xx index past the chip list
// all come through as they are. Callers must check a value before using it
// as an array index or a count.
#include <array>
#include <string>
#include <vector>

#include "board/Settings.h"
#include "project/ProjectPaths.h"
#include "project/ProjectState.h"

namespace zu {

// Most toolbar entries a project file holds; reading stops at the entry past it.
inline constexpr int kMaxProjectToolbarEntries = 256;
inline constexpr int kRegisterTableFiles = 8;
inline constexpr int kBanks = 8;

struct ToolbarEntry {
    bool separator = false;
    std::string path; // configuration file of a control entry; empty for a separator

    bool operator==(const ToolbarEntry&) const = default;
};

struct ProjectData {
    LinkSettings link;

    // Indirect-access settings: read and written back, not used otherwise.
    int IncludeIndirect = 0;
    int I2CAddress_i = 136;
    int IndirectIndexPort = 197;
    int IndirectDataPort = 198;

    int QM70xx = 0; // chip index of the gamma editor

    // The eight register table definition files as stored (see
    // StoredDefinitionPath) and their valid flags.
    std::array<std::string, kRegisterTableFiles> formatRegisterTable{};
    std::array<int, kRegisterTableFiles> enFormatRegisterTable{};
    std::string FormatDownloadable; // reference file of Save Registers
    std::string CustomControl;      // read and written back, not used otherwise

    // Main window geometry. The window's own values are filled in by the
    // main window before a save; these start values only matter for a
    // project read before any window exists.
    int FormWidth = 800;
    int FormHeight = 600;
    int FormLeft = 50;
    int FormTop = 50;

    std::string FontName = "Courier New";
    // Points. 9 pt is the 12-pixel terminal font at the usual 96 dpi.
    int FontSize = 9;
    int ToolBarPosition = 0; // non-zero: toolbar at the left

    // Merge window settings, bank k stored under key number k + 1.
    std::array<int, kBanks> BankEn{};
    std::array<std::string, kBanks> BankStart{"000000", "010000", "020000", "030000",
                                              "040000", "050000", "060000", "070000"};
    std::array<int, kBanks> BankType{}; // 0 Hex, 1 Bin
    std::array<std::string, kBanks> BankFileName{};
    int BankSaveEn = 0;
    int BankSaveType = 0; // 0 Hex, 1 Bin
    std::string BankOutputFileName;

    // The register watch: interval in ms, plot window in s, the items as
    // written. Stored only when they differ from these start values.
    int WatchInterval = 200;
    int WatchWindow = 60;
    std::vector<std::string> watchItems;

    // Toolbar entries in visual order. Paths as the toolbar holds them:
    // resolved at load, possibly shortened at save.
    std::vector<ToolbarEntry> toolbar;
};

// Equal in every value the project file stores, toolbar included.
bool operator==(const ProjectData& a, const ProjectData& b);

enum class ProjectLoadResult {
    Ok,
    CannotOpen,  // no message from the loader
    Empty,       // the file has no first line; failure, no message
    NotAProject, // the caller shows NotAProjectMessage(path)
};

// Reads the project file at path into data. Values whose keys the file lacks
// keep what data held before; the toolbar entries alone are rebuilt from the
// file (a file without entries empties the toolbar). A "[Config]=" path
// without a drive part (HasDrivePart) is prefixed with projectFolder, which
// the caller passes as FolderOf(path). If IncludePage ends up 0, TotalPage
// becomes 1.
//
// Number syntax follows the C scanf conversions: decimal "%d", hexadecimal
// "%x" (leading white space, a sign, an optional 0x, up to the first
// non-digit); a value that does not parse keeps the previous value. Decimal
// values beyond the int range saturate; hexadecimal ones are taken modulo
// 2^32 like an unsigned int, saturating at 0xFFFFFFFF. "[Port]=" takes the
// first word; other texts take the rest of the line after the key with
// trailing blanks and tabs removed (a comment after a ';' is already gone).
//
// On any result but Ok, data is left exactly as it was.
ProjectLoadResult ReadProjectFile(const std::string& path, ProjectData& data,
                                  const std::string& projectFolder);

// Writes data to path in the project layout with CR LF line ends. At most
// kMaxProjectToolbarEntries toolbar entries are written; a control entry's
// path that starts with projectFolder is shortened to the part after it
// (ShortenedToolbarPath), and after a successful write the entry in data
// keeps the shortened path.
//
// The file is written to a temporary file in the same folder and renamed
// into place, so a failed save leaves the previous file as it was. Line
// breaks and NULs inside text values are dropped so that one value cannot
// break the layout. Returns false on failure with a reason in *error (if
// given); the caller shows CannotOpenFileMessage(path).
bool WriteProjectFile(const std::string& path, ProjectData& data, const std::string& projectFolder,
                      std::string* error = nullptr);

} // namespace zu
