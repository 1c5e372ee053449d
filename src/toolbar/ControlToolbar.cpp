/*
 * Keeps the toolbar entries in a vector whose order is the visual order, and addresses them from
 * outside by tag. Every operation turns a tag into an index with positionOf() at the moment of
 * use, because indexes shift with each insertion, removal or move. Adding, freeing, moving and
 * relinking report through changed(); ClearToolbar() and load() don't call projectChanged.
 */
#include "toolbar/ControlToolbar.h"

#include <algorithm>

namespace zu {

std::optional<int> ControlToolbar::add(stCustomCtrl entry, std::optional<int> after) {
    if (m_count >= kMaxEntries)
        return std::nullopt;
    // The tag is the number of additions so far. FreeEntry() doesn't lower m_count, so a freed tag
    // is not given out again before ClearToolbar().
    entry.tag = m_count++;
    // An unknown tag gives -1 and puts the entry at the end, just as no tag does.
    const int at = after ? positionOf(*after) : -1;
    if (at < 0)
        m_entries.push_back(entry);
    else
        m_entries.insert(m_entries.begin() + at + 1, entry);
    changed();
    return entry.tag;
}

std::optional<int> ControlToolbar::AddControlEntry(const std::string& path,
                                                   std::optional<int> after) {
    stCustomCtrl e;
    e.path = path;
    return add(e, after);
}

std::optional<int> ControlToolbar::AddSeparatorEntry(std::optional<int> after) {
    stCustomCtrl e;
    e.separator = true;
    return add(e, after);
}

bool ControlToolbar::FreeEntry(int tag) {
    const int at = positionOf(tag);
    if (at < 0)
        return false;
    m_entries.erase(m_entries.begin() + at);
    selected.reset();
    changed();
    return true;
}

void ControlToolbar::ClearToolbar() {
    m_entries.clear();
    m_count = 0;
    selected.reset();
    dragging = false;
}

// The pointer goes into m_entries, so adding, removing or moving an entry can make it invalid.
stCustomCtrl* ControlToolbar::FindEntryByTag(int tag) {
    const int at = positionOf(tag);
    return at < 0 ? nullptr : &m_entries[std::size_t(at)];
}

const stCustomCtrl* ControlToolbar::FindEntryByTag(int tag) const {
    const int at = positionOf(tag);
    return at < 0 ? nullptr : &m_entries[std::size_t(at)];
}

int ControlToolbar::positionOf(int tag) const {
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].tag == tag)
            return int(i);
    return -1;
}

bool ControlToolbar::DropOnEntry(int dragged, int target, int x, int targetWidth) {
    const int from = positionOf(dragged);
    if (from < 0 || positionOf(target) < 0)
        return false;
    // Dropping an entry on itself succeeds but changes nothing, so the project isn't notified.
    if (dragged == target)
        return true;
    const stCustomCtrl moving = m_entries[std::size_t(from)];
    m_entries.erase(m_entries.begin() + from);
    // Looked up after the erase, which may have shifted the target. With A B C, A dropped on the
    // right half of C: B C remain, C is at 1, to becomes 2, and the result is B C A.
    int to = positionOf(target);
    if (2 * x >= targetWidth)
        ++to;
    m_entries.insert(m_entries.begin() + to, moving);
    changed();
    return true;
}

bool ControlToolbar::DropAtEnd(int dragged) {
    const int from = positionOf(dragged);
    if (from < 0)
        return false;
    const stCustomCtrl moving = m_entries[std::size_t(from)];
    m_entries.erase(m_entries.begin() + from);
    m_entries.push_back(moving);
    changed();
    return true;
}

bool ControlToolbar::ChangeFileLink(int tag, const std::string& path) {
    stCustomCtrl* e = FindEntryByTag(tag);
    if (!e || e->separator)
        return false;
    e->path = path;
    e->panelOpen = false;
    changed();
    return true;
}

std::vector<ToolbarEntry> ControlToolbar::projectEntries() const {
    std::vector<ToolbarEntry> out;
    for (const stCustomCtrl& e : m_entries)
        out.push_back(ToolbarEntry{e.separator, e.path});
    return out;
}

void ControlToolbar::load(const std::vector<ToolbarEntry>& entries) {
    ClearToolbar();
    // The callback is set aside while the entries are added, so that loading a project doesn't
    // report it as changed.
    auto notify = std::move(projectChanged);
    projectChanged = nullptr;
    for (const ToolbarEntry& e : entries) {
        if (e.separator)
            AddSeparatorEntry();
        else
            AddControlEntry(e.path);
    }
    projectChanged = std::move(notify);
}

} // namespace zu
