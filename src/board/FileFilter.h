#pragma once

// File dialog filters. The program keeps them in the Windows form
// ("Label (*.C, *.H)|*.c;*.h|All Files (*.*)|*.*"); the toolkit reads the
// patterns from the label's parentheses, so a label handed on as it is hides
// files ("*.C," matches nothing). Every dialog converts through here.

#include <string>
#include <string_view>
#include <vector>

namespace zu {

struct NameFilter {
    std::string label;                 // without its parenthesised pattern list
    std::vector<std::string> patterns; // lower case, "*" for "*.*"
};

// The label|patterns pairs of a Windows filter string. Patterns come from the
// pattern part (separated by ';', ',' or blanks), never from the label; they
// are lower-cased since the dialogs match names without regard to case.
// "*.*" becomes "*" so that "All Files" also lists names without a dot.
std::vector<NameFilter> ParseFileFilter(std::string_view filter);

// One filter in the toolkit's form: "C File (*.c *.h *.inc)", or only the
// patterns when the label is nothing but them ("*.txt").
std::string ToolkitNameFilter(const NameFilter& filter);

} // namespace zu
