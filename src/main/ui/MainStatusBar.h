#pragma once
// StatusBar1: four panels (connection type, state, port settings, capture)
// of 60, 80, 150 and 50 pixels. A double click reports the x position of the
// press that started it and which panel it fell in.
#include <QLabel>
#include <QStatusBar>

namespace zu {

class MainStatusBar : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int kWidths[4] = {60, 80, 150, 50};

    explicit MainStatusBar(QWidget* parent = nullptr);
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    // x of the right end of panel 0..3 in this widget's coordinates.
    int panelEnd(int panel) const;

signals:
    void panelDoubleClicked(int x);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QLabel* m_panels[4];
    int m_pressX = 0;
};

} // namespace zu
