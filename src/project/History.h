#pragma once
// The project history: the last eight projects, most recent first, kept
// between runs in the settings file "QM_Dadadari2.ini" beside the program.
//
// Pure data and file I/O. The main window turns menuItems() into File-menu
// actions after its fixed items and rebuilds them after every change.
// UI thread only.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zu {

inline constexpr int kHistorySlots = 8;
inline constexpr std::string_view kSettingsFileName = "QM_Dadadari2.ini";

// programFolder (with its trailing separator) + the settings file name.
std::string SettingsFilePath(std::string_view programFolder);

// One File-menu item of the history.
struct HistoryMenuItem {
    int slot = 0;
    std::string caption;   // the project file's name without extension
    std::string hint;      // "$" + '"' + path + '"': the hint bar shows the quoted path
    int tag = 0;           // the slot number
    bool hasAction = true; // a click opens the slot's project
    bool checked = false;  // slot 0 after a rebuild (a project was loaded or saved)
};

class ProjectHistory {
  public:
    // Number of filled slots; filled slots are always at the front. A slot
    // read from an empty line is filled (with an empty path).
    int count() const { return m_count; }
    // Path of a filled slot; empty for an unfilled or out-of-range slot.
    const std::string& path(int slot) const;

    // True once AddToHistory has rebuilt the menu. Until then no item is
    // ticked (no project of the list has been loaded).
    bool rebuilt() const { return m_rebuilt; }

    // A successful project load or Save As: exact, case-sensitive match. A
    // path found in slot n moves to slot 0 and slots 0..n-1 move down; a new
    // path pushes every entry down (slot 7 leaves) and takes slot 0. Then
    // the menu counts as rebuilt.
    void AddToHistory(const std::string& path);

    // Reads the settings file: every line read by ReadTextLine with ';'
    // comments cut, also an empty one, fills the next slot, at most eight
    // (a line longer than the reader's limit comes back as two lines). Starts
    // from an empty, not rebuilt history. Returns false when the file cannot
    // be opened, which leaves the history empty. After reading, slot 0 (if
    // filled) names the project to open.
    bool Read(const std::string& settingsPath);

    // Creates the settings file anew: the path of each filled slot from slot
    // 0 on, each followed by CR LF. CR, LF and NUL inside a path are dropped
    // so one entry cannot become two. Written through a temporary file that
    // is renamed into place, so a failure leaves the old file as it was.
    // Returns false on failure; the caller shows nothing.
    bool Write(const std::string& settingsPath) const;

    // The File-menu items of the filled slots, in slot order.
    std::vector<HistoryMenuItem> menuItems() const;

  private:
    std::array<std::string, kHistorySlots> m_paths{};
    int m_count = 0;
    bool m_rebuilt = false;
};

// The hint of a history item: "$" + '"' + path + '"'.
std::string HistoryHint(std::string_view path);

} // namespace zu
