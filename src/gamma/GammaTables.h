#pragma once
// The three gamma tables of the chip, red, green and blue, 256 input levels
// each, in 8-bit (0..255) and 10-bit (0..1023) precision, and the power-law
// equation that fills them.
#include <array>
#include <cstdint>
#include <string>

namespace zu::gamma {

inline constexpr int kLevels = 256;
inline constexpr int kColours = 3;

// Colour indices; the choices "All" add kAll.
enum Colour : int { kRed = 0, kGreen = 1, kBlue = 2, kAll = 3 };

using Table8 = std::array<std::uint8_t, kLevels>;
using Table10 = std::array<int, kLevels>;

struct GammaTables {
    std::array<Table8, kColours> t8{};
    std::array<Table10, kColours> t10{};

    bool operator==(const GammaTables&) const = default;
    // Entry of the table the bit mode selects.
    int value(int colour, int level, bool tenBit) const {
        return tenBit ? t10[colour][level] : t8[colour][level];
    }
    // True when the three tables that a transfer in this bit mode sends are
    // equal over all levels.
    bool identical(bool tenBit) const;
};

// The equation: for each colour the choice covers (kAll covers all three)
// and each level i, p = (i / 256)^(1 / gamma); the 8-bit entry is p * 256
// and the 10-bit entry p * 1024, both truncated.
void ApplyGamma(GammaTables& tables, int colourChoice, double gamma);

// "Gamma = 2.20 1/Gamma = 0.454545454545455"
std::string GammaStatusText(double gamma);

} // namespace zu::gamma
