#pragma once
// The simulation register image: register values by page x 256 + index,
// written by Send Text File in Simulation Mode and read by control panels.
// Covers all 256 pages a page field can name; indices outside are ignored on
// write and read as 0. UI thread only.
#include <array>
#include <cstddef>

namespace zu {

class SimulationImage {
public:
    static constexpr int kPages = 256;
    static constexpr int kSize = kPages * 256;

    int value(int fullIndex) const {
        return fullIndex >= 0 && fullIndex < kSize ? m_values[std::size_t(fullIndex)] : 0;
    }
    void set(int fullIndex, int value) {
        if (fullIndex >= 0 && fullIndex < kSize)
            m_values[std::size_t(fullIndex)] = value & 0xFF;
    }
    void clear() { m_values.fill(0); }

private:
    std::array<int, kSize> m_values{};
};

} // namespace zu
