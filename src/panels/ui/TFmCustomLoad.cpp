// TFmCustom's loading: the configuration read, the font, and each slot's
// controls built and laid out from it. The rest of the window is in
// TFmCustom.cpp.
#include "panels/ui/TFmCustom.h"

#include "app/AppContext.h"
#include "board/Port.h"
#include "board/Prompts.h"
#include "board/TextUtil.h"
#include "panels/PanelControls.h"
#include "panels/PanelTexts.h"
#include "panels/ui/PanelIcon.h"
#include "panels/ui/PanelWidgets.h"
#include "project/ProjectFile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>

#include <algorithm>
#include <climits>

namespace zu {

using namespace panels;

namespace {

// Takes the bytes as UTF-8, as fromStdString does.
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Hints keep the file's line breaks.
QString hintText(const std::string& s) {
    QString h = qs(s);
    // Pairs go first: replacing the lone returns first would turn each "\r\n" into two line
    // breaks.
    h.replace("\r\n", "\n");
    h.replace('\r', '\n');
    return h;
}

// A negative width or height counts as not given and takes the fallback, while zero is kept. Width
// -1 and height 30 with a fallback of 121 by 21 give 121 by 30. Left and top have no fallback.
QRect geometryOf(const Geometry& g, QSize fallback) {
    return QRect(g.left, g.top, g.width >= 0 ? g.width : fallback.width(),
                 g.height >= 0 ? g.height : fallback.height());
}

} // namespace

// The first show loads the panel; later ones find m_loaded set and keep the controls as they are.
void TFmCustom::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_loaded)
        load();
}

void TFmCustom::load() {
    // Set before anything else: a prompt below can run an event loop of its own, and a show event
    // arriving there must not load a second time.
    m_loaded = true;
    const LinkSettings& s = m_context.settings();
    LoadOptions options;
    options.chipSelection = m_context.project.QM70xx;
    options.defaultAddress = s.I2CAddress;
    // -1 stands for no default page register, whatever PageIndex holds while IncludePage is zero.
    options.defaultPageRegister = s.IncludePage != 0 ? s.PageIndex : -1;
    PanelConfig config;
    // A missing file is reported but does not end the load. The engine is then built from a
    // default PanelConfig, so the code below can use m_engine either way.
    if (!QFileInfo::exists(qs(m_path))) {
        m_context.prompts.message(CannotFindMessage(m_path));
    } else {
        LoadConfiguration(m_path, options, config);
        if (!config.messages.empty()) {
            std::string text = "Configuration file " + m_path + ":";
            // Lists at most 20 messages and counts the rest: 23 messages give 20 lines and "(3
            // more)".
            for (std::size_t i = 0; i < config.messages.size() && i < 20; ++i)
                text += "\n" + config.messages[i];
            if (config.messages.size() > 20)
                text += "\n(" + std::to_string(config.messages.size() - 20) + " more)";
            m_context.prompts.message(text);
        }
    }
    // Simulation mode and port name are passed as functions, so the engine gets their state at the
    // moment it asks. Both capture this, which holds because the window owns the engine.
    PanelLink link{m_context.engine,
                   m_context.rx,
                   m_context.pump,
                   m_context.prompts,
                   m_context.settings(),
                   m_context.simulationImage,
                   [this] { return m_context.simulationMode(); },
                   [this] { return m_context.port.portName(); }};
    // config is moved from here on; everything below reads the engine's copy through cfg.
    m_engine = std::make_unique<PanelEngine>(std::move(config), std::move(link));
    m_engine->setView(this);
    const PanelConfig& cfg = m_engine->config();
    setWindowTitle(qs(cfg.window.caption));
    // An icon that can't be made costs only a message; the window keeps the icon it had.
    if (!cfg.icon.empty()) {
        std::string why;
        const QIcon icon = PanelIconFromBitmap(cfg.icon, palette().window().color(), &why);
        if (icon.isNull())
            m_context.prompts.message(why);
        else
            setWindowIcon(icon);
    }
    // Style and colour apply on their own, without a name or size.
    applyFont(this, cfg.window.font);
    // Starts null, which united() ignores, so only real control rectangles count. The window's
    // font is already set here, so controls built next inherit it where their own description
    // leaves name or size open.
    QRect bounds;
    // An unused slot keeps null widget pointers in m_w, which is why layoutSlot and control work
    // with pointers that may be null.
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!cfg.comp[std::size_t(slot)].inUse)
            continue;
        // Building comes first: layoutSlot moves widgets relative to the geometry that buildSlot
        // gave them.
        buildSlot(slot);
        layoutSlot(slot);
    }
    // Measured after layout, so grids, their headers and read buttons count where they ended up.
    // Direct children only, since a radio button's geometry is relative to its group box and not
    // to the canvas.
    for (QWidget* w : m_canvas->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisibleTo(this))
            bounds = bounds.united(w->geometry());
    // The file's window size when it gives one, else room for every control.
    const Geometry& g = cfg.window.geo;
    // Zero or negative counts as not given. Bounds are in canvas coordinates, so the computed
    // height adds the toolbar: a lowest pixel at 199 and a toolbar of 30 give 199 + 12 + 30 = 241.
    // Without controls right() is -1, and the minimums below decide.
    const int w = g.width > 0 ? g.width : bounds.right() + 12;
    const int h = g.height > 0 ? g.height : bounds.bottom() + 12 + m_toolBar->sizeHint().height();
    // Every toolbar button stays reachable: the window is never narrower
    // than its toolbar, whose width follows the font.
    const int toolBarWidth = m_toolBar->sizeHint().width();
    setMinimumWidth(std::max(260, toolBarWidth));
    resize(std::max({w, 260, toolBarWidth}), std::max(h, 100));
    // Centred after the resize, as the position depends on the final size. A panel embedded in
    // another widget is left where it is.
    if (const QScreen* sc = screen(); sc && isWindow())
        move(sc->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

// Starts from the font the widget already has, so an absent name or size keeps the inherited one.
// The four style flags are set even when false: under a bold 10 point window, a control that names
// nothing is 10 point and not bold.
void TFmCustom::applyFont(QWidget* w, const FontDesc& fd) {
    QFont f = w->font();
    if (!fd.name.empty())
        f.setFamily(qs(fd.name));
    if (fd.size > 0)
        f.setPointSize(fd.size);
    f.setBold(fd.bold);
    f.setItalic(fd.italic);
    f.setUnderline(fd.underline);
    f.setStrikeOut(fd.strikeout);
    w->setFont(f);
    // For example 0xFF8000 gives red 0, green 128 and blue 255. Without a colour the palette is
    // left alone.
    if (fd.hasColor) {
        // The file holds blue in the high byte.
        const QColor c(int(fd.color & 0xFF), int((fd.color >> 8) & 0xFF),
                       int((fd.color >> 16) & 0xFF));
        QPalette p = w->palette();
        // Three roles, because labels draw with WindowText, edits with Text and buttons with
        // ButtonText.
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::Text, c);
        p.setColor(QPalette::ButtonText, c);
        w->setPalette(p);
    }
}

