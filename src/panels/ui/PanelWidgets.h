#pragma once
// The panel's own small controls: the bit grid (one column per bit, the
// highest on the left, drawn by itself) and the up-down pair of arrows.
#include <QWidget>

#include <cstdint>
#include <functional>

class QToolButton;

namespace zu::panels {

class BitGrid : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kColumnWidth = 13;
    static constexpr int kRowHeight = 20;

    explicit BitGrid(QWidget* parent);
    void setColumns(int n);
    int columns() const { return m_columns; }
    void setBits(std::uint32_t bits);
    std::uint32_t bits() const { return m_bits; }
    // False until the first setBits: the cells stay empty.
    bool known() const { return m_known; }
    int selectedColumn() const { return m_selected; }
    bool failed = false;

    std::function<void(int column)> columnClicked;
    std::function<void(int key)> keyPressed; // Qt key code, or the character

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    int m_columns = 8;
    std::uint32_t m_bits = 0;
    bool m_known = false;
    int m_selected = 0;
};

class UpDown : public QWidget {
    Q_OBJECT
  public:
    explicit UpDown(QWidget* parent);
    std::function<void(bool up)> stepped;
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

  protected:
    void resizeEvent(QResizeEvent*) override;

  private:
    QToolButton* m_up;
    QToolButton* m_down;
};

} // namespace zu::panels
