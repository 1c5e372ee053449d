#pragma once
// The words of a monitor line: what stands between blanks and tabs.
#include <string>
#include <vector>

namespace zu::sim {

inline std::vector<std::string> SplitBlanks(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : line) {
        if (c == ' ' || c == '\t') {
            if (!cur.empty())
                out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        out.push_back(std::move(cur));
    return out;
}

} // namespace zu::sim
