/*
 * Shows a RegisterTable as a window of 256 edit cells with a toolbar, page tabs, an index box, a
 * bit row and a status bar. The widgets keep no register values: they pass keys, clicks and focus
 * changes to the table, which calls back through View, and the render methods then copy its texts
 * and colours into the widgets. A 10 ms timer lets the table take in received data. Table
 * operations can run the event loop while they wait, so a close request during one is remembered
 * and carried out by afterOperation().
 */
#include "regtable/ui/TFmRegisterTableNew.h"

#include "app/AppContext.h"
#include "platform/ChildTeardown.h"
#include "regtable/RegTableTexts.h"
#include "regtable/ui/RegTableIcons.h"
#include "regtable/ui/TFmSaveRegistersNew.h"
#include "watch/WatchItem.h"
#include "watch/WatchTexts.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zu {

namespace {

// Display-difference mode lives for the whole program run; the toggle
// button nevertheless opens showing "Display Difference".
bool s_displayDifference = false;

constexpr int kWindowWidth = 510;
// The pitch is one pixel less than the cell size, so neighbouring cells overlap by one pixel and
// share a border line. kBlockGap is added after every fourth column and row.
constexpr int kCellW = 29, kCellH = 21, kPitchX = 28, kPitchY = 20, kBlockGap = 3;
constexpr int kMatrixLeft = 30, kMatrixTop = 18;
constexpr int kCellPointSize = 12;

// The low byte as two upper case digits, so 10 gives "0A".
QString hex2(int v) {
    return QString("%1").arg(v & 0xFF, 2, 16, QChar('0')).toUpper();
}

// Grey leaves the switch and shares the final return with values outside the enumeration.
QColor colourOf(CellColour c) {
    switch (c) {
    case CellColour::White:
        return Qt::white;
    case CellColour::Aqua:
        return QColor(0x00, 0xFF, 0xFF);
    case CellColour::Missing:
        return QColor(0xFF, 0xB0, 0xB0);
    case CellColour::Grey:
        break;
    }
    return QColor(0xC0, 0xC0, 0xC0);
}

// The place of cell k, with the row in the high digit and the column in the low one. Cell 5A is
// row 5, column 10: x = 30 + 10 * 28 + 2 * 3 = 316 and y = 18 + 5 * 20 + 1 * 3 = 121.
QRect cellRect(int k) {
    const int row = k / 16, col = k % 16;
    return QRect(kMatrixLeft + col * kPitchX + (col / 4) * kBlockGap,
                 kMatrixTop + row * kPitchY + (row / 4) * kBlockGap, kCellW, kCellH);
}

QFont cellFont(bool focused) {
    QFont f("Courier New");
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(kCellPointSize + (focused ? 4 : 0));
    f.setBold(focused);
    // Changes only how letters are drawn; text() still returns them as they were set.
    f.setCapitalization(QFont::AllUppercase);
    return f;
}

QFont headerFont() {
    QFont f("Arial");
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(11);
    f.setBold(true);
    return f;
}

// These strings must equal the object names given in buildToolBar(), because commandPressed()
// finds the button by name.
const char* buttonName(TableCommand c) {
    switch (c) {
    case TableCommand::ReadPage:
        return "TBtnReadPage";
    case TableCommand::ReadAll:
        return "TBtnReadAll";
    case TableCommand::WritePage:
        return "TBtnWritePage";
    case TableCommand::WriteAll:
        return "TBtnWriteAll";
    case TableCommand::WriteDifference:
        return "TBtnWriteDifference";
    }
    return "";
}

} // namespace

// ---- helper widgets ---------------------------------------------------------

class RegAddrEdit : public QLineEdit {
  public:
    RegAddrEdit(TFmRegisterTableNew& w, QWidget* parent) : QLineEdit(parent), m_w(w) {
        setObjectName("EdAddr");
        QFont f("Courier New");
        f.setStyleHint(QFont::Monospace);
        f.setBold(true);
        setFont(f);
        setFixedSize(30, 19);
        setMaxLength(2);
        setAlignment(Qt::AlignCenter);
    }

