/*
 * Turns the register values of a panel into text in one of three formats and saves it to the
 * user's file or to a scratch file. SavePanelRegisters settles the path, has PanelText build the
 * whole text, writes it in one go and, if asked, reads the file back as lines for viewing. In all
 * formats a register counts only if the map marks it as used and its value has been read.
 */
#include "regtable/PanelRegisterSave.h"

#include "board/AtomicFile.h"
#include "board/Prompts.h"
#include "board/TextUtil.h"
#include "project/ProjectPaths.h"
#include "project/ProjectTexts.h"
#include "regtable/RegTableTexts.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace zu {

namespace {

constexpr const char* kEol = "\r\n";

// The format string must take two unsigned values and then an int, in that order. Output longer
// than 95 characters would be cut off.
std::string format(const char* f, unsigned a, unsigned b, int c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

// Keeps the low eight bits so that "%02X" gives exactly two digits: 300 prints as 2C and -1 as FF.
unsigned byte(int v) {
    return static_cast<unsigned>(v) & 0xFFu;
}

std::string pair(const char* f, int index, int value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, byte(index), byte(value));
    return buf;
}

// A file of our own in folder, created exclusively so that nothing of the
// user's is ever overwritten.
std::string createScratchFile(const std::string& folder) {
    namespace fs = std::filesystem;
    // The clock is mixed into the seed, so it still varies if random_device gives the same value
    // in each run.
    std::mt19937_64 rng{std::random_device{}() ^
                        std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count())};
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[40];
        // The mask keeps 48 bits, which fill the 12 hexadecimal digits of the name.
        std::snprintf(name, sizeof name, "zu-registers-%012llx.tmp",
                      static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
        const std::string path = ResolveAgainst(folder, name);
        std::FILE* f = std::fopen(path.c_str(), "wbx"); // C11 exclusive create
        if (f) {
            // The empty file stays behind to reserve the name. The caller writes over it and
            // removes it.
            std::fclose(f);
            return path;
        }
        std::error_code ec;
        // If the file exists the name was taken, and another is tried. If it does not, a new name
        // would not help.
        if (!fs::exists(path, ec))
            break; // not a name clash: the folder cannot be written
    }
    // Nothing has been created under this name. The caller's write to it reports the reason if it
    // fails.
    return ResolveAgainst(folder, "zu-registers.tmp");
}

} // namespace

std::string PanelTableText(const RegisterValues& values, const PanelUsedMap& map,
                           const SaveTime& time) {
    std::string out = TableTitle(time);
    for (int page = 0; page < values.pages; ++page) {
        char buf[32];
        std::snprintf(buf, sizeof buf, " (Page %d)", page);
        out += buf;
        out += std::string(46, ' ');
        out += kEol;
        AppendTableBlock(out, values, page,
                         [&](int i) { return map.isUsed(page, i) && values.isRead(page, i); });
    }
    return out;
}

// Starts with a "c" line for the device address, then gives "w" lines for the registers. With page
// index FF, register 10 of page 1 holding A5 gives "w FF 01  ;--- Page 1" and then "w 10 A5".
std::string PanelDownloadableText(const RegisterValues& values, const PanelUsedMap& map,
                                  int pageIndex, bool includeComment) {
    char device[16];
    std::snprintf(device, sizeof device, "c %02X", byte(map.deviceAddress));
    std::string out = device;
    out += kEol;
    for (int page = 0; page < values.pages; ++page) {
        bool first = true;
        for (int i = 0; i < kRegistersPerPage; ++i) {
            if (!map.isUsed(page, i) || !values.isRead(page, i))
                continue;
            // The page is selected just before its first listed register, so a page with none adds
            // only an empty line.
            if (first) {
                out += format("w %02X %02X  ;--- Page %d", byte(pageIndex), byte(page), page);
                out += kEol;
                first = false;
            }
            out += pair("w %02X %02X", i, values.currentValue(page, i));
            // The comment is appended as it stands, with no space added. Comments lie in one flat
            // array, page after page.
            if (includeComment)
                out += map.comment[std::size_t(page * kRegistersPerPage + i)];
            out += kEol;
        }
        out += kEol;
    }
    return out;
}

std::string PanelFirmwareText(const RegisterValues& values, const PanelUsedMap& map,
                              int pageIndex) {
    std::string out;
    for (int page = 0; page < values.pages; ++page) {
        // Unlike the downloadable text, this writes the page selection even for a page with no
        // listed registers, and there is no line for the device address.
        out += format("0x%02X, 0x%02X,  //; Page %d", byte(pageIndex), byte(page), page);
        out += kEol;
        for (int i = 0; i < kRegistersPerPage; ++i) {
            if (!map.isUsed(page, i) || !values.isRead(page, i))
                continue;
            out += pair("0x%02X, 0x%02X,", i, values.currentValue(page, i));
            out += kEol;
        }
        out += kEol;
    }
    return out;
}

std::string PanelText(SaveFormat f, const RegisterValues& values, const PanelUsedMap& map,
                      int pageIndex, bool includeComment, const SaveTime& time) {
    switch (f) {
    case SaveFormat::Table:
        return PanelTableText(values, map, time);
    case SaveFormat::Downloadable:
        return PanelDownloadableText(values, map, pageIndex, includeComment);
    case SaveFormat::Firmware:
        return PanelFirmwareText(values, map, pageIndex);
    }
    // Reached only if f holds none of the three named formats.
    return {};
}

PanelSaveResult SavePanelRegisters(const RegisterValues* table, const PanelUsedMap& map,
                                   const PanelSaveOptions& options, const LinkSettings& settings,
                                   const std::string& projectFolder, const SaveTime& time,
                                   IPrompts& prompts) {
    // ok is set to true only at the very end, so the early returns below leave it untouched.
    PanelSaveResult r;
    r.fileName = options.fileName;
    if (!table) {
        prompts.message(texts::kTryAfterOpen);
        return r;
    }
    std::string path;
    if (options.saveToFile) {
        // The name is checked as typed, before an extension is added to it.
        if (!NamesAFile(options.fileName)) {
            prompts.message(NoFileNameMessage(options.fileName));
            return r;
        }
        // The result carries the name with its extension, so the caller learns which file was
        // really written.
        r.fileName = WithTxtExtension(options.fileName);
        path = ResolveAgainst(projectFolder, r.fileName);
    } else {
        path = createScratchFile(projectFolder);
    }
    const std::string text = PanelText(options.format, *table, map, settings.PageIndex & 0xFF,
                                       options.includeComment, time);
    std::string why;
    if (!WriteFileAtomic(path, text, &why)) {
        std::error_code ec;
        // createScratchFile may already have made an empty file, which must not stay behind. A
        // file named by the user is not removed.
        if (!options.saveToFile)
            std::filesystem::remove(path, ec);
        prompts.message(CannotOpenFileMessage(options.saveToFile ? r.fileName : path) + "\n" + why);
        return r;
    }
    // This must come before the scratch file is removed. The stream closes at the end of the
    // block, since Windows would not normally delete a file that is still open.
    if (options.view) {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        while (ReadTextLine(in, line, false) >= 0)
            r.viewLines.push_back(line);
    }
    if (!options.saveToFile) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    r.ok = true;
    return r;
}

} // namespace zu
