#pragma once
// The watch's live plot: one line per item over a time window on the x
// axis (seconds since the run's first sample; the CSV has the clock times),
// values auto-scaled. A missed sample breaks the line (each unbroken
// run of samples is a series of its own, in the item's colour), so nothing
// is drawn where nothing was read. The plot follows the newest samples
// until the user pauses it or zooms with the mouse (drag a rectangle; the
// wheel zooms, a right click zooms out); Follow takes it back.
//
// Drawing cost stays bounded however long the run: each item's samples in
// view are reduced to the first, lowest, highest and last value per pixel
// column, so an hour of samples draws as a few thousand points.
#include <QtCharts/QChartView>

#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include <vector>

namespace zu {

class WatchLog;

class WatchPlot : public QChartView {
    Q_OBJECT
  public:
    static constexpr std::size_t kMaxRuns = 40;

    explicit WatchPlot(QWidget* parent = nullptr);

    void setItems(const std::vector<std::string>& names);
    void setWindowSeconds(int seconds);
    int windowSeconds() const { return m_windowS; }
    // Following: the x axis ends at the newest sample.
    void setFollowing(bool on);
    bool following() const { return m_following; }
    // Redraws from the log (call at most a few times a second).
    void render(const WatchLog& log);
    // Points drawn at the last render, all items together.
    int pointsDrawn() const { return m_pointsDrawn; }

  signals:
    void followingChanged(bool on);

  protected:
    void wheelEvent(QWheelEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QLineSeries* segment(std::size_t item, std::size_t k);
    void userZoomed();

    QValueAxis* m_x = nullptr; // seconds since the log's first sample
    QValueAxis* m_y = nullptr;
    std::vector<std::vector<QLineSeries*>> m_segments; // per item
    // Per item: its samples as dots, used instead of lines when so many
    // gaps are in view that a line per run would not draw in time.
    std::vector<QScatterSeries*> m_dots;
    std::vector<QString> m_names;
    int m_windowS = 60;
    bool m_following = true;
    int m_pointsDrawn = 0;
    std::int64_t m_originMs = 0; // the time x = 0 stands for
};

} // namespace zu