  protected:
    void focusInEvent(QFocusEvent* e) override {
        QLineEdit::focusInEvent(e);
        // The table empties its index text, so the next two digits form a new index.
        m_w.m_table->addrFocusIn();
        m_w.renderSelection();
    }
    // Keys are not passed on to QLineEdit. The box shows what the table collected, and characters
    // that are not hex digits leave it unchanged.
    void keyPressEvent(QKeyEvent* e) override {
        RegisterTable& t = *m_w.m_table;
        if (e->key() == Qt::Key_Escape) {
            // Focusing the selected cell again also makes the table put that cell's index back
            // into the box.
            if (auto k = t.selectedCell())
                m_w.focusCell(*k);
            return;
        }
        // Keys without text, such as Shift, and characters outside ASCII stop here, so the
        // conversion to char below loses nothing.
        const QString s = e->text();
        if (s.size() != 1 || s[0].unicode() >= 128)
            return;
        // The first digit returns no index; the second does. Typing 3 and then C yields 0x3C and
        // moves the focus to that cell.
        const auto k = t.addrKey(char(s[0].unicode()));
        m_w.renderSelection();
        if (k)
            m_w.focusCell(*k);
    }

  private:
    TFmRegisterTableNew& m_w;
};

class RegDataEdit : public QLineEdit {
  public:
    RegDataEdit(TFmRegisterTableNew& w, QWidget* parent) : QLineEdit(parent), m_w(w) {
        setObjectName("EdData");
        setReadOnly(true);
        QFont f("Courier New");
        f.setStyleHint(QFont::Monospace);
        setFont(f);
        setFixedSize(30, 19);
        setAlignment(Qt::AlignCenter);
    }

  protected:
    void focusInEvent(QFocusEvent* e) override {
        QLineEdit::focusInEvent(e);
        // The data box only shows; the focus goes on to the selected cell.
        if (auto k = m_w.m_table->selectedCell())
            QTimer::singleShot(0, this, [this, k] { m_w.focusCell(*k); });
    }

  private:
    TFmRegisterTableNew& m_w;
};

class RegBitRow : public QWidget {
  public:
    // Eight boxes of 12 pixels. The widget is one pixel wider, 97, because drawRect() puts the
    // right border just outside the rectangle it is given.
    static constexpr int kBitW = 12, kBitH = 19;
    RegBitRow(TFmRegisterTableNew& w, QWidget* parent) : QWidget(parent), m_w(w) {
        setObjectName("BitRow");
        setFixedSize(8 * kBitW + 1, kBitH);
        // A click takes the focus away from the cell, so Space and Escape arrive here. The table
        // keeps its selection when a cell loses the focus, so the bit row still has a register to
        // act on.
        setFocusPolicy(Qt::ClickFocus);
    }
    // Clamped because the widget's last pixel, x = 96, would give column 8, and a drag or an odd
    // position could give less than 0.
    int columnAt(int x) const { return std::clamp(x / kBitW, 0, 7); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QFont f("Courier New");
        f.setStyleHint(QFont::Monospace);
        f.setBold(true);
        p.setFont(f);
        // Character 0 is bit 7, the leftmost box. The table holds blanks here when the selected
        // register was never read.
        const std::string& bits = m_w.m_table->bitRow();
        for (int c = 0; c < 8; ++c) {
            const QRect r(c * kBitW, 0, kBitW, kBitH - 1);
            // The high four bits get a light grey ground, which sets the two hex digits apart.
            p.fillRect(r, c < 4 ? QColor(0xF4, 0xF4, 0xF4) : Qt::white);
            p.setPen(QColor(0x80, 0x80, 0x80));
            p.drawRect(r);
            p.setPen(Qt::black);
            p.drawText(r, Qt::AlignCenter, QString(QChar(bits[std::size_t(c)])));
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        // The table works out the new value from the bit shown and sends it; nothing is painted
        // here. It ignores the click while another operation runs or no cell is selected.
        m_w.m_table->bitClick(columnAt(int(e->position().x())));
        m_w.afterOperation();
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Space repeats the click on the column last clicked, and Escape reads the selected
        // register again.
        if (e->key() == Qt::Key_Space)
            m_w.m_table->bitSpace();
        else if (e->key() == Qt::Key_Escape)
            m_w.m_table->bitEscape();
        m_w.afterOperation();
    }

  private:
    TFmRegisterTableNew& m_w;
};

class RegCell : public QLineEdit {
  public:
    RegCell(TFmRegisterTableNew& w, int k, QWidget* parent) : QLineEdit(parent), m_w(w), m_k(k) {
        setObjectName(QString("Cell%1").arg(hex2(k)));
        setGeometry(cellRect(k));
        setFont(cellFont(false));
        setAlignment(Qt::AlignCenter);
        setMaxLength(2);
        setTextMargins(0, 0, 0, 0);
        setContentsMargins(0, 0, 0, 0);
        setAutoFillBackground(true);
        // Without tracking, move events come only while a button is down, and the hint would not
        // be renewed in mouseMoveEvent().
        setMouseTracking(true);
        setToolTip(QString::fromStdString(RegisterTable::cellHint(k)));
    }

