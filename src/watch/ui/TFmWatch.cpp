/*
 * The register watch window: it edits the list of items, starts and stops sampling, shows the
 * values as a table and a plot, and saves them as CSV or PNG. Changes to the list go through
 * setItems, which brings the sampler, the poller's log, the plot and the table into step and then
 * stores the list in the project. Samples only set m_dirty, and a timer redraws from the log.
 * Project items that belong to a panel wait in m_waiting until panelOpened can resolve them, and
 * m_loading keeps a project load from writing back into the project.
 */
#include "watch/ui/TFmWatch.h"

#include "app/AppContext.h"
#include "board/AtomicFile.h"
#include "board/Prompts.h"
#include "board/SendEngine.h"
#include "board/TextUtil.h"
#include "project/ProjectFile.h"
#include "project/ProjectState.h"
#include "watch/WatchTexts.h"
#include "watch/ui/WatchPlot.h"
#include "watch/ui/WatchPoller.h"

#include <QBuffer>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zu {

namespace {

// Redrawing is separate from sampling: with a sample every 20 ms, one redraw covers about ten of
// them.
constexpr int kRenderMs = 200; // list and plot redraws while samples come in

// Whole units only, the rest is dropped: 90 gives "1 min".
QString windowText(int seconds) {
    if (seconds < 60)
        return QString::number(seconds) + " s";
    if (seconds < 3600)
        return QString::number(seconds / 60) + " min";
    return QString::number(seconds / 3600) + " h";
}

QString orDash(const std::optional<long long>& v) {
    return v ? QString::number(*v) : QStringLiteral("--");
}

} // namespace

