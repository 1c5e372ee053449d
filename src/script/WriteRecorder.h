#pragma once
// Record Writes: keeps every register write line the program sends while
// recording is on, in the order sent, with where it came from, and gives
// them back as a Downloadable script that Send Text File can replay.
//
// Register write lines are the monitor's write forms: "w ii vv", ") dd ii
// vv", "b dd ii bs vv", "! dd ip dp ii vv", "@ dd ip dp ii bs vv"; a "c dd"
// line is kept as well, since the "w" lines after it write the device it
// names. Reads, other commands and raw transfers are not register writes
// and are left out. With "Keep timing", a pause of 100 ms or more between
// two recorded lines becomes a "DELAY=" line before the second.
//
// Threading: UI thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zu {

// True for a register write line (or a "c" device line) as the monitor
// takes it: the command letter and exactly its byte arguments, each one or
// two hexadecimal digits; a comment after ';' is allowed.
bool IsRegisterWriteLine(std::string_view line);

class WriteRecorder {
  public:
    static constexpr int kDelayThresholdMs = 100;

    // Starts a new recording; a kept one is dropped.
    void start();
    // Stops; the lines are kept until the next start or discard().
    void stop();
    void discard();
    bool recording() const { return m_recording; }
    bool hasLines() const { return !m_entries.empty(); }
    std::size_t lineCount() const { return m_entries.size(); }
    bool keepTiming = false;

    // A text SendCommand confirmed (one or more CR-ended lines). source
    // names where it came from ("Register Table"); empty: not recorded.
    void command(std::string_view text, const std::string& source, std::int64_t nowMs);
    // Characters written raw (typed in the terminal, scripts without
    // handshake): put together into lines; BS takes one back, ESC drops
    // the line, CR ends it.
    void raw(std::string_view text, const std::string& source, std::int64_t nowMs);

    // The recording as a script: a comment line, then one line per write
    // with " ; " and its source, and the DELAY lines; CR LF line ends.
    std::string scriptText() const;

  private:
    struct Entry {
        std::string line;
        std::string source;
        std::int64_t timeMs;
    };
    void line(std::string_view text, const std::string& source, std::int64_t nowMs);

    bool m_recording = false;
    std::vector<Entry> m_entries;
    std::string m_typed;
};

} // namespace zu
