#include "main/ui/TerminalView.h"

#include "board/TerminalModel.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace zu {

TerminalView::TerminalView(TerminalModel& model, QWidget* parent)
    : QPlainTextEdit(parent), m_model(model) {
    setObjectName("RichEditTerm");
    setUndoRedoEnabled(false);
    setReadOnly(true);
    // Read-only for typing, but the caret, arrows and selection still work.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setFocusPolicy(Qt::StrongFocus);
    m_frame.setSingleShot(true);
    m_frame.setInterval(kFrameMs);
    connect(&m_frame, &QTimer::timeout, this, &TerminalView::render);
}

void TerminalView::scheduleRender() {
    if (!m_frame.isActive())
        m_frame.start();
}

QChar TerminalView::displayChar(unsigned char b) {
    if (b < 0x20 && b != '\t')
        return QChar(0x2400 + b); // control pictures
    if (b == 0x7F)
        return QChar(0x2421);
    if (b >= 0x80 && b < 0xA0)
        return QChar(0xFFFD);
    return QChar(b);
}

QString TerminalView::toDisplay(std::string_view bytes) {
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* p = out.data();
    for (unsigned char b : bytes)
        *p++ = b == '\n' ? QChar('\n') : displayChar(b);
    return out;
}

void TerminalView::render() {
    flush(false);
}

void TerminalView::renderAll() {
    flush(true);
}

// Folds the model's delta into the document and the pending text: what the
// view shows is the document followed by m_pending.
void TerminalView::takeModelDelta() {
    if (!m_model.hasDelta())
        return;
    const TerminalModel::Delta d = m_model.takeDelta();
    QTextCursor c(document());
    std::size_t back = d.removeBack;
    const std::size_t fromPending = std::min(back, m_pending.size());
    m_pending.resize(m_pending.size() - fromPending);
    back -= fromPending;
    const int docLen = document()->characterCount() - 1;
    if (back > 0) {
        c.setPosition(std::max(0, docLen - static_cast<int>(back)));
        c.setPosition(docLen, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    std::size_t front = d.removeFront;
    if (front > 0) {
        const std::size_t inDoc = std::size_t(document()->characterCount() - 1);
        if (front >= inDoc) {
            // Everything shown goes; the rest comes out of the pending text.
            clear();
            front -= inDoc;
            m_pending.erase(0, std::min(front, m_pending.size()));
        } else {
            c.setPosition(0);
            c.setPosition(static_cast<int>(front), QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
    }
    m_pending += d.append;
}

void TerminalView::flush(bool all) {
    QScrollBar* bar = verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum() - 2;
    const bool hadSelection = textCursor().hasSelection();
    takeModelDelta();
    if (!m_pending.empty()) {
        QElapsedTimer clock;
        clock.start();
        QTextCursor c(document());
        c.movePosition(QTextCursor::End);
        std::size_t done = 0;
        // Insert in slices, ending each at a line end when one is near, until
        // the frame's budget is spent.
        constexpr std::size_t kSlice = 16384;
        while (done < m_pending.size() && (all || clock.elapsed() < kFrameBudgetMs)) {
            std::size_t n = std::min(kSlice, m_pending.size() - done);
            if (done + n < m_pending.size()) {
                const std::size_t nl = m_pending.rfind('\n', done + n - 1);
                if (nl != std::string::npos && nl >= done)
                    n = nl + 1 - done;
            }
            // In the plain format: text after a key marked "not sent" must
            // not take its look.
            c.insertText(toDisplay(std::string_view(m_pending).substr(done, n)), QTextCharFormat());
            done += n;
        }
        m_pending.erase(0, done);
    }
    if (!hadSelection) {
        QTextCursor caret = textCursor();
        caret.movePosition(QTextCursor::End);
        setTextCursor(caret);
    }
    if (atBottom)
        bar->setValue(bar->maximum());
    if (!m_pending.empty() || m_model.hasDelta())
        scheduleRender();
}

QTextCharFormat TerminalView::notSentFormat() {
    QTextCharFormat f;
    f.setForeground(QColor(Qt::gray));
    f.setFontStrikeOut(true);
    return f;
}

void TerminalView::markNotSent(int n) {
    const int end = document()->characterCount() - 1;
    if (n <= 0 || end <= 0)
        return;
    QTextCursor c(document());
    c.setPosition(std::max(0, end - n));
    c.setPosition(end, QTextCursor::KeepAnchor);
    c.mergeCharFormat(notSentFormat());
}

void TerminalView::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Copying a selection stays local; every other character goes to the
    // board, Backspace, Enter and ESC included.
    if (event->matches(QKeySequence::Copy) && textCursor().hasSelection()) {
        copy();
        return;
    }
    // Alt and Meta combinations are the menus' and the window's, not the board's.
    if (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit keyChar('\r');
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        emit keyChar('\b');
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        emit keyChar('\x1b');
        return;
    }
    if (!text.isEmpty() && event->key() != Qt::Key_Delete) {
        const QChar ch = text.at(0);
        if (ch.unicode() < 0x100 && (ch.isPrint() || ch.unicode() < 0x20)) {
            emit keyChar(static_cast<char>(ch.unicode()));
            return;
        }
    }
    // Arrows, paging and selection act on the pane only.
    QPlainTextEdit::keyPressEvent(event);
}

void TerminalView::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
}

void TerminalView::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    emit focusEntered();
}

void TerminalView::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    emit focusLeft();
}

} // namespace zu
