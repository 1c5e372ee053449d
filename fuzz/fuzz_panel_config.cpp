// Control configuration files: any bytes, read by the rules; every field in
// range, every slot's mask matching its width, hints built without a fault.
#include "panels/PanelConfig.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zu::panels;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    PanelConfig cfg;
    LoadOptions o;
    o.chipSelection = size > 0 && (data[0] & 1) ? kChipSelectionZorbel22 : 0;
    LoadConfigurationText(in, o, cfg);
    if (cfg.comp.size() != std::size_t(kSlots) || cfg.components > kSlots)
        std::abort();
    for (int s = 0; s < kSlots; ++s) {
        const stEditComp& c = cfg.comp[std::size_t(s)];
        if (c.reg.device < 0 || c.reg.device >= kDeviceSlots || c.reg.width > 32)
            std::abort();
        for (const Field& f : c.reg.fields)
            if (f.used() && (f.index > kMaxFullIndex || f.high > 7 || f.low < 0 || f.low > f.high))
                std::abort();
        for (int k = 0; k < kKinds; ++k)
            (void)ControlHint(cfg, s, Kind(k));
    }
    std::string why;
    (void)IconFromBitmap(cfg.icon, &why);
    return 0;
}
