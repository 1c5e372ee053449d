#pragma once
// The control-window toolbar's entries: control buttons that open panels and
// separators, in the order the toolbar shows them, with the rules for adding,
// deleting and moving them. The main window renders the list as buttons and
// "Window" menu items; the project file stores it in this order.
//
// The toolbar of the original arranged buttons by pixel position; here the
// order itself is the model, which keeps the same rules: a new entry goes
// right after the selected one (or at the end), a button dropped on the left
// half of another goes before it and on the right half after it.
//
// UI thread only.
#include "project/ProjectFile.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zu {

struct stCustomCtrl {
    int tag = 0; // unique until the list is emptied
    bool separator = false;
    std::string path;       // configuration file; empty for a separator
    bool panelOpen = false; // the entry's panel window exists
};

class ControlToolbar {
  public:
    static constexpr int kMaxEntries = 256;

    // Adds after the entry with tag after (none: at the end). None when the
    // entry count is used up (256 additions since the list was emptied).
    std::optional<int> AddControlEntry(const std::string& path, std::optional<int> after = {});
    std::optional<int> AddSeparatorEntry(std::optional<int> after = {});
    // Removes the entry; clears the selection. False for an unknown tag.
    bool FreeEntry(int tag);
    // Empties the list; the entry count starts again at 0.
    void ClearToolbar();

    stCustomCtrl* FindEntryByTag(int tag);
    const stCustomCtrl* FindEntryByTag(int tag) const;
    // Index in the visual order, or -1.
    int positionOf(int tag) const;

    // A dragged button dropped at x (0 .. width) on the target's button:
    // before the target on its left half, after it on its right half.
    bool DropOnEntry(int dragged, int target, int x, int targetWidth);
    // Dropped on the toolbar beyond the buttons: to the end.
    bool DropAtEnd(int dragged);

    // Change the configuration file of a control entry.
    bool ChangeFileLink(int tag, const std::string& path);

    const std::vector<stCustomCtrl>& entries() const { return m_entries; }
    int entryCount() const { return m_count; }

    // The project file's list, in visual order.
    std::vector<ToolbarEntry> projectEntries() const;
    // Rebuilds from a project: empties the list, then adds each at the end.
    void load(const std::vector<ToolbarEntry>& entries);

    std::optional<int> selected; // the entry a context-menu command acts on
    bool dragging = false;

    // Called whenever the list changes in a way the project stores.
    std::function<void()> projectChanged;

  private:
    std::optional<int> add(stCustomCtrl entry, std::optional<int> after);
    void changed() {
        if (projectChanged)
            projectChanged();
    }

    std::vector<stCustomCtrl> m_entries; // visual order
    int m_count = 0;
};

} // namespace zu
