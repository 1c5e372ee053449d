/*
 * Reads width, height and depth from the leading bytes of a BMP file, choosing the layout by the
 * header size stored at offset 14.
 */
#include "gamma/GammaBitmap.h"

#include <cstdint>
#include <cstdlib>

namespace zu::gamma {

namespace {
// Little-endian: the bytes 80 02 give 0x0280, 640. There is no bounds check here; the caller tests
// the size first.
std::uint32_t Le(std::string_view b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}
} // namespace

std::optional<BmpHeader> ReadBmpHeader(std::string_view b) {
    // 30 bytes reach the end of the last field read, the depth at 28 and 29.
    if (b.size() < 30 || b[0] != 'B' || b[1] != 'M')
        return std::nullopt;
    const std::uint32_t dib = Le(b, 14, 4);
    BmpHeader h;
    if (dib == 12) { // the old core header: 16-bit sizes
        h.width = static_cast<int>(Le(b, 18, 2));
        h.height = static_cast<int>(Le(b, 20, 2));
        h.bitsPerPixel = static_cast<int>(Le(b, 24, 2));
    } else if (dib >= 40) {
        h.width = static_cast<std::int32_t>(Le(b, 18, 4));
        // A negative height marks rows stored top down; -480 is reported as 480.
        h.height = std::abs(static_cast<std::int32_t>(Le(b, 22, 4)));
        h.bitsPerPixel = static_cast<int>(Le(b, 28, 2));
    } else {
        return std::nullopt;
    }
    if (h.width <= 0 || h.height <= 0)
        return std::nullopt;
    return h;
}

} // namespace zu::gamma
