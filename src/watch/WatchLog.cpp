/*
 * Collects the samples of a watch run, keeps running statistics for each item and turns both into
 * CSV text. reset fixes the item names, and add brings each sample to that width, so names,
 * statistics and a sample's values share one index. The statistics are updated as samples arrive,
 * while the CSV is built from the stored samples on request.
 */
#include "watch/WatchLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace zu {

void WatchLog::reset(std::vector<std::string> names) {
    m_names = std::move(names);
    m_samples.clear();
    m_stats.assign(m_names.size(), WatchStats{});
    ++m_generation;
}

void WatchLog::add(WatchSample sample) {
    // A short sample is filled up with empty values, which count as missed below; a long one is
    // cut.
    sample.values.resize(m_names.size());
    for (std::size_t k = 0; k < m_names.size(); ++k) {
        WatchStats& s = m_stats[k];
        const auto& v = sample.values[k];
        if (!v) {
            ++s.missed;
            continue;
        }
        // The first read is no change. A miss leaves current alone, so 5, missed, 5 counts no
        // change and 5, missed, 6 counts one.
        if (s.current && *s.current != *v)
            ++s.changes;
        s.current = v;
        s.minimum = s.minimum ? std::min(*s.minimum, *v) : *v;
        s.maximum = s.maximum ? std::max(*s.maximum, *v) : *v;
    }
    m_samples.push_back(std::move(sample));
}

bool WatchLog::everyItemRead() const {
    for (const WatchStats& s : m_stats)
        if (!s.current)
            return false;
    // Without items the loop finds nothing unread, yet the answer is false.
    return !m_stats.empty();
}

bool WatchLog::anyRead() const {
    for (const WatchStats& s : m_stats)
        if (s.current)
            return true;
    return false;
}

std::string CsvCell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

std::string WatchLog::csvHeader() const {
    std::string out = "time";
    for (const std::string& n : m_names)
        out += ',' + CsvCell(n);
    return out + "\r\n";
}

std::string WatchLog::csvRow(const WatchSample& sample) {
    std::string out = IsoLocalTime(sample.timeMs);
    for (const auto& v : sample.values) {
        out += ',';
        if (v)
            out += std::to_string(*v);
    }
    return out + "\r\n";
}

std::string WatchLog::csvText() const {
    std::string out = csvHeader();
    out.reserve(out.size() + m_samples.size() * (32 + 6 * m_names.size()));
    for (const WatchSample& s : m_samples)
        out += csvRow(s);
    return out;
}

std::int64_t WallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string IsoLocalTime(std::int64_t epochMs) {
    std::int64_t seconds = epochMs / 1000;
    int ms = static_cast<int>(epochMs % 1000);
    // The remainder keeps the sign of epochMs: -1 gives second 0 and -1 ms, which becomes second
    // -1 and 999 ms.
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    long offset = 0;
#ifdef _WIN32
    localtime_s(&local, &t);
    std::tm utc{};
    gmtime_s(&utc, &t);
    offset = static_cast<long>(std::difftime(std::mktime(&local), std::mktime(&utc)));
#else
    localtime_r(&t, &local);
    offset = local.tm_gmtoff;
#endif
    const char sign = offset < 0 ? '-' : '+';
    // The sign is already taken, so both parts print without one: -12600 gives "-03:30".
    if (offset < 0)
        offset = -offset;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, ms, sign, offset / 3600, (offset / 60) % 60);
    return buf;
}

} // namespace zu