  protected:
    void focusInEvent(QFocusEvent* e) override {
        QLineEdit::focusInEvent(e);
        // The focused cell grows by two pixels on each side for its larger font. raise() below
        // keeps the neighbours from covering the enlarged edge.
        setGeometry(cellRect(m_k).adjusted(-2, -2, 2, 2));
        setFont(cellFont(true));
        QPalette p = palette();
        p.setColor(QPalette::Text, Qt::black);
        setPalette(p);
        raise();
        // Makes this cell the table's selection and takes the index, data and bit texts from it.
        m_w.m_table->cellFocusIn(m_k);
        m_w.renderSelection();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        setGeometry(cellRect(m_k));
        setFont(cellFont(false));
        // Drops a half-typed value. If 3C is shown and only 5 was typed, the selected value is
        // still 3C, and the table puts that text back. This has to happen before the next cell's
        // focus-in, because the table ignores a focus-out from a cell that is no longer selected.
        m_w.m_table->cellFocusOut(m_k);
    }
    void mousePressEvent(QMouseEvent* e) override {
        QLineEdit::mousePressEvent(e);
        // Comes after the base handler, which would otherwise leave just a caret where the mouse
        // was pressed.
        selectAll();
    }
    // The edit box's own menu, and "Watch" for the register on the page shown.
    void contextMenuEvent(QContextMenuEvent* e) override {
        // createStandardContextMenu() leaves the menu to the caller, so the pointer deletes it,
        // with the added action, after exec() returns.
        std::unique_ptr<QMenu> menu(createStandardContextMenu());
        if (m_w.m_context.actions.offersWatch()) {
            menu->addSeparator();
            QAction* watch = menu->addAction(texts::kWatchAction);
            watch->setObjectName("WatchCell");
            // Settings and page are read when the action is chosen. The register number is page *
            // 256 + index, so cell 1F on page 2 is 0x21F. The item is passed on only if
            // ParseWatchItem() returns an empty result.
            connect(watch, &QAction::triggered, this, [this] {
                const LinkSettings& s = m_w.m_context.settings();
                WatchItem item;
                const std::string text =
                    WatchItemText(s.I2CAddress, m_w.m_table->displayedPage() * 256 + m_k);
                if (ParseWatchItem(text, s, item).empty())
                    m_w.m_context.watchItem(item);
            });
        }
        menu->exec(e->globalPos());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // The hint is built anew on each move because it contains the page shown and the reference
        // value, and both can change while the window is open.
        setToolTip(QString::fromStdString(m_w.m_table->cellMouseHint(m_k)));
        QLineEdit::mouseMoveEvent(e);
    }
    void wheelEvent(QWheelEvent* e) override {
        // A purely sideways turn has no vertical part and changes nothing.
        if (e->angleDelta().y() == 0)
            return;
        // The cell under the mouse takes the turn: it becomes the focused
        // (selected) cell first, as a click would make it.
        if (!hasFocus())
            m_w.focusCell(m_k);
        // One event is one step whatever the size of its angle: up adds 1 and down subtracts 1,
        // wrapping between FF and 00. The table writes the new value at once.
        m_w.m_table->wheel(m_k, e->angleDelta().y() > 0);
        e->accept();
        m_w.afterOperation();
    }
    // Handles keys in three groups: moves of the focus, Backspace, and keys the table interprets.
    // Only Backspace reaches QLineEdit, so a character the table refuses never appears in the
    // cell.
    void keyPressEvent(QKeyEvent* e) override {
        RegisterTable& t = *m_w.m_table;
        const int key = e->key();
        // Ctrl itself, a key pressed with Ctrl held, and F1 all lead to the index box.
        if (key == Qt::Key_Control || (e->modifiers() & Qt::ControlModifier) || key == Qt::Key_F1) {
            m_w.m_edAddr->setFocus();
            return;
        }
        switch (key) {
        case Qt::Key_Left:
            // Moves wrap within the row or column: right of 0F is 00, and below F3 is 03.
            m_w.focusCell(RegisterTable::neighbour(m_k, Direction::Left));
            return;
        case Qt::Key_Right:
            m_w.focusCell(RegisterTable::neighbour(m_k, Direction::Right));
            return;
        case Qt::Key_Up:
            m_w.focusCell(RegisterTable::neighbour(m_k, Direction::Up));
            return;
        case Qt::Key_Down:
            m_w.focusCell(RegisterTable::neighbour(m_k, Direction::Down));
            return;
        case Qt::Key_Backspace:
            QLineEdit::keyPressEvent(e);
            // The edit box has changed its own text, so the table must be told: it judges the next
            // digit by its copy. If 3C is cut to 3, typing 5 completes 35 and sends it; with the
            // old copy, 5 would start a new value.
            t.setCellText(m_k, text().toStdString());
            return;
        default:
            break;
        }
        RegisterTable::KeyOutcome out;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            out = t.cellKey(m_k, RegisterTable::Key::Enter);
        } else if (key == Qt::Key_Escape) {
            out = t.cellKey(m_k, RegisterTable::Key::Escape);
        } else {
            const QString s = e->text();
            // Only a single ASCII character goes to the table; other keys leave out at its
            // defaults.
            if (s.size() == 1 && s[0].unicode() < 128)
                out = t.cellKey(m_k, RegisterTable::Key::Char, char(s[0].unicode()));
        }
        // A first digit was taken. The caret goes behind it with nothing selected, ready for the
        // second digit.
        if (out.caretToEnd) {
            deselect();
            setCursorPosition(int(text().size()));
        }
        m_w.afterOperation();
    }

