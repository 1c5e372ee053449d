/*
 * Turns a calculation text into a number for display. ParseCalculation() splits it into variables
 * and the result expression, ExpandCalculation() reads each variable through the engine,
 * Substitute() puts the values in place of the names, and finish() evaluates the plain expression
 * and builds the terminal lines. Each stage hands on an error code, where 0 means go on, and the
 * first failure ends the run. Values and variables are matched by position, so their order must
 * stay the same from parsing to substitution.
 */
#include "panels/Calculation.h"

#include "board/Numbers.h"
#include "board/TextUtil.h"
#include "panels/Expression.h"
#include "panels/PanelEngine.h"
#include "panels/PanelTexts.h"

#include <cctype>
#include <cstdio>

namespace zu::panels {

namespace {

// The cast matters: std::isalpha and std::isalnum are undefined for negative arguments, which a
// plain char above 127 can be.
bool isNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

CalcText failText(int code, const std::string& why) {
    CalcText t;
    t.error = code;
    t.why = why;
    return t;
}

// One field "0x" hex "[" high ":" low "]" at p; advances p.
bool parseField(const std::string& s, std::size_t& p, Field& f) {
    // p must not lie beyond the end of s, or compare() throws. On failure p may already have
    // moved, so a caller cannot retry from the same place; ParseCalculation() gives up on the
    // whole text.
    if (s.compare(p, 2, "0x") != 0 && s.compare(p, 2, "0X") != 0)
        return false;
    p += 2;
    // At most five hexadecimal digits: page x 256 + register.
    constexpr IntegerPolicy kIndex{.base = 16, .wholeToken = false, .maxDigits = 5, .max = 0xFFFFF};
    const IntegerRead read = ScanInteger(std::string_view(s).substr(p), kIndex);
    const auto index = unsigned(read.value.value_or(0));
    const std::size_t digits = read.length;
    p += read.length;
    if (digits == 0 || p >= s.size() || s[p] != '[')
        return false;
    ++p;
    auto number = [&](int& out) {
        constexpr IntegerPolicy kBit{.wholeToken = false, .maxDigits = 3, .max = 999};
        const IntegerRead r = ScanInteger(std::string_view(s).substr(p), kBit);
        p += r.length;
        out = int(r.value.value_or(0));
        return r.value.has_value();
    };
    int high = 0, low = 0;
    // The order of the tests carries the parse: each s[p++] steps over its mark only after the
    // bounds test before it has passed.
    if (!number(high) || p >= s.size() || s[p++] != ':' || !number(low) || p >= s.size() ||
        s[p++] != ']')
        return false;
    // Bits are named high first and lie within one byte: "0x112[7:4]" passes this test, "[4:7]"
    // and "[8:0]" do not, and "[3:3]" is a single bit. f is written only after all tests.
    if (high > 7 || low > high || index > unsigned(kMaxFullIndex))
        return false;
    f = Field{int(index), high, low};
    return true;
}

} // namespace

// Goes through the text one line at a time with a single position p. Definitions have the form
// name=REG(fields){cases}, the case list being optional. The first error ends the parse, and the
// variables found so far are dropped with it.
CalcText ParseCalculation(const std::string& text) {
    CalcText out;
    std::size_t p = 0;
    while (p < text.size()) {
        // A comment line, or an empty one, says nothing.
        if (text[p] == ';' || text[p] == '\r' || text[p] == '\n') {
            while (p < text.size() && text[p] != '\n')
                ++p;
            // May leave p one past the end when the last line has no line break; the loop test
            // copes with that.
            ++p;
            continue;
        }
        std::string name;
        for (;; ++p) {
            if (p >= text.size())
                return failText(1, "a line ends before its \"=\"");
            const char c = text[p];
            if (c == '=')
                break;
            if (c == ';' || c == '\r' || c == '\n')
                return failText(1, "a line ends before its \"=\"");
            if (c != ' ' && c != '\t')
                name.push_back(c);
        }
        ++p; // past '='
        if (p >= text.size() || text[p] == '\r' || text[p] == '\n')
            return failText(1, "nothing after \"" + name + "=\"");
        if (name == "result") {
            // Takes everything up to the end of the text, not just this line, so definitions have
            // to come before the result.
            out.expression = text.substr(p);
            return out;
        }
        if (name.empty() || name.size() > kMaxNameLength || !isNameStart(name[0]))
            return failText(1, "\"" + name + "\" is not a variable name");
        for (const CalcVariable& v : out.variables)
            if (v.name == name)
                return failText(1, "\"" + name + "\" is defined twice");
        if (int(out.variables.size()) >= kMaxVariables)
            return failText(3, "more than ten variables");
        CalcVariable var;
        var.name = name;
        bool group = false;
        int fields = 0, width = 0;
        // The body, up to the end of its line.
        while (p < text.size() && text[p] != '\r' && text[p] != '\n') {
            const char c = text[p];
            if (c == ';') {
                while (p < text.size() && text[p] != '\r' && text[p] != '\n')
                    ++p;
                break;
            }
            // Only one group is allowed per definition. A second "REG(" falls through to the check
            // for a stray "R" below and fails.
            if (!group && text.compare(p, 4, "REG(") == 0) {
                p += 4;
                for (;;) {
                    if (p >= text.size())
                        return failText(1, name + ": \"REG(\" without its \")\"");
                    const char g = text[p];
                    if (g == ')') {
                        ++p;
                        break;
                    }
                    if (g == ',' || g == ' ' || g == '\t') {
                        ++p;
                    } else if (text.compare(p, 4, "PRE(") == 0) {
                        const auto close = text.find(')', p + 4);
                        if (close == std::string::npos)
                            return failText(1, name + ": \"PRE(\" without its \")\"");
                        // The text between the parentheses is kept as it is, up to the first ")".
                        // A later "PRE(" in the same group replaces an earlier one.
                        var.reg.preCommand = text.substr(p + 4, close - p - 4);
                        p = close + 1;
                    } else {
                        Field f;
                        // The count is tested first, so the field array is never overrun. The
                        // width limit of 32 keeps the combined value within the mask computed
                        // below.
                        if (fields >= kFields || !parseField(text, p, f) || width + f.width() > 32)
                            return failText(1, name + ": a malformed field");
                        var.reg.fields[std::size_t(fields++)] = f;
                        width += f.width();
                    }
                }
                group = true;
                continue;
            }
            // Whatever is not a digit separates two entries: "{10, 20 40}" gives 10, 20 and 40. A
            // list may also end with its line instead of "}".
            if (group && c == '{') {
                var.hasCases = true;
                ++p;
                long long n = 0;
                bool inNumber = false;
                while (p < text.size() && text[p] != '\r' && text[p] != '\n' && text[p] != '}') {
                    if (std::isdigit(static_cast<unsigned char>(text[p]))) {
                        // Further digits are ignored once n has reached 10^12, which keeps the
                        // multiplication far from overflowing.
                        if (n < 1000000000000LL)
                            n = n * 10 + (text[p] - '0');
                        inNumber = true;
                    } else if (inNumber) {
                        if (int(var.cases.size()) >= kMaxCaseEntries)
                            return failText(1, name + ": more than 256 cases");
                        var.cases.push_back(n);
                        n = 0;
                        inNumber = false;
                    }
                    ++p;
                }
                // The last number has no separator after it, since "}" or the line end stops the
                // loop first, so it is added here.
                if (inNumber) {
                    if (int(var.cases.size()) >= kMaxCaseEntries)
                        return failText(1, name + ": more than 256 cases");
                    var.cases.push_back(n);
                }
                if (p < text.size() && text[p] == '}')
                    ++p;
                continue;
            }
            if (c == 'R')
                return failText(1, name + ": \"R\" that does not begin \"REG(\"");
            // Other characters outside the group and the case list are stepped over.
            ++p;
        }
        if (!group || fields == 0)
            return failText(1, name + ": no register field");
        var.reg.width = width;
        // A width of 10 gives 0x3FF. The full width is handled apart because shifting a 32-bit
        // value by 32 is undefined.
        var.reg.mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
        // p now stands on the line break or at the end; the blank-line branch at the top consumes
        // the break.
        out.variables.push_back(std::move(var));
    }
    return out; // no result line: an empty expression, which fails to evaluate
}

// Copies the expression and replaces whole names only, so a variable "a" does not touch "ab".
// values needs at least one entry for each variable in calc.
Expansion Substitute(const CalcText& calc, const std::vector<long long>& values) {
    Expansion e;
    const std::string& x = calc.expression;
    std::size_t p = 0;
    while (p < x.size()) {
        const char c = x[p];
        // Digits are copied singly and do not start a name, so letters right after them do: "1e3"
        // is "1" and the name "e3".
        if (std::isdigit(static_cast<unsigned char>(c))) {
            e.expression.push_back(c);
            ++p;
            continue;
        }
        if (!isNameStart(c)) {
            e.expression.push_back(c);
            ++p;
            continue;
        }
        std::size_t q = p;
        while (q < x.size() && isNameChar(x[q]))
            ++q;
        const std::string name = x.substr(p, q - p);
        p = q;
        if (name == "INT") {
            e.expression += name;
            continue;
        }
        bool found = false;
        for (std::size_t i = 0; i < calc.variables.size(); ++i)
            if (calc.variables[i].name == name) {
                // The parentheses keep the value a single operand. With a = 5, "2a" becomes
                // "2(5)", which the evaluator refuses, instead of the number 25.
                e.expression += "(" + std::to_string(values[i]) + ")";
                found = true;
                break;
            }
        if (!found) {
            e.error = 2;
            e.why = "unknown name \"" + name + "\"";
            return e;
        }
    }
    return e;
}

// Reads the variables in order of definition, including those the expression does not use, so one
// failing read fails the whole calculation.
Expansion ExpandCalculation(PanelEngine& engine, const std::string& text) {
    const CalcText calc = ParseCalculation(text);
    if (calc.error) {
        Expansion e;
        e.error = calc.error;
        e.why = calc.why;
        return e;
    }
    std::vector<long long> values;
    for (const CalcVariable& v : calc.variables) {
        // Works on a copy, so the device slot and the configured address of slot 0 are filled in
        // without touching the parsed text.
        stReg r = v.reg;
        r.device = 0;
        r.address = engine.config().devices[0].address;
        const Value read = engine.ReadDescription(r);
        Expansion e;
        if (!read) {
            e.error = 2;
            e.why = v.name + ": " + engine.lastFailure();
            return e;
        }
        long long value = *read;
        if (v.hasCases) {
            // The value read is an index counted from 0: with {10,20,40} a 2 becomes 40, while a 3
            // gives error 2. An empty list has no entry for a value of 0 either.
            if (value >= (long long)v.cases.size()) {
                e.error = 2;
                e.why = v.name + ": " + std::to_string(value) + " is beyond its case list";
                return e;
            }
            value = v.cases[std::size_t(value)];
        }
        values.push_back(value);
    }
    return Substitute(calc, values);
}

namespace {

// A failed expansion yields one line with its code; a failed evaluation yields the expression and
// kCalcFailed. In both cases ok stays false and shown stays empty. For "(12)+4" the second line is
// "= 16" in decimal and "= 10" in hex.
CalcOutcome finish(const Expansion& e, bool decimal) {
    CalcOutcome out;
    if (e.error) {
        char line[32];
        std::snprintf(line, sizeof line, "Error %d", e.error);
        out.terminal.push_back(std::string(">>> Equation ") + line);
        return out;
    }
    const EvalResult r = EvaluateExpression(e.expression);
    if (!r.ok) {
        out.terminal.push_back(e.expression);
        out.terminal.push_back(kCalcFailed);
        return out;
    }
    out.ok = true;
    out.value = r.value;
    out.shown = decimal ? FormatGrouped(r.value) : FormatResultHex(r.value);
    out.terminal.push_back(e.expression);
    out.terminal.push_back("= " + out.shown);
    return out;
}

} // namespace

CalcOutcome Calculate(PanelEngine& engine, const std::string& text, bool decimal) {
    return finish(ExpandCalculation(engine, text), decimal);
}

CalcOutcome EvaluateForDisplay(const std::string& expression, bool decimal) {
    // The result line's name rule holds without variables too: every name
    // but INT is unknown ("0x10" holds the name x10).
    CalcText calc;
    calc.expression = expression;
    // The empty value list is enough, since without variables Substitute() never indexes it.
    return finish(Substitute(calc, {}), decimal);
}

} // namespace zu::panels
