/*
 * Loads, saves and compares projects kept as text lines of a key followed by its value. FieldsOf
 * pairs the keys with pointers into a ProjectData, and all three operations walk that table, so a
 * key added there reaches each of them. Watch lines and toolbar entries vary in number and have
 * their own code beside the table. Loading parses into a copy that replaces the caller's data at
 * the end; saving builds the whole text in memory before it touches the file.
 */
#include "project/ProjectFile.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "board/AtomicFile.h"
#include "board/Numbers.h"
#include "board/TextUtil.h"
#include "project/ProjectTexts.h"

namespace zu {

namespace {

namespace fs = std::filesystem;
namespace key = projectkey;

// How a value is written; reading follows from it (Dec and Flag read
// decimal, Hex2 and Hex read hexadecimal, Word the first word, Text the rest
// of the line).
enum class Kind { Dec, Flag, Hex2, Hex, Word, Text };
// What the writer puts after a value's line.
enum class After { Nothing, Blank, BlankRule };

// One of the two pointers is set: number for Dec, Flag, Hex2 and Hex, text for Word and Text.
// Apply and Format pick the pointer by kind and use it without a null test, so kind and pointer
// must agree.
struct Field {
    std::string_view key;
    Kind kind;
    int* number = nullptr;
    std::string* text = nullptr;
    After after = After::Nothing;
};

// The key table in file order, which is also the order the reader tries the
// keys in. Pointers go into d, so the table lives no longer than d.
std::vector<Field> FieldsOf(ProjectData& d) {
    std::vector<Field> f;
    // num and txt leave the unused pointer null, which is how operator== tells numbers from texts.
    auto num = [&f](std::string_view k, Kind kind, int& v, After a = After::Nothing) {
        f.push_back({k, kind, &v, nullptr, a});
    };
    auto txt = [&f](std::string_view k, Kind kind, std::string& v, After a = After::Nothing) {
        f.push_back({k, kind, nullptr, &v, a});
    };
    LinkSettings& l = d.link;
    num(key::ConnectType, Kind::Dec, l.ConnectType);
    num(key::BaudRate, Kind::Dec, l.BaudRate);
    txt(key::Port, Kind::Word, l.Port);
    num(key::CharDelay, Kind::Dec, l.CharDelay);
    num(key::LineDelay, Kind::Dec, l.LineDelay);
    num(key::DisplayDebugString, Kind::Dec, l.DisplayDebugString, After::Blank);
    num(key::I2CAddress, Kind::Hex2, l.I2CAddress);
    num(key::IncludePage, Kind::Dec, l.IncludePage);
    // Stored in hexadecimal: 10 in the file means 16.
    num(key::TotalPage, Kind::Hex, l.TotalPage);
    num(key::PageIndex, Kind::Hex2, l.PageIndex);
    num(key::PageIndexS, Kind::Dec, l.PageIndexS);
    num(key::PageIndexE, Kind::Dec, l.PageIndexE, After::Blank);
    num(key::IncludeIndirect, Kind::Dec, d.IncludeIndirect);
    // Stored in decimal, unlike I2CAddress above. Changing a kind changes how existing files are
    // read.
    num(key::I2CAddress_i, Kind::Dec, d.I2CAddress_i);
    num(key::IndirectIndexPort, Kind::Dec, d.IndirectIndexPort);
    num(key::IndirectDataPort, Kind::Dec, d.IndirectDataPort, After::Blank);
    num(key::QM70xx, Kind::Dec, d.QM70xx, After::Blank);
    // Each array is written as a block of its own, first the table names and then their enable
    // values, rather than in pairs.
    for (int i = 0; i < kRegisterTableFiles; ++i)
        txt(key::FormatRegisterTable[i], Kind::Text, d.formatRegisterTable[i]);
    for (int i = 0; i < kRegisterTableFiles; ++i)
        num(key::EnFormatRegisterTable[i], Kind::Dec, d.enFormatRegisterTable[i]);
    txt(key::FormatDownloadable, Kind::Text, d.FormatDownloadable);
    txt(key::CustomControl, Kind::Text, d.CustomControl, After::Blank);
    num(key::FormWidth, Kind::Dec, d.FormWidth);
    num(key::FormHeight, Kind::Dec, d.FormHeight);
    num(key::FormLeft, Kind::Dec, d.FormLeft);
    num(key::FormTop, Kind::Dec, d.FormTop, After::Blank);
    txt(key::FontName, Kind::Text, d.FontName);
    num(key::FontSize, Kind::Dec, d.FontSize);
    num(key::ToolBarPosition, Kind::Flag, d.ToolBarPosition, After::BlankRule);
    for (int i = 0; i < kBanks; ++i)
        num(key::BankEn[i], Kind::Flag, d.BankEn[i]);
    for (int i = 0; i < kBanks; ++i)
        txt(key::BankStart[i], Kind::Text, d.BankStart[i]);
    for (int i = 0; i < kBanks; ++i)
        num(key::BankType[i], Kind::Dec, d.BankType[i]);
    for (int i = 0; i < kBanks; ++i)
        txt(key::BankFileName[i], Kind::Text, d.BankFileName[i]);
    num(key::BankSaveEn, Kind::Flag, d.BankSaveEn);
    num(key::BankSaveType, Kind::Dec, d.BankSaveType);
    txt(key::BankOutputFileName, Kind::Text, d.BankOutputFileName, After::BlankRule);
    return f;
}

// Skips leading white space and stops at the next, so "  COM3 x" gives "COM3". No word at all
// gives nullopt, which lets Apply keep the old value.
std::optional<std::string> FirstWord(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsCSpace(s[i]))
        ++i;
    std::size_t end = i;
    while (end < s.size() && !IsCSpace(s[end]))
        ++end;
    if (end == i)
        return std::nullopt;
    return std::string(s.substr(i, end - i));
}

// Cuts blanks and tabs at the end only; leading ones stay part of the value.
std::string RestOfLine(std::string_view s) {
    std::size_t end = s.size();
    while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\t'))
        --end;
    return std::string(s.substr(0, end));
}

// A number or word that cannot be read leaves the target as it was. Text is assigned in every
// case, so a key with nothing after it clears its string.
void Apply(const Field& f, std::string_view value) {
    switch (f.kind) {
    case Kind::Dec:
    case Kind::Flag:
        if (auto v = ReadScanfDecimal(value))
            *f.number = *v;
        break;
    case Kind::Hex2:
    case Kind::Hex:
        if (auto v = ReadScanfHex(value))
            *f.number = *v;
        break;
    case Kind::Word:
        if (auto w = FirstWord(value))
            *f.text = std::move(*w);
        break;
    case Kind::Text:
        *f.text = RestOfLine(value);
        break;
    }
}

// A value as the writer puts it.
std::string Format(const Field& f) {
    // The longest int, -2147483648, takes 11 characters and a NUL.
    char buf[16];
    switch (f.kind) {
    case Kind::Dec:
        std::snprintf(buf, sizeof buf, "%d", *f.number);
        return buf;
    case Kind::Flag:
        // Any nonzero number is written as 1, so a flag of 5 comes back as 1 after a save and
        // load.
        return *f.number != 0 ? "1" : "0";
    case Kind::Hex2:
        return HexText(static_cast<unsigned>(*f.number), 2);
    case Kind::Hex:
        return HexText(static_cast<unsigned>(*f.number), 1);
    case Kind::Word:
    case Kind::Text:
        break;
    }
    // Line ends or a NUL inside a value would end the line early on reading
    // and shift every key after it.
    std::string out;
    out.reserve(f.text->size());
    for (char c : *f.text) {
        if (c != '\r' && c != '\n' && c != '\0')
            out += c;
    }
    return out;
}

void AppendLine(std::string& out, std::string_view line) {
    out += line;
    out += "\r\n";
}

// Callers may pass null when they do not want the reason.
void SetError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

} // namespace

