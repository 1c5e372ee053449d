/*
 * Converts file dialog filters in two steps: ParseFileFilter cuts the Windows string into labels
 * and patterns, and ToolkitNameFilter joins one such filter into a single text. The helpers split,
 * trim and lower-case without using the locale.
 */
#include "FileFilter.h"

#include <algorithm>

namespace zu {

namespace {

std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // Runs one step past the end so that the last piece is stored too. Empty pieces are kept,
    // which holds labels and patterns in their pairs; the pieces are views into text.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return std::string(s.substr(first, last - first + 1));
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// "C File (*.C, *.H)" -> "C File"; a label without parentheses stays.
std::string labelText(std::string_view label) {
    const std::string t = trimmed(label);
    // The last "(" counts, so "Bank (old) (*.bin)" keeps "Bank (old)".
    const auto open = t.rfind('(');
    if (open == std::string::npos || t.back() != ')')
        return t;
    return trimmed(std::string_view(t).substr(0, open));
}

} // namespace

std::vector<NameFilter> ParseFileFilter(std::string_view filter) {
    const std::vector<std::string_view> parts = split(filter, "|");
    std::vector<NameFilter> out;
    // Steps by label and pattern part; a last label with no pattern part is dropped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        NameFilter f;
        f.label = labelText(parts[i]);
        for (std::string_view p : split(parts[i + 1], ";, \t")) {
            std::string pattern = lower(trimmed(p));
            if (pattern == "*.*")
                pattern = "*";
            // "*.c, *.h" splits into an empty piece between the comma and the blank, which is
            // skipped here. Duplicates appear once lower-cased: "*.C;*.c" gives one "*.c".
            if (!pattern.empty() &&
                std::find(f.patterns.begin(), f.patterns.end(), pattern) == f.patterns.end())
                f.patterns.push_back(std::move(pattern));
        }
        if (f.patterns.empty())
            f.patterns.push_back("*");
        out.push_back(std::move(f));
    }
    return out;
}

std::string ToolkitNameFilter(const NameFilter& filter) {
    std::string patterns;
    for (const std::string& p : filter.patterns) {
        if (!patterns.empty())
            patterns += ' ';
        patterns += p;
    }
    // The label is lowered for the comparison because patterns already are: "*.TXT" with "*.txt"
    // gives just "*.txt".
    if (filter.label.empty() || lower(filter.label) == patterns)
        return patterns;
    return filter.label + " (" + patterns + ")";
}

} // namespace zu
