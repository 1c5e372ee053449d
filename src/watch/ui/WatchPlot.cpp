#include "watch/ui/WatchPlot.h"

#include "watch/WatchLog.h"

#include <QGraphicsItem>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zu {

namespace {

const QColor kColours[] = {QColor(31, 119, 180),  QColor(214, 39, 40),   QColor(44, 160, 44),
                           QColor(255, 127, 14),  QColor(148, 103, 189), QColor(140, 86, 75),
                           QColor(227, 119, 194), QColor(127, 127, 127), QColor(188, 189, 34),
                           QColor(23, 190, 207)};

// Samples reduced to at most four points per pixel column: the first,
// lowest, highest and last, in time order. Columns are counted from the
// run's first sample, so a column once complete never changes: new samples
// only add columns at the end.
class Reducer {
  public:
    explicit Reducer(double secondsPerColumn) : m_per(std::max(secondsPerColumn, 1e-9)) {}
    // Adds a sample; a column it completes goes to out.
    void add(double t, double v, std::vector<QPointF>& out) {
        const auto col = static_cast<long long>(std::floor(t / m_per));
        if (m_count > 0 && col != m_col)
            flush(out);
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
    // Ends the column (a gap follows).
    void flush(std::vector<QPointF>& out) {
        append(out);
        m_count = 0;
    }
    // The column not yet complete, added to out; how many points it added.
    std::size_t peek(std::vector<QPointF>& out) const { return append(out); }

  private:
    std::size_t append(std::vector<QPointF>& out) const {
        if (m_count == 0)
            return 0;
        QPointF pts[4] = {m_first, m_low, m_high, m_last};
        std::sort(pts, pts + 4, [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
        std::size_t added = 0;
        for (const QPointF& p : pts)
            if (out.empty() || out.back() != p) {
                out.push_back(p);
                ++added;
            }
        return added;
    }
    double m_per;
    long long m_col = 0;
    int m_count = 0;
    QPointF m_first, m_low, m_high, m_last;
};

} // namespace

// The items' lines, painted in the chart's plot area: each run a polyline,
// a run of one sample a dot. The points are kept in axis units and mapped
// through the axes' current ranges when painted, so a zoom or a moving time
// axis costs one paint and no recomputation.
class WatchTraces : public QGraphicsItem {
  public:
    WatchTraces(QChart* chart, QValueAxis* x, QValueAxis* y)
        : QGraphicsItem(chart), m_x(x), m_y(y) {
        setZValue(100); // above the grid, which is all that shares the plot area
        setAcceptedMouseButtons(Qt::NoButton); // the view's rubber band gets them
    }
    void setArea(const QRectF& area) {
        prepareGeometryChange();
        m_area = area;
    }
    // An item's runs and where its reduction stands.
    struct Item {
        std::vector<std::vector<QPointF>> runs;
        Reducer reducer{1};
        bool open = false;    // the last run goes on with the next sample
        std::size_t tail = 0; // points at the end of the last run from its column in progress
    };
    void setItems(std::size_t n) {
        m_items.assign(n, Item{});
        m_colours.clear();
        for (std::size_t i = 0; i < n; ++i)
            m_colours.push_back(kColours[i % std::size(kColours)]);
        update();
    }
    std::vector<Item> m_items;
    QRectF boundingRect() const override { return m_area; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const double xSpan = m_x->max() - m_x->min(), ySpan = m_y->max() - m_y->min();
        if (m_area.isEmpty() || xSpan <= 0 || ySpan <= 0)
            return;
        painter->save();
        painter->setClipRect(m_area);
        painter->setRenderHint(QPainter::Antialiasing, false);
        const double sx = m_area.width() / xSpan, sy = m_area.height() / ySpan;
        const double x0 = m_x->min(), y0 = m_y->min();
        const double left = m_area.left(), bottom = m_area.bottom();
        QPolygonF line;
        for (std::size_t item = 0; item < m_items.size(); ++item) {
            // A line two pixels wide, drawn as the thin line and its copy
            // one pixel right and down: the raster engine draws thin lines
            // on a fast path, where a wide pen goes through the stroker
            // (ten times the cost for an hour of samples).
            QPen pen(m_colours[item]);
            pen.setWidth(1);
            pen.setCosmetic(true);
            painter->setPen(pen);
            for (const auto& run : m_items[item].runs) {
                line.resize(qsizetype(run.size()));
                for (std::size_t k = 0; k < run.size(); ++k)
                    line[qsizetype(k)] =
                        QPointF(left + (run[k].x() - x0) * sx, bottom - (run[k].y() - y0) * sy);
                if (line.size() == 1) {
                    painter->fillRect(QRectF(line[0] - QPointF(2, 2), QSizeF(4, 4)),
                                      m_colours[item]);
                    continue;
                }
                painter->drawPolyline(line);
                painter->translate(1, 1);
                painter->drawPolyline(line);
                painter->translate(-1, -1);
            }
        }
        painter->restore();
    }

  private:
    QValueAxis* m_x;
    QValueAxis* m_y;
    QRectF m_area;
    std::vector<QColor> m_colours;
};

// Ticks on round numbers (1, 2 or 5 times a power of ten) counted from 0,
// about `parts` of them over the axis's range, whatever the range is.
static void FollowWithRoundTicks(QValueAxis* axis, int parts) {
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    auto place = [axis, parts] {
        if (!(axis->max() > axis->min()))
            return;
        const double raw = (axis->max() - axis->min()) / parts;
        const double power = std::pow(10.0, std::floor(std::log10(raw)));
        double step = power;
        for (const double f : {2.0, 5.0, 10.0})
            if (step < raw)
                step = f * power;
        axis->setTickInterval(step);
    };
    QObject::connect(axis, &QValueAxis::rangeChanged, axis, place);
    place();
}

WatchPlot::WatchPlot(QWidget* parent) : QChartView(parent) {
    auto* c = new QChart;
    c->setMargins(QMargins(4, 4, 4, 4));
    c->legend()->setAlignment(Qt::AlignTop);
    // Axis labels are formatted by Qt's own printf, which ignores the locale
    // while the chart's number localisation is off: it is kept off here.
    c->setLocalizeNumbers(false);
    m_x = new QValueAxis;
    m_x->setLabelFormat("%g");
    m_x->setTitleText("Time (s)");
    m_y = new QValueAxis;
    m_y->setLabelFormat("%g");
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
    FollowWithRoundTicks(m_x, 6);
    FollowWithRoundTicks(m_y, 5);
    m_traces = new WatchTraces(c, m_x, m_y);
    connect(c, &QChart::plotAreaChanged, this,
            [this](const QRectF& area) { m_traces->setArea(area); });
    m_traces->setArea(c->plotArea());
    // A zoom redraws at once: the lines follow the axes when painted, and
    // the range is reduced anew from the log for its own pixel columns.
    auto zoomed = [this] {
        m_traces->update();
        if (m_rendering || m_redrawPending || m_following || !m_log)
            return;
        m_redrawPending = true; // one redraw for the x and y changes together
        QTimer::singleShot(0, this, [this] {
            m_redrawPending = false;
            if (m_log)
                render(*m_log);
        });
    };
    connect(m_x, &QValueAxis::rangeChanged, this, zoomed);
    connect(m_y, &QValueAxis::rangeChanged, this, zoomed);
}

WatchPlot::~WatchPlot() = default;

void WatchPlot::setItems(const std::vector<std::string>& names) {
    for (QLineSeries* s : m_legend) {
        chart()->removeSeries(s);
        delete s;
    }
    m_legend.clear();
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto* s = new QLineSeries;
        QPen pen(kColours[i % std::size(kColours)]);
        pen.setWidth(2);
        s->setPen(pen);
        s->setName(QString::fromStdString(names[i]));
        chart()->addSeries(s);
        s->attachAxis(m_x);
        s->attachAxis(m_y);
        m_legend.push_back(s);
    }
    m_traces->setItems(names.size());
    m_pointsDrawn = 0;
    m_reduced = false;
}

const std::vector<std::vector<QPointF>>& WatchPlot::runs(std::size_t item) const {
    return m_traces->m_items.at(item).runs;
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
        userZoomed();
        chart()->zoom(steps > 0 ? 1.25 : 0.8);
    }
    event->accept();
}

void WatchPlot::mouseReleaseEvent(QMouseEvent* event) {
    // The rubber band zooms in on a left release and out on a right one.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        userZoomed();
    QChartView::mouseReleaseEvent(event);
}

void WatchPlot::render(const WatchLog& log) {
    m_log = &log;
    const auto& samples = log.samples();
    const std::int64_t origin = samples.empty() ? 0 : samples.front().timeMs;
    // Times in ms since the origin; the axis shows seconds.
    double t0, t1;
    if (m_following) {
        // Until the run fills the window, the window starts at the run's
        // first sample: no time before the run is shown.
        t1 = std::max(samples.empty() ? 0.0 : double(samples.back().timeMs - origin),
                      m_windowS * 1000.0);
        t0 = t1 - m_windowS * 1000.0;
    } else {
        t0 = m_x->min() * 1000.0;
        t1 = m_x->max() * 1000.0;
    }
    const int columns = std::max(100, int(chart()->plotArea().width()));
    const double per = (t1 - t0) / columns;
    // Following, the columns stay where they are while the view moves, so
    // only the samples that came since the last redraw are reduced; a
    // paused or zoomed view is reduced once for its range.
    const bool fresh = !m_reduced || log.generation() != m_generation || origin != m_originMs ||
                       per != m_perMs || samples.size() < m_next ||
                       (!m_following && (t0 != m_t0 || t1 != m_t1));
    auto& items = m_traces->m_items;
    if (fresh) {
        // The first sample in view (and one before it, so the line enters).
        auto first = std::lower_bound(
            samples.begin(), samples.end(), t0,
            [origin](const WatchSample& s, double t) { return double(s.timeMs - origin) < t; });
        if (first != samples.begin())
            --first;
        m_next = std::size_t(first - samples.begin());
        for (auto& item : items)
            item = WatchTraces::Item{{}, Reducer(per / 1000.0), false, 0};
        m_reduced = true;
        m_generation = log.generation();
        m_originMs = origin;
        m_perMs = per;
        m_t0 = t0;
        m_t1 = t1;
    } else {
        // The column in progress at the last redraw goes on.
        for (auto& item : items) {
            if (item.tail > 0)
                item.runs.back().resize(item.runs.back().size() - item.tail);
            item.tail = 0;
        }
    }
    const double limit = m_following ? std::numeric_limits<double>::max() : t1 + per;
    for (; m_next < samples.size(); ++m_next) {
        const WatchSample& sample = samples[m_next];
        const double t = double(sample.timeMs - origin);
        if (t > limit)
            break;
        for (std::size_t k = 0; k < items.size(); ++k) {
            auto& item = items[k];
            const auto& v = k < sample.values.size() ? sample.values[k] : std::nullopt;
            if (!v) {
                if (item.open)
                    item.reducer.flush(item.runs.back());
                item.open = false;
                continue;
            }
            if (!item.open)
                item.runs.emplace_back();
            item.open = true;
            item.reducer.add(t / 1000.0, double(*v), item.runs.back());
        }
    }
    // What went out of view on the left is let go (one point before the
    // view stays, so the line enters it); the open column is shown too.
    const double t0s = t0 / 1000.0;
    double low = std::numeric_limits<double>::max(), high = std::numeric_limits<double>::lowest();
    m_pointsDrawn = 0;
    for (auto& item : items) {
        if (item.open)
            item.tail = item.reducer.peek(item.runs.back());
        auto& runs = item.runs;
        std::size_t gone = 0;
        while (gone < runs.size() && !(item.open && gone + 1 == runs.size()) &&
               runs[gone].back().x() < t0s)
            ++gone;
        runs.erase(runs.begin(), runs.begin() + std::ptrdiff_t(gone));
        if (!runs.empty()) {
            auto& r = runs.front();
            const std::size_t settled = r.size() - (runs.size() == 1 ? item.tail : 0);
            std::size_t before = 0;
            while (before + 1 < settled && r[before + 1].x() < t0s)
                ++before;
            r.erase(r.begin(), r.begin() + std::ptrdiff_t(before));
        }
        for (const auto& r : runs) {
            m_pointsDrawn += int(r.size());
            for (const QPointF& p : r)
                if (p.x() >= t0s) {
                    low = std::min(low, p.y());
                    high = std::max(high, p.y());
                }
        }
    }
    if (m_following) {
        m_rendering = true; // the ranges set here are no zoom
        m_x->setRange(t0 / 1000.0, t1 / 1000.0);
        if (low <= high) {
            const double margin = std::max(1.0, (high - low) * 0.05);
            // Register values are never negative: the axis stops at 0.
            m_y->setRange(low >= 0 ? std::max(0.0, low - margin) : low - margin, high + margin);
        }
        m_rendering = false;
    }
    m_traces->update();
}

} // namespace zu
