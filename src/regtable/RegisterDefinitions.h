#pragma once
// Register table definition files: free text from which two tokens are
// picked, "0x" + two characters (a valid register on the current page) and
// "Page " + two characters (the current page). Together the enabled files
// give the valid map and the page list.
#include "board/Settings.h"

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace zu {

struct ProjectData;

struct RegisterDefinitions {
    int pages = 1;
    std::vector<std::uint8_t> valid; // pages x 256
    std::vector<int> pageList;       // pages shown as tabs, ascending, never empty
    bool fromFiles = false;          // false: nothing was marked, all registers are valid
    // Files that could not be opened, each as "path: reason", in order.
    std::vector<std::string> unreadable;
};

// The warning about definition files that could not be opened (one message
// for all of them); empty when every file opened.
std::string UnreadableDefinitionsMessage(const RegisterDefinitions& d);

// The page count the table works with: Total Page when pages are in use,
// else 1; limited to 1..256 so that a page number always fits the page field
// of one byte and a typed 0 or negative count still gives one page.
int EffectiveTotalPage(const LinkSettings& settings);

// Scans one text to its end. currentPage is where the text starts and where
// it ends (it carries over into the next file). Marks valid[page x 256 +
// index]; valid must hold totalPage x 256 flags. Returns true when a register
// was marked. Any bytes are accepted; memory use does not grow with the text.
bool ScanDefinitionText(std::istream& in, int totalPage, int& currentPage,
                        std::vector<std::uint8_t>& valid);

// Reads the files in order (unreadable ones are skipped and listed) and builds
// the page list; when no file marked anything, every register of every page
// is valid and every page gets a tab.
RegisterDefinitions ReadRegisterDefinitions(const std::vector<std::string>& files, int totalPage);

// The enabled, non-empty definition files of a project, resolved against the
// project folder.
std::vector<std::string> EnabledDefinitionFiles(const ProjectData& project,
                                                const std::string& projectFolder);

} // namespace zu
