#pragma once
// Output faults of the emulated line: dropped and corrupted bytes. The
// decisions come from a seeded generator, so a run can be repeated exactly.
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace zu::sim {

class FaultInjector {
  public:
    // Fractions are clamped to 0..1; 0 never, 1 every byte.
    FaultInjector(double dropFraction = 0, double corruptFraction = 0, std::uint32_t seed = 1);

    bool active() const { return m_drop != 0 || m_corrupt != 0; }
    // Passes bytes through, dropping or corrupting some of them.
    std::string apply(std::string_view in);

    std::uint64_t dropped() const { return m_dropped; }
    std::uint64_t corrupted() const { return m_corrupted; }

  private:
    // Thresholds against the generator's raw 32-bit output: the standard
    // fixes mt19937's sequence, but not that of its distributions.
    std::uint64_t m_drop;
    std::uint64_t m_corrupt;
    std::mt19937 m_rng;
    std::uint64_t m_dropped = 0;
    std::uint64_t m_corrupted = 0;
};

} // namespace zu::sim
