// The register table's editing surface: the cells and their keys, the
// index box, the bit row and the texts the window shows. The link, the
// ring, the pages and the table's commands are in RegisterTable.cpp.
#include "regtable/RegisterTable.h"

#include "board/ReceivePath.h"
#include "board/RegisterCommands.h"
#include "board/TextUtil.h"
#include "project/ProjectFile.h"
#include "regtable/RegTableTexts.h"

#include <cstdio>

namespace zu {

namespace {

// A register byte as the table shows it.
std::string hex2(int v) {
    return HexText(static_cast<unsigned>(v) & 0xFFu);
}

char upper(char c) {
    return (c >= 'a' && c <= 'f') ? char(c - 'a' + 'A') : c;
}

// A cell's text as a number: leading blanks skipped, then hex digits; a
// text without any digit (two blanks, empty) counts as 0.
int parseCell(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    int v = 0;
    for (; i < text.size() && HexDigitValue(text[i]) >= 0; ++i)
        v = (v * 16 + HexDigitValue(text[i])) & 0xFFFF;
    return v & 0xFF;
}

} // namespace

// ---- cells ----------------------------------------------------------------

CellColour RegisterTable::colourFor(int page, int index) const {
    if (unanswered(page, index))
        return CellColour::Missing;
    if (!m_values.isRead(page, index))
        return CellColour::White;
    return m_displayDifference && m_values.differs(page, index) ? CellColour::Aqua
                                                                : CellColour::White;
}

void RegisterTable::fillCell(int k) {
    if (m_values.isValid(m_displayedPage, k)) {
        // A register never read shows no value.
        m_cellText[std::size_t(k)] = m_values.isRead(m_displayedPage, k)
                                         ? hex2(m_values.currentValue(m_displayedPage, k))
                                         : std::string("  ");
        m_cellColour[std::size_t(k)] = colourFor(m_displayedPage, k);
    } else {
        m_cellText[std::size_t(k)] = "  ";
        m_cellColour[std::size_t(k)] = CellColour::Grey;
    }
}

void RegisterTable::fillAllCells() {
    for (int k = 0; k < kCells; ++k)
        fillCell(k);
}

bool RegisterTable::selectedValueKnown() const {
    return m_selected < 0 || !m_values.isValid(m_displayedPage, m_selected) ||
           m_values.isRead(m_displayedPage, m_selected);
}

void RegisterTable::setSelectionFromValue(int value) {
    // A register never read has no bits to show.
    const bool known = selectedValueKnown();
    for (int b = 0; b < 8; ++b)
        m_bitRow[std::size_t(b)] = !known ? ' ' : (value >> (7 - b)) & 1 ? '1' : '0';
    refreshIndexPanel();
    m_view->selectionChanged();
}

void RegisterTable::refreshIndexPanel() {
    if (m_selected < 0) {
        m_indexPanel.clear();
        return;
    }
    m_indexPanel = std::string(texts::kIndexPanelPrefix) + hex2(m_selected) + " = " +
                   (m_values.hasValue(m_displayedPage, m_selected) ? hex2(m_selectedValue) : "--");
}

void RegisterTable::cellFocusIn(int k) {
    if (k < 0 || k >= kCells)
        return;
    m_selected = k;
    m_selectedValue = parseCell(m_cellText[std::size_t(k)]);
    m_addrText = hex2(k);
    m_dataText = m_cellText[std::size_t(k)];
    setSelectionFromValue(m_selectedValue);
}

void RegisterTable::cellFocusOut(int k) {
    if (k < 0 || k >= kCells || k != m_selected)
        return;
    if (m_values.isValid(m_displayedPage, k)) {
        // Without a value read, an edit that has not read back shows nothing.
        m_cellText[std::size_t(k)] =
            m_values.isRead(m_displayedPage, k) ? hex2(m_selectedValue) : std::string("  ");
        m_view->cellChanged(k, false);
    }
}

void RegisterTable::setCellText(int k, const std::string& text) {
    if (k < 0 || k >= kCells)
        return;
    m_cellText[std::size_t(k)] = text.substr(0, 2);
    if (k == m_selected) {
        m_dataText = m_cellText[std::size_t(k)];
        m_view->selectionChanged();
    }
}

void RegisterTable::writeSelected(int index, int value) {
    I2CWriteByte(m_engine, device(), index, value & 0xFF);
}

bool RegisterTable::ensureDisplayedPageOnChip() {
    if (m_chipPage == m_displayedPage)
        return true;
    if (selectPageOnChip(m_displayedPage))
        return true;
    // An edit on an unknown page could land on another page's register.
    pageNotSelected(nullptr, m_displayedPage);
    return false;
}

RegisterTable::KeyOutcome RegisterTable::cellKey(int k, Key key, char ch) {
    KeyOutcome out;
    if (m_keyGuard || running() || k < 0 || k >= kCells)
        return out;
    m_keyGuard = true;
    Running running(*this);
    applyKey(k, key, ch, out);
    m_keyGuard = false;
    return out;
}

void RegisterTable::wheel(int k, bool up) {
    bool& guard = m_wheelGuard[up ? 1 : 0];
    if (guard || running() || k < 0 || k >= kCells)
        return;
    guard = true;
    Running running(*this);
    KeyOutcome out;
    applyKey(k, Key::Char, up ? '.' : ',', out);
    guard = false;
}

void RegisterTable::applyKey(int k, Key key, char ch, KeyOutcome& out) {
    if (!m_values.isValid(m_displayedPage, k) || !ensureDisplayedPageOnChip())
        return;
    m_rx.setLineMode(m_project.link.DisplayDebugString != 0);
    std::string& text = m_cellText[std::size_t(k)];
    const int n = parseCell(text);
    // Enter and the step keys write a value made from the one the cell holds;
    // a register never read holds none, so they send nothing. Reading it and
    // typing two digits still work.
    const bool known = m_values.isRead(m_displayedPage, k);
    if (!known && (key == Key::Enter || ch == ',' || ch == '.' || ch == '<' || ch == '>'))
        return;
    if (key == Key::Enter) {
        writeSelected(k, m_selectedValue);
    } else if (key == Key::Escape || ch == ' ') {
        I2CReadByte(m_engine, device(), k);
    } else if (ch == ',' || ch == '.' || ch == '<' || ch == '>') {
        const int delta = ch == ',' ? -1 : ch == '.' ? 1 : ch == '<' ? -16 : 16;
        const int v = (n + delta + 256) & 0xFF;
        // Shown before the write goes out: its read-back may land while the
        // write still waits for the prompt.
        text = hex2(v);
        m_selectedValue = v;
        m_view->cellChanged(k, false);
        writeSelected(k, v);
    } else if (HexDigitValue(ch) >= 0) {
        if (text.size() == 1) {
            const int v = (n * 16 + HexDigitValue(ch)) & 0xFF;
            m_selectedValue = v;
            text += upper(ch);
            m_view->cellChanged(k, false);
            writeSelected(k, v);
        } else {
            // Two characters (or none): the digit starts a new value; nothing
            // is sent until the second digit.
            text = std::string(1, upper(ch));
            out.caretToEnd = true;
            m_view->cellChanged(k, false);
        }
    } else {
        return;
    }
    out.handled = true;
    if (k == m_selected) {
        m_dataText = m_cellText[std::size_t(k)];
        m_view->selectionChanged();
    }
}

int RegisterTable::neighbour(int k, Direction d) {
    const int row = k / 16, col = k % 16;
    switch (d) {
    case Direction::Left:
        return row * 16 + (col + 15) % 16;
    case Direction::Right:
        return row * 16 + (col + 1) % 16;
    case Direction::Up:
        return ((row + 15) % 16) * 16 + col;
    case Direction::Down:
        return ((row + 1) % 16) * 16 + col;
    }
    return k;
}

// ---- index box and bit row ------------------------------------------------

void RegisterTable::addrFocusIn() {
    m_addrText.clear();
    m_view->selectionChanged();
}

std::optional<int> RegisterTable::addrKey(char ch) {
    if (HexDigitValue(ch) < 0)
        return std::nullopt;
    if (m_addrText.size() >= 2)
        m_addrText.clear();
    m_addrText += upper(ch);
    m_view->selectionChanged();
    if (m_addrText.size() < 2)
        return std::nullopt;
    return HexDigitValue(m_addrText[0]) * 16 + HexDigitValue(m_addrText[1]);
}

std::optional<int> RegisterTable::selectedCell() const {
    if (m_selected < 0)
        return std::nullopt;
    return m_selected;
}

void RegisterTable::bitClick(int column) {
    if (m_selected < 0 || column < 0 || column > 7 || m_keyGuard || running())
        return;
    m_lastBitColumn = column;
    m_keyGuard = true;
    Running running(*this);
    // The write must reach the register on the page shown, as a key's does.
    // A register never read has no bits to change.
    if (m_values.hasValue(m_displayedPage, m_selected) && ensureDisplayedPageOnChip()) {
        const int bit = 1 << (7 - column);
        const int v = m_bitRow[std::size_t(column)] == '0' ? (m_selectedValue | bit)
                                                           : (m_selectedValue & ~bit);
        m_rx.setLineMode(m_project.link.DisplayDebugString != 0);
        writeSelected(m_selected, v);
    }
    m_keyGuard = false;
}

void RegisterTable::bitSpace() {
    if (m_lastBitColumn >= 0)
        bitClick(m_lastBitColumn);
}

void RegisterTable::bitEscape() {
    if (m_selected < 0 || m_keyGuard || running())
        return;
    m_keyGuard = true;
    Running running(*this);
    if (ensureDisplayedPageOnChip()) {
        m_rx.setLineMode(m_project.link.DisplayDebugString != 0);
        I2CReadByte(m_engine, device(), m_selected);
    }
    m_keyGuard = false;
}

// ---- texts ----------------------------------------------------------------

std::string RegisterTable::cellHint(int k) {
    return hex2(k);
}

std::string RegisterTable::cellMouseHint(int k) const {
    char buf[64];
    const int ref = m_values.referenceValue(m_displayedPage, k);
    std::snprintf(buf, sizeof buf, " %02X\n(%X)", static_cast<unsigned>(m_displayedPage * 256 + k),
                  static_cast<unsigned>(ref));
    return buf;
}

std::string RegisterTable::tabLabel(int tab, int page) {
    char buf[16];
    std::snprintf(buf, sizeof buf, tab < 16 ? "%X" : "%02X", static_cast<unsigned>(page));
    return buf;
}

std::string RegisterTable::pagePanelText() const {
    return std::string(texts::kPagePanelPrefix) + std::to_string(m_displayedPage);
}

void RegisterTable::setCurrentValue(int page, int index, int value) {
    m_values.setCurrent(page, index, value);
}

std::string RegisterTable::statusText() const {
    if (m_notWritten > 0)
        return texts::NotWrittenText(m_notWritten);
    return texts::UnansweredText(unansweredCount());
}

} // namespace zu
