#include "board/TerminalModel.h"

#include <algorithm>

namespace zu {

namespace {
// Dead bytes before m_start are dropped once they are at least this many and
// at least half the buffer, which keeps front removal O(1) amortised.
constexpr std::size_t kCompactMin = 64 * 1024;
} // namespace

void TerminalModel::appendText(std::string_view run) {
    if (run.empty())
        return;
    const std::size_t base = absEnd();
    m_buf.append(run.data(), run.size());
    const auto last = run.rfind('\n');
    if (last != std::string_view::npos) {
        m_newlines += static_cast<int>(std::count(run.begin(), run.end(), '\n'));
        m_absLineStart = base + last + 1;
    }
    trimIfNeeded();
}

void TerminalModel::deleteLastChar() {
    if (size() == 0)
        return;
    if (m_buf.back() == '\n') {
        --m_newlines;
        // Find the start of the line that now becomes the current one.
        const std::size_t end = m_buf.size() - 1;
        const auto prev = std::string_view(m_buf).substr(m_start, end - m_start).rfind('\n');
        m_absLineStart = prev == std::string_view::npos ? m_absStart : m_absStart + prev + 1;
    }
    m_buf.pop_back();
    m_minEndSinceSync = std::min(m_minEndSinceSync, absEnd());
}

void TerminalModel::clearCurrentLine() {
    const std::size_t lineStart = std::max(m_absLineStart, m_absStart);
    if (lineStart >= absEnd())
        return;
    m_buf.resize(m_start + (lineStart - m_absStart));
    m_minEndSinceSync = std::min(m_minEndSinceSync, absEnd());
}

void TerminalModel::newLine() {
    appendText("\n");
}

// Like adding a line to the pane's line list: local text always stands on a
// line of its own, so an unfinished board line is ended first.
void TerminalModel::appendLine(std::string_view line) {
    if (!currentLine().empty())
        newLine();
    appendText(line);
    newLine();
}

void TerminalModel::clearAll() {
    removeFront(size());
}

void TerminalModel::trimIfNeeded() {
    if (lineCount() > kMaxLines)
        removeFront(std::min(kTrimChars, size()));
    // Lines without LF are not bounded by the line rule.
    while (size() > kMaxChars)
        removeFront(kTrimChars);
}

std::string TerminalModel::text() const {
    return m_buf.substr(m_start);
}

std::string_view TerminalModel::currentLine() const {
    const std::size_t lineStart = std::max(m_absLineStart, m_absStart);
    return std::string_view(m_buf).substr(m_start + (lineStart - m_absStart));
}

void TerminalModel::removeFront(std::size_t n) {
    n = std::min(n, size());
    if (n == 0)
        return;
    const auto first = m_buf.begin() + static_cast<std::ptrdiff_t>(m_start);
    m_newlines -= static_cast<int>(std::count(first, first + static_cast<std::ptrdiff_t>(n), '\n'));
    m_start += n;
    m_absStart += n;
    if (m_start >= kCompactMin && m_start * 2 >= m_buf.size()) {
        m_buf.erase(0, m_start);
        m_start = 0;
    }
    if (size() == 0) {
        m_buf.clear();
        m_start = 0;
    }
}

bool TerminalModel::hasDelta() const {
    const std::size_t keepEnd = std::min(m_viewEnd, m_minEndSinceSync);
    return keepEnd < m_viewEnd || (m_absStart > m_viewStart && keepEnd > m_viewStart) ||
           absEnd() > std::max(m_absStart, keepEnd);
}

TerminalModel::Delta TerminalModel::takeDelta() {
    Delta d;
    // The view's text is unchanged up to the lowest end reached since the
    // last delta: every edit happens at the end or removes from the front.
    const std::size_t keepEnd = std::min(m_viewEnd, m_minEndSinceSync);
    d.removeBack = m_viewEnd - keepEnd;
    const std::size_t kept = keepEnd - m_viewStart;
    d.removeFront = std::min(m_absStart - m_viewStart, kept);
    const std::size_t from = std::max(m_absStart, keepEnd);
    const std::size_t end = absEnd();
    if (end > from)
        d.append = m_buf.substr(m_start + (from - m_absStart), end - from);
    m_viewStart = m_absStart;
    m_viewEnd = end;
    m_minEndSinceSync = end;
    return d;
}

} // namespace zu
