/*
 * Turns the command line into ProgramOptions and writes the registers of the configured devices as
 * text. ParseProgramOptions() walks the arguments once and fills a local object with the help of
 * the small parsers, which leave their output alone when the text is bad. Register kinds,
 * index/data ports and the page register settings are held back and applied to the devices after
 * the walk, so it does not matter where --devices stands. The caller's options are replaced only
 * when everything has passed.
 */
#include "sim/Options.h"

#include <fstream>
#include <iterator>

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace zu::sim {

namespace {

// The whole text must be the number: from_chars stops at the first foreign character, and p !=
// last then rejects input such as "12ab". A leading minus is read, a plus or a blank is not.
// Overflow comes back in ec, and out keeps its value on failure.
bool ParseInt(const std::string& s, int base, long long low, long long high, long long& out) {
    if (s.empty())
        return false;
    const char* first = s.data();
    const char* last = first + s.size();
    // from_chars does not know the "0x" prefix, so it is skipped by hand. A bare "0x" is not
    // skipped and fails, since parsing stops at the x.
    if (base == 16 && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        first += 2;
    long long v = 0;
    auto [p, ec] = std::from_chars(first, last, v, base);
    if (ec != std::errc() || p != last || v < low || v > high)
        return false;
    out = v;
    return true;
}

bool ParseFraction(const std::string& s, double& out) {
    if (s.empty())
        return false;
    // from_chars: "0.5" whatever the user's locale.
    double v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The range test is negated so that "nan", which from_chars accepts, fails too: every
    // comparison with NaN is false.
    if (ec != std::errc() || p != s.data() + s.size() || !(v >= 0.0 && v <= 1.0))
        return false;
    out = v;
    return true;
}

// There is at least one field, so callers may use parts[0] without a check. Empty fields are kept:
// "88:" gives "88" and "", and ParseInt() then rejects the empty one.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

} // namespace

// "88:2,8a" gives device 88 with two pages and device 8a with one. An address listed twice fails,
// as does a trailing comma, which leaves an empty item. The list is built aside and moved to out
// at the end, so a bad item leaves the old devices in place.
bool ParseDeviceList(const std::string& text, std::vector<DeviceConfig>& out) {
    std::vector<DeviceConfig> devices;
    for (const std::string& item : Split(text, ',')) {
        const auto parts = Split(item, ':');
        long long address = 0;
        long long pages = 1;
        if (parts.size() > 2 || !ParseInt(parts[0], 16, 0, 0xFF, address) ||
            (parts.size() == 2 && !ParseInt(parts[1], 10, 1, 256, pages)))
            return false;
        for (const DeviceConfig& d : devices)
            if (d.address == address)
                return false;
        DeviceConfig d;
        d.address = static_cast<std::uint8_t>(address);
        d.pages = static_cast<int>(pages);
        devices.push_back(d);
    }
    out = std::move(devices);
    return true;
}

// For "88:10=-1/500" the equals sign is at 5 and the slash at 8, so the step is the two characters
// from 6, "-1", and the period is 500 ms.
bool ParseDrift(const std::string& text, DriftConfig& out) {
    const auto eq = text.find('=');
    const auto slash = text.find('/');
    // A slash in front of the equals sign must be refused here, because the unsigned length slash
    // - eq - 1 below would wrap.
    if (eq == std::string::npos || slash == std::string::npos || slash < eq)
        return false;
    const auto at = Split(text.substr(0, eq), ':');
    long long d = 0, i = 0, step = 0, ms = 0;
    if (at.size() != 2 || !ParseInt(at[0], 16, 0, 0xFF, d) || !ParseInt(at[1], 16, 0, 0xFF, i) ||
        !ParseInt(text.substr(eq + 1, slash - eq - 1), 10, -255, 255, step) ||
        !ParseInt(text.substr(slash + 1), 10, 1, 3'600'000, ms))
        return false;
    out = DriftConfig{static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(i),
                      static_cast<int>(step), static_cast<int>(ms)};
    return true;
}

// Device and index are hex but the page is decimal: "88:10:3c" means page ten. Only the number
// ranges are checked; whether a device has that page is not known here.
bool ParseRegisterAt(const std::string& text, RegisterAt& out) {
    const auto parts = Split(text, ':');
    long long d = 0, p = 0, i = 0;
    if (parts.size() != 3 || !ParseInt(parts[0], 16, 0, 0xFF, d) ||
        !ParseInt(parts[1], 10, 0, 255, p) || !ParseInt(parts[2], 16, 0, 0xFF, i))
        return false;
    out =
        RegisterAt{static_cast<std::uint8_t>(d), static_cast<int>(p), static_cast<std::uint8_t>(i)};
    return true;
}

// Devices come in configuration order, then their pages, then sixteen registers to a line. The
// page is printed in hex although the options take it in decimal, so page 10 shows as 0a.
std::string DumpText(const MonitorConfig& config, const BoardMonitor& monitor) {
    std::string out;
    char buf[16];
    for (const DeviceConfig& d : config.devices)
        for (int page = 0; page < d.pages; ++page)
            for (int row = 0; row < 256; row += 16) {
                std::snprintf(buf, sizeof buf, "%02x:%02x:%02x ", d.address, page, row);
                out += buf;
                for (int i = row; i < row + 16; ++i) {
                    // A register for which the monitor returns no value is printed as 00, which
                    // keeps the columns in step.
                    std::snprintf(
                        buf, sizeof buf, " %02x",
                        monitor.reg(d.address, page, static_cast<std::uint8_t>(i)).value_or(0));
                    out += buf;
                }
                out += '\n';
            }
    return out;
}

// The defaults quoted for --page-reg and --page-bits repeat the starting values in
// ParseProgramOptions(), so the two must change together.
std::string UsageText() {
    return "Usage: zu-board-sim [options]\n"
           "Emulates the evaluation board's I2C command monitor on a pseudo-terminal.\n"
           "The first line on stdout is \"zu-board-sim: serving on <pty path>\".\n"
           "\n"
           "  --link PATH          place a symbolic link to the pty at PATH\n"
           "  --devices LIST       devices as ADDR:PAGES,... in hex:decimal "
           "(default 88:2,8a:1)\n"
           "  --page-reg XX        page-select register of paged devices, hex (default FF)\n"
           "  --page-bits HI:LO    page field bits in that register (default 0:0)\n"
           "  --indirect D:IP:DP   device D has index port IP and data port DP (hex)\n"
           "  --latency MS         pause before each reply, in milliseconds\n"
           "  --pace               send and take bytes at the baud rate the application\n"
           "                       set (110 and 300 baud only select a mode)\n"
           "  --drop FRACTION      drop this fraction of output bytes (0 to 1)\n"
           "  --corrupt FRACTION   corrupt this fraction of output bytes (0 to 1)\n"
           "  --seed N             seed of the fault generator (default 1)\n"
           "  --silent-after N     answer N lines, then nothing\n"
           "  --hangup-after N     answer N lines, then hang up and exit\n"
           "  --set D:P:I=V        register I of page P of device D holds V at start\n"
           "                       (hex, page in decimal); repeatable\n"
           "  --drift D:I=STEP/MS register I of device D (hex, page 0) counts by STEP\n"
           "                       (decimal, -255 to 255) every MS milliseconds,\n"
           "                       wrapping at FF; repeatable\n"
           "  --kind D:P:I=KIND    a register kind: ro (writes ignored), wo (reads 00),\n"
           "                       mask:XX (only bits XX take a write), sc:XX (bits XX\n"
           "                       clear themselves after a write); repeatable\n"
           "  --log FILE           write every line executed (ESC as <ESC>) to FILE\n"
           "  --dump FILE          write every register to FILE at exit\n"
           "  --firmware-dump FILE write the last firmware received by XMODEM at exit\n"
           "  --send-file FILE     what the \"ddpx\" command sends by XMODEM\n"
           "                       (default: 1000 bytes of a pattern)\n"
           "  --xm-nak-block K     the boot loader NAKs block K once\n"
           "  --xm-drop-ack K      ... does not answer block K once\n"
           "  --xm-cancel-at K     ... answers block K with CAN CAN\n"
           "  --xm-garbage         ... sends noise before its first 'C'\n"
           "  --boot-gaps ESC,CHAR the monitor loses a byte that comes less than ESC ms\n"
           "                       after an ESC, or less than CHAR ms after the character\n"
           "                       before it in a \"*\" line (the way into the boot loader);\n"
           "                       each loss is logged\n"
           "  --xm-extra-c         ... starts with three 'C's\n"
           "  --xm-nak-eot         ... NAKs the first EOT\n"
           "  --xm-never-ack-eot   ... never acknowledges EOT\n"
           "  --flash-jedec XXXXXX the SPI flash's JEDEC ID, three bytes in hex (default\n"
           "                       EF4018; 000000 and FFFFFF for a broken or missing flash)\n"
           "  --flash-erase-ms S,B32,B64,CHIP  erase times in ms (default 30,80,120,1500)\n"
           "  --flash-load FILE    the SPI flash holds FILE from address 0 at start\n"
           "  --flash-dump FILE    write the 16 MiB SPI flash to FILE at exit\n"
           "  --flash-corrupt ADDR a byte programmed at ADDR (hex) is stored with bit 0 flipped\n"
           "  --flash-erase-hangs  an erase never finishes (the busy bit stays set)\n"
           "  --flash-ignore-wren  the flash ignores write enable\n"
           "  --gamma CHIP[:BITS]  the first device carries CHIP's gamma controller\n"
           "                       (QM7001 ... QM7014, Others; BITS 8 or 10 where both exist)\n"
           "  --gamma-dump         print the gamma tables on stdout at exit\n"
           "  --quiet              no log of lines and events on stderr\n"
           "  --help               this text\n";
}

// The first element of args is already read as an option, so the program name must not be among
// them. Each failing return sets error first and leaves out as it was.
bool ParseProgramOptions(const std::vector<std::string>& args, ProgramOptions& out,
                         std::string& error) {
    ProgramOptions o;
    // These start at the defaults and are copied into every device after the loop, whether or not
    // the options were given.
    long long pageReg = 0xFF;
    long long pageHigh = 0;
    long long pageLow = 0;
    struct Ports {
        long long device, index, data;
    };
    std::vector<Ports> ports;
    std::vector<std::pair<RegisterAt, RegisterKindSpec>> kinds;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves i past it, so the loop does not read it as an option.
        // The text is not inspected: "--log --quiet" logs to a file named "--quiet". The reference
        // a still names the option afterwards, because it was bound before i moved.
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = a + ": missing value";
                return false;
            }
            v = args[++i];
            return true;
        };
        // Returns false so that a branch can report and leave in one statement.
        auto bad = [&](const std::string& v) {
            error = a + ": bad value '" + v + "'";
            return false;
        };
        std::string v;
        long long n = 0;
        // Help only sets a flag and parsing goes on, so a bad option after it still makes the call
        // fail.
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--log" || a == "--dump") {
            if (!value(v))
                return false;
            if (v.empty())
                return bad(v);
            (a == "--log" ? o.logFile : o.dumpFile) = v;
        } else if (a == "--set" || a == "--kind") {
            if (!value(v))
                return false;
            const auto eq = v.find('=');
            RegisterAt at;
            if (eq == std::string::npos || !ParseRegisterAt(v.substr(0, eq), at))
                return bad(v);
            const std::string what = v.substr(eq + 1);
            if (a == "--set") {
                if (!ParseInt(what, 16, 0, 0xFF, n))
                    return bad(v);
                o.preset.push_back({at, static_cast<std::uint8_t>(n)});
            } else {
                RegisterKindSpec spec;
                // rfind with position 0 tests for a prefix. For "mask:0f" the part after the colon
                // is "0f", which gives the mask 0F.
                if (what == "ro")
                    spec.kind = RegisterKind::ReadOnly;
                else if (what == "wo")
                    spec.kind = RegisterKind::WriteOnly;
                else if ((what.rfind("mask:", 0) == 0 || what.rfind("sc:", 0) == 0) &&
                         ParseInt(what.substr(what.find(':') + 1), 16, 0, 0xFF, n)) {
                    // The first letter is enough here, as only "mask:" and "sc:" reach this line.
                    spec.kind = what[0] == 'm' ? RegisterKind::Masked : RegisterKind::SelfClear;
                    spec.mask = static_cast<std::uint8_t>(n);
                } else
                    return bad(v);
                // Checked after the loop, since a later --devices may still replace the whole
                // device list.
                kinds.push_back({at, spec});
            }
        } else if (a == "--drift") {
            if (!value(v))
                return false;
            // The new entry is appended before it is parsed. A failure does not leak it, because o
            // is dropped on return.
            if (!ParseDrift(v, o.server.monitor.drifts.emplace_back()))
                return bad(v);
        } else if (a == "--flash-jedec") {
            if (!value(v))
                return false;
            if (v.size() != 6 || !ParseInt(v, 16, 0, 0xFFFFFF, n))
                return bad(v);
            auto& j = o.server.monitor.flash.jedec;
            // Each cast keeps the low eight bits: for EF4018 the shift by 16 gives EF, the shift
            // by 8 gives EF40 and so 40, and the last byte is 18.
            j = {static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                 static_cast<std::uint8_t>(n)};
        } else if (a == "--flash-erase-ms") {
            if (!value(v))
                return false;
            const auto parts = Split(v, ',');
            long long t[4] = {};
            if (parts.size() != 4)
                return bad(v);
            // All four times are parsed before one is stored, in the order sector, 32K block, 64K
            // block, chip. Each may be at most 600000 ms, which is ten minutes.
            for (std::size_t k = 0; k < 4; ++k)
                if (!ParseInt(parts[k], 10, 0, 600000, t[k]))
                    return bad(v);
            FlashConfig& f = o.server.monitor.flash;
            f.sectorEraseMs = static_cast<int>(t[0]);
            f.block32EraseMs = static_cast<int>(t[1]);
            f.block64EraseMs = static_cast<int>(t[2]);
            f.chipEraseMs = static_cast<int>(t[3]);
        } else if (a == "--flash-corrupt") {
            if (!value(v))
                return false;
            // FFFFFF is the last address of a 16 MiB flash.
            if (!ParseInt(v, 16, 0, 0xFFFFFF, n))
                return bad(v);
            o.server.monitor.flash.corruptAddress = n;
        } else if (a == "--flash-erase-hangs") {
            o.server.monitor.flash.eraseNeverEnds = true;
        } else if (a == "--flash-ignore-wren") {
            o.server.monitor.flash.ignoreWriteEnable = true;
        } else if (a == "--flash-dump" || a == "--flash-load") {
            if (!value(v))
                return false;
            if (v.empty())
                return bad(v);
            (a == "--flash-dump" ? o.flashDumpPath : o.flashLoadPath) = v;
        } else if (a == "--gamma-dump") {
            o.gammaDump = true;
        } else if (a == "--gamma") {
            if (!value(v))
                return false;
            const auto colon = v.rfind(':');
            long long bits = 0;
            // "QM7012,13" has no colon of its own, so the last colon names the bits.
            const std::string chip = colon == std::string::npos ? v : v.substr(0, colon);
            // The range lets 9 through, but FindGammaChip() refuses it, so it still ends as a bad
            // value. Without a colon bits stays 0 and the chip's own depth applies.
            if (colon != std::string::npos && !ParseInt(v.substr(colon + 1), 10, 8, 10, bits))
                return bad(v);
            o.server.monitor.gamma = FindGammaChip(chip, static_cast<int>(bits));
            if (!o.server.monitor.gamma)
                return bad(v);
        } else if (a == "--pace") {
            o.server.pace = true;
        } else if (a == "--link") {
            if (!value(v))
                return false;
            if (v.empty())
                return bad(v);
            o.server.linkPath = v;
        } else if (a == "--devices") {
            if (!value(v))
                return false;
            if (!ParseDeviceList(v, o.server.monitor.devices))
                return bad(v);
        } else if (a == "--page-reg") {
            if (!value(v))
                return false;
            if (!ParseInt(v, 16, 0, 0xFF, pageReg))
                return bad(v);
        } else if (a == "--page-bits") {
            if (!value(v))
                return false;
            const auto parts = Split(v, ':');
            // The order of the tests matters: pageLow > pageHigh is meaningful only once both have
            // been parsed. Equal numbers are allowed and name a field of one bit.
            if (parts.size() != 2 || !ParseInt(parts[0], 10, 0, 7, pageHigh) ||
                !ParseInt(parts[1], 10, 0, 7, pageLow) || pageLow > pageHigh)
                return bad(v);
        } else if (a == "--indirect") {
            if (!value(v))
                return false;
            const auto parts = Split(v, ':');
            Ports p{};
            // Index and data port must differ, and they are compared last because both must have
            // been read by then.
            if (parts.size() != 3 || !ParseInt(parts[0], 16, 0, 0xFF, p.device) ||
                !ParseInt(parts[1], 16, 0, 0xFF, p.index) ||
                !ParseInt(parts[2], 16, 0, 0xFF, p.data) || p.index == p.data)
                return bad(v);
            ports.push_back(p);
        } else if (a == "--latency") {
            if (!value(v))
                return false;
            if (!ParseInt(v, 10, 0, 600000, n))
                return bad(v);
            o.server.latencyMs = static_cast<int>(n);
        } else if (a == "--drop" || a == "--corrupt") {
            if (!value(v))
                return false;
            double f = 0;
            if (!ParseFraction(v, f))
                return bad(v);
            (a == "--drop" ? o.server.dropFraction : o.server.corruptFraction) = f;
        } else if (a == "--seed") {
            if (!value(v))
                return false;
            // The limit is the largest value a 32-bit seed can hold, so the cast loses nothing.
            if (!ParseInt(v, 10, 0, 0xFFFFFFFFLL, n))
                return bad(v);
            o.server.seed = static_cast<std::uint32_t>(n);
        } else if (a == "--silent-after" || a == "--hangup-after") {
            if (!value(v))
                return false;
            // The limit of a thousand million fits a long of 32 bits too, whose largest value is
            // 2147483647.
            if (!ParseInt(v, 10, 0, 1'000'000'000LL, n))
                return bad(v);
            (a == "--silent-after" ? o.server.silentAfterLines : o.server.hangUpAfterLines) =
                static_cast<long>(n);
        } else if (a == "--firmware-dump" || a == "--send-file") {
            if (!value(v))
                return false;
            if (a == "--firmware-dump") {
                o.firmwareDumpPath = v;
            } else {
                // Through read(), which turns a read error (a folder, a
                // device that fails) into badbit instead of an exception.
                std::ifstream in(v, std::ios::binary);
                // The file is opened while the options are parsed, so a wrong path fails at once.
                // The firmware dump path above is merely stored.
                if (!in)
                    return bad(v);
                auto& data = o.server.monitor.boot.sendData;
                // A repeated --send-file replaces the earlier data instead of adding to it.
                data.clear();
                char chunk[4096];
                // The last, short read reports failure although it delivered bytes, so gcount()
                // must be asked as well or the tail would be lost. A file of 10000 bytes arrives
                // as 4096, 4096 and 1808; the next read brings nothing and ends the loop.
                while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
                    data.insert(data.end(), chunk, chunk + in.gcount());
                // Reaching the end of the file sets other bits, so badbit here means a real read
                // error and not a normal finish.
                if (in.bad())
                    return bad(v);
            }
        } else if (a == "--xm-nak-block" || a == "--xm-drop-ack" || a == "--xm-cancel-at") {
            if (!value(v))
                return false;
            // Block numbers given here start at 1; 0 is refused as a bad value.
            if (!ParseInt(v, 10, 1, 1'000'000'000LL, n))
                return bad(v);
            XmodemFaults& f = o.server.monitor.boot.faults;
            (a == "--xm-nak-block"  ? f.nakBlock
             : a == "--xm-drop-ack" ? f.dropAckBlock
                                    : f.cancelAtBlock) = static_cast<int>(n);
        } else if (a == "--xm-garbage") {
            o.server.monitor.boot.faults.garbageBeforeStart = true;
        } else if (a == "--boot-gaps") {
            if (!value(v))
                return false;
            const auto parts = Split(v, ',');
            long long t[2] = {};
            if (parts.size() != 2)
                return bad(v);
            // Both gaps are checked before either is stored. "20,5" sets 20 ms after an ESC and 5
            // ms between the characters of a line.
            for (std::size_t k = 0; k < 2; ++k)
                if (!ParseInt(parts[k], 10, 0, 10000, t[k]))
                    return bad(v);
            o.server.monitor.boot.escGapMs = static_cast<int>(t[0]);
            o.server.monitor.boot.lineGapMs = static_cast<int>(t[1]);
        } else if (a == "--xm-extra-c") {
            o.server.monitor.boot.faults.extraCs = true;
        } else if (a == "--xm-nak-eot") {
            o.server.monitor.boot.faults.nakFirstEot = true;
        } else if (a == "--xm-never-ack-eot") {
            o.server.monitor.boot.faults.neverAckEot = true;
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }

    // The device list is final from here on, so pointers to its elements stay valid while the
    // collected settings are applied.
    for (const auto& [at, spec] : kinds) {
        DeviceConfig* target = nullptr;
        for (DeviceConfig& d : o.server.monitor.devices)
            if (d.address == at.device)
                target = &d;
        // The missing device is tested first, as target may be null. Pages count from 0, so a
        // device with two pages accepts 0 and 1.
        if (!target || at.page >= target->pages) {
            error = "--kind: no such register";
            return false;
        }
        // The index is below 256, so each page and index pair has a key of its own: page 1, index
        // 20 hex gives 256 + 32 = 288. If a register is named twice, the later --kind wins.
        target->kinds[at.page * 256 + at.index] = spec;
    }
    // Only the device is looked up. Drifts act on page 0, and ParseDeviceList() gives each device
    // at least one page.
    for (const DriftConfig& d : o.server.monitor.drifts) {
        bool known = false;
        for (const DeviceConfig& dc : o.server.monitor.devices)
            known = known || dc.address == d.device;
        if (!known) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02x", d.device);
            error = std::string("--drift: no device ") + hex;
            return false;
        }
    }
    // The page register options apply to every paged device.
    for (DeviceConfig& d : o.server.monitor.devices) {
        d.pageReg = static_cast<std::uint8_t>(pageReg);
        d.pageBitHigh = static_cast<int>(pageHigh);
        d.pageBitLow = static_cast<int>(pageLow);
    }
    // Applied in command-line order, so a second --indirect for the same device overrides the
    // first.
    for (const Ports& p : ports) {
        DeviceConfig* target = nullptr;
        for (DeviceConfig& d : o.server.monitor.devices)
            if (d.address == p.device)
                target = &d;
        if (!target) {
            char hex[8];
            // The address is held as a long long, hence the ll in the format; ParseInt() has
            // limited it to FF, so two digits are enough.
            std::snprintf(hex, sizeof hex, "%02llx", p.device);
            error = std::string("--indirect: no device ") + hex;
            return false;
        }
        target->indexPort = static_cast<int>(p.index);
        target->dataPort = static_cast<int>(p.data);
    }
    // Reached after every check has passed, so the caller does not see half-applied options.
    out = std::move(o);
    return true;
}

} // namespace zu::sim
