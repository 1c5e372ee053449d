/*
 * Draws a toolbar icon with painter calls on a fresh transparent 48 by 48 pixmap and returns it as
 * a QIcon. MakeToolIcon prepares the painter and picks the shapes; the two plug icons share one
 * helper, and the gear is left to PaintSetupGear. Later shapes cover earlier ones, so the drawing
 * order within a case matters.
 */
#include "main/ui/ToolIcons.h"

#include "regtable/ui/RegTableIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zu {

namespace {

QPixmap canvas() {
    QPixmap pm(48, 48);
    // A new QPixmap holds undefined pixels, so it is cleared before painting.
    pm.fill(Qt::transparent);
    return pm;
}

void plug(QPainter& p, const QColor& c, bool joined) {
    p.setPen(QPen(c, 4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(c);
    // Joined, the prongs run from x 20 to 26 and the right half starts at 28. Apart, the gap of 8
    // ends the prongs at 18, inside the left half, and moves the right half by 4 to 32.
    const int gap = joined ? 0 : 8;
    p.drawRoundedRect(QRectF(6, 16, 14, 16), 3, 3);
    p.drawLine(20, 20, 26 - gap, 20);
    p.drawLine(20, 28, 26 - gap, 28);
    p.drawRoundedRect(QRectF(28 + gap / 2.0, 16, 14, 16), 3, 3);
    p.drawLine(2, 24, 6, 24);
    p.drawLine(42 + gap / 2.0, 24, 46, 24);
}

} // namespace

QIcon MakeToolIcon(ToolIcon which) {
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0x1f, 0x6f, 0xb5), green(0x2e, 0x8b, 0x3e), red(0xc0, 0x39, 0x2b),
        grey(0x55, 0x5b, 0x63), amber(0xd9, 0x8c, 0x1a);
    switch (which) {
    case ToolIcon::Connect:
        plug(p, green, true);
        break;
    case ToolIcon::Disconnect:
        plug(p, red, false);
        break;
    case ToolIcon::OpenProject:
        p.setPen(QPen(amber.darker(130), 2));
        p.setBrush(amber);
        p.drawRoundedRect(QRectF(5, 12, 38, 28), 3, 3);
        // The lighter front flap goes over the folder's back, leaving its top edge visible.
        p.setBrush(amber.lighter(130));
        p.drawPolygon(
            QPolygonF({QPointF(5, 40), QPointF(12, 20), QPointF(46, 20), QPointF(40, 40)}));
        break;
    case ToolIcon::Setup:
        PaintSetupGear(p);
        break;
    case ToolIcon::Flush:
        p.setPen(QPen(grey, 2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 6, 32, 36));
        p.setPen(QPen(red, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(14, 14, 34, 34);
        p.drawLine(34, 14, 14, 34);
        break;
    case ToolIcon::SendText:
        p.setPen(QPen(grey, 2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6, 4, 28, 38));
        for (int y = 12; y <= 32; y += 6)
            p.drawLine(11, y, 29, y);
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawPolygon(QPolygonF({QPointF(26, 28), QPointF(46, 36), QPointF(26, 44)}));
        break;
    case ToolIcon::Xmodem:
        p.setPen(QPen(grey, 2));
        p.setBrush(QColor(0x2b, 0x2f, 0x36));
        p.drawRoundedRect(QRectF(8, 22, 32, 20), 2, 2);
        // Five pins on each side, at x 12, 18, 24, 30 and 36, within the body's 8 to 40.
        for (int x = 12; x <= 36; x += 6) {
            p.drawLine(x, 22, x, 18);
            p.drawLine(x, 42, x, 46);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        p.drawPolygon(QPolygonF({QPointF(24, 2), QPointF(36, 14), QPointF(12, 14)}));
        break;
    case ToolIcon::RegisterTable:
        p.setPen(QPen(grey, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 6, 40, 36));
        p.setBrush(blue.lighter(170));
        p.drawRect(QRectF(4, 6, 40, 8));
        p.drawRect(QRectF(4, 6, 10, 36));
        // Columns start at 14, the edge of the tinted first column (4 + 10); rows also start at
        // 14, below the header (6 + 8).
        for (int x = 14; x < 44; x += 10)
            p.drawLine(x, 6, x, 42);
        for (int y = 14; y < 42; y += 7)
            p.drawLine(4, y, 44, y);
        break;
    case ToolIcon::Gamma: {
        p.setPen(QPen(grey, 2));
        p.drawLine(6, 42, 44, 42);
        p.drawLine(6, 42, 6, 4);
        QPainterPath curve(QPointF(6, 42));
        curve.cubicTo(QPointF(26, 42), QPointF(36, 28), QPointF(44, 6));
        p.setPen(QPen(red, 3));
        // drawPath would fill the area under the open curve if a brush were set.
        p.setBrush(Qt::NoBrush);
        p.drawPath(curve);
        break;
    }
    }
    // Painting has to end before the pixmap is copied into the icon.
    p.end();
    return QIcon(pm);
}

} // namespace zu
