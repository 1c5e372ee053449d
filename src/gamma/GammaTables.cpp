/*
 * Fills the tables from a power curve, compares the three colours in the chosen precision and
 * words the status line.
 */
#include "gamma/GammaTables.h"

#include "board/Numbers.h"

#include <cmath>

namespace zu::gamma {

bool GammaTables::identical(bool tenBit) const {
    if (tenBit)
        return t10[kRed] == t10[kGreen] && t10[kRed] == t10[kBlue];
    return t8[kRed] == t8[kGreen] && t8[kRed] == t8[kBlue];
}

void ApplyGamma(GammaTables& tables, int colourChoice, double gamma) {
    const double e = 1.0 / gamma;
    for (int c = 0; c < kColours; ++c) {
        if (colourChoice != kAll && colourChoice != c)
            continue;
        for (int i = 0; i < kLevels; ++i) {
            // Dividing by 256 keeps p below 1 for the editor's gammas, so the 8-bit entry cannot
            // pass 255. At gamma 2, level 64 gives p = 0.5 and the entries 128 and 512.
            const double p = std::pow(i / 256.0, e);
            tables.t8[c][i] = static_cast<std::uint8_t>(static_cast<int>(p * 256));
            tables.t10[c][i] = static_cast<int>(p * 256 * 4);
        }
    }
}

std::string GammaStatusText(double gamma) {
    return "Gamma = " + FormatFixed(gamma, 2) + " 1/Gamma = " + FormatGeneral(1.0 / gamma, 15);
}

} // namespace zu::gamma