// Builds the widgets first and connects their signals last, because the handlers use the poller,
// the plot and the buttons. The lambdas hold the context by reference, so it must outlive the
// window; they ask it for the port and the simulation mode at each call, so a changed setting is
// seen.
TFmWatch::TFmWatch(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context) {
    setObjectName("TFmWatch");
    setWindowTitle(texts::kWatchCaption);
    m_sampler = std::make_unique<WatchSampler>(context.engine, context.ring, context.pump,
                                               context.simulationImage,
                                               [&context] { return context.simulationMode(); });
    m_poller = new WatchPoller(
        *m_sampler, context.pump, [&context] { return context.settings().Port; }, this);

    const QFontMetrics fm(font());
    auto* top = new QHBoxLayout;
    EdItem = new QLineEdit;
    EdItem->setPlaceholderText(texts::kWatchItemHint);
    EdItem->setMinimumWidth(fm.horizontalAdvance(texts::kWatchItemHint) +
                            fm.averageCharWidth() * 4);
    auto* add = new QPushButton("Add");
    auto* remove = new QPushButton("Remove");
    top->addWidget(new QLabel("Register"));
    top->addWidget(EdItem, 1);
    top->addWidget(add);
    top->addWidget(remove);

    GridItems = new QTableWidget(0, 7);
    GridItems->setHorizontalHeaderLabels(
        {"Item", "Hex", "Decimal", "Minimum", "Maximum", "Changes", "Missed"});
    GridItems->verticalHeader()->setVisible(false);
    GridItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridItems->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    GridItems->horizontalHeader()->setStretchLastSection(true);

    auto* controls = new QHBoxLayout;
    SpinInterval = new QSpinBox;
    SpinInterval->setRange(WatchPoller::kMinIntervalMs, WatchPoller::kMaxIntervalMs);
    SpinInterval->setValue(WatchPoller::kDefaultIntervalMs);
    SpinInterval->setSuffix(" ms");
    SpinInterval->setSingleStep(10);
    ComboWindow = new QComboBox;
    // Each entry carries its seconds as item data. The handler below and setWindowSeconds read
    // that data, not the shown text.
    for (int s : kWindows)
        ComboWindow->addItem(windowText(s), s);
    // No handler is connected yet, which matters here: it would use m_plot, and that is created
    // further down.
    ComboWindow->setCurrentIndex(2);
    BtnStart = new QPushButton("Start");
    BtnStop = new QPushButton("Stop");
    BtnClear = new QPushButton("Clear");
    BtnFollow = new QPushButton("Pause");
    auto* saveCsv = new QPushButton("Save CSV");
    auto* savePicture = new QPushButton("Save Picture");
    controls->addWidget(new QLabel("Interval"));
    controls->addWidget(SpinInterval);
    controls->addWidget(new QLabel("Window"));
    controls->addWidget(ComboWindow);
    controls->addSpacing(fm.averageCharWidth() * 2);
    for (QPushButton* b : {BtnStart, BtnStop, BtnClear, BtnFollow, saveCsv, savePicture})
        controls->addWidget(b);
    controls->addStretch(1);

    m_plot = new WatchPlot;
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(GridItems);
    split->addWidget(m_plot);
    // Only the plot has a stretch factor, so extra height goes to it and the table keeps its size.
    split->setStretchFactor(1, 3);
    // The plot needs room for its legend, its axes and their labels.
    m_plot->setMinimumHeight(fm.height() * 18);
    split->setSizes({fm.height() * 8, fm.height() * 26});
    LabelStatus = new QLabel;

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(controls);
    layout->addWidget(split, 1);
    layout->addWidget(LabelStatus);
    // Room for the list's columns and a readable plot, from the font.
    resize(fm.averageCharWidth() * 100, fm.height() * 42);

    connect(add, &QPushButton::clicked, this, [this] {
        // The text is cleared only when the item was added; a refused one stays in the field to be
        // corrected.
        if (addItemText(EdItem->text().trimmed().toStdString()))
            EdItem->clear();
    });
    connect(EdItem, &QLineEdit::returnPressed, add, &QPushButton::click);
    connect(remove, &QPushButton::clicked, this, [this] { removeItem(GridItems->currentRow()); });
    connect(BtnStart, &QPushButton::clicked, this, &TFmWatch::BtnStartClick);
    connect(BtnStop, &QPushButton::clicked, this, &TFmWatch::BtnStopClick);
    connect(BtnClear, &QPushButton::clicked, this, &TFmWatch::BtnClearClick);
    connect(saveCsv, &QPushButton::clicked, this, &TFmWatch::BtnSaveCsvClick);
    connect(savePicture, &QPushButton::clicked, this, &TFmWatch::BtnSavePictureClick);
    // The click only changes the plot. The button's text follows the plot's signal below, so it
    // also stays right when following changes by another way than this button.
    connect(BtnFollow, &QPushButton::clicked, this,
            [this] { m_plot->setFollowing(!m_plot->following()); });
    connect(m_plot, &WatchPlot::followingChanged, this, [this](bool on) {
        BtnFollow->setText(on ? "Pause" : "Follow");
        m_dirty = true;
    });
    connect(SpinInterval, &QSpinBox::valueChanged, this, [this](int ms) {
        m_poller->setIntervalMs(ms);
        storeInProject();
    });
    // Redraws at once instead of waiting for the timer, so the new window shows even when no
    // samples come in.
    connect(ComboWindow, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_plot->setWindowSeconds(ComboWindow->itemData(i).toInt());
        storeInProject();
        m_dirty = true;
        refresh();
    });
    // Kept this small on purpose of cost: it runs once per sample, and drawing is left to the
    // timer.
    connect(m_poller, &WatchPoller::sampled, this, [this] { m_dirty = true; });
    connect(m_poller, &WatchPoller::stopped, this, [this](const QString& reason) {
        updateButtons();
        refresh();
        showStatus(reason.isEmpty() ? QStringLiteral("Stopped") : reason);
    });
    m_render = new QTimer(this);
    m_render->setInterval(kRenderMs);
    connect(m_render, &QTimer::timeout, this, [this] {
        if (m_dirty)
            refresh();
    });
    m_render->start();
    setItems({});
}

TFmWatch::~TFmWatch() = default;

void TFmWatch::showStatus(const QString& text) {
    LabelStatus->setText(text);
}

