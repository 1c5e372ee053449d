// The calibration (.cal) reader: any bytes.
#include "gamma/GammaFiles.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    zu::gamma::GammaTables t;
    const auto r = zu::gamma::LoadCalibration(text, t);
    // The table is checked only after a successful load: each entry must then fit in 10 bits, 0 to
    // 1023. A failed load may leave anything.
    if (r.ok)
        for (int c = 0; c < zu::gamma::kColours; ++c)
            for (int v : t.t10[c])
                if (v < 0 || v > 1023)
                    __builtin_trap();
    return 0;
}