// The watch's lines stand before the toolbar entries, as their own group,
// and only in projects that use the watch: other files stay as they were.
static void WriteWatchLines(std::string& out, const ProjectData& d) {
    // One item, or an interval or window other than these numbers, is enough to write the whole
    // group.
    if (d.watchItems.empty() && d.WatchInterval == 200 && d.WatchWindow == 60)
        return;
    AppendLine(out, std::string(key::WatchInterval) + std::to_string(d.WatchInterval));
    AppendLine(out, std::string(key::WatchWindow) + std::to_string(d.WatchWindow));
    for (const std::string& item : d.watchItems) {
        std::string line(key::WatchItem);
        for (char c : item)
            if (c != '\r' && c != '\n' && c != '\0')
                line += c;
        AppendLine(out, line);
    }
    // Closes the group the way After::BlankRule does for table fields.
    AppendLine(out, "");
    AppendLine(out, key::GroupRule);
}

// Returns true when the line holds a watch key, even if its value is unusable, so the caller does
// not go on to try it as a toolbar entry. An empty item is dropped.
static bool ReadWatchLine(std::string_view line, ProjectData& d) {
    if (auto pos = FindAfter(line, key::WatchItem)) {
        const std::string item = RestOfLine(line.substr(*pos));
        if (!item.empty())
            d.watchItems.push_back(item);
        return true;
    }
    // The pairs hold pointers into d, so writing through the copied v still changes d. An
    // unreadable number keeps the former value.
    for (auto [k, v] : {std::pair{key::WatchInterval, &d.WatchInterval},
                        std::pair{key::WatchWindow, &d.WatchWindow}})
        if (auto pos = FindAfter(line, k)) {
            if (auto n = ReadScanfDecimal(line.substr(*pos)))
                *v = *n;
            return true;
        }
    return false;
}