std::vector<std::string> TFmWatch::itemTexts() const {
    std::vector<std::string> out;
    for (const WatchItem& item : m_sampler->items())
        out.push_back(item.text);
    return out;
}

// Replaces the whole list. A running watch is stopped first, so no sample is taken while sampler,
// log and table disagree, and is started again at the end if items are left.
void TFmWatch::setItems(std::vector<WatchItem> items) {
    const bool wasRunning = m_poller->running();
    if (wasRunning)
        m_poller->stop();
    m_sampler->setItems(std::move(items));
    // Must follow the sampler's new items and precede refresh, which asks the log for statistics
    // by item index, and WatchLog::stats does not check that index.
    m_poller->clear();
    m_plot->setItems(m_poller->log().names());
    GridItems->setRowCount(int(m_sampler->items().size()));
    // refresh uses the cells without a null check, so each one must exist. The table owns them and
    // deletes those that are replaced.
    for (int r = 0; r < GridItems->rowCount(); ++r)
        for (int c = 0; c < GridItems->columnCount(); ++c)
            GridItems->setItem(r, c, new QTableWidgetItem);
    m_dirty = true;
    refresh();
    if (wasRunning && !m_sampler->items().empty())
        BtnStartClick();
    updateButtons();
    storeInProject();
}

// Duplicates are found by text alone, so two spellings of the same register count as two items.
bool TFmWatch::addItem(const WatchItem& item) {
    for (const WatchItem& have : m_sampler->items())
        if (have.text == item.text) {
            showStatus(QString::fromStdString(item.text) + " is watched already");
            return false;
        }
    // A copy, since items() refers to the sampler's own list, which setItems replaces.
    auto items = m_sampler->items();
    items.push_back(item);
    setItems(std::move(items));
    // Comes after setItems, because restarting a running watch shows a status of its own that
    // would cover this one.
    showStatus("Watching " + QString::fromStdString(item.text));
    return true;
}

bool TFmWatch::addItemText(const std::string& text) {
    if (text.empty())
        return false;
    WatchItem item;
    const std::string why = ParseWatchItem(text, m_context.settings(), item);
    if (!why.empty()) {
        showStatus(QString::fromStdString(why));
        return false;
    }
    return addItem(item);
}

void TFmWatch::removeItem(int row) {
    auto items = m_sampler->items();
    // currentRow is -1 when no row is current, so Remove then does nothing.
    if (row < 0 || row >= int(items.size()))
        return;
    items.erase(items.begin() + row);
    setItems(std::move(items));
}

// Takes items, interval and window over from the project. Register items are parsed now, while
// panel components go to m_waiting, as their fields come from the open panel. A text that cannot
// be parsed is only reported; it stays in the project until the next storeInProject, which writes
// the watched and the waiting items.
void TFmWatch::loadFromProject() {
    const ProjectData& p = m_context.project;
    // Holds storeInProject back. Otherwise setItems below would write the poller's old interval
    // and the plot's old window over the project's values before they are read here.
    m_loading = true;
    // Stopped before setItems looks, so a loaded list is not started by itself.
    m_poller->stop();
    std::vector<WatchItem> items;
    QStringList refused;
    m_waiting.clear();
    for (const std::string& text : p.watchItems) {
        std::string panel, label;
        WatchItem item;
        if (SplitPanelItemText(text, panel, label))
            m_waiting.push_back(text);
        else if (ParseWatchItem(text, p.link, item).empty())
            items.push_back(item);
        else
            refused << QString::fromStdString(text);
    }
    setItems(std::move(items));
    setIntervalMs(p.WatchInterval);
    setWindowSeconds(p.WatchWindow);
    m_loading = false;
    QStringList status;
    if (!refused.isEmpty())
        status << "Not watched: " + refused.join(", ");
    for (const std::string& text : m_waiting) {
        std::string panel, label;
        // Cannot fail here: m_waiting holds only texts that were split successfully when they were
        // added.
        SplitPanelItemText(text, panel, label);
        status << QString::fromStdString(label + " is watched once its panel " + panel +
                                         " is open");
    }
    if (!status.isEmpty())
        showStatus(status.join("; "));
}

