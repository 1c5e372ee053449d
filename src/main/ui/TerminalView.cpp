#include "main/ui/TerminalView.h"

#include "board/TerminalModel.h"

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
    if (!m_model.hasDelta())
        return;
    const TerminalModel::Delta d = m_model.takeDelta();
    QScrollBar* bar = verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum() - 2;
    const bool hadSelection = textCursor().hasSelection();

    QTextCursor c(document());
    c.beginEditBlock();
    const int end = document()->characterCount() - 1;
    if (d.removeBack > 0) {
        c.setPosition(std::max(0, end - static_cast<int>(d.removeBack)));
        c.setPosition(end, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    if (d.removeFront > 0) {
        c.setPosition(0);
        c.setPosition(std::min(document()->characterCount() - 1, static_cast<int>(d.removeFront)),
                      QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    if (!d.append.empty()) {
        c.movePosition(QTextCursor::End);
        c.insertText(toDisplay(d.append));
    }
    c.endEditBlock();

    if (!hadSelection) {
        QTextCursor caret = textCursor();
        caret.movePosition(QTextCursor::End);
        setTextCursor(caret);
    }
    if (atBottom)
        bar->setValue(bar->maximum());
}

void TerminalView::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Copying a selection stays local; every other character goes to the
    // board, Backspace, Enter and ESC included.
    if (event->matches(QKeySequence::Copy) && textCursor().hasSelection()) {
        copy();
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

void TerminalView::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

void TerminalView::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    emit focusEntered();
}

void TerminalView::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    emit focusLeft();
}

} // namespace zu
