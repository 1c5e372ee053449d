// Script files line by line: a line never holds a line end or more than the
// reader's limit, the tail of an overlong line never comes back as a line of
// its own, and the byte count ends at the file's size.
#include "FuzzSupport.h"

#include "board/TextUtil.h"
#include "script/ScriptReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = zu::fuzz::ScratchFile("script", bytes);
    zu::ScriptReader reader;
    if (!reader.open(path))
        return 0;
    std::string line;
    bool overlong = false;
    std::int64_t last = 0;
    int lines = 0;
    while (reader.readLine(line, &overlong)) {
        ++lines;
        if (line.size() > zu::kMaxTextLine || (overlong && line.size() != zu::kMaxTextLine))
            std::abort();
        if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            std::abort();
        if (reader.position() < last || reader.position() > reader.size())
            std::abort();
        if (reader.lineNumber() != lines)
            std::abort();
        last = reader.position();
    }
    if (reader.position() != reader.size() || reader.size() != std::int64_t(size))
        std::abort();
    return 0;
}
