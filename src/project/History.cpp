/*
 * Keeps a most-recent-first list of project paths in memory and in a settings file with one path
 * per line. Read replaces the list, AddToHistory puts a path in front, Write saves the slots in
 * order, and menuItems describes them for a menu. The first m_count entries of m_paths are the
 * filled ones. m_rebuilt is reset by Read and set by AddToHistory, and decides whether slot 0 gets
 * its tick.
 */
#include "project/History.h"

#include "board/AtomicFile.h"
#include "board/TextUtil.h"
#include "project/ProjectPaths.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace zu {

std::string SettingsFilePath(std::string_view programFolder) {
    std::string p(programFolder);
    p += kSettingsFileName;
    return p;
}

std::string HistoryHint(std::string_view path) {
    std::string h = "$\"";
    h += path;
    h += '"';
    return h;
}

const std::string& ProjectHistory::path(int slot) const {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string kNone;
    if (slot < 0 || slot >= m_count)
        return kNone;
    return m_paths[static_cast<std::size_t>(slot)];
}

void ProjectHistory::AddToHistory(const std::string& path) {
    int found = -1;
    for (int i = 0; i < m_count; ++i) {
        if (m_paths[static_cast<std::size_t>(i)] == path) {
            found = i;
            break;
        }
    }
    // Found in slot n: slots 0..n-1 move down. Not found: slots 0..6 move
    // down and slot 7's entry leaves.
    int last = found;
    if (found < 0) {
        // last is the slot that gets overwritten first. With 3 entries a new path gives last = 3
        // and a count of 4; with all 8 filled, last = 7 and the count stays. A path found in slot
        // 2 leaves slots 3 and up alone.
        last = m_count < kHistorySlots ? m_count : kHistorySlots - 1;
        if (m_count < kHistorySlots)
            ++m_count;
    }
    for (int i = last; i > 0; --i)
        m_paths[static_cast<std::size_t>(i)] = std::move(m_paths[static_cast<std::size_t>(i - 1)]);
    m_paths[0] = path;
    m_rebuilt = true;
}

bool ProjectHistory::Read(const std::string& settingsPath) {
    m_paths.fill({});
    m_count = 0;
    m_rebuilt = false;
    std::ifstream in(settingsPath, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    // The count is tested first, so no line is read once the slots are full.
    while (m_count < kHistorySlots && ReadTextLine(in, line, true) >= 0)
        m_paths[static_cast<std::size_t>(m_count++)] = line;
    return true;
}

bool ProjectHistory::Write(const std::string& settingsPath) const {
    std::string out;
    for (int i = 0; i < m_count; ++i) {
        for (char c : m_paths[static_cast<std::size_t>(i)]) {
            if (c != '\r' && c != '\n' && c != '\0')
                out += c;
        }
        // An empty path still gets its line, so the later entries keep their slots on reading.
        out += "\r\n";
    }

    return WriteFileAtomic(settingsPath, out);
}

std::vector<HistoryMenuItem> ProjectHistory::menuItems() const {
    std::vector<HistoryMenuItem> items;
    items.reserve(static_cast<std::size_t>(m_count));
    for (int i = 0; i < m_count; ++i) {
        const std::string& p = m_paths[static_cast<std::size_t>(i)];
        HistoryMenuItem item;
        item.slot = i;
        item.caption = FileNameWithoutExtension(p);
        item.hint = HistoryHint(p);
        // Every item opens its project, also before the first load succeeded
        // (a dead menu item serves no one); the tick marks the project loaded.
        item.tag = i;
        item.hasAction = true;
        // After Read alone nothing is ticked, even though slot 0 may be filled.
        item.checked = m_rebuilt && i == 0;
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace zu
