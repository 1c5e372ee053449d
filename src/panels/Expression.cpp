/*
 * Evaluates an arithmetic text in double precision and formats results for display. evaluate()
 * turns the characters into a flat token list, calling itself for each parenthesised part so that
 * a group becomes one number. apply() then folds the list by rank until a single number is left.
 * The first problem ends the work and travels up as a reason text. The two formatting functions
 * need only the finished value.
 */
#include "panels/Expression.h"

#include "board/Numbers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace zu::panels {

namespace {

enum class Op { Add, Sub, Mul, Div, Pow, Mod, Int };

// Each operator has a rank of its own, so equal ranks occur only between equal operators. "8-3+2"
// subtracts first and gives 7; "2*3%2" takes the remainder first and gives 2. Int has to stay
// highest, as apply() relies on it.
int rank(Op op) {
    switch (op) {
    case Op::Add:
        return 0;
    case Op::Sub:
        return 1;
    case Op::Mul:
        return 2;
    case Op::Div:
        return 3;
    case Op::Pow:
        return 4;
    case Op::Mod:
        return 5;
    case Op::Int:
        return 6;
    }
    return 0;
}

// op has a meaning only when isOp is set, number only when it is not; number tokens carry Op::Add
// as a filler.
struct Token {
    bool isOp = false;
    Op op = Op::Add;
    double number = 0;
};

// A decimal number at pos: optional sign, digits, optional fraction and
// exponent. Returns the length read, 0 when there is none; out is none for a
// number beyond the range of double.
std::size_t scanNumber(std::string_view t, std::size_t pos, std::optional<double>& out) {
    return ReadDoublePrefix(t.substr(pos), out);
}

EvalResult failWith(const std::string& why) {
    EvalResult r;
    r.reason = why;
    return r;
}

// Folds the highest-ranking operator in each round. The list must be well formed, with an operand
// on both sides of each binary operator and one after any run of INT; evaluate() ensures this
// before the call. Every round shortens the list, so the loop ends.
bool apply(std::vector<Token>& tokens, std::string& why) {
    for (;;) {
        int best = -1;
        // ">=" lets a later operator win a tie, so equal ones go from the right: "2^3^2" is 2^9 =
        // 512.
        for (int i = 0; i < int(tokens.size()); ++i)
            if (tokens[std::size_t(i)].isOp &&
                (best < 0 || rank(tokens[std::size_t(i)].op) >= rank(tokens[std::size_t(best)].op)))
                best = i;
        if (best < 0)
            return true;
        const std::size_t b = std::size_t(best);
        const Op op = tokens[b].op;
        if (op == Op::Int) {
            // The rightmost INT goes first, so an operand follows it.
            const double v = std::floor(tokens[b + 1].number);
            tokens[b] = Token{false, Op::Add, v};
            tokens.erase(tokens.begin() + long(b) + 1);
            continue;
        }
        // Each INT has been folded by now, because it ranks highest, so both neighbours are
        // numbers.
        const double l = tokens[b - 1].number, r = tokens[b + 1].number;
        double v = 0;
        switch (op) {
        case Op::Add:
            v = l + r;
            break;
        case Op::Sub:
            v = l - r;
            break;
        case Op::Mul:
            v = l * r;
            break;
        case Op::Div:
            if (r == 0) {
                why = "division by zero";
                return false;
            }
            v = l / r;
            break;
        case Op::Pow:
            v = std::pow(l, r);
            break;
        case Op::Mod: {
            const double tl = std::trunc(l), tr = std::trunc(r);
            constexpr double kLimit = 9223372036854775807.0;
            // The limit rounds to 2^63 as a double. Rejecting it in both signs keeps the
            // conversions defined and also rules out the lowest 64-bit integer % -1, which would
            // overflow.
            if (!(std::fabs(tl) < kLimit) || !(std::fabs(tr) < kLimit)) {
                why = "operand of % beyond 64 bits";
                return false;
            }
            const auto il = std::int64_t(tl), ir = std::int64_t(tr);
            if (ir == 0) {
                why = "remainder by zero";
                return false;
            }
            // Both operands lose their fractions first, and the sign follows the left one: -7 % 3
            // is -1, and 7.9 % 3 is 1.
            v = double(il % ir);
            break;
        }
        case Op::Int:
            break;
        }
        // Catches overflow as well as powers without a real result, such as (-8)^0.5.
        if (!std::isfinite(v)) {
            why = "the result is not a finite number";
            return false;
        }
        // The result replaces the left operand, then the operator and the right operand go.
        tokens[b - 1].number = v;
        tokens.erase(tokens.begin() + long(b), tokens.begin() + long(b) + 2);
    }
}

// Scans one nesting level, switching between awaiting an operand and awaiting an operator; this is
// what gives apply() its well-formed list. Operands are counted for each level separately.
EvalResult evaluate(std::string_view t, int depth) {
    if (depth > kMaxNesting)
        return failWith("parentheses nested deeper than " + std::to_string(kMaxNesting));
    std::vector<Token> tokens;
    int operands = 0;
    bool expectOperand = true;
    std::size_t p = 0;
    while (p < t.size()) {
        const char c = t[p];
        if (expectOperand) {
            std::optional<double> number;
            if (t.substr(p, 3) == "INT") {
                // An operand is still awaited after INT, so "INT INT 2.5" is accepted and a
                // trailing INT is not.
                tokens.push_back(Token{true, Op::Int, 0});
                p += 3;
                continue;
            }
            if (const std::size_t n = scanNumber(t, p, number)) {
                if (!number)
                    return failWith("the number " + std::string(t.substr(p, n)) +
                                    " is beyond the range of floating point");
                tokens.push_back(Token{false, Op::Add, *number});
                ++operands;
                p += n;
                expectOperand = false;
            } else if (c == '(') {
                int level = 1;
                std::size_t q = p + 1;
                for (; q < t.size() && level > 0; ++q) {
                    if (t[q] == '(')
                        ++level;
                    else if (t[q] == ')')
                        --level;
                }
                if (level > 0)
                    return failWith("\"(\" without its \")\"");
                // q is one past the matching ")". For "(12)" at p = 0, q is 4, and the inner text
                // has length 4 - 0 - 2 = 2.
                const EvalResult inner = evaluate(t.substr(p + 1, q - p - 2), depth + 1);
                if (!inner.ok)
                    return inner;
                tokens.push_back(Token{false, Op::Add, inner.value});
                ++operands;
                p = q;
                expectOperand = false;
            } else if (c == '-') {
                // A minus before anything but digits is a factor -1.
                tokens.push_back(Token{false, Op::Add, -1});
                // The operand is still awaited after the "*", so "-(3)" becomes -1 * 3. The -1
                // counts towards the operand limit.
                tokens.push_back(Token{true, Op::Mul, 0});
                ++operands;
                ++p;
            } else if (c == '+' || c == '*' || c == '/' || c == '^' || c == '%') {
                return failWith(std::string("operator \"") + c + "\" where a number belongs");
            } else {
                ++p;
            }
        } else {
            Op op;
            switch (c) {
            case '+':
                op = Op::Add;
                break;
            case '-':
                op = Op::Sub;
                break;
            case '*':
                op = Op::Mul;
                break;
            case '/':
                op = Op::Div;
                break;
            case '^':
                op = Op::Pow;
                break;
            case '%':
                op = Op::Mod;
                break;
            case '(':
                return failWith("\"(\" right after a number");
            default:
                // Whatever is not an operator is skipped while one is awaited: "5 V+1" gives 6.
                ++p;
                continue;
            }
            tokens.push_back(Token{true, op, 0});
            expectOperand = true;
            ++p;
        }
        if (operands > kMaxOperands)
            return failWith("more than " + std::to_string(kMaxOperands) + " numbers on one level");
    }
    // Also catches a text that ends in an operator, which would leave apply() without a right
    // operand.
    if (expectOperand)
        return failWith(tokens.empty() ? "empty expression"
                                       : "the expression ends where a number belongs");
    EvalResult r;
    if (!apply(tokens, r.reason))
        return r;
    r.ok = true;
    r.value = tokens.front().number;
    return r;
}

} // namespace

