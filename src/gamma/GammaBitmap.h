#pragma once
// What the preview needs to know of a bitmap file before decoding it: its
// size and bits per pixel, from the BMP file header.
#include <optional>
#include <string_view>

namespace zu::gamma {

struct BmpHeader {
    int width = 0;
    int height = 0; // rows, whatever the row order
    int bitsPerPixel = 0;
};

// From the first bytes of a file (at least 30); none when they are not a
// Windows bitmap.
std::optional<BmpHeader> ReadBmpHeader(std::string_view bytes);

// The preview takes 24- and 32-bit bitmaps only.
inline bool PreviewableDepth(int bitsPerPixel) {
    return bitsPerPixel == 24 || bitsPerPixel == 32;
}

} // namespace zu::gamma
