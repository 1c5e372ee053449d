#pragma once
// Text helpers of the verbs that need nothing of the port or the toolkit.
#include <string>
#include <string_view>
#include <vector>

namespace zu::cli {

// A message of several lines ("Erase error" and what happened) on one, its
// lines joined by separator.
inline std::string OneLine(std::string text, std::string_view separator = ": ") {
    for (std::size_t p = 0; (p = text.find('\n', p)) != std::string::npos; p += separator.size())
        text.replace(p, 1, separator);
    return text;
}

// The value that follows option args[i]: i moves onto it. Without one,
// error says so and nothing moves.
inline bool TakeOptionValue(const std::vector<std::string>& args, std::size_t& i,
                            std::string& into, std::string& error) {
    if (i + 1 >= args.size()) {
        error = args[i] + " needs a value";
        return false;
    }
    into = args[++i];
    return true;
}

} // namespace zu::cli
