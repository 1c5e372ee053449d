/*
 * Passes bytes through a seeded generator that drops some and flips one bit in others, comparing
 * raw draws with thresholds computed once from the fractions.
 */
#include "sim/Faults.h"

#include <algorithm>

namespace zu::sim {

namespace {
std::uint64_t Threshold(double fraction) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    // For example, 0.5 becomes 2147483648, which half of the 32-bit draws fall below.
    return static_cast<std::uint64_t>(fraction * 4294967296.0); // 1.0 passes every draw
}
} // namespace

FaultInjector::FaultInjector(double dropFraction, double corruptFraction, std::uint32_t seed)
    : m_drop(Threshold(dropFraction)), m_corrupt(Threshold(corruptFraction)), m_rng(seed) {}

std::string FaultInjector::apply(std::string_view in) {
    if (!active())
        return std::string(in);
    std::string out;
    out.reserve(in.size());
    for (char c : in) {
        // A zero threshold takes no draw, and a dropped byte skips the corruption draw, so
        // changing either fraction shifts the later decisions.
        if (m_drop != 0 && m_rng() < m_drop) {
            ++m_dropped;
            continue;
        }
        if (m_corrupt != 0 && m_rng() < m_corrupt) {
            // Flip one bit: the byte always changes.
            c = static_cast<char>(c ^ (1 << (m_rng() % 8)));
            ++m_corrupted;
        }
        out += c;
    }
    return out;
}

} // namespace zu::sim
