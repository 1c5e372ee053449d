/*
 * Draws a row of bits as clickable cells, and stacks two arrow buttons into a stepper. Neither
 * widget changes a value itself: clicks, keys and steps are reported through std::function
 * members, which may be left unset. New bits reach the grid only through setBits, which also
 * repaints it.
 */
#include "panels/ui/PanelWidgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace zu::panels {

BitGrid::BitGrid(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QFont f("MS Sans Serif");
    f.setPointSize(10);
    setFont(f);
}

void BitGrid::setColumns(int n) {
    // m_bits has 32 bits, so more columns would shift too far when painting. The selection is
    // pulled back inside: column 7 becomes 3 when only 4 columns remain.
    m_columns = std::clamp(n, 1, 32);
    m_selected = std::min(m_selected, m_columns - 1);
    update();
}

void BitGrid::setBits(std::uint32_t bits) {
    m_bits = bits;
    m_known = true;
    update();
}

QSize BitGrid::sizeHint() const {
    return {m_columns * (kColumnWidth + 1) + 4, 25};
}

void BitGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), failed ? QColor(255, 220, 220) : Qt::white);
    p.setPen(Qt::gray);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    for (int c = 0; c < m_columns; ++c) {
        // With 8 columns, column 0 shows bit 7 and column 7 shows bit 0.
        const int bit = m_columns - 1 - c;
        const bool one = (m_bits >> bit) & 1u;
        const QRect cell(2 + c * (kColumnWidth + 1), 2, kColumnWidth, height() - 4);
        p.fillRect(cell, one ? QColor(0, 90, 200) : QColor(235, 235, 235));
        if (hasFocus() && c == m_selected) {
            p.setPen(QPen(Qt::red, 1));
            p.drawRect(cell.adjusted(0, 0, -1, -1));
        }
        if (!m_known)
            continue;
        p.setPen(one ? Qt::white : Qt::black);
        p.drawText(cell, Qt::AlignCenter, one ? "1" : "0");
    }
}

void BitGrid::mousePressEvent(QMouseEvent* e) {
    setFocus();
    // Cells begin at x = 2 and repeat every 14 pixels, gap included: x = 31 gives 29 / 14, column
    // 2. Any button moves the selection, but only the left one is reported.
    const int c = (int(e->position().x()) - 2) / (kColumnWidth + 1);
    if (c < 0 || c >= m_columns)
        return;
    m_selected = c;
    update();
    if (e->button() == Qt::LeftButton && columnClicked)
        columnClicked(c);
}

void BitGrid::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) {
        m_selected = std::clamp(m_selected + (e->key() == Qt::Key_Left ? -1 : 1), 0, m_columns - 1);
        update();
        return;
    }
    if (keyPressed)
        keyPressed(e->key());
}

void BitGrid::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // The red frame is drawn only with focus, so a change of focus needs a repaint.
    update();
}

void BitGrid::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

UpDown::UpDown(QWidget* parent) : QWidget(parent) {
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        // A held arrow steps again every 100 ms after the first 400 ms. The arrows take no focus,
        // so a click leaves it where it was.
        b->setAutoRepeat(true);
        b->setAutoRepeatDelay(400);
        b->setAutoRepeatInterval(100);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_up, &QToolButton::clicked, this, [this] {
        if (stepped)
            stepped(true);
    });
    connect(m_down, &QToolButton::clicked, this, [this] {
        if (stepped)
            stepped(false);
    });
}

void UpDown::resizeEvent(QResizeEvent*) {
    const int h = height() / 2;
    m_up->setGeometry(0, 0, width(), h);
    // The lower arrow takes the odd pixel: height 25 gives 12 and 13.
    m_down->setGeometry(0, h, width(), height() - h);
}

} // namespace zu::panels