// Resolves the waiting items whose panel path equals configPath exactly; those of other panels
// stay. A matching text leaves m_waiting whether it resolves or not, so opening the panel again
// does not retry it.
void TFmWatch::panelOpened(const std::string& configPath, const panels::PanelEngine& panel) {
    auto items = m_sampler->items();
    const std::size_t before = items.size();
    QStringList refused;
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        std::string path, label;
        if (!SplitPanelItemText(*it, path, label) || path != configPath) {
            ++it;
            continue;
        }
        WatchItem item;
        const std::string why = WatchItemFromPanel(label, panel, item);
        if (why.empty()) {
            // The path makes the item storable: storeInProject keeps an item with a panel without
            // parsing its text.
            item.panel = path;
            items.push_back(std::move(item));
        } else {
            refused << QString::fromStdString("Not watched: " + why);
        }
        it = m_waiting.erase(it);
    }
    // New items are at the end, so the names to report start at index before. By now their texts
    // have left m_waiting, so the store inside setItems writes each one once, as a watched item.
    if (items.size() != before) {
        QStringList added;
        for (std::size_t k = before; k < items.size(); ++k)
            added << QString::fromStdString(items[k].text);
        setItems(std::move(items));
        // From here the list holds the whole status, successes first and refusals after them.
        refused.prepend("Watching " + added.join(", "));
    } else if (!refused.isEmpty()) {
        storeInProject(); // what could not be watched is no longer kept
    }
    if (!refused.isEmpty())
        showStatus(refused.join("; "));
}

// Writes the current items, the waiting ones, the interval and the window into the project.
// projectChanged is set only when one of these differs from before, and it is not cleared here, so
// changes made elsewhere stay marked.
void TFmWatch::storeInProject() {
    if (m_loading)
        return;
    ProjectData& p = m_context.project;
    const ProjectData before = p;
    p.watchItems.clear();
    for (const WatchItem& item : m_sampler->items()) {
        WatchItem again; // a component without its panel cannot be found again
        // A register item is parsed only as a test that the project's own link settings accept it
        // on the next load; the result is not used. An item that fails is still watched but not
        // stored.
        if (!item.panel.empty() || ParseWatchItem(item.text, p.link, again).empty())
            p.watchItems.push_back(WatchItemProjectText(item));
    }
    // Waiting items are kept even if their panel is not opened in this session. They go behind the
    // watched ones, so the stored order can differ from the one loaded.
    p.watchItems.insert(p.watchItems.end(), m_waiting.begin(), m_waiting.end());
    p.WatchInterval = m_poller->intervalMs();
    p.WatchWindow = m_plot->windowSeconds();
    if (p.watchItems != before.watchItems || p.WatchInterval != before.WatchInterval ||
        p.WatchWindow != before.WatchWindow)
        m_context.state.projectChanged = true;
}

void TFmWatch::setIntervalMs(int ms) {
    SpinInterval->setValue(
        std::clamp(ms, WatchPoller::kMinIntervalMs, WatchPoller::kMaxIntervalMs));
    // Needed beside the spin box's signal, which is not sent when the value stays the same.
    m_poller->setIntervalMs(SpinInterval->value());
}

// Chooses the last entry that is not above the wanted length, which relies on the entries rising.
// With entries of 10, 30 and 60 s, for example, 45 would choose 30; a length below the first entry
// takes the first.
void TFmWatch::setWindowSeconds(int seconds) {
    int best = 0;
    for (int i = 0; i < ComboWindow->count(); ++i)
        if (ComboWindow->itemData(i).toInt() <= seconds)
            best = i;
    ComboWindow->setCurrentIndex(best);
    // Set directly as well, because the combo box sends no signal when its index does not change.
    m_plot->setWindowSeconds(ComboWindow->itemData(best).toInt());
}

