// Text files of every kind go through ReadTextLine and the field splitters.
#include "board/TextUtil.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

// Both modes run over the same bytes, with and without cutting at a semicolon.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool cut : {false, true}) {
        std::istringstream in(text);
        std::string line;
        std::size_t lines = 0;
        // A negative result ends the loop, so an empty line, which returns 0, still goes through
        // the checks.
        for (int n; (n = zu::ReadTextLine(in, line, cut)) >= 0;) {
            if (std::size_t(n) != line.size() || line.size() > zu::kMaxTextLine)
                std::abort();
            if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
                std::abort();
            if (cut && line.find(';') != std::string::npos)
                std::abort();
            const auto a = zu::SplitFields(line);
            const auto b = zu::SplitFieldsC(line);
            if (a.count > 3 || b.count > 3 || a.count != int(a.fields.size()))
                std::abort();
            // Two line ends and nothing else may give three lines at most; a higher count means
            // lines came back without input being used up.
            if (++lines > text.size() + 1)
                std::abort();
        }
    }
    return 0;
}
