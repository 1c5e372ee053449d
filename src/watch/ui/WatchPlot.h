#pragma once
// The watch's live plot: one line per item over a time window on the x
// axis (seconds since the run's first sample; the CSV has the clock times),
// values auto-scaled. A missed sample breaks the line, so nothing is drawn
// where nothing was read; a lone sample between two gaps is a dot. The plot
// follows the newest samples until the user pauses it or zooms with the
// mouse (drag a rectangle; the wheel zooms, a right click zooms out);
// Follow takes it back.
//
// Drawing cost stays bounded however long the run: each item's samples in
// view are reduced to the first, lowest, highest and last value per pixel
// column, so an hour of samples draws as a few thousand points. The chart
// gives the axes, the legend (an empty series per item names it) and the
// zoom; the lines themselves are painted by one item of the chart's scene
// as plain polylines, mapped through the axes' ranges at paint time. A
// chart series would outline every line again for mouse hits on each
// change of its points or of an axis, which costs more than the whole
// drawing.
#include <QtCharts/QChartView>

#include <QLineSeries>
#include <QValueAxis>

#include <cstdint>
#include <string>
#include <vector>

namespace zu {

class WatchLog;
class WatchTraces;

class WatchPlot : public QChartView {
    Q_OBJECT
  public:
    explicit WatchPlot(QWidget* parent = nullptr);
    ~WatchPlot() override;

    void setItems(const std::vector<std::string>& names);
    void setWindowSeconds(int seconds);
    int windowSeconds() const { return m_windowS; }
    // Following: the x axis ends at the newest sample.
    void setFollowing(bool on);
    bool following() const { return m_following; }
    // Redraws from the log (call at most a few times a second). The log is
    // remembered, so a zoom redraws its range at once from the same log.
    void render(const WatchLog& log);
    // Points drawn at the last render, all items together.
    int pointsDrawn() const { return m_pointsDrawn; }
    // Item k's unbroken runs at the last render, in axis units (seconds,
    // value): one polyline each, or a dot when it holds one point.
    const std::vector<std::vector<QPointF>>& runs(std::size_t item) const;

  signals:
    void followingChanged(bool on);

  protected:
    void wheelEvent(QWheelEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void userZoomed();

    QValueAxis* m_x = nullptr; // seconds since the log's first sample
    QValueAxis* m_y = nullptr;
    // Per item: an empty series that carries its legend entry and colour.
    std::vector<QLineSeries*> m_legend;
    WatchTraces* m_traces = nullptr; // owned by the chart's scene
    int m_windowS = 60;
    bool m_following = true;
    bool m_rendering = false;     // render() is setting the axes
    bool m_redrawPending = false; // a zoom's redraw is queued
    int m_pointsDrawn = 0;
    const WatchLog* m_log = nullptr;
    // The reduction in the traces: of which log, from which origin, with
    // which column width, for which view (paused), and the next sample.
    bool m_reduced = false;
    std::uint64_t m_generation = 0;
    std::int64_t m_originMs = 0;
    double m_perMs = 0, m_t0 = 0, m_t1 = 0;
    std::size_t m_next = 0;
};

} // namespace zu
