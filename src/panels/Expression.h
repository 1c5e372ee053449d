#pragma once
// The calculated fields' arithmetic: the expression evaluator and the
// grouped decimal format.
//
// The evaluator keeps the panel files' own rules: a "-" directly before
// digits belongs to the number (-2^2 is 4); of operators of equal rank the
// rightmost goes first, and "-" outranks "+", "/" outranks "*" (10-3-2 is 9,
// 8/4*2 is 4, 2^3^2 is 512). It never traps: groups nest at most
// kMaxNesting deep, a level holds at most kMaxOperands operands, "%" works on
// 64-bit integers, and a division by zero or a result that is not a finite
// number fails the evaluation.
#include <string>
#include <string_view>

namespace zu::panels {

struct EvalResult {
    bool ok = false;
    double value = 0;
    std::string reason; // why it failed, for tests and zu-cli --verbose
};

inline constexpr int kMaxNesting = 100;
inline constexpr int kMaxOperands = 5000;

EvalResult EvaluateExpression(std::string_view text);

// "ddd,ddd.dd": thousands grouped, two decimals (truncated) when not zero and
// the value is below a million. Negative values get a "-" before the
// grouped magnitude.
std::string FormatGrouped(double value);
// Hexadecimal display of a result: truncated toward zero, upper case, no
// leading zeros (a negative result as its 32-bit two's complement).
std::string FormatResultHex(double value);

} // namespace zu::panels
