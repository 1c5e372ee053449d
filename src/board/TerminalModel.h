#pragma once
// The terminal pane's text, kept apart from any widget. The receive path and
// the main window change it; the view renders it in frames by taking deltas.
//
// Text is a byte string; '\n' separates lines. Bytes other than '\n' are shown
// one-to-one by the view (control bytes as visible symbols), so character
// counts here equal character counts in the pane.
//
// The model keeps its own limits: every append trims (see trimIfNeeded), so
// no way of adding text (board replies, simulated script lines, messages of
// the flash flows) can grow the pane without bound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zu {

class TerminalModel {
  public:
    static constexpr int kMaxLines = 10000;          // trim when above
    static constexpr std::size_t kTrimChars = 50000; // removed per trim
    // Lines have no length limit of their own, so the text is also trimmed
    // when it grows past this many characters.
    static constexpr std::size_t kMaxChars = 4'000'000;

    void appendText(std::string_view run);  // one insertion at the end, then the trim
    void deleteLastChar();                  // BS from the board
    void clearCurrentLine();                // replace the last line by empty text
    void newLine();                         // append a new empty line
    void appendLine(std::string_view line); // newLine-terminated local text
    void clearAll();

    std::string text() const;
    std::string_view currentLine() const; // text after the last '\n'
    int lineCount() const { return m_newlines + 1; }
    std::size_t size() const { return m_buf.size() - m_start; }

    // What the view must do to show the model's text: remove removeBack
    // characters from its end, then removeFront from its start, then append.
    struct Delta {
        std::size_t removeBack = 0;
        std::size_t removeFront = 0;
        std::string append;
        bool empty() const { return !removeBack && !removeFront && append.empty(); }
    };
    bool hasDelta() const;
    Delta takeDelta();

  private:
    // The pane's limits: above kMaxLines lines, the first kTrimChars
    // characters go (repeated while the text is above kMaxChars).
    void trimIfNeeded();
    void removeFront(std::size_t n);
    std::size_t absEnd() const { return m_absStart + size(); }

    std::string m_buf;
    std::size_t m_start = 0;    // first live byte of m_buf
    std::size_t m_absStart = 0; // absolute position of m_buf[m_start]
    int m_newlines = 0;
    std::size_t m_absLineStart = 0; // absolute start of the current line
    // View state in absolute positions at the last takeDelta().
    std::size_t m_viewStart = 0, m_viewEnd = 0;
    std::size_t m_minEndSinceSync = 0;
};

} // namespace zu
