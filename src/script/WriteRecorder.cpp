/*
 * Filters text on its way to the monitor down to register write lines and keeps them with source
 * and time. Whole texts come in through command(), single characters through raw(), which gathers
 * them in m_typed until a CR. Both end in line(), which cuts the comment and outer blanks and
 * drops what IsRegisterWriteLine refuses. Neither input records anything before start(); after
 * stop() the entries stay, so scriptText() can still turn them into a script.
 */
#include "script/WriteRecorder.h"

#include "board/TextUtil.h"

namespace zu {

namespace {

// The views point into s, so the text behind s has to outlive them.
std::vector<std::string_view> Tokens(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t')
            ++i;
        if (i > start)
            out.push_back(s.substr(start, i - start));
    }
    return out;
}

bool IsByte(std::string_view t) {
    if (t.empty() || t.size() > 2)
        return false;
    for (char c : t)
        if (HexDigitValue(c) < 0)
            return false;
    return true;
}

} // namespace

bool IsRegisterWriteLine(std::string_view line) {
    const auto tokens = Tokens(line.substr(0, line.find(';')));
    if (tokens.empty() || tokens[0].size() != 1)
        return false;
    std::size_t args = 0;
    // Only c and w are taken in either case; a capital B is refused.
    switch (tokens[0][0]) {
    case 'c':
    case 'C':
        args = 1;
        break;
    case 'w':
    case 'W':
        args = 2;
        break;
    case ')':
        args = 3;
        break;
    case 'b':
        args = 4;
        break;
    case '!':
        args = 5;
        break;
    case '@':
        args = 6;
        break;
    default:
        return false;
    }
    // The count is exact, the command letter being token 0: "w 10" and "w 10 ff 00" are both
    // refused, "w 10 ff" passes.
    if (tokens.size() != args + 1)
        return false;
    for (std::size_t k = 1; k < tokens.size(); ++k)
        if (!IsByte(tokens[k]))
            return false;
    return true;
}

void WriteRecorder::start() {
    m_entries.clear();
    m_typed.clear();
    m_recording = true;
}

void WriteRecorder::stop() {
    m_recording = false;
    m_typed.clear();
}

void WriteRecorder::discard() {
    m_entries.clear();
}

void WriteRecorder::line(std::string_view text, const std::string& source, std::int64_t nowMs) {
    // The monitor reads a line up to its comment; the recording keeps the
    // command and names its own source instead.
    std::string_view command = text.substr(0, text.find(';'));
    while (!command.empty() && (command.back() == ' ' || command.back() == '\t'))
        command.remove_suffix(1);
    while (!command.empty() && (command.front() == ' ' || command.front() == '\t'))
        command.remove_prefix(1);
    if (!IsRegisterWriteLine(command))
        return;
    m_entries.push_back({std::string(command), source, nowMs});
}

void WriteRecorder::command(std::string_view text, const std::string& source, std::int64_t nowMs) {
    if (!m_recording || source.empty())
        return;
    std::size_t start = 0;
    // An ESC moves start past itself without calling line(), so the text before it is dropped: "w
    // 10", ESC, "w 11 22", CR keeps only "w 11 22".
    for (std::size_t p; (p = text.find_first_of("\r\x1b", start)) != std::string_view::npos;
         start = p + 1)
        if (text[p] == '\r')
            line(text.substr(start, p - start), source, nowMs);
    // Text without a CR was written but not run by the monitor yet.
}

void WriteRecorder::raw(std::string_view text, const std::string& source, std::int64_t nowMs) {
    if (!m_recording)
        return;
    for (char c : text) {
        if (c == '\r') {
            // Without a source the line is not recorded, but it is still cleared below, so it
            // can't run into the next one.
            if (!source.empty())
                line(m_typed, source, nowMs);
            m_typed.clear();
        } else if (c == '\b' || c == 0x7F) {
            if (!m_typed.empty())
                m_typed.pop_back();
        } else if (c == 0x1B) {
            m_typed.clear();
        } else if (c != '\n' && m_typed.size() < 1000) {
            m_typed += c;
        }
    }
}

namespace {

// A source stays one comment: no line break, and nothing Send Text File
// would take for a delay when the script is replayed.
std::string CommentText(const std::string& source) {
    std::string out;
    for (char c : source)
        out += c == '\r' || c == '\n' ? ' ' : c;
    // The blank put in breaks the match, so each pass leaves one fewer and the loop ends.
    for (std::size_t p; (p = out.find("DELAY=")) != std::string::npos;)
        out.replace(p, 6, "DELAY =");
    return out;
}

} // namespace

std::string WriteRecorder::scriptText() const {
    std::string out = "; Register writes recorded by ZU_Zidurire\r\n";
    for (std::size_t k = 0; k < m_entries.size(); ++k) {
        const Entry& e = m_entries[k];
        // The first entry has no predecessor to measure from. Entries at 1000 and 1250 ms give
        // "DELAY=250"; at 1000 and 1099 ms they give no delay line.
        if (keepTiming && k > 0) {
            const std::int64_t pause = e.timeMs - m_entries[k - 1].timeMs;
            if (pause >= kDelayThresholdMs)
                out += "DELAY=" + std::to_string(pause) + "\r\n";
        }
        out += e.line + " ; " + CommentText(e.source) + "\r\n";
    }
    return out;
}

} // namespace zu
