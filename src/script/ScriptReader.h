#pragma once
// Reads a script (or any line-oriented text file) line by line with the
// shared ReadTextLine rules, and keeps count of the bytes consumed for the
// progress display.
//
// One difference to calling ReadTextLine directly: a line longer than
// kMaxTextLine characters comes back once, as its first kMaxTextLine
// characters with `overlong` set, and the rest of it is skipped. The tail of
// an overlong line therefore never turns up as a line of its own (where it
// could be taken for a command).
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace zu {

// ReadTextLine (without comment cutting) with the overlong rule above, on any
// stream. Returns the number of characters stored, or -1 at the end. On a
// stream that cannot tell its position a split line is not recognised and
// its tail comes back as the next line, as with ReadTextLine.
int ReadScriptLine(std::istream& in, std::string& line, bool* overlong = nullptr);

class ScriptReader {
public:
    bool open(const std::string& path);
    // Safe to call at any time, also while nobody reads.
    void close();
    bool isOpen() const { return m_in.is_open(); }

    // Reads the next line without its line end. False at the end of the
    // file (or when the file is closed).
    bool readLine(std::string& line, bool* overlong = nullptr);

    std::int64_t size() const { return m_size; }
    std::int64_t position() const { return m_position; } // bytes consumed
    int lineNumber() const { return m_lineNumber; }      // of the last line read, from 1

    // The length of a file in bytes, or none when it cannot be opened.
    static std::optional<std::int64_t> FileSize(const std::string& path);

private:
    std::ifstream m_in;
    std::int64_t m_size = 0;
    std::int64_t m_position = 0;
    int m_lineNumber = 0;
};

} // namespace zu
