// The watch verb's options, apart from its run so that the options fuzzer
// links them without the serial port.
#include "WatchVerb.h"

#include "CliText.h"

#include "board/Numbers.h"

#include <charconv>
#include <optional>

namespace zu::cli {

namespace {

// None when ReadInteger refuses s for the range low to high; the caller words the message, since
// it knows the option's name.
std::optional<long> wholeNumber(const std::string& s, long low, long high) {
    const auto v = ReadInteger(s, policy::DecimalDigits(low, high));
    if (!v)
        return std::nullopt;
    return static_cast<long>(*v);
}

} // namespace

bool ParseWatchOptions(const std::vector<std::string>& args, WatchOptions& out,
                       std::string& error) {
    // Start from the defaults so that nothing of an earlier parse survives; after a false return,
    // out may still hold options read before the error.
    out = WatchOptions{};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) { return TakeOptionValue(args, i, into, error); };
        std::string v;
        if (a == "--interval" || a == "--count" || a == "--duration") {
            if (!value(v))
                return false;
            // The longest duration, 31,536,000 seconds, is 365 days.
            const long high = a == "--interval" ? 60000
                              : a == "--count"  ? 1'000'000'000L
                                                : 31'536'000L;
            // The lower bound of 1 keeps 0 free to mean "no limit" in WatchOptions.
            const auto n = wholeNumber(v, a == "--interval" ? 10 : 1, high);
            if (!n) {
                error = a + " takes " +
                        (a == "--interval" ? "10 to 60000" : "a whole number from 1") + ", not " +
                        v;
                return false;
            }
            if (a == "--interval")
                out.intervalMs = static_cast<int>(*n);
            else if (a == "--count")
                out.count = *n;
            else
                out.durationS = *n;
        } else if (a == "--csv" || a == "--panel") {
            if (!value(v))
                return false;
            // An empty csv or panel stands for an option not given, so an empty name would
            // otherwise go unnoticed.
            if (v.empty()) {
                error = a + " needs a file name";
                return false;
            }
            (a == "--csv" ? out.csv : out.panel) = v;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is too short for this branch and becomes an item.
            error = "unknown option for watch: " + a;
            return false;
        } else {
            out.items.push_back(a);
        }
    }
    // Checked after the loop, so the order of the options does not matter; above 0 means given.
    if (out.count > 0 && out.durationS > 0) {
        error = "watch takes --count or --duration, not both";
        return false;
    }
    if (out.items.empty()) {
        error = "watch needs at least one ITEM";
        return false;
    }
    return true;
}

} // namespace zu::cli