// Creates the widgets for the kinds this slot has and records them in m_w. The handlers that reach
// the engine share one pattern: a Busy guard keeps the window from being freed while the call
// runs, the panel core does the work, and render then shows the values it kept.
void TFmCustom::buildSlot(int slot) {
    const stEditComp& s = m_engine->config().comp[std::size_t(slot)];
    SlotWidgets& w = m_w[std::size_t(slot)];
    // Common setup for controls the file describes. The explicit show() is needed because load
    // runs while the window is being shown, and Qt keeps a child added to a visible parent hidden
    // until told otherwise.
    const auto prepare = [&](QWidget* widget, Kind kind, QSize fallback) {
        const ControlDesc& c = s.c(kind);
        widget->setProperty("slot", slot);
        widget->setGeometry(geometryOf(c.geo, fallback));
        applyFont(widget, c.font);
        widget->setToolTip(hintText(ControlHint(m_engine->config(), slot, kind)));
        widget->installEventFilter(this);
        widget->show();
    };
    if (s.has(Kind::Bevel)) {
        w.bevel = new QFrame(m_canvas);
        w.bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        w.bevel->setObjectName(QString("Bevel%1").arg(slot));
        prepare(w.bevel, Kind::Bevel, {50, 50});
        // Sent behind its siblings, or the bevel of a later slot would cover controls built for
        // earlier ones.
        w.bevel->lower();
    }
    if (s.has(Kind::Edit)) {
        w.edit = new QLineEdit(m_canvas);
        w.edit->setObjectName(QString("Edit%1").arg(slot));
        prepare(w.edit, Kind::Edit, {121, 21});
        // With this policy Qt delivers right clicks to the widget as plain mouse events, where the
        // event filter sees them, instead of opening the edit's own menu.
        w.edit->setContextMenuPolicy(Qt::PreventContextMenu);
        if (s.calculated())
            w.edit->setReadOnly(true);
        // textEdited fires for typing but not for setText, so text set by the program does not
        // come back here. Typing only stores the text; no engine operation starts.
        connect(w.edit, &QLineEdit::textEdited, this, [this, slot](const QString& t) {
            m_engine->values(slot).editText = t.toStdString();
        });
    }
    if (s.has(Kind::Combo)) {
        w.combo = new QComboBox(m_canvas);
        w.combo->setObjectName(QString("Combo%1").arg(slot));
        for (const std::string& item : s.c(Kind::Combo).items)
            w.combo->addItem(qs(item));
        // Adding the first item selects it; clearing that keeps the combo from showing a choice
        // before a value is known.
        w.combo->setCurrentIndex(-1);
        prepare(w.combo, Kind::Combo, {145, 21});
        w.combo->setContextMenuPolicy(Qt::PreventContextMenu);
        // activated reports choices by the user, including the same item picked again, and stays
        // silent on setCurrentIndex.
        connect(w.combo, &QComboBox::activated, this, [this, slot](int item) {
            Busy busy(*this);
            ChoiceChanged(*m_engine, slot, item, Kind::Combo);
            render(slot);
        });
    }
    if (s.has(Kind::Radio)) {
        const ControlDesc& c = s.c(Kind::Radio);
        w.radio = new QGroupBox(qs(c.caption), m_canvas);
        w.radio->setObjectName(QString("Radio%1").arg(slot));
        w.radioGroup = new QButtonGroup(w.radio);
        auto* grid = new QGridLayout(w.radio);
        grid->setContentsMargins(6, 2, 6, 2);
        const int columns = std::max(1, c.columns);
        // Rounds up: 5 items in 2 columns give (5 + 1) / 2 = 3 rows. Items fill a column downwards
        // before the next starts, so item 3 lands in row 0 of column 1.
        const int rows = (int(c.items.size()) + columns - 1) / columns;
        for (int i = 0; i < int(c.items.size()); ++i) {
            auto* b = new QRadioButton(qs(c.items[std::size_t(i)]), w.radio);
            b->setProperty("slot", slot);
            // The buttons need the filter themselves, as mouse events go to the button under the
            // pointer and not first to the group box.
            b->installEventFilter(this);
            // The id is the item's index, which idClicked hands to ChoiceChanged.
            w.radioGroup->addButton(b, i);
            grid->addWidget(b, i % std::max(1, rows), i / std::max(1, rows));
        }
        prepare(w.radio, Kind::Radio, {185, 105});
        connect(w.radioGroup, &QButtonGroup::idClicked, this, [this, slot](int item) {
            Busy busy(*this);
            ChoiceChanged(*m_engine, slot, item, Kind::Radio);
            render(slot);
        });
    }
    if (s.has(Kind::Label) && !s.c(Kind::Label).caption.empty()) {
        w.label = new QLabel(qs(s.c(Kind::Label).caption), m_canvas);
        w.label->setObjectName(QString("Label%1").arg(slot));
        prepare(w.label, Kind::Label, {0, 0});
        addWatchMenu(w.label, slot);
        // The 0 by 0 fallback is only a placeholder: a label without a width is sized to its
        // caption, after prepare has set the font.
        if (s.c(Kind::Label).geo.width < 0)
            w.label->adjustSize();
    }
    if (s.has(Kind::StaticText) && !s.c(Kind::StaticText).caption.empty()) {
        w.staticText = new QLabel(qs(s.c(Kind::StaticText).caption), m_canvas);
        w.staticText->setObjectName(QString("StaticText%1").arg(slot));
        prepare(w.staticText, Kind::StaticText, {0, 0});
        // Drops the hint that prepare has just set.
        w.staticText->setToolTip({});
        if (s.c(Kind::StaticText).geo.width < 0)
            w.staticText->adjustSize();
    }
    if (s.has(Kind::CheckBox)) {
        w.check = new QCheckBox(qs(s.c(Kind::CheckBox).caption), m_canvas);
        w.check->setObjectName(QString("Check%1").arg(slot));
        prepare(w.check, Kind::CheckBox, {97, 17});
        // Only a keyboard toggle arrives here: the mouse is handled on release.
        connect(w.check, &QCheckBox::clicked, this, [this, slot](bool checked) {
            if (m_checkPressed)
                return;
            Busy busy(*this);
            CheckKeyToggle(*m_engine, slot, checked);
            render(slot);
        });
    }
    if (s.has(Kind::Button)) {
        const ControlDesc& c = s.c(Kind::Button);
        w.button = new QPushButton(qs(c.caption), m_canvas);
        w.button->setObjectName(QString("Button%1").arg(slot));
        w.button->setCursor(Qt::PointingHandCursor);
        prepare(w.button, Kind::Button, {75, 25});
        connect(w.button, &QPushButton::clicked, this, [this, slot] {
            Busy busy(*this);
            QPushButton* b = m_w[std::size_t(slot)].button;
            // Disabled while the macro runs, so a click handled during its waits can't start it
            // again.
            b->setEnabled(false);
            RunMacro(*m_engine, slot);
            // If the panel began closing during the macro, its controls are left alone. The Busy
            // guard still keeps the window alive until this handler returns.
            if (!m_closing) {
                b->setEnabled(true);
                render(slot);
            }
        });
    }
    // Steps the value of an edit or combo, so without either no widget is made and the pointer
    // stays null.
    if (s.has(Kind::UpDown) && (w.edit || w.combo)) {
        w.updown = new UpDown(m_canvas);
        w.updown->setObjectName(QString("UpDown%1").arg(slot));
        prepare(w.updown, Kind::UpDown, {17, 21});
        w.updown->stepped = [this, slot](bool up) {
            Busy busy(*this);
            if (m_w[std::size_t(slot)].edit)
                m_w[std::size_t(slot)].edit->setFocus();
            UpDownStep(*m_engine, slot, up);
            render(slot);
        };
    }
    if (s.has(Kind::ScrollBar) && w.edit) {
        w.scroll = new QScrollBar(Qt::Horizontal, m_canvas);
        w.scroll->setObjectName(QString("Scroll%1").arg(slot));
        // A mask of all ones is clamped to what the bar can hold.
        const std::uint32_t mask = s.reg.mask;
        w.scroll->setRange(0, mask > std::uint32_t(INT_MAX) ? INT_MAX : int(mask));
        // A sixteenth of the range: mask 0xFF gives 16, and mask 7 gives 8 / 16 = 0, raised to 1.
        // The sum is 64 bits wide because 0xFFFFFFFF + 1 would wrap to 0 in 32.
        w.scroll->setPageStep(int(std::max<std::uint64_t>(1, (std::uint64_t(mask) + 1) / 16)));
        prepare(w.scroll, Kind::ScrollBar, {120, 17});
        w.scroll->resize(120, w.scroll->height());
        // A drag writes as it goes, so the picture follows the bar. Positions
        // that arrive while a write waits are not queued: the latest one is
        // written when the write is done, so the board ends at the position
        // the bar was left at and no write piles up behind another.
        connect(w.scroll, &QScrollBar::valueChanged, this, [this, slot](int v) {
            SlotWidgets& sw = m_w[std::size_t(slot)];
            // The handler can be entered again while ScrollChanged waits; the inner call only
            // records its position for the loop below.
            if (sw.scrollWriting) {
                sw.scrollPending = v;
                return;
            }
            Busy busy(*this);
            sw.scrollWriting = true;
            // Say the bar is at 10 and moves to 14 and 20 during the write: 14 is overwritten, 20
            // is written next, and then pending is -1 and the loop ends. A result other than Done,
            // or a pending position equal to the one just written, also ends it.
            for (int pos = v; pos >= 0;) {
                sw.scrollPending = -1;
                const React r = ScrollChanged(*m_engine, slot, std::uint32_t(pos));
                // Returns with scrollWriting still set, so later movements of the bar start no
                // write on a closing panel.
                if (m_closing)
                    return;
                render(slot);
                pos = r == React::Done && sw.scrollPending != pos ? sw.scrollPending : -1;
            }
            sw.scrollWriting = false;
        });
    }
    if (s.has(Kind::Grid)) {
        w.grid = new BitGrid(m_canvas);
        w.grid->setObjectName(QString("Grid%1").arg(slot));
        // Set before layoutSlot, which computes the grid's width and header from columns().
        w.grid->setColumns(GridColumns(m_engine->config(), slot));
        prepare(w.grid, Kind::Grid, {116, 25});
        w.gridHeader = new QLabel(m_canvas);
        QFont hf("Courier New");
        hf.setPointSize(8);
        w.gridHeader->setFont(hf);
        w.gridRead = new QPushButton("R", m_canvas);
        w.gridRead->setObjectName(QString("GridRead%1").arg(slot));
        // Copied from the grid, so this must follow prepare, which sets the hint.
        w.gridRead->setToolTip(w.grid->toolTip());
        w.gridHeader->show();
        w.gridRead->show();
        w.grid->columnClicked = [this, slot](int column) {
            Busy busy(*this);
            GridToggle(*m_engine, slot, column);
            render(slot);
        };
        w.grid->keyPressed = [this, slot](int key) {
            Busy busy(*this);
            BitGrid* g = m_w[std::size_t(slot)].grid;
            // Escape reads the register again, Enter and Space toggle the selected column, and 0
            // or 1 set it to that value. Other keys only render the slot.
            if (key == Qt::Key_Escape)
                GridRead(*m_engine, slot);
            else if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
                GridToggle(*m_engine, slot, g->selectedColumn());
            else if (key == Qt::Key_0 || key == Qt::Key_1)
                GridSet(*m_engine, slot, g->selectedColumn(), key == Qt::Key_1);
            render(slot);
        };
        connect(w.gridRead, &QPushButton::clicked, this, [this, slot] {
            Busy busy(*this);
            GridRead(*m_engine, slot);
            render(slot);
        });
    }
}