// Also called by setItems to go on after a change of the list. Each start makes the plot follow
// again, even if it was paused.
void TFmWatch::BtnStartClick() {
    if (m_sampler->items().empty()) {
        showStatus("Add a register to watch first");
        return;
    }
    m_poller->start();
    m_plot->setFollowing(true);
    updateButtons();
    showStatus(m_context.simulationMode()
                   ? QStringLiteral("Watching the simulation image")
                   : "Watching on " + QString::fromStdString(m_context.settings().Port));
}

void TFmWatch::BtnStopClick() {
    m_poller->stop();
    updateButtons();
}

void TFmWatch::BtnClearClick() {
    m_poller->clear();
    m_dirty = true;
    // Shows the cleared log at once instead of at the next timer tick.
    refresh();
}

void TFmWatch::updateButtons() {
    const bool running = m_poller->running();
    BtnStart->setEnabled(!running);
    BtnStop->setEnabled(running);
}

// Brings the table and the plot up to the log. The loop is bounded by the item count and the row
// count, so it stays inside the table should the two differ. Cells whose text is unchanged are
// left alone.
void TFmWatch::refresh() {
    m_dirty = false;
    const WatchLog& log = m_poller->log();
    const auto& items = m_sampler->items();
    for (std::size_t k = 0; k < items.size() && int(k) < GridItems->rowCount(); ++k) {
        const WatchStats& s = log.stats(k);
        // Bits rounded up to whole hex digits, at least two: 3 bits give 2 digits, 10 bits give 3
        // and 32 bits give 8.
        const int digits = std::max(2, (items[k].bits() + 3) / 4);
        const QString hex =
            s.current ? QString::fromStdString(HexText(unsigned(*s.current), digits)) : "--";
        // The order must match the header labels set in the constructor, and the count must match
        // the 7 in the loop below.
        const QString cells[] = {QString::fromStdString(items[k].text),
                                 hex,
                                 orDash(s.current),
                                 orDash(s.minimum),
                                 orDash(s.maximum),
                                 QString::number(s.changes),
                                 QString::number(s.missed)};
        for (int c = 0; c < 7; ++c)
            if (GridItems->item(int(k), c)->text() != cells[c])
                GridItems->item(int(k), c)->setText(cells[c]);
    }
    m_plot->render(log);
}

std::optional<std::string> TFmWatch::chooseSaveFile(const std::string& title,
                                                    const std::string& fileName,
                                                    const std::string& filter,
                                                    const std::string& extension) {
    FileChoice c;
    c.title = title;
    c.directory = m_context.state.folder;
    c.fileName = fileName;
    c.filter = filter;
    c.defaultExtension = extension;
    return m_context.prompts.chooseSaveFile(c);
}

// The bytes are only viewed, so the caller must keep them alive until this returns.
void TFmWatch::saveFile(const std::string& path, std::string_view bytes) {
    std::string why;
    if (!WriteFileAtomic(path, bytes, &why)) {
        m_context.prompts.message("Cannot open file [" + path + "]\n" + why);
        return;
    }
    showStatus("Saved " + QString::fromStdString(path));
}

void TFmWatch::BtnSaveCsvClick() {
    // An empty path means nothing was chosen, and then no CSV is built. The text is a temporary
    // that lives until saveFile has returned.
    if (const auto path = chooseSaveFile("Save CSV", "watch.csv", texts::kWatchCsvFilter, "csv"))
        saveFile(*path, m_poller->log().csvText());
}

void TFmWatch::BtnSavePictureClick() {
    const auto path = chooseSaveFile("Save Picture", "watch.png", texts::kWatchPngFilter, "png");
    if (!path)
        return;
    // Samples since the last timer tick may not be drawn yet; this puts them into the picture.
    refresh();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded in memory first, so if that fails, a file already at the path is not
    // touched.
    if (!m_plot->grab().save(&buffer, "PNG")) {
        m_context.prompts.message("Cannot open file [" + *path +
                                  "]\nthe picture could not be made");
        return;
    }
    saveFile(*path, std::string_view(png.constData(), std::size_t(png.size())));
}

} // namespace zu