  private:
    TFmRegisterTableNew& m_w;
    int m_k;
};

// The table tells the window what to render.
class TFmRegisterTableNew::View : public IRegisterTableView {
  public:
    // Passes the table's notifications on to the window's render methods. The table calls it
    // directly, so the widgets those methods use must exist while it is set as the view.
    explicit View(TFmRegisterTableNew& w) : m_w(w) {}
    void cellChanged(int k, bool selectText) override { m_w.renderCell(k, selectText); }
    void pageChanged() override { m_w.renderPage(); }
    void tabsChanged() override { m_w.rebuildTabs(); }
    void selectionChanged() override { m_w.renderSelection(); }
    void commandStarted(TableCommand c) override { m_w.commandPressed(c, true); }
    void commandFinished(TableCommand c) override {
        m_w.commandPressed(c, false);
        // Shows the outcome of the command at once instead of at the next timer tick.
        m_w.renderUnanswered();
    }

  private:
    TFmRegisterTableNew& m_w;
};

// ---- the window ------------------------------------------------------------

TFmRegisterTableNew::TFmRegisterTableNew(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context) {
    setObjectName("FmRegisterTableNew");
    // An accepted close also deletes the window, which is why closeEvent() refuses while work is
    // still in progress.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(texts::kRegisterTableCaption);

    // The table has to exist before the widgets are built, because buildMatrix() already renders
    // each cell from its texts and colours.
    m_table =
        std::make_unique<RegisterTable>(context.engine, context.rx, context.pump, context.prompts,
                                        context.project, context.state, s_displayDifference);
    m_view = std::make_unique<View>(*this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QWidget(this);
    buildToolBar(top);
    layout->addWidget(top);

    auto* tabRow = new QWidget(this);
    auto* tabLayout = new QHBoxLayout(tabRow);
    tabLayout->setContentsMargins(4, 2, 4, 2);
    auto* pageLabel = new QLabel("PAGE", tabRow);
    QFont bold = pageLabel->font();
    bold.setBold(true);
    pageLabel->setFont(bold);
    tabLayout->addWidget(pageLabel);
    m_tabs = new QTabBar(tabRow);
    m_tabs->setObjectName("TabControl1");
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    m_tabs->setStyleSheet(
        "QTabBar::tab { width: 36px; height: 20px; color: #808080; font-weight: bold;"
        " background: #e4e4e4; border: 1px solid #a0a0a0; border-radius: 2px; margin-right: 1px; }"
        "QTabBar::tab:selected { background: #c8c8c8; color: #404040;"
        " border: 1px solid #606060; }");
    tabLayout->addWidget(m_tabs, 1);
    layout->addWidget(tabRow);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // Changes made by rebuildTabs() and renderPage() are ignored here; otherwise they would
        // come back to the table as if the user had picked a tab. The index is negative when the
        // bar has no current tab.
        if (m_updatingTabs || index < 0)
            return;
        if (!m_table->selectTab(index))
            rebuildTabs(); // refused while a command runs: show the table's tab again
        afterOperation();
    });

    auto* area = new QWidget(this);
    buildMatrix(area);
    layout->addWidget(area);

    auto* status = new QStatusBar(this);
    buildStatusBar(status);
    layout->addWidget(status);

    // The view is set only now that cells, tabs and status panels are in place, because the
    // table's notifications write into them.
    m_table->setView(m_view.get());
    rebuildTabs();
    // Opening selects the first tab, so its page is named from the start.
    m_panels[1]->setText(QString::fromStdString(m_table->pagePanelText()));
    setFixedWidth(kWindowWidth);
    // Taken after the child widgets are in the layout, since their sizes determine the hint.
    setFixedHeight(sizeHint().height());

    m_timer = new QTimer(this);
    m_timer->setInterval(10);
    connect(m_timer, &QTimer::timeout, this, &TFmRegisterTableNew::Timer1Timer);
    m_timer->start();
}