EvalResult EvaluateExpression(std::string_view text) {
    // The outermost text is level 0, so kMaxNesting parentheses may stand inside one another.
    return evaluate(text, 0);
}

// Cuts to two decimals without rounding and groups the thousands: 1234.567 becomes "1,234.56".
// Values that are not finite are shown as 0.
std::string FormatGrouped(double x) {
    if (!std::isfinite(x))
        return "0";
    const bool negative = x < 0;
    const double a = std::fabs(x);
    // From here on the value goes out in general format; below it, the conversion to 64 bits
    // cannot overflow.
    if (a >= 1e18) {
        return FormatGeneral(x, 6);
    }
    const auto n = static_cast<std::uint64_t>(std::trunc(a));
    const int f = int(std::trunc((a - std::trunc(a)) * 100));
    std::string digits = std::to_string(n);
    std::string grouped;
    const int len = int(digits.size());
    for (int i = 0; i < len; ++i) {
        grouped.push_back(digits[std::size_t(i)]);
        // Counts the digits still to come: in "1234" three remain after the 1, so the comma goes
        // there.
        const int left = len - 1 - i;
        if (left > 0 && left % 3 == 0)
            grouped.push_back(',');
    }
    // From one million on the fraction is left out: 1234567.5 shows as "1,234,567".
    if (n < 1000000 && f != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%02d", f);
        grouped += buf;
    }
    // The sign is dropped when nothing but zero is shown, so -0.004 gives "0" and not "-0".
    return (negative && (n != 0 || f != 0) ? "-" : "") + grouped;
}

// Drops the fraction and shows 32 bits, negative values in two's complement: -1.9 becomes -1 and
// shows as "FFFFFFFF".
std::string FormatResultHex(double value) {
    if (!std::isfinite(value))
        return "0";
    const double t = std::trunc(value);
    std::uint32_t v;
    // Clamping comes before the casts because converting a double outside the target's range is
    // undefined. Larger values show as FFFFFFFF, lower ones as 80000000.
    if (t >= 4294967295.0)
        v = 0xFFFFFFFFu;
    else if (t <= -2147483648.0)
        v = 0x80000000u;
    else
        v = t < 0 ? std::uint32_t(std::int32_t(t)) : std::uint32_t(t);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
}

} // namespace zu::panels
