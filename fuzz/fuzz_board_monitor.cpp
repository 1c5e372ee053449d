// The emulator's command parser: any bytes typed at the monitor, with the
// devices and pages the first byte picks. Feeding a block gives the same
// bytes as feeding it one byte at a time, and every page of every device
// keeps its registers.
#include "sim/BoardMonitor.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    zu::sim::MonitorConfig config = zu::sim::DefaultMonitorConfig();
    config.devices.front().pages = 1 + (data[0] & 7);
    config.devices.front().pageBitHigh = (data[0] >> 3) & 7;
    config.devices.front().pageBitLow = (data[0] >> 6) & 3;
    if (data[0] & 0x80) {
        config.devices.back().indexPort = 0x10;
        config.devices.back().dataPort = 0x11;
    }
    const std::string in(reinterpret_cast<const char*>(data + 1), size - 1);
    zu::sim::BoardMonitor whole(config);
    zu::sim::BoardMonitor bytes(config);
    const std::string a = whole.feed(in);
    std::string b;
    for (char c : in)
        b += bytes.feed(std::string_view(&c, 1));
    if (a != b)
        std::abort();
    for (const auto& d : config.devices)
        for (int page = 0; page < d.pages; ++page)
            if (!whole.reg(d.address, page, 0x00))
                std::abort();
    return 0;
}