// Moves a slot's companions against its edit, overriding the positions the file gave them. The
// label follows the combo when there is no edit; a spin control beside a combo alone stays where
// the file put it.
void TFmCustom::layoutSlot(int slot) {
    SlotWidgets& w = m_w[std::size_t(slot)];
    QWidget* anchor = w.edit ? static_cast<QWidget*>(w.edit) : w.combo;
    if (w.label && anchor) {
        w.label->adjustSize();
        // Ends 4 pixels left of the anchor, centred on its height: an anchor at x 100 and a label
        // 40 wide give x 56.
        w.label->move(anchor->x() - w.label->width() - 4,
                      anchor->y() + (anchor->height() - w.label->height()) / 2);
    }
    if (w.edit && w.updown)
        w.updown->setGeometry(w.edit->x() + w.edit->width(), w.edit->y(), w.updown->width(),
                              w.edit->height());
    if (w.edit && w.scroll)
        w.scroll->setGeometry(w.edit->x() + w.edit->width() + 4, w.edit->y() + 4, 120,
                              std::max(8, w.edit->height() - 8));
    if (w.grid) {
        const int n = w.grid->columns();
        const int gw = n * (BitGrid::kColumnWidth + 1) + 4;
        // The grid is 25 high and centred on the edit, so beside one of 21 it starts 2 pixels
        // higher.
        if (w.edit)
            w.grid->setGeometry(w.edit->x() + w.edit->width() + 4,
                                w.edit->y() + (w.edit->height() - 25) / 2, gw, 25);
        else
            w.grid->resize(gw, 25);
        QString header;
        // Counts down to 0 at the right and keeps only the last digit, so each number is one
        // character wide: 12 columns read "1 0 9 8" and so on.
        for (int i = n - 1; i >= 0; --i)
            header += QString::number(i % 10) + " ";
        w.gridHeader->setText(header);
        // Header and read button are placed from the grid's final geometry, so they come after it.
        w.gridHeader->setGeometry(w.grid->x() + 2, w.grid->y() - 13,
                                  w.gridHeader->fontMetrics().horizontalAdvance(header) + 4, 13);
        w.gridRead->setGeometry(w.grid->x() + w.grid->width() + 2, w.grid->y() + 2, 20, 20);
    }
}

// Null when the slot has no such widget. The slot must be a valid index into m_w, as it is not
// checked.
QWidget* TFmCustom::control(int slot, Kind kind) const {
    const SlotWidgets& w = m_w[std::size_t(slot)];
    switch (kind) {
    case Kind::Edit:
        return w.edit;
    case Kind::Combo:
        return w.combo;
    case Kind::Radio:
        return w.radio;
    case Kind::UpDown:
        return w.updown;
    case Kind::ScrollBar:
        return w.scroll;
    case Kind::Label:
        return w.label;
    case Kind::CheckBox:
        return w.check;
    case Kind::Bevel:
        return w.bevel;
    case Kind::StaticText:
        return w.staticText;
    case Kind::Grid:
        return w.grid;
    case Kind::Button:
        return w.button;
    }
    return nullptr;
}

} // namespace zu
