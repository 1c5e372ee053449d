// Reference scripts rewritten by Save Registers, and reference values read
// for zu-cli's dump: any bytes, any page settings; every reference value
// read is a byte and lies in the table.
#include "regtable/ReferenceValues.h"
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
    // Every third register was never read: its reference line stays as it is.
    for (std::size_t i = 0; i < values.current.size(); ++i) {
        values.current[i] = int(i & 0xFF);
        values.read[i] = i % 3 != 0;
    }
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
    std::istringstream in(text);
    zu::RegisterValues reference;
    reference.resize(values.pages);
    const int taken = zu::ReadReferenceValues(in, settings, reference);
    if (taken < 0 || reference.reference.size() != values.current.size())
        std::abort();
    const auto set = std::count_if(reference.reference.begin(), reference.reference.end(),
                                   [](int v) { return v != -1; });
    if (set > taken)
        std::abort();
    for (int v : reference.reference)
        if (v < -1 || v > 0xFF)
            std::abort();
    return 0;
}