TFmRegisterTableNew::~TFmRegisterTableNew() {
    // The cells must go while the table still exists. Left to the QWidget base destructor, they
    // would be deleted after this class's members, and a focus-out on the way would reach a
    // destroyed table.
    m_timer->stop();
    // The cells' focus handlers use the table.
    DeleteChildWidgetsNow(this);
    // From here on the table has no window to notify; the widgets View would render into are gone.
    m_table->setView(nullptr);
}

void TFmRegisterTableNew::buildToolBar(QWidget* top) {
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(2, 2, 4, 2);
    row->setSpacing(4);
    auto* bar = new QToolBar(top);
    bar->setObjectName("ToolBar1");
    bar->setIconSize(QSize(20, 20));
    bar->setFixedHeight(29);
    bar->setStyleSheet("QToolBar { border: none; spacing: 0px; } QToolButton { padding: 1px; }");
    // Adds one action, connects it to slot and returns the button the toolbar made for it. The
    // object name is set on the button, since toolButton() searches for buttons and not for
    // actions.
    auto add = [&](const char* name, const char* hint, RegTableIcon icon,
                   void (TFmRegisterTableNew::*slot)()) {
        QAction* a = bar->addAction(MakeRegTableIcon(icon), hint);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, slot);
        auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a));
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setFixedSize(25, 25);
        return b;
    };
    add("TBtnSetup", texts::kHintSetup, RegTableIcon::Setup, &TFmRegisterTableNew::SetupClick);
    bar->addSeparator();
    add("TBtnReadPage", texts::kHintReadPage, RegTableIcon::ReadPage,
        &TFmRegisterTableNew::ReadPageClick);
    add("TBtnReadAll", texts::kHintReadAll, RegTableIcon::ReadAll,
        &TFmRegisterTableNew::ReadAllClick);
    add("TBtnWritePage", texts::kHintWritePage, RegTableIcon::WritePage,
        &TFmRegisterTableNew::WritePageClick);
    add("TBtnWriteAll", texts::kHintWriteAll, RegTableIcon::WriteAll,
        &TFmRegisterTableNew::WriteAllClick);
    add("TBtnWriteDifference", texts::kHintWriteDifference, RegTableIcon::WriteDifference,
        &TFmRegisterTableNew::WriteDifferenceClick);
    bar->addSeparator();
    add("TBtnSendTextFile", texts::kHintSendTextFile, RegTableIcon::SendText,
        &TFmRegisterTableNew::SendTextFileClick);
    add("TBtnSaveRegisters", texts::kHintSaveRegisters, RegTableIcon::SaveRegisters,
        &TFmRegisterTableNew::SaveRegistersClick);
    bar->addSeparator();
    // This button is kept, because DisplayDifferenceClick() changes its icon and hint.
    m_differenceButton =
        add("TBtnDisplayDifference", texts::kHintDisplayDifference, RegTableIcon::ShowDifference,
            &TFmRegisterTableNew::DisplayDifferenceClick);
    add("TBtnSetReference", texts::kHintSetReference, RegTableIcon::SetReference,
        &TFmRegisterTableNew::SetReferenceClick);
    row->addWidget(bar);
    // The stretch pushes the index, data and bit controls to the right end of the row.
    row->addStretch(1);

    // The selection panel: index, data and the bit row.
    auto* label = new QLabel("Index", top);
    row->addWidget(label);
    m_edAddr = new RegAddrEdit(*this, top);
    row->addWidget(m_edAddr);
    m_edData = new RegDataEdit(*this, top);
    row->addWidget(m_edData);
    m_bitRow = new RegBitRow(*this, top);
    row->addWidget(m_bitRow);
}

