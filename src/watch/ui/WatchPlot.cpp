#include "watch/ui/WatchPlot.h"

#include "watch/WatchLog.h"

#include <QLegendMarker>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace zu {

namespace {

const QColor kColours[] = {QColor(31, 119, 180),  QColor(214, 39, 40),   QColor(44, 160, 44),
                           QColor(255, 127, 14),  QColor(148, 103, 189), QColor(140, 86, 75),
                           QColor(227, 119, 194), QColor(127, 127, 127), QColor(188, 189, 34),
                           QColor(23, 190, 207)};

// A run of samples without a gap, reduced to at most four points per pixel
// column: the first, lowest, highest and last, in time order.
class Reducer {
  public:
    Reducer(double t0, double msPerColumn) : m_t0(t0), m_per(std::max(msPerColumn, 1e-9)) {}
    void add(double t, double v) {
        const long long col = static_cast<long long>((t - m_t0) / m_per);
        if (col != m_col)
            flush();
        if (m_count == 0) {
            m_col = col;
            m_first = m_low = m_high = m_last = QPointF(t, v);
        } else {
            if (v < m_low.y())
                m_low = QPointF(t, v);
            if (v > m_high.y())
                m_high = QPointF(t, v);
            m_last = QPointF(t, v);
        }
        ++m_count;
    }
    QList<QPointF> take() {
        flush();
        return std::move(m_points);
    }

