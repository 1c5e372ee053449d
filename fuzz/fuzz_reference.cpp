// Reference scripts rewritten by Save Registers: any bytes, any page
// settings; the output keeps every line of the input.
#include "regtable/RegisterSave.h"
#include "regtable/RegisterValues.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    zu::RegisterValues values;
    values.resize(1 + (data[0] & 3));
    for (std::size_t i = 0; i < values.current.size(); ++i)
        values.current[i] = int(i & 0xFF);
    zu::PageSettings settings;
    settings.pageBitHigh = (data[1] & 0x0F) - 4; // also out of range on purpose
    settings.pageBitLow = (data[1] >> 4) - 4;
    settings.pagesInUse = data[0] & 4;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    for (bool firmware : {false, true}) {
        for (bool onlyDifference : {false, true}) {
            std::istringstream in(text);
            const std::string out =
                zu::RewriteReference(in, values, settings, firmware, onlyDifference);
            (void)out;
        }
    }
    return 0;
}
