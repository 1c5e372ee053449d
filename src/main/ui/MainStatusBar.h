#pragma once
// StatusBar1: four panels (connection type, state, port settings, capture)
// of at least 60, 80, 150 and 50 pixels, each widened to the longest text it
// can show in the bar's font, and after them a note of the last port event
// ("Connection to /dev/ttyUSB0 lost"). A double click reports the x position
// of the press that started it; the caller tells the panels apart by it.
#include <QLabel>
#include <QStatusBar>
#include <QStringList>

namespace zu {

class MainStatusBar : public QStatusBar {
    Q_OBJECT
  public:
    static constexpr int kWidths[4] = {60, 80, 150, 50};

    explicit MainStatusBar(QWidget* parent = nullptr);
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    // The texts a panel can show: its width is kept so the longest fits,
    // never below kWidths. Panel 2 grows further for long port names.
    void setPanelTexts(int panel, const QStringList& texts);
    // The note right of the panels; empty hides nothing, it only clears.
    void setPortNote(const QString& text);
    QString portNote() const;
    // x of the right end of panel 0..3 in this widget's coordinates.
    int panelEnd(int panel) const;

  signals:
    void panelDoubleClicked(int x);

  protected:
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void fitPanel(int panel);
    void showPortNote();

    QLabel* m_panels[4];
    QStringList m_texts[4];
    QLabel* m_portNote;
    QString m_portNoteText; // whole, as set; the label may show it shortened
    int m_pressX = 0;
};

} // namespace zu
