// Register file conversions: any bytes in each of the three directions.
#include "convert/FormatConvertor.h"

#include <cstdint>
#include <sstream>
#include <string>

// The outputs are not compared with anything, so only a crash or an escaping exception counts as a
// finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        // Each direction gets its own stream, because a conversion leaves its input partly or
        // wholly read.
        std::istringstream in(text);
        std::ostringstream out;
        zu::ConvertTextToC(in, out);
    }
    {
        std::istringstream in(text);
        std::ostringstream out;
        zu::ConvertCToText(in, out);
    }
    {
        std::istringstream in(text);
        std::ostringstream out;
        zu::ConvertTableToText(in, out);
    }
    return 0;
}
