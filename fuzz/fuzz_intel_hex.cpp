// Bank files reach the Intel HEX reader as they are.
#include "merge/IntelHex.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::uint64_t bytes = 0;
    const auto r =
        zu::ReadIntelHex(text, [&](std::uint64_t address, const std::uint8_t*, int n, int line) {
            // A record holds at most 255 bytes; addresses stay below 4 GiB + 64 KiB.
            if (n <= 0 || n > 255 || line <= 0 || address > 0x10000FFFFull)
                std::abort();
            bytes += static_cast<std::uint64_t>(n);
            return true;
        });
    // Every failure names its line, except a text with no record at all.
    const bool named = r.line > 0 || r.error == zu::HexReadResult::Error::NotHex;
    if (bytes * 2 > size || (!r.ok() && !named))
        std::abort();
    return 0;
}