void TFmRegisterTableNew::buildMatrix(QWidget* area) {
    // Cell 255 is the bottom right one, so its lower edge sets the height: y is 18 + 300 + 9 =
    // 327, the last pixel row is 347, and the area becomes 355 high.
    const QRect last = cellRect(255);
    area->setFixedSize(kWindowWidth, last.bottom() + 8);
    const QPalette headerPalette = [&] {
        QPalette p = area->palette();
        p.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
        return p;
    }();
    // Headings take their place from the first row and the first column of cells, so they follow
    // the block gaps too. Columns read 00 to 0F, rows 00 to F0.
    for (int i = 0; i < 16; ++i) {
        auto* col = new QLabel(hex2(i), area);
        col->setFont(headerFont());
        col->setPalette(headerPalette);
        col->setAlignment(Qt::AlignCenter);
        const QRect c = cellRect(i);
        col->setGeometry(c.x(), 0, c.width(), kMatrixTop);
        auto* row = new QLabel(hex2(i * 16), area);
        row->setFont(headerFont());
        row->setPalette(headerPalette);
        row->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const QRect r = cellRect(i * 16);
        row->setGeometry(0, r.y(), kMatrixLeft - 4, r.height());
    }
    for (int k = 0; k < RegisterTable::kCells; ++k) {
        // Stored before renderCell(), which finds the cell through m_cells.
        m_cells[std::size_t(k)] = new RegCell(*this, k, area);
        renderCell(k, false);
    }
}

void TFmRegisterTableNew::buildStatusBar(QWidget* barWidget) {
    // The cast is unchecked: the caller must pass a QStatusBar.
    auto* bar = static_cast<QStatusBar*>(barWidget);
    bar->setSizeGripEnabled(false);
    // Without a size grip the last panel would touch the window's edge and
    // lose its frame there; keep the air the first panel has on the left.
    bar->setContentsMargins(0, 0, 2, 0);
    // The window keeps its width, so every panel is as wide as its longest
    // text in the bar's font: the address, page 255, an index with its
    // value, and the fourth panel, which counts registers that did not
    // answer the last read or that the last write left out, takes the rest.
    const QFontMetrics fm = bar->fontMetrics();
    auto fit = [&](const QString& text) { return fm.horizontalAdvance(text) + 12; };
    // Digits may differ in width in a proportional font, so the widest one is measured and used
    // twice. The dash is included because an unknown value is shown as "--".
    QChar widest = '0';
    for (const QChar c : QString("0123456789ABCDEF-"))
        if (fm.horizontalAdvance(c) > fm.horizontalAdvance(widest))
            widest = c;
    const QString two(2, widest);
    // A width of 0 marks the panel that stretches; the loop tests for it twice.
    const int widths[4] = {fit(texts::kAddressPanel), fit(QString(texts::kPagePanelPrefix) + "255"),
                           fit(QString(texts::kIndexPanelPrefix) + two + " = " + two), 0};
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(bar);
        l->setObjectName(QString("StatusPanel%1").arg(i));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        if (widths[i])
            l->setFixedWidth(widths[i]);
        else
            l->setMinimumWidth(0);
        bar->addWidget(l, widths[i] ? 0 : 1);
        m_panels[std::size_t(i)] = l;
    }
    m_panels[0]->setText(texts::kAddressPanel);
}

// ---- rendering ---------------------------------------------------------------

