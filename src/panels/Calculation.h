#pragma once
// Calculated fields: the calculation text (variables read from registers,
// case lists, the result line), its expansion into a plain expression, and
// the field's whole run with its terminal lines.
//
// The evaluator's rules that users meet are those of Expression.h: equal
// ranks go from the right (10-3-2 is 9), "-" outranks "+" and "/" outranks
// "*", and results are truncated, not rounded, when shown.
#include "panels/PanelConfig.h"

#include <string>
#include <vector>

namespace zu::panels {

class PanelEngine;

inline constexpr int kMaxVariables = 10;
inline constexpr int kMaxCaseEntries = 256;
inline constexpr std::size_t kMaxNameLength = 31;

struct CalcVariable {
    std::string name;
    stReg reg; // device slot 0, no indirect registers, no post-command
    std::vector<long long> cases;
    bool hasCases = false;
};

struct CalcText {
    int error = 0; // 1: syntax of a definition, 3: more than ten variables
    std::string why;
    std::vector<CalcVariable> variables;
    std::string expression; // the result line's expression; empty without one
};

// Parses a calculation text (escapes already turned into CR LF).
CalcText ParseCalculation(const std::string& text);

struct Expansion {
    int error = 0; // 0, or 1, 2, 3 as the terminal shows them
    std::string why;
    std::string expression; // with every name replaced by "(" value ")"
};

// Reads every variable through the engine and substitutes the values.
Expansion ExpandCalculation(PanelEngine& engine, const std::string& text);
// The substitution alone, for given values (in the order of definition).
Expansion Substitute(const CalcText& calc, const std::vector<long long>& values);

struct CalcOutcome {
    bool ok = false;
    std::vector<std::string> terminal; // the lines for the terminal
    std::string shown;                 // the edit box's new text, when ok
    double value = 0;
};

// Expands and evaluates the text; the result as the field shows it in the
// given display. Sends nothing beyond the variables' reads.
CalcOutcome Calculate(PanelEngine& engine, const std::string& text, bool decimal);
// The same for a text without variables (zu-cli eval).
CalcOutcome EvaluateForDisplay(const std::string& expression, bool decimal);

} // namespace zu::panels
