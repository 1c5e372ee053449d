#pragma once
// The control panels' register save ("Save Registers in Page"): only the
// registers a panel uses, in a panel variant of the three formats. The panel
// supplies the used map, a comment per used register and its device address;
// the values come from the register table.
#include "board/Settings.h"
#include "regtable/RegisterSave.h"
#include "regtable/RegisterValues.h"

#include <string>
#include <vector>

namespace zu {

class IPrompts;

// Entries by full index (page x 256 + register) for pages 0 to 15; indices
// from 4096 on have no entry and are never written.
inline constexpr int kUsedMapSize = 4096;

struct PanelUsedMap {
    PanelUsedMap() : used(kUsedMapSize, false), comment(kUsedMapSize) {}
    bool isUsed(int page, int index) const {
        const int at = page * kRegistersPerPage + index;
        return page >= 0 && index >= 0 && index < kRegistersPerPage && at < kUsedMapSize &&
               used[std::size_t(at)];
    }
    std::vector<bool> used;
    std::vector<std::string> comment; // as the panel built it, with its own separator
    int deviceAddress = 0x88;
};

// The pages written are 0 to values.pages - 1, the table's page count. A used
// register never read shows " --" in the Table and is left out of the others.
std::string PanelTableText(const RegisterValues& values, const PanelUsedMap& map,
                           const SaveTime& time);
std::string PanelDownloadableText(const RegisterValues& values, const PanelUsedMap& map,
                                  int pageIndex, bool includeComment);
std::string PanelFirmwareText(const RegisterValues& values, const PanelUsedMap& map, int pageIndex);
std::string PanelText(SaveFormat format, const RegisterValues& values, const PanelUsedMap& map,
                      int pageIndex, bool includeComment, const SaveTime& time);

struct PanelSaveOptions {
    std::string fileName;
    SaveFormat format = SaveFormat::Table;
    bool includeComment = false;
    bool saveToFile = true;
    bool view = true;
};

struct PanelSaveResult {
    bool ok = false;
    std::string fileName;               // with ".txt" when it had none (saveToFile only)
    std::vector<std::string> viewLines; // the file read back, when view is set
};

// Steps 3 to 8 of a panel's save, after its dialog was confirmed: the table
// check, the output (the named file, or with "Save to File" off a temporary
// file in the project folder that is deleted afterwards), the file read back
// for the viewer. Messages go through prompts. table is null when the
// register table window is not open.
PanelSaveResult SavePanelRegisters(const RegisterValues* table, const PanelUsedMap& map,
                                   const PanelSaveOptions& options, const LinkSettings& settings,
                                   const std::string& projectFolder, const SaveTime& time,
                                   IPrompts& prompts);

} // namespace zu
