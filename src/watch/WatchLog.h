#pragma once
// The samples of a watch run and what the window shows of each item: the
// current value, minimum, maximum, number of changes and of missed samples;
// and the CSV form shared by the window and zu-cli: a header row naming the
// items as written, then one row per sample with its ISO 8601 local time in
// milliseconds and each value in decimal, an empty cell for a missed one.
// Rows end with CR LF, as every text file the programs write.
#include "watch/WatchSampler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zu {

struct WatchSample {
    std::int64_t timeMs = 0; // wall clock, milliseconds since 1970 (UTC)
    WatchValues values;
};

struct WatchStats {
    std::optional<long long> current; // the last value read
    std::optional<long long> minimum, maximum;
    long changes = 0; // reads that differ from the read before them
    long missed = 0;
};

class WatchLog {
  public:
    void reset(std::vector<std::string> names);
    void add(WatchSample sample);

    const std::vector<std::string>& names() const { return m_names; }
    const std::vector<WatchSample>& samples() const { return m_samples; }
    // Counts the resets: samples()[i] stays the same sample until the next.
    std::uint64_t generation() const { return m_generation; }
    const WatchStats& stats(std::size_t item) const { return m_stats[item]; }
    // True once every item has been read at least once.
    bool everyItemRead() const;
    bool anyRead() const;

    std::string csvHeader() const;
    static std::string csvRow(const WatchSample& sample);
    std::string csvText() const;

  private:
    std::vector<std::string> m_names;
    std::vector<WatchSample> m_samples;
    std::vector<WatchStats> m_stats;
    std::uint64_t m_generation = 0;
};

// "2026-12-17T01:22:13.123+01:00": local time with its offset from UTC.
std::string IsoLocalTime(std::int64_t epochMs);
// The wall clock in milliseconds since 1970.
std::int64_t WallClockMs();
// A CSV cell: quoted (quotes doubled) when it holds a comma, a quote or a
// line end.
std::string CsvCell(const std::string& text);

} // namespace zu
