/*
 * Runs a panel's window: it shows the engine's values in the slot widgets and turns toolbar
 * clicks, keys, mouse and wheel events into engine calls. Input on a slot widget arrives through
 * eventFilter, which finds the slot from a property of the widget, calls the engine and then has
 * the slot drawn from the engine's values. One slot number indexes m_w, the engine's values and
 * config.comp alike. The window can be closed while an engine call is still running, so m_closing
 * is tested before widgets are touched again, and the object is deleted only once nothing runs.
 */
#include "panels/ui/TFmCustom.h"

#include "app/AppContext.h"
#include "board/Port.h"
#include "board/Prompts.h"
#include "board/TerminalModel.h"
#include "board/TextUtil.h"
#include "panels/PanelControls.h"
#include "panels/PanelTexts.h"
#include "panels/RegisterViews.h"
#include "panels/ui/PanelWidgets.h"
#include "panels/ui/TFmViewRegisters.h"
#include "project/ProjectFile.h"
#include "regtable/ui/TFmSaveRegistersPage.h"
#include "watch/WatchItem.h"
#include "watch/WatchTexts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <climits>

namespace zu {

using namespace panels;

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// Builds the toolbar and an empty canvas only. No engine is set here, which is why the handlers
// test m_engine first. m_w gets all its kSlots entries at once, so a slot number can index it
// directly.
TFmCustom::TFmCustom(AppContext& context, int tag, const std::string& configPath, Hooks hooks,
                     QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_context(context), m_tag(tag), m_path(configPath), m_hooks(std::move(hooks)), m_w(kSlots) {
    setObjectName("FmCustom");
    setWindowTitle("FmCustom");
    setMinimumSize(260, 100);
    QFont f("MS Sans Serif");
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(8);
    setFont(f);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolBar();
    layout->addWidget(m_toolBar);
    m_canvas = new QWidget(this);
    m_canvas->setObjectName("Canvas");
    layout->addWidget(m_canvas, 1);
}

TFmCustom::~TFmCustom() {
    // The engine reports through its view pointer, so the pointer is cleared before the window's
    // members go away.
    if (m_engine)
        m_engine->setView(nullptr);
}

void TFmCustom::buildToolBar() {
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName("ToolBar1");
    m_toolBar->setIconSize(QSize(16, 16));
    RadioButtonHex = new QRadioButton("Hex", m_toolBar);
    RadioButtonHex->setObjectName("RadioButtonHex");
    RadioButtonHex->setChecked(true);
    RadioButtonDecimal = new QRadioButton("Decimal", m_toolBar);
    RadioButtonDecimal->setObjectName("RadioButtonDecimal");
    m_toolBar->addWidget(RadioButtonHex);
    m_toolBar->addWidget(RadioButtonDecimal);
    auto button = [this](const char* name, const char* text, const char* hint) {
        auto* b = new QToolButton(m_toolBar);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        m_toolBar->addWidget(b);
        return b;
    };
    TBtnReadAll = button("TBtnReadAll", "Read", "Read All");
    TBtnWriteAll = button("TBtnWriteAll", "Write", "Write All");
    TBtnStop = button("TBtnStop", "Stop", "Stop");
    // passStarted enables Stop and passFinished disables it again.
    TBtnStop->setEnabled(false);
    m_toolBar->addSeparator();
    ViewRegisters = button("ViewRegisters", "Regs", kViewRegistersHint);
    ViewRegisters->setContextMenuPolicy(Qt::CustomContextMenu);
    TBtnSave = button("TBtnSave", "Save", "Save Registers");
    connect(RadioButtonHex, &QRadioButton::clicked, this, &TFmCustom::RadioButtonHexClick);
    connect(RadioButtonDecimal, &QRadioButton::clicked, this, &TFmCustom::RadioButtonDecimalClick);
    connect(TBtnReadAll, &QToolButton::clicked, this, &TFmCustom::TBtnReadAllClick);
    connect(TBtnWriteAll, &QToolButton::clicked, this, &TFmCustom::TBtnWriteAllClick);
    connect(TBtnStop, &QToolButton::clicked, this, &TFmCustom::TBtnStopClick);
    connect(ViewRegisters, &QToolButton::clicked, this, &TFmCustom::ViewRegistersClick);
    connect(ViewRegisters, &QToolButton::customContextMenuRequested, this,
            &TFmCustom::ViewRegistersContextPopup);
    connect(TBtnSave, &QToolButton::clicked, this, &TFmCustom::TBtnSaveClick);
}

// ---- rendering ---------------------------------------------------------------

void TFmCustom::render(int slot) {
    if (m_closing || !m_engine)
        return;
    const ControlValues& v = m_engine->values(slot);
    SlotWidgets& w = m_w[std::size_t(slot)];
    // A failed read or write turns every value control of the slot red; it
    // keeps what it showed before.
    const auto mark = [&](QWidget* widget, const char* type) {
        if (widget)
            widget->setStyleSheet(v.failed ? QString("%1 { background: #ffd0d0; }").arg(type)
                                           : QString());
    };
    if (w.edit) {
        QSignalBlocker b(w.edit);
        w.edit->setText(qs(v.editText));
    }
    mark(w.edit, "QLineEdit");
    mark(w.combo, "QComboBox");
    mark(w.check, "QCheckBox");
    mark(w.radio, "QGroupBox");
    mark(w.scroll, "QScrollBar");
    if (w.updown) {
        mark(w.updown->upButton(), "QToolButton");
        mark(w.updown->downButton(), "QToolButton");
    }
    // The grid paints itself, so it gets the failure as a flag instead of a style sheet.
    if (w.grid) {
        w.grid->failed = v.failed;
        w.grid->update();
    }
    if (v.failed || !v.known)
        return; // nothing that was not read is shown
    if (w.combo) {
        QSignalBlocker b(w.combo);
        w.combo->setCurrentIndex(v.comboIndex);
    }
    if (w.radioGroup) {
        QSignalBlocker b(w.radioGroup);
        // When no button has the index, none may stay checked. An exclusive group refuses to
        // uncheck its checked button, so exclusivity is lifted for that one step; otherwise the
        // old choice would stay visible.
        if (QAbstractButton* r = w.radioGroup->button(v.radioIndex)) {
            r->setChecked(true);
        } else if (QAbstractButton* c = w.radioGroup->checkedButton()) {
            w.radioGroup->setExclusive(false);
            c->setChecked(false);
            w.radioGroup->setExclusive(true);
        }
    }
    if (w.check) {
        QSignalBlocker b(w.check);
        w.check->setChecked(v.checked);
    }
    if (w.scroll) {
        QSignalBlocker b(w.scroll);
        // scrollPos is unsigned and 32 bits wide but the bar takes an int: 0x80000000 is held at
        // INT_MAX instead of turning negative.
        w.scroll->setValue(v.scrollPos > std::uint32_t(INT_MAX) ? INT_MAX : int(v.scrollPos));
    }
    if (w.grid)
        w.grid->setBits(v.gridBits);
}

void TFmCustom::slotChanged(int slot) {
    render(slot);
}

void TFmCustom::passStarted() {
    // With Read and Write disabled, the toolbar cannot start a second pass inside the running one.
    TBtnReadAll->setEnabled(false);
    TBtnWriteAll->setEnabled(false);
    TBtnStop->setEnabled(true);
}

void TFmCustom::passFinished() {
    if (m_closing)
        return;
    TBtnReadAll->setEnabled(true);
    TBtnWriteAll->setEnabled(true);
    TBtnStop->setEnabled(false);
}

void TFmCustom::formatChanged() {
    for (int slot = 0; slot < kSlots; ++slot)
        if (m_w[std::size_t(slot)].edit)
            render(slot);
}

void TFmCustom::terminalLine(const std::string& line) {
    m_context.terminal.appendLine(line);
    m_context.renderTerminal();
}

// ---- toolbar -----------------------------------------------------------------

void TFmCustom::TBtnReadAllClick() {
    if (!m_engine)
        return;
    Busy busy(*this);
    m_engine->ReadAll();
}

void TFmCustom::TBtnWriteAllClick() {
    if (!m_engine)
        return;
    Busy busy(*this);
    m_engine->WriteAll();
}

void TFmCustom::TBtnStopClick() {
    if (m_engine)
        m_engine->Stop();
}

void TFmCustom::RadioButtonHexClick() {
    // setDecimal returns false when the change is refused. The buttons are then set from the
    // engine's decimal(), so they show the base in use and not the one clicked.
    if (m_engine && !m_engine->setDecimal(false))
        RadioButtonHex->setChecked(!m_engine->decimal());
    RadioButtonDecimal->setChecked(m_engine && m_engine->decimal());
}

void TFmCustom::RadioButtonDecimalClick() {
    if (m_engine && !m_engine->setDecimal(true))
        RadioButtonDecimal->setChecked(m_engine->decimal());
    RadioButtonHex->setChecked(!(m_engine && m_engine->decimal()));
}

void TFmCustom::showLines(const std::vector<std::string>& lines) {
    TFmViewRegisters view(this);
    view.setLines(lines);
    view.exec();
}

void TFmCustom::ViewRegistersClick() {
    if (m_engine)
        showLines(RegisterListLines(m_engine->config(), windowTitle().toStdString()));
}

void TFmCustom::ViewRegistersContextPopup() {
    // Only components at the Default Device's address appear here, whatever their device slot; the
    // address is taken from the settings at the click.
    if (m_engine)
        showLines(BitMapLines(m_engine->config(), windowTitle().toStdString(),
                              m_context.settings().I2CAddress));
}

void TFmCustom::TBtnSaveClick() {
    if (!m_engine || m_context.simulationMode())
        return;
    const PanelConfig& cfg = m_engine->config();
    // With the "(Zorbel2.2x)" selection the panel's first device is its own
    // "[Device 1]": the register table's values belong to the Default Device.
    if (m_context.project.QM70xx == kChipSelectionZorbel22 &&
        cfg.devices[0].address != m_context.settings().I2CAddress) {
        m_context.prompts.message("The register table shows device " +
                                  HexText(unsigned(m_context.settings().I2CAddress) & 0xFF, 2) +
                                  ", not this panel's device " +
                                  HexText(unsigned(cfg.devices[0].address) & 0xFF, 2) +
                                  ": nothing saved.");
        return;
    }
    const RegisterValues* table = m_hooks.tableValues ? m_hooks.tableValues() : nullptr;
    // The used map is passed as a function, so it is built from the configuration only when Run
    // calls for it.
    TFmSaveRegistersPage::Run(
        m_context, table, [&cfg] { return BuildUsedMap(cfg); },
        [this](const std::vector<std::string>& lines) {
            if (m_hooks.showText)
                m_hooks.showText(lines, "Text Viewer");
        },
        this);
}

// ---- events --------------------------------------------------------------------

int TFmCustom::slotOf(QObject* o) const {
    const QVariant v = o->property("slot");
    return v.isValid() ? v.toInt() : -1;
}

// Works out the area each slot takes up, for the block read and write of a bevel. Combined
// controls are tested before their single parts, so an edit box with an up-down, scroll bar or
// button counts as one area, from its label if it has one to the right edge of the last part. A
// slot that fits no case stays empty. QRect::right() is the last pixel inside, hence the + 1: x 10
// and width 20 give right() 29 and a box edge of 30.
std::vector<std::optional<Box>> TFmCustom::boxes() const {
    std::vector<std::optional<Box>> out(kSlots);
    for (int slot = 0; slot < kSlots; ++slot) {
        const SlotWidgets& w = m_w[std::size_t(slot)];
        auto box = [](int l, int r, int t, int b) { return Box{l, t, r, b}; };
        const auto leftOf = [&](QWidget* fallback) {
            return w.label ? w.label->x() : fallback->x();
        };
        if (w.updown && w.edit)
            out[std::size_t(slot)] = box(leftOf(w.edit), w.updown->geometry().right() + 1,
                                         w.edit->y(), w.edit->geometry().bottom() + 1);
        else if (w.scroll && w.edit)
            out[std::size_t(slot)] = box(leftOf(w.edit), w.scroll->geometry().right() + 1,
                                         w.edit->y(), w.edit->geometry().bottom() + 1);
        else if (w.combo)
            out[std::size_t(slot)] = box(leftOf(w.combo), w.combo->geometry().right() + 1,
                                         w.combo->y(), w.combo->geometry().bottom() + 1);
        else {
            QWidget* whole = w.check   ? static_cast<QWidget*>(w.check)
                             : w.radio ? static_cast<QWidget*>(w.radio)
                             : w.bevel ? static_cast<QWidget*>(w.bevel)
                                       : nullptr;
            if (whole) {
                const QRect g = whole->geometry();
                out[std::size_t(slot)] = box(g.left(), g.right() + 1, g.top(), g.bottom() + 1);
            } else if (w.button && w.edit) {
                out[std::size_t(slot)] = box(leftOf(w.edit), w.button->geometry().right() + 1,
                                             w.edit->y(), w.edit->geometry().bottom() + 1);
            } else if (QWidget* single = w.button       ? static_cast<QWidget*>(w.button)
                                         : w.staticText ? static_cast<QWidget*>(w.staticText)
                                         : w.grid       ? static_cast<QWidget*>(w.grid)
                                                        : nullptr) {
                const QRect g = single->geometry();
                out[std::size_t(slot)] = box(g.left(), g.right() + 1, g.top(), g.bottom() + 1);
            }
        }
    }
    return out;
}

// A left click reads and a right click writes. The frame is 2 pixels wide meanwhile, sunken for a
// read and raised for a write, and then returns to 1 pixel and sunken.
void TFmCustom::bevelClick(int slot, bool left) {
    QFrame* bevel = m_w[std::size_t(slot)].bevel;
    const QRect g = bevel->geometry();
    const Box rect{g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    bevel->setFrameStyle(QFrame::Panel | (left ? QFrame::Sunken : QFrame::Raised));
    bevel->setLineWidth(2);
    // repaint draws at once; update would wait for the event loop, too late to show the pressed
    // look before the block call.
    bevel->repaint();
    if (left)
        BlockRead(*m_engine, rect, boxes());
    else
        BlockWrite(*m_engine, rect, boxes());
    if (m_closing)
        return;
    bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bevel->setLineWidth(1);
}

// Sees the events of the slot widgets before they do. Returning true consumes an event, so the
// widget's own reaction does not happen; an event that is not consumed reaches the widget as
// usual.
bool TFmCustom::eventFilter(QObject* watched, QEvent* event) {
    const int slot = slotOf(watched);
    if (slot < 0 || !m_engine || m_closing)
        return QWidget::eventFilter(watched, event);
    SlotWidgets& w = m_w[std::size_t(slot)];
    const auto type = event->type();
    if (watched == w.edit && type == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // key stays 0 for a key that gives no single printable ASCII character. Letters are
        // upper-cased: f becomes F.
        char key = 0;
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
            key = '\r';
        else if (k->key() == Qt::Key_Escape)
            key = 27;
        else if (k->text().size() == 1 && k->text()[0].unicode() < 128 && k->text()[0].isPrint())
            key = char(k->text()[0].toUpper().unicode());
        if (key == 0)
            return m_engine->simulation(); // editing keys pass, except in Simulation Mode
        Busy busy(*this);
        // EditKey is given only the slot and the key, so the text typed so far goes into the
        // engine's values first.
        m_engine->values(slot).editText = w.edit->text().toStdString();
        // Enter and Escape lock the box while EditKey runs. Disabling a widget takes its focus
        // away, so setFocus gives it back afterwards.
        if (key == '\r' || key == 27)
            w.edit->setEnabled(false);
        const React r = EditKey(*m_engine, slot, key);
        if (m_closing)
            return true;
        w.edit->setEnabled(true);
        w.edit->setFocus();
        // The event is consumed, so a character that EditKey passes is inserted here, upper-cased:
        // typing f after 1 gives 1F. The new text is copied back to the engine, or the next render
        // would bring back the old one.
        if (r == React::Passed && key != '\r' && key != 27) {
            w.edit->insert(QString(QChar(key)));
            m_engine->values(slot).editText = w.edit->text().toStdString();
            return true;
        }
        render(slot);
        if (key == '\r')
            w.edit->selectAll();
        return true;
    }
    if (watched == w.edit && type == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // A right click is handled as Escape. No test of m_closing is needed after the call,
        // because render makes it.
        Busy busy(*this);
        EditKey(*m_engine, slot, 27);
        render(slot);
        return true;
    }
    if ((watched == w.combo || watched == w.radio ||
         (w.radioGroup &&
          w.radioGroup->buttons().contains(static_cast<QAbstractButton*>(watched)))) &&
        type == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        Busy busy(*this);
        // For a radio group the whole group box is disabled, whichever of its buttons was clicked.
        QWidget* target = watched == w.combo ? static_cast<QWidget*>(w.combo) : w.radio;
        target->setEnabled(false);
        ChoiceRead(*m_engine, slot, watched == w.combo ? Kind::Combo : Kind::Radio);
        if (m_closing)
            return true;
        target->setEnabled(true);
        render(slot);
        return true;
    }
    // The focus is only recorded here, for wheelEvent; the event still goes on to the widget.
    if (w.radioGroup && type == QEvent::FocusIn)
        m_engine->config().comp[std::size_t(slot)].radioFocus = true;
    if (w.radioGroup && type == QEvent::FocusOut)
        m_engine->config().comp[std::size_t(slot)].radioFocus = false;
    if (watched == w.check) {
        // The press reaches the box but the release is consumed, so a mouse click never toggles
        // the box by itself. At the release isChecked() is therefore still the old state, and its
        // opposite is what a left click asks for.
        if (type == QEvent::MouseButtonPress) {
            m_checkPressed = true;
            return false;
        }
        if (type == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(event);
            Busy busy(*this);
            m_checkPressed = false;
            if (m->button() == Qt::LeftButton) {
                const bool shift = m->modifiers() & Qt::ShiftModifier;
                const bool ctrl = m->modifiers() & Qt::ControlModifier;
                CheckLeftUp(*m_engine, slot, !w.check->isChecked(), shift, ctrl);
            } else if (m->button() == Qt::RightButton) {
                w.check->setEnabled(false);
                CheckRead(*m_engine, slot);
                if (!m_closing)
                    w.check->setEnabled(true);
            }
            // The box shows what the board read back, not its own toggle.
            render(slot);
            return true;
        }
    }
    // Shift with a press shows the button's macro as text. As the press is consumed, the button
    // does not go down and emits no click.
    if (watched == w.button && type == QEvent::MouseButtonPress &&
        (static_cast<QMouseEvent*>(event)->modifiers() & Qt::ShiftModifier)) {
        if (m_hooks.showText)
            m_hooks.showText(
                MacroLines(m_engine->config().comp[std::size_t(slot)].c(Kind::Button).macro),
                "Macro");
        return true;
    }
    if (watched == w.bevel && type == QEvent::MouseButtonRelease) {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::LeftButton || m->button() == Qt::RightButton) {
            Busy busy(*this);
            bevelClick(slot, m->button() == Qt::LeftButton);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFmCustom::wheelEvent(QWheelEvent* event) {
    if (!m_engine) {
        QWidget::wheelEvent(event);
        return;
    }
    // The wheel acts on the slot with the focus, not on the one under the pointer. The first match
    // of each sort is taken, and a slot with a radio group never counts as an edit slot. With
    // neither found, the event goes to the base class.
    int editSlot = -1, radioSlot = -1;
    for (int slot = 0; slot < kSlots; ++slot) {
        const SlotWidgets& w = m_w[std::size_t(slot)];
        if (editSlot < 0 && !w.radio && w.edit && w.edit->hasFocus())
            editSlot = slot;
        if (radioSlot < 0 && w.radio && m_engine->config().comp[std::size_t(slot)].radioFocus)
            radioSlot = slot;
    }
    if (editSlot < 0 && radioSlot < 0) {
        QWidget::wheelEvent(event);
        return;
    }
    Busy busy(*this);
    const bool up = event->angleDelta().y() > 0;
    Wheel(*m_engine, editSlot, radioSlot, up);
    if (m_closing)
        return;
    render(editSlot >= 0 ? editSlot : radioSlot);
    event->accept();
}

void TFmCustom::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // ActivationChange also comes when the window loses activation; isActiveWindow picks out the
    // gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_engine)
        m_engine->activated(); // another window may have changed the pages
}

// ---- closing -------------------------------------------------------------------

void TFmCustom::closeEvent(QCloseEvent* event) {
    event->accept();
    closeSoon();
}

// Starts the closing; later calls return at once. m_closing is set before abort, so that render
// and passFinished do nothing if the engine still reports while it stops. The window disappears
// and the closed hook is called right away, but the object lives on until freeWhenIdle deletes it.
void TFmCustom::closeSoon() {
    if (m_closing)
        return;
    m_closing = true;
    if (m_engine)
        m_engine->abort();
    hide();
    if (m_hooks.closed)
        m_hooks.closed(m_tag);
    freeWhenIdle();
}

// Looks again every 10 ms until m_handlers is 0 and the engine is not busy. Deleting earlier would
// destroy the object under a function still on the call stack. The timer has this window as its
// context, so it lapses if the window is destroyed first.
void TFmCustom::freeWhenIdle() {
    if (m_handlers == 0 && !(m_engine && m_engine->busy())) {
        deleteLater();
        return;
    }
    QTimer::singleShot(10, this, [this] { freeWhenIdle(); });
}

} // namespace zu

namespace zu {

// A right click on a component's label (its value controls read on a right
// click) offers "Watch": the component goes to the Register Watch.
void TFmCustom::addWatchMenu(QWidget* label, int slot) {
    if (!m_context.actions.offersWatch())
        return;
    label->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(label, &QWidget::customContextMenuRequested, this, [this, label, slot](QPoint at) {
        WatchItem item;
        const std::string name = m_engine->componentLabel(slot);
        const panels::PanelConfig& cfg = m_engine->config();
        const panels::stEditComp& c = cfg.comp[std::size_t(slot)];
        const int d = c.reg.device;
        // No menu opens unless the component has a register on an existing device slot and
        // WatchItemFromComponent returns an empty text. The range test on d must come before
        // devices is indexed. A component without a name goes by its slot: slot 12 becomes #12.
        if (!c.hasRegister || d < 0 || d >= panels::kDeviceSlots ||
            !WatchItemFromComponent(name.empty() ? "#" + std::to_string(slot) : name, c.reg,
                                    cfg.devices[std::size_t(d)], item)
                 .empty())
            return;
        item.panel = m_path; // the project finds the component again by it
        QMenu menu;
        QAction* watch = menu.addAction(texts::kWatchAction);
        watch->setObjectName("WatchComponent");
        // exec returns null when the menu is dismissed, so the item is added only when Watch was
        // chosen.
        if (menu.exec(label->mapToGlobal(at)) == watch)
            m_context.watchItem(item);
    });
}

} // namespace zu
