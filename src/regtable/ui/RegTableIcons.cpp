/*
 * Paints the toolbar pictures with QPainter on a transparent 48 x 48 pixmap and wraps each in a
 * QIcon. The pictures share two building blocks, a register grid at the left and an arrow at the
 * right, and differ in fill, arrow direction and colour. Shapes drawn later cover earlier ones, so
 * the order of the calls is part of each picture.
 */
#include "regtable/ui/RegTableIcons.h"

#include <QPainter>
#include <QPixmap>

namespace zu {

namespace {

const QColor kBlue(0x1f, 0x6f, 0xb5), kGreen(0x2e, 0x8b, 0x3e), kRed(0xc0, 0x39, 0x2b),
    kGrey(0x55, 0x5b, 0x63), kAqua(0x00, 0xc8, 0xd0), kAmber(0xd9, 0x8c, 0x1a);

// A small register grid: one page, or two stacked pages for "all".
void grid(QPainter& p, bool all, const QColor& fill) {
    // One 22 x 22 page whose top left corner is at; three lines each way, 5.5 apart, divide it
    // into 4 x 4 fields.
    auto page = [&](QPointF at) {
        p.setPen(QPen(kGrey, 1.5));
        p.setBrush(fill);
        p.drawRect(QRectF(at, QSizeF(22, 22)));
        for (int i = 1; i < 4; ++i) {
            p.drawLine(QPointF(at.x() + i * 5.5, at.y()), QPointF(at.x() + i * 5.5, at.y() + 22));
            p.drawLine(QPointF(at.x(), at.y() + i * 5.5), QPointF(at.x() + 22, at.y() + i * 5.5));
        }
    };
    // The rear page goes first, so that the front page, drawn next, covers their overlap.
    if (all)
        page(QPointF(10, 4));
    page(QPointF(4, 10));
}

// An arrow into the grid (read: down) or out of it (write: up).
void arrow(QPainter& p, bool down, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRect(QRectF(31, down ? 16 : 24, 8, 14));
    // Shaft and head meet at base: down, the shaft runs from 16 to 30 and the head from 30 to 44;
    // up, the shaft runs from 38 to 24 and the head from 24 to 10.
    const qreal tip = down ? 44 : 10, base = down ? 30 : 24;
    p.drawPolygon(QPolygonF({QPointF(26, base), QPointF(44, base), QPointF(35, tip)}));
}

} // namespace

void PaintSetupGear(QPainter& p) {
    // The origin moves to the centre below; save and restore keep that, the pen and the brush from
    // reaching the caller's further drawing.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(kGrey);
    p.translate(24, 24);
    // Eight teeth at 45 degrees make a full turn. Each reaches from radius 21 in to 11, so the
    // disc of radius 14 covers the inner ends.
    for (int i = 0; i < 8; ++i) {
        p.drawRect(QRectF(-4, -21, 8, 10));
        p.rotate(45);
    }
    p.drawEllipse(QPointF(0, 0), 14, 14);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(0, 0), 6, 6);
    p.restore();
}

QIcon MakeRegTableIcon(RegTableIcon which) {
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (which) {
    case RegTableIcon::Setup:
        PaintSetupGear(p);
        break;
    case RegTableIcon::ReadPage:
    case RegTableIcon::ReadAll:
        grid(p, which == RegTableIcon::ReadAll, Qt::white);
        arrow(p, true, kBlue);
        break;
    case RegTableIcon::WritePage:
    case RegTableIcon::WriteAll:
        grid(p, which == RegTableIcon::WriteAll, Qt::white);
        arrow(p, false, kRed);
        break;
    case RegTableIcon::WriteDifference:
        grid(p, false, kAqua.lighter(150));
        arrow(p, false, kRed);
        break;
    case RegTableIcon::SendText:
        p.setPen(QPen(kGrey, 2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6, 4, 26, 36));
        for (int y = 12; y <= 32; y += 6)
            p.drawLine(11, y, 27, y);
        arrow(p, false, kGreen);
        break;
    case RegTableIcon::SaveRegisters:
        p.setPen(QPen(kBlue.darker(130), 2));
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(6, 6, 36, 36), 3, 3);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(13, 6, 22, 14));
        p.setBrush(kGrey);
        p.drawRect(QRectF(14, 28, 20, 14));
        break;
    case RegTableIcon::ShowDifference:
    case RegTableIcon::HideDifference: {
        const bool hide = which == RegTableIcon::HideDifference;
        p.setPen(QPen(kGrey, 1.5));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                // Marks three of the nine fields: row 0 column 1, row 1 column 0 and row 2 column
                // 2.
                const bool marked = (r + c) % 3 == 1;
                p.setBrush(marked && !hide ? kAqua : Qt::white);
                p.drawRect(QRectF(5 + c * 13, 5 + r * 13, 12, 12));
            }
        if (hide) {
            p.setPen(QPen(kRed, 4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(8, 40, 40, 8);
        }
        break;
    }
    case RegTableIcon::SetReference:
        grid(p, false, kAqua.lighter(150));
        p.setPen(Qt::NoPen);
        p.setBrush(kAmber);
        p.drawEllipse(QPointF(35, 34), 10, 10);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(30, 34), QPointF(34, 38));
        p.drawLine(QPointF(34, 38), QPointF(40, 30));
        break;
    }
    // Painting must end before the pixmap is handed on, while nothing is still drawing on it.
    p.end();
    return QIcon(pm);
}

} // namespace zu