void TFmRegisterTableNew::renderCell(int k, bool selectText) {
    RegCell* c = m_cells[std::size_t(k)];
    if (!c)
        return;
    const QString text = QString::fromStdString(m_table->cellText(k));
    // setText() moves the caret and drops the selection even for an equal text, so it is called
    // only for a real change. The palette below is likewise left alone while the colour stays the
    // same.
    if (c->text() != text)
        c->setText(text);
    QPalette p = c->palette();
    const QColor bg = colourOf(m_table->cellColour(k));
    if (p.color(QPalette::Base) != bg) {
        p.setColor(QPalette::Base, bg);
        c->setPalette(p);
    }
    // Selecting is limited to the focused cell, so that other cells do not appear marked.
    if (selectText && c->hasFocus())
        c->selectAll();
}

void TFmRegisterTableNew::renderPage() {
    for (int k = 0; k < RegisterTable::kCells; ++k)
        renderCell(k, false);
    m_panels[1]->setText(QString::fromStdString(m_table->pagePanelText()));
    // The table decides which tab is current. The flag keeps currentChanged from asking the table
    // to select the page it has just shown.
    if (m_tabs->currentIndex() != m_table->displayedTab()) {
        m_updatingTabs = true;
        m_tabs->setCurrentIndex(m_table->displayedTab());
        m_updatingTabs = false;
    }
}

void TFmRegisterTableNew::renderSelection() {
    const QString addr = QString::fromStdString(m_table->addrText());
    if (m_edAddr->text() != addr)
        m_edAddr->setText(addr);
    m_edData->setText(QString::fromStdString(m_table->dataText()));
    m_panels[2]->setText(QString::fromStdString(m_table->indexPanelText()));
    // Only schedules a repaint; paintEvent() fetches the bits from the table then.
    m_bitRow->update();
}

void TFmRegisterTableNew::rebuildTabs() {
    // Adding, removing and selecting tabs can each emit currentChanged, so the flag stays set
    // until the table's own tab is current again.
    m_updatingTabs = true;
    const auto& pages = m_table->pageList();
    // Surplus tabs go from the end and the others are relabelled in place. Going from 8 pages to 4
    // removes tabs 7 to 4 and rewrites the labels of 0 to 3.
    while (m_tabs->count() > int(pages.size()))
        m_tabs->removeTab(m_tabs->count() - 1);
    for (int i = 0; i < int(pages.size()); ++i) {
        const QString label =
            QString::fromStdString(RegisterTable::tabLabel(i, pages[std::size_t(i)]));
        if (i < m_tabs->count())
            m_tabs->setTabText(i, label);
        else
            m_tabs->addTab(label);
    }
    m_tabs->setCurrentIndex(m_table->displayedTab());
    m_updatingTabs = false;
}

void TFmRegisterTableNew::focusCell(int k) {
    if (k < 0 || k >= RegisterTable::kCells)
        return;
    RegCell* c = m_cells[std::size_t(k)];
    // In an active window this runs the old cell's focus-out and the new cell's focus-in before it
    // returns, and that is how the table learns of the new selection.
    c->setFocus(Qt::OtherFocusReason);
    c->selectAll();
}

void TFmRegisterTableNew::commandPressed(TableCommand c, bool down) {
    // toolButton() returns null for an unknown name, and then nothing is shown. setDown() changes
    // only the look and does not trigger the action.
    if (QToolButton* b = toolButton(buttonName(c))) {
        b->setDown(down);
        if (down)
            b->setCursor(Qt::WaitCursor);
        else
            b->unsetCursor();
    }
}

// ---- commands ---------------------------------------------------------------

void TFmRegisterTableNew::runCommand(CommandResult (RegisterTable::*command)()) {
    // A command can wait with events running, so another click may arrive in the middle of it;
    // that click is dropped here.
    if (m_table->running())
        return;
    ((*m_table).*command)();
    // Carries out a close that was asked for while the command ran.
    afterOperation();
}

void TFmRegisterTableNew::ReadPageClick() {
    runCommand(&RegisterTable::readPage);
}
void TFmRegisterTableNew::ReadAllClick() {
    runCommand(&RegisterTable::readAll);
}
void TFmRegisterTableNew::WritePageClick() {
    runCommand(&RegisterTable::writePage);
}
void TFmRegisterTableNew::WriteAllClick() {
    runCommand(&RegisterTable::writeAll);
}
void TFmRegisterTableNew::WriteDifferenceClick() {
    runCommand(&RegisterTable::writeDifference);
}

