/*
 * Draws the model's colour curves into a 256 x 256 image, one column per level, and hands
 * left-button mouse events to callbacks set by the owner. Nothing is cached: each paint renders
 * the image anew from the model, so a model change shows after the next update().
 */
#include "gamma/ui/GammaGraph.h"

#include "gamma/GammaModel.h"

#include <QMouseEvent>
#include <QPainter>

namespace zu::gamma {

namespace {
const QColor kPens[kColours] = {Qt::red, QColor(0, 128, 0), Qt::blue};
}

GammaGraph::GammaGraph(GammaModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    setFixedSize(256, 256);
    setMouseTracking(false);
    setToolTip("Gamma Curve");
}

QImage GammaGraph::render() const {
    QImage img(256, 256, QImage::Format_RGB32);
    img.fill(Qt::white);
    const GammaModel& m = m_model;
    // Curves are drawn in index order and overwrite each other: where all three tables agree, just
    // the last pen, blue, is visible.
    for (int c = 0; c < kColours; ++c) {
        if (m.graphChoice != kAll && m.graphChoice != c)
            continue;
        for (int i = 0; i < kLevels; ++i) {
            // 10-bit values are scaled to the same height: 1023 gives y = 0, 512 gives 511 / 4 =
            // 127 and 0 gives 1023 / 4 = 255.
            const int y = m.tenBit ? (1023 - m.tables.t10[c][i]) / 4 : 255 - m.tables.t8[c][i];
            if (y >= 0 && y < 256)
                img.setPixelColor(i, y, kPens[c]);
        }
    }
    if (m.manual) {
        QPainter p(&img);
        auto line = [&](int x, bool dragged, bool dotted, bool otherDragged) {
            QColor colour = dragged        ? QColor(Qt::green)
                            : otherDragged ? QColor(Qt::lightGray)
                                           : QColor(Qt::black);
            QPen pen(colour);
            if (dotted)
                pen.setStyle(Qt::DotLine);
            p.setPen(pen);
            p.drawLine(x, 0, x, 255);
        };
        const bool d0 = m.drag == DragMode::X0, d1 = m.drag == DragMode::X1;
        if (m.x0Shown)
            line(m.x0, d0, true, d1);
        if (m.x1Shown)
            line(m.x1, d1, false, d0);
    }
    return img;
}

void GammaGraph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, render());
}

void GammaGraph::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && onPress)
        onPress(int(e->position().x()), int(e->position().y()));
}

void GammaGraph::mouseMoveEvent(QMouseEvent* e) {
    // A move event has no button of its own, so the held buttons are tested instead of button().
    if ((e->buttons() & Qt::LeftButton) && onMove)
        onMove(int(e->position().x()), int(e->position().y()));
}

void GammaGraph::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && onRelease)
        onRelease(int(e->position().x()), int(e->position().y()));
}

void GammaGraph::mouseDoubleClickEvent(QMouseEvent*) {
    if (onDoubleClick)
        onDoubleClick();
}

} // namespace zu::gamma