bool operator==(const ProjectData& a, const ProjectData& b) {
    // These members are not in the key table and need their own comparison; a new member outside
    // the table must be added here too.
    if (a.toolbar != b.toolbar || a.watchItems != b.watchItems ||
        a.WatchInterval != b.WatchInterval || a.WatchWindow != b.WatchWindow)
        return false;
    // Compare through the key table: it holds every stored value, and the
    // table is only read here.
    ProjectData& ma = const_cast<ProjectData&>(a);
    ProjectData& mb = const_cast<ProjectData&>(b);
    const std::vector<Field> fa = FieldsOf(ma);
    const std::vector<Field> fb = FieldsOf(mb);
    // Both tables come from FieldsOf, so they have equal length and index i is the same key in
    // both. Values are compared as held, not as written: flags of 1 and 2 differ here although
    // both are saved as 1.
    for (std::size_t i = 0; i < fa.size(); ++i) {
        if (fa[i].number && *fa[i].number != *fb[i].number)
            return false;
        if (fa[i].text && *fa[i].text != *fb[i].text)
            return false;
    }
    return true;
}

// A folder or a failed open gives CannotOpen, a file without a single line gives Empty, and a
// first line without the header gives NotAProject. In each of these cases data is untouched.
ProjectLoadResult ReadProjectFile(const std::string& path, ProjectData& data,
                                  const std::string& projectFolder) {
    std::error_code ec;
    // A folder opens as a stream on some systems but is never a project.
    if (fs::is_directory(path, ec))
        return ProjectLoadResult::CannotOpen;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ProjectLoadResult::CannotOpen;

    std::string line;
    if (ReadTextLine(in, line, true) < 0)
        return ProjectLoadResult::Empty;
    if (!FindAfter(line, kProjectHeader))
        return ProjectLoadResult::NotAProject;

    // Parse into a copy so that nothing of data changes unless the load
    // succeeds as a whole.
    ProjectData next = data;
    // Both lists are appended to below, so entries copied from data would otherwise stay in front
    // of the loaded ones. The other members are not reset: a key missing from the file keeps the
    // value data had before the call.
    next.toolbar.clear();
    next.watchItems.clear();
    // Must be built from next, since Apply writes through these pointers.
    const std::vector<Field> fields = FieldsOf(next);
    int entryCount = 0;
    while (ReadTextLine(in, line, true) >= 0) {
        bool matched = false;
        // The first key that matches takes the line, so table order decides if a line could match
        // two keys. Watch keys and then toolbar keys are tried only when no table key matches.
        for (const Field& f : fields) {
            if (auto pos = FindAfter(line, f.key)) {
                Apply(f, std::string_view(line).substr(*pos));
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        if (ReadWatchLine(line, next))
            continue;

        // Tested before the config key, so a line that matches both counts as a separator.
        const bool separator = FindAfter(line, key::Separator).has_value();
        std::optional<std::size_t> config;
        if (!separator)
            config = FindAfter(line, key::Config);
        if (!separator && !config)
            continue;
        // Separators count towards the limit as well. The first entry beyond it ends the loop, so
        // table keys further down are not read either.
        if (++entryCount > kMaxProjectToolbarEntries)
            break; // the rest of the file is ignored
        if (separator) {
            next.toolbar.push_back({true, {}});
        } else {
            const std::string stored = RestOfLine(std::string_view(line).substr(*config));
            // The counterpart of the shortening in WriteProjectFile: the stored path is resolved
            // against the project folder.
            next.toolbar.push_back({false, ResolveAgainst(projectFolder, stored)});
        }
    }

    // Done after the loop so that it overrides whatever total the file gave, wherever its line
    // stood.
    if (next.link.IncludePage == 0)
        next.link.TotalPage = 1;
    // From here on the pointers in fields must not be used, as they lead into the moved-from copy.
    data = std::move(next);
    return ProjectLoadResult::Ok;
}

// data is not const because a successful save replaces its toolbar paths with the shortened ones.
// On failure it stays unchanged, and error, if given, receives a reason when the path is a folder.
bool WriteProjectFile(const std::string& path, ProjectData& data, const std::string& projectFolder,
                      std::string* error) {
    std::string out;
    AppendLine(out, kProjectHeader);
    AppendLine(out, "");
    for (const Field& f : FieldsOf(data)) {
        std::string line(f.key);
        line += Format(f);
        AppendLine(out, line);
        // Blank and BlankRule both put an empty line here; only BlankRule adds the rule after it.
        if (f.after != After::Nothing)
            AppendLine(out, "");
        if (f.after == After::BlankRule)
            AppendLine(out, key::GroupRule);
    }

    WriteWatchLines(out, data);

    // Shortened paths reach data only when the file is in place.
    std::vector<ToolbarEntry> entries = data.toolbar;
    // The same limit as in ReadProjectFile. Only the copy is cut, so surplus entries stay in data
    // but do not reach the file.
    if (entries.size() > static_cast<std::size_t>(kMaxProjectToolbarEntries))
        entries.resize(kMaxProjectToolbarEntries);
    for (ToolbarEntry& e : entries) {
        if (e.separator) {
            AppendLine(out, key::Separator);
            continue;
        }
        e.path = ShortenedToolbarPath(e.path, projectFolder);
        std::string line(key::Config);
        for (char c : e.path) {
            if (c != '\r' && c != '\n' && c != '\0')
                line += c;
        }
        AppendLine(out, line);
    }

    std::error_code ec;
    const fs::file_status existing = fs::status(path, ec);
    // A failed status query counts as not existing, which leaves the outcome to the write itself.
    const bool exists = !ec && fs::exists(existing);
    if (exists && fs::is_directory(existing)) {
        SetError(error, "is a folder");
        return false;
    }
    // A read-only project stays as it is: the writer refuses it.
    if (!WriteFileAtomic(path, out, error))
        return false;

    // Runs over entries because that list may be shorter than data.toolbar after the cut. Both
    // have the same order, so index i is the same entry; those past the limit keep their paths.
    for (std::size_t i = 0; i < entries.size(); ++i)
        data.toolbar[i].path = entries[i].path;
    return true;
}

} // namespace zu