void TFmRegisterTableNew::SetupClick() {
    if (m_table->running())
        return;
    // While the counter is above 0 closeEvent() puts a close off, so the window is not deleted
    // underneath this function. A counter, unlike a flag, also holds when such calls nest.
    ++m_modal;
    m_context.openPreference(1);
    --m_modal;
    m_table->syncPageCount();
    afterOperation();
}

void TFmRegisterTableNew::SendTextFileClick() {
    if (m_table->running())
        return;
    ++m_modal;
    // Directly connected slots run inside the emit, so the counter covers a dialog they open.
    emit sendTextFileRequested();
    --m_modal;
    afterOperation();
}

void TFmRegisterTableNew::SaveRegistersClick() {
    if (m_table->running())
        return;
    ++m_modal;
    {
        // The dialog is on the stack but has this window as its parent. If the window were deleted
        // during exec(), it would try to delete the dialog as well; the raised m_modal prevents
        // that.
        TFmSaveRegistersNew dialog(m_context, &m_table->values(), this);
        dialog.exec();
    }
    --m_modal;
    afterOperation();
}

void TFmRegisterTableNew::DisplayDifferenceClick() {
    m_table->toggleDisplayDifference();
    // Kept outside the window, so that the next one opened starts its table in the same mode.
    s_displayDifference = m_table->displayDifference();
    const bool on = m_table->displayDifference();
    // Icon and hint name what the next click will do, not the mode that is on.
    m_differenceButton->setIcon(
        MakeRegTableIcon(on ? RegTableIcon::HideDifference : RegTableIcon::ShowDifference));
    m_differenceButton->setToolTip(on ? texts::kHintHideDifference : texts::kHintDisplayDifference);
}

void TFmRegisterTableNew::SetReferenceClick() {
    m_table->setCurrentAsReference();
}

void TFmRegisterTableNew::Timer1Timer() {
    // Handles what has arrived since the last tick; the status text is compared afterwards because
    // that may have changed the counts.
    m_table->drain();
    renderUnanswered();
}

// Shows more than unanswered registers: a count of registers not written, if there is one, takes
// precedence in statusText().
void TFmRegisterTableNew::renderUnanswered() {
    const QString text = QString::fromStdString(m_table->statusText());
    // The timer comes here every 10 ms, so the label is touched only when its text differs.
    if (m_panels[3]->text() != text)
        m_panels[3]->setText(text);
}

void TFmRegisterTableNew::afterOperation() {
    // Handlers call this when they finish. The close waits until no operation runs and no dialog
    // is open; otherwise closeEvent() would only refuse it again.
    if (m_closePending && !m_table->running() && m_modal == 0) {
        m_closePending = false;
        // Sent through the event loop, so the handler that called this returns before the window
        // closes and is deleted.
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TFmRegisterTableNew::closeEvent(QCloseEvent* event) {
    // Commands wait with events running: the table must outlive them.
    if (m_table->running() || m_modal > 0) {
        m_closePending = true;
        event->ignore();
        return;
    }
    // Deletion after the close comes later through the event loop, so the timer is stopped now to
    // keep ticks from arriving in between.
    m_timer->stop();
    // Emitted only for a close that goes through; a postponed one returned above.
    emit closed();
    event->accept();
}

void TFmRegisterTableNew::changeEvent(QEvent* event) {
    // The same event type also reports that the window became active, so the state is checked and
    // only a loss of activation reaches the table.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        m_table->deactivated();
    QWidget::changeEvent(event);
}

// ---- for tests --------------------------------------------------------------

QLineEdit* TFmRegisterTableNew::cell(int k) const {
    // An index outside the table gives null, so the array is never read out of range.
    return k >= 0 && k < RegisterTable::kCells ? m_cells[std::size_t(k)] : nullptr;
}
QLineEdit* TFmRegisterTableNew::edAddr() const {
    return m_edAddr;
}
QLineEdit* TFmRegisterTableNew::edData() const {
    return m_edData;
}
QWidget* TFmRegisterTableNew::bitRowWidget() const {
    return m_bitRow;
}
QString TFmRegisterTableNew::panelText(int i) const {
    return i >= 0 && i < int(m_panels.size()) ? m_panels[std::size_t(i)]->text() : QString();
}
QToolButton* TFmRegisterTableNew::toolButton(const QString& objectName) const {
    // Searches all descendants by name, so a button's name must be unique within the window.
    // commandPressed() relies on it too.
    return findChild<QToolButton*>(objectName);
}

} // namespace zu
