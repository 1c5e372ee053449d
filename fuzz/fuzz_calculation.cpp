// Calculation texts and expressions: any bytes parse and evaluate without a
// fault; a success is a finite number.
#include "panels/Calculation.h"
#include "panels/Expression.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zu::panels;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const EvalResult r = EvaluateExpression(text);
    // r.value is checked only on success, but both formatters below get it after a failure too.
    if (r.ok && !std::isfinite(r.value))
        std::abort();
    (void)FormatGrouped(r.value);
    (void)FormatResultHex(r.value);
    // The same bytes now go through the calculation parser, whatever the expression parser made of
    // them.
    const CalcText calc = ParseCalculation(text);
    if (calc.error == 0) {
        if (calc.variables.size() > std::size_t(kMaxVariables))
            std::abort();
        // One value for each variable found, all 7; the expanded expression is evaluated only to
        // see that it does not crash.
        const std::vector<long long> values(calc.variables.size(), 7);
        const Expansion e = Substitute(calc, values);
        if (e.error == 0)
            (void)EvaluateExpression(e.expression);
    }
    return 0;
}
