// The settings file (the project history): at most eight slots, no path
// holding a line end, and what Write stores reads back the same.
#include "FuzzSupport.h"

#include "project/History.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path =
        zu::fuzz::ScratchFile("settings", std::string(reinterpret_cast<const char*>(data), size));
    zu::ProjectHistory history;
    if (!history.Read(path))
        return 0;
    if (history.count() < 0 || history.count() > zu::kHistorySlots)
        std::abort();
    for (int i = 0; i < history.count(); ++i)
        if (history.path(i).find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            std::abort();
    if (history.menuItems().size() != std::size_t(history.count()))
        std::abort();
    const std::string again = path + ".again";
    if (history.Write(again)) {
        zu::ProjectHistory reread;
        if (!reread.Read(again) || reread.count() != history.count())
            std::abort();
        for (int i = 0; i < history.count(); ++i)
            if (reread.path(i) != history.path(i))
                std::abort();
    }
    return 0;
}