  private:
    void flush() {
        if (m_count == 0)
            return;
        QPointF pts[4] = {m_first, m_low, m_high, m_last};
        std::sort(pts, pts + 4, [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
        for (const QPointF& p : pts)
            if (m_points.isEmpty() || m_points.back() != p)
                m_points.append(p);
        m_count = 0;
    }
    double m_t0, m_per;
    long long m_col = -1;
    int m_count = 0;
    QPointF m_first, m_low, m_high, m_last;
    QList<QPointF> m_points;
};

} // namespace

WatchPlot::WatchPlot(QWidget* parent) : QChartView(parent) {
    auto* c = new QChart;
    c->setMargins(QMargins(4, 4, 4, 4));
    c->legend()->setAlignment(Qt::AlignTop);
    m_x = new QValueAxis;
    // Axis labels are formatted by Qt's own printf, which ignores the locale
    // while the chart's number localisation stays off (its default).
    m_x->setLabelFormat("%.1f");
    m_x->setTickCount(7);
    m_x->setTitleText("Time (s)");
    m_y = new QValueAxis;
    m_y->setLabelFormat("%d");
    c->addAxis(m_x, Qt::AlignBottom);
    c->addAxis(m_y, Qt::AlignLeft);
    // The view made a chart of its own and gives it up unowned on setChart.
    QChart* const made = chart();
    setChart(c);
    delete made;
    setRenderHint(QPainter::Antialiasing, false);
    setRubberBand(QChartView::RectangleRubberBand);
    m_x->setRange(-m_windowS, 0);
    m_y->setRange(0, 255);
}

void WatchPlot::setItems(const std::vector<std::string>& names) {
    for (auto& segs : m_segments)
        for (QLineSeries* s : segs) {
            chart()->removeSeries(s);
            delete s;
        }
    for (QScatterSeries* d : m_dots) {
        chart()->removeSeries(d);
        delete d;
    }
    m_dots.clear();
    m_segments.assign(names.size(), {});
    m_names.clear();
    for (const auto& n : names)
        m_names.push_back(QString::fromStdString(n));
    for (std::size_t i = 0; i < names.size(); ++i) {
        segment(i, 0); // the first carries the legend entry
        auto* dots = new QScatterSeries;
        dots->setColor(kColours[i % std::size(kColours)]);
        dots->setBorderColor(kColours[i % std::size(kColours)]);
        dots->setMarkerSize(3);
        chart()->addSeries(dots);
        dots->attachAxis(m_x);
        dots->attachAxis(m_y);
        for (QLegendMarker* m : chart()->legend()->markers(dots))
            m->setVisible(false);
        m_dots.push_back(dots);
    }
}

QLineSeries* WatchPlot::segment(std::size_t item, std::size_t k) {
    auto& segs = m_segments[item];
    while (segs.size() <= k) {
        auto* s = new QLineSeries;
        QPen pen(kColours[item % std::size(kColours)]);
        pen.setWidthF(1.5);
        s->setPen(pen);
        s->setName(m_names[item]);
        chart()->addSeries(s);
        s->attachAxis(m_x);
        s->attachAxis(m_y);
        if (!segs.empty())
            for (QLegendMarker* m : chart()->legend()->markers(s))
                m->setVisible(false);
        segs.push_back(s);
    }
    return segs[k];
}

void WatchPlot::setWindowSeconds(int seconds) {
    m_windowS = std::clamp(seconds, 10, 3600);
}

void WatchPlot::setFollowing(bool on) {
    if (m_following == on)
        return;
    m_following = on;
    emit followingChanged(on);
}

void WatchPlot::userZoomed() {
    setFollowing(false);
}

void WatchPlot::wheelEvent(QWheelEvent* event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) {
        chart()->zoom(steps > 0 ? 1.25 : 0.8);
        userZoomed();
    }
    event->accept();
}

void WatchPlot::mouseReleaseEvent(QMouseEvent* event) {
    // The rubber band zooms in on a left release and out on a right one.
    QChartView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        userZoomed();
}

void WatchPlot::render(const WatchLog& log) {
    const auto& samples = log.samples();
    m_originMs = samples.empty() ? 0 : samples.front().timeMs;
    // Times in ms since the origin; the axis shows seconds.
    double t0, t1;
    if (m_following) {
        t1 = samples.empty() ? 0.0 : double(samples.back().timeMs - m_originMs);
        t0 = t1 - m_windowS * 1000.0;
    } else {
        t0 = m_x->min() * 1000.0;
        t1 = m_x->max() * 1000.0;
    }
    const int columns = std::max(100, int(chart()->plotArea().width()));
    const double per = (t1 - t0) / columns;
    // The first sample in view (and one before it, so the line enters).
    const std::int64_t origin = m_originMs;
    auto first = std::lower_bound(
        samples.begin(), samples.end(), t0,
        [origin](const WatchSample& s, double t) { return double(s.timeMs - origin) < t; });
    if (first != samples.begin())
        --first;
    double low = std::numeric_limits<double>::max(), high = std::numeric_limits<double>::lowest();
    m_pointsDrawn = 0;
    for (std::size_t item = 0; item < m_segments.size(); ++item) {
        std::vector<QList<QPointF>> runs;
        Reducer run(t0 / 1000.0, per / 1000.0);
        bool open = false;
        auto close = [&] {
            if (!open)
                return;
            runs.push_back(run.take());
            run = Reducer(t0 / 1000.0, per / 1000.0);
            open = false;
        };
        for (auto it = first; it != samples.end() && double(it->timeMs - origin) <= t1 + per;
             ++it) {
            const double t = double(it->timeMs - origin);
            const auto& v = item < it->values.size() ? it->values[item] : std::nullopt;
            if (!v) {
                close();
                continue;
            }
            const double y = double(*v);
            run.add(t / 1000.0, y);
            open = true;
            if (t >= t0) {
                low = std::min(low, y);
                high = std::max(high, y);
            }
        }
        close();
        std::size_t used = 0;
        if (runs.size() > kMaxRuns) {
            QList<QPointF> all;
            for (const auto& r : runs)
                all.append(r);
            m_pointsDrawn += int(all.size());
            m_dots[item]->replace(all);
        } else {
            if (m_dots[item]->count() > 0)
                m_dots[item]->clear();
            for (const auto& r : runs) {
                segment(item, used)->replace(r);
                m_pointsDrawn += int(r.size());
                ++used;
            }
        }
        // Segments left over from a previous render are emptied, not freed:
        // they come back with the next gap.
        for (std::size_t k = used; k < m_segments[item].size(); ++k)
            if (m_segments[item][k]->count() > 0)
                m_segments[item][k]->clear();
        // A lone sample between two gaps has no line: show it as a point.
        for (std::size_t k = 0; k < used; ++k)
            m_segments[item][k]->setPointsVisible(m_segments[item][k]->count() == 1);
    }
    if (m_following) {
        m_x->setRange(t0 / 1000.0, t1 / 1000.0);
        if (low <= high) {
            const double margin = std::max(1.0, (high - low) * 0.05);
            m_y->setRange(low - margin, high + margin);
            m_y->applyNiceNumbers();
        }
    }
}

} // namespace zu
