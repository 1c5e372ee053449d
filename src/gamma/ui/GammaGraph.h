#pragma once
// The 256 x 256 gamma graph (`Image1`) with the splitter lines X0 and X1
// (`Shape2`, dotted, and `Shape3`): renders the model's curves and forwards
// the mouse to the window. One pixel per level; y = 255 - value.
#include <QWidget>

#include <functional>

namespace zu::gamma {

class GammaModel;

class GammaGraph : public QWidget {
    Q_OBJECT
  public:
    explicit GammaGraph(GammaModel& model, QWidget* parent = nullptr);

    // Mouse on the graph in graph pixels (may lie outside 0..255 while dragging).
    std::function<void(int x, int y)> onPress, onMove, onRelease;
    std::function<void()> onDoubleClick;

    // The plotted image, for tests and screenshots.
    QImage render() const;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

  private:
    GammaModel& m_model;
};

} // namespace zu::gamma
