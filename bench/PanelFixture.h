#pragma once
// Generated panel configuration files for the panel benchmarks.
#include <cstdio>
#include <fstream>
#include <string>

namespace zu::bench {

// One component: an edit box and its label over one register field, at the
// given place; full is page x 256 + register.
inline std::string panelComponent(int full, int high, int low, int left, int top,
                                  const std::string& label) {
    char index[32];
    std::snprintf(index, sizeof index, "0x%03x[%d:%d]", full, high, low);
    return "=== Component ===\n[Hint]=" + label + "\n[Register]\nIndex=" + index +
           "\n---\n[TEdit]\nLeft=" + std::to_string(left) + "\nTop=" + std::to_string(top) +
           "\nWidth=60\nHeight=21\n---\n[TLabel]\nCaption=" + label + "\n---\n=== End ===\n";
}

inline std::string panelBevel(int left, int top, int width, int height) {
    return "=== Component ===\n[Hint]=frame\n[TBevel]\nLeft=" + std::to_string(left) +
           "\nTop=" + std::to_string(top) + "\nWidth=" + std::to_string(width) +
           "\nHeight=" + std::to_string(height) + "\n---\n=== End ===\n";
}

inline std::string panelForm(int width, int height) {
    return "=== Configuration ===\n[TForm]\nCaption=Bench\nWidth=" + std::to_string(width) +
           "\nHeight=" + std::to_string(height) + "\n---\n=== End ===\n";
}

// components components over registers registers, half on page 0 and half
// on page 1; the first registers carry two fields each (high and low
// nibble), so some registers are used twice. Components stand in columns of
// 25; with a frame, a bevel encloses them all (it is the first component).
inline std::string panelText(int components, int registers, bool frame) {
    std::string text = "; generated panel\n";
    const int columns = (components + 24) / 25;
    if (frame)
        text += panelBevel(4, 4, columns * 150 + 8, 25 * 28 + 8);
    const int doubled = components - registers; // registers with two components
    int made = 0;
    auto place = [&](int full, int high, int low) {
        const int col = made / 25, row = made % 25;
        text += panelComponent(full, high, low, 60 + col * 150, 10 + row * 28,
                               "R" + std::to_string(made));
        ++made;
    };
    for (int r = 0; r < registers && made < components; ++r) {
        const int full = (r < registers / 2 ? 0 : 256) + (r % (registers / 2)) + 0x10;
        if (r < doubled) {
            place(full, 7, 4);
            if (made < components)
                place(full, 3, 0);
        } else {
            place(full, 7, 0);
        }
    }
    // More components than two per register: the rest repeat full bytes.
    for (int r = 0; made < components; r = (r + 1) % registers)
        place((r < registers / 2 ? 0 : 256) + (r % (registers / 2)) + 0x10, 7, 0);
    text += panelForm(columns * 150 + 20, 25 * 28 + 20);
    return text;
}

inline bool writePanel(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    return bool(f);
}

} // namespace zu::bench
