#pragma once
// Text helpers of the verbs that need nothing of the port or the toolkit.
#include <string>
#include <string_view>

namespace zu::cli {

// A message of several lines ("Erase error" and what happened) on one, its
// lines joined by separator.
inline std::string OneLine(std::string text, std::string_view separator = ": ") {
    for (std::size_t p = 0; (p = text.find('\n', p)) != std::string::npos; p += separator.size())
        text.replace(p, 1, separator);
    return text;
}

} // namespace zu::cli
