#include "script/ScriptReader.h"

#include "board/TextUtil.h"

#include <filesystem>

namespace zu {

bool ScriptReader::open(const std::string& path) {
    close();
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return false;
    m_in.open(path, std::ios::in | std::ios::binary);
    if (!m_in.is_open())
        return false;
    m_in.seekg(0, std::ios::end);
    const auto end = m_in.tellg();
    m_in.seekg(0, std::ios::beg);
    // A folder opens as a stream on some systems but cannot be measured.
    if (end < 0 || !m_in) {
        close();
        return false;
    }
    m_size = static_cast<std::int64_t>(end);
    m_position = 0;
    m_lineNumber = 0;
    return true;
}

void ScriptReader::close() {
    if (m_in.is_open())
        m_in.close();
    m_in.clear();
}

namespace {

// Asks the buffer, not the stream: the stream's end-of-file state would make
// tellg() fail after the last line. -1 when the stream cannot tell.
std::int64_t tell(std::istream& in) {
    const auto p = in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
    return p < 0 ? -1 : static_cast<std::int64_t>(p);
}

// ReadTextLine stops at kMaxTextLine characters without consuming a line end;
// a stored line of that length that consumed exactly its own characters, with
// more input behind it, was split.
bool wasSplit(std::istream& in, const std::string& text, std::int64_t before) {
    if (text.size() != kMaxTextLine || before < 0)
        return false;
    const std::int64_t after = tell(in);
    return after >= 0 && after - before == static_cast<std::int64_t>(text.size()) &&
           in.rdbuf()->sgetc() != std::char_traits<char>::eof();
}

} // namespace

int ReadScriptLine(std::istream& in, std::string& line, bool* overlong) {
    if (overlong)
        *overlong = false;
    if (!in.rdbuf())
        return -1;
    std::int64_t before = tell(in);
    const int n = ReadTextLine(in, line, false);
    if (n < 0 || !wasSplit(in, line, before))
        return n;
    if (overlong)
        *overlong = true;
    std::string rest;
    do {
        before = tell(in);
    } while (ReadTextLine(in, rest, false) >= 0 && wasSplit(in, rest, before));
    return n;
}

bool ScriptReader::readLine(std::string& line, bool* overlong) {
    if (overlong)
        *overlong = false;
    if (!m_in.is_open())
        return false;
    const int n = ReadScriptLine(m_in, line, overlong);
    const std::int64_t p = tell(m_in);
    if (p >= 0)
        m_position = p;
    if (n < 0)
        return false;
    ++m_lineNumber;
    return true;
}

std::optional<std::int64_t> ScriptReader::FileSize(const std::string& path) {
    ScriptReader r;
    if (!r.open(path))
        return std::nullopt;
    return r.size();
}

} // namespace zu
