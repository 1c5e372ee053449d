/*
 * Keeps a project's custom controls in step across the toolbar, the Window menu and the open
 * panels. m_list holds the ordered entries, and every button, action, icon and panel is looked up
 * by the entry's tag. Menu commands and drops change the list first and then call rebuild, which
 * recreates the toolbar actions and menu items from it; panels live apart from that and survive a
 * rebuild. The context menu stores its target in m_list.selected, which the command handlers read
 * afterwards. A Shift-drag carries a tag as MIME data, and its drop is applied later from the
 * event loop.
 */
#include "main/ui/ControlBar.h"

#include "app/AppContext.h"
#include "board/Prompts.h"
#include "panels/PanelConfig.h"
#include "panels/PanelTexts.h"
#include "panels/ui/PanelIcon.h"
#include "panels/ui/TFmCustom.h"
#include "platform/Launcher.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace zu {

namespace {

constexpr const char* kDragMime = "application/x-zu-toolbar-entry";

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

ControlBar::ControlBar(AppContext& context, QMainWindow* main, QToolBar* bar, QMenu* windowMenu,
                       QString programFolder, Hooks hooks)
    : QObject(main), m_context(context), m_main(main), m_bar(bar), m_windowMenu(windowMenu),
      m_programFolder(std::move(programFolder)), m_hooks(std::move(hooks)) {
    // Changes made inside the list reach the main window through the optional changed hook.
    m_list.projectChanged = [this] { changed(); };
    // With this policy Qt emits customContextMenuRequested, so contextMenuAt can decide whether a
    // menu appears and which items it shows.
    m_bar->setContextMenuPolicy(Qt::CustomContextMenu);
    m_bar->setAcceptDrops(true);
    m_bar->installEventFilter(this);
    connect(m_bar, &QToolBar::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QMenu* menu = contextMenuAt(pos))
            menu->exec(m_bar->mapToGlobal(pos));
    });
    m_menu = new QMenu(m_bar);
    m_menu->setObjectName("PopupMenu1");
    // contextMenuAt finds some of these items by object name, so a name changed here must be
    // changed there too.
    auto item = [this](const char* name, const char* text, void (ControlBar::*slot)()) {
        QAction* a = m_menu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
    };
    item("PopEditProperties", "Change File Links...", &ControlBar::PopEditPropertiesClick);
    item("PopEditControl", "Edit Control", &ControlBar::PopEditControlClick);
    item("PopAddControl", "Add Control...", &ControlBar::PopAddControlClick);
    item("PopAddSeparator", "Add Separator", &ControlBar::PopAddSeparatorClick);
    item("PopDeleteControl", "Delete Control", &ControlBar::PopDeleteControlClick);
    item("PopDeleteSeparator", "Delete Separator", &ControlBar::PopDeleteSeparatorClick);
    item("MoveToolBartoLeftorTop1", "Move Tool Bar to Left",
         &ControlBar::MoveToolBartoLeftorTop1Click);
}

ControlBar::~ControlBar() = default;

void ControlBar::changed() {
    if (m_hooks.changed)
        m_hooks.changed();
}

// Returns a usable icon even when the configuration cannot be read: the style's standard
// detail-view icon stands in. The message about the failed load appears only when report is set.
QIcon ControlBar::iconFor(const std::string& path, bool report) {
    QIcon icon;
    if (!LoadConfigIcon(path, m_bar->palette().button().color(), icon) && report)
        m_context.prompts.message(panels::FileOpenErrorMessage(path));
    if (icon.isNull())
        icon = m_bar->style()->standardIcon(QStyle::SP_FileDialogDetailedView);
    return icon;
}

// Recreates all toolbar entries and Window menu items from the list. Pointers obtained earlier
// from button() or menuItem() are invalid afterwards, so callers look them up again by tag.
void ControlBar::rebuild() {
    for (auto& [tag, a] : m_barActions) {
        m_bar->removeAction(a);
        // For a control this is the widget action made by addWidget, which owns its button, so
        // deleting the action deletes the button too. That is why m_buttons is only cleared below.
        delete a;
    }
    m_barActions.clear();
    m_buttons.clear();
    for (const stCustomCtrl& e : m_list.entries()) {
        if (e.separator) {
            m_barActions[e.tag] = m_bar->addSeparator();
            continue;
        }
        auto* b = new QToolButton(m_bar);
        b->setObjectName(QString("ControlButton%1").arg(e.tag));
        b->setAutoRaise(true);
        b->setProperty("entryTag", e.tag);
        b->setToolTip(qs(panels::ConfigBaseName(e.path)));
        // Icons are cached by tag, fallback included, so an unreadable configuration is reported
        // once and not again at each rebuild.
        if (!m_icons.count(e.tag))
            m_icons[e.tag] = iconFor(e.path, true);
        b->setIcon(m_icons[e.tag]);
        // A button receives its own mouse and drop events, so it needs drop acceptance and the
        // filter in addition to those on the toolbar.
        b->setAcceptDrops(true);
        b->installEventFilter(this);
        // The handler keeps the tag rather than a reference to the entry, because the list can
        // change while the button exists.
        const int tag = e.tag;
        connect(b, &QToolButton::clicked, this, [this, tag] { openPanel(tag); });
        m_buttons[e.tag] = b;
        m_barActions[e.tag] = m_bar->addWidget(b);
    }
    // "Window" menu: one item per control, in the toolbar's order.
    for (auto& [tag, a] : m_menuItems)
        delete a;
    m_menuItems.clear();
    for (const stCustomCtrl& e : m_list.entries()) {
        if (e.separator)
            continue;
        // After a file link change the item is rebuilt from the saved caption and icon instead of
        // the new path; the pair holds the caption first and the icon second.
        const auto kept = m_keptMenuItems.find(e.tag);
        QAction* a =
            kept != m_keptMenuItems.end()
                ? m_windowMenu->addAction(kept->second.second, kept->second.first)
                : m_windowMenu->addAction(m_icons[e.tag], qs(panels::ConfigBaseName(e.path)));
        a->setObjectName(QString("WindowItem%1").arg(e.tag));
        a->setCheckable(true);
        a->setChecked(e.panelOpen);
        const int tag = e.tag;
        connect(a, &QAction::triggered, this, [this, tag] { openPanel(tag); });
        m_menuItems[e.tag] = a;
    }
}

// Replaces the whole set of controls. Panels of the old entries are told to close before the list
// changes.
void ControlBar::load(const std::vector<ToolbarEntry>& entries) {
    // Walks a copy, because a panel's closed hook erases its entry from m_panels.
    for (auto [tag, p] : std::map<int, TFmCustom*>(m_panels))
        closePanel(tag);
    // Both caches are keyed by tag and would otherwise give a new entry with the same tag the old
    // project's icon or caption.
    m_icons.clear();
    m_keptMenuItems.clear();
    m_list.load(entries);
    rebuild();
}

void ControlBar::clear() {
    if (m_hooks.closeRegisterTable)
        m_hooks.closeRegisterTable();
    load({});
}

TFmCustom* ControlBar::panel(int tag) const {
    const auto it = m_panels.find(tag);
    return it == m_panels.end() ? nullptr : it->second;
}

QToolButton* ControlBar::button(int tag) const {
    const auto it = m_buttons.find(tag);
    return it == m_buttons.end() ? nullptr : it->second;
}

QAction* ControlBar::menuItem(int tag) const {
    const auto it = m_menuItems.find(tag);
    return it == m_menuItems.end() ? nullptr : it->second;
}

// Opens the panel for a control, or brings the existing one to the front, so a tag has at most one
// panel. Ignored during a drag, for separators and for tags no longer in the list.
void ControlBar::openPanel(int tag) {
    if (m_list.dragging)
        return;
    stCustomCtrl* e = m_list.FindEntryByTag(tag);
    if (!e || e->separator)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets pending events run so the wait cursor can show, while user input stays queued and a
    // second click cannot enter here.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    TFmCustom* p = panel(tag);
    if (!p) {
        TFmCustom::Hooks hooks;
        hooks.tableValues = m_hooks.tableValues;
        hooks.showText = m_hooks.showText;
        // Runs when the panel closes. A deleted control may have lost its entry and menu item by
        // then, so both lookups are checked.
        hooks.closed = [this](int t) {
            m_panels.erase(t);
            if (stCustomCtrl* entry = m_list.FindEntryByTag(t))
                entry->panelOpen = false;
            if (QAction* a = menuItem(t))
                a->setChecked(false);
        };
        p = new TFmCustom(m_context, tag, e->path, std::move(hooks), m_main);
        m_panels[tag] = p;
        e->panelOpen = true;
        if (QAction* a = menuItem(tag))
            a->setChecked(true);
    }
    QApplication::restoreOverrideCursor();
    // Read before showNormal makes the panel visible. The panelOpened hook therefore runs for a
    // new or hidden panel, but not when a visible one is merely raised.
    const bool opened = !p->isVisible();
    p->showNormal(); // loads the configuration when first shown
    p->raise();
    p->activateWindow();
    if (opened && m_hooks.panelOpened)
        m_hooks.panelOpened(*p);
}

// Does nothing when the tag has no open panel, so callers need not check first.
void ControlBar::closePanel(int tag) {
    if (TFmCustom* p = panel(tag))
        p->closeSoon(); // its closed hook forgets it
}

// Returns the tag of the separator under a toolbar position, or -1. Separators have no button of
// their own to receive events, so they are found by the geometry of their actions.
int ControlBar::separatorAt(const QPoint& pos) const {
    for (const stCustomCtrl& e : m_list.entries())
        if (e.separator) {
            const auto a = m_barActions.find(e.tag);
            if (a != m_barActions.end() && m_bar->actionGeometry(a->second).contains(pos))
                return e.tag;
        }
    return -1;
}

// ---- context menu -------------------------------------------------------------

QMenu* ControlBar::contextMenuAt(const QPoint& pos) {
    // Control buttons carry the entryTag property; built-in buttons do not, which is how the two
    // are told apart.
    QWidget* child = m_bar->childAt(pos);
    int tag = -1;
    if (child && child->property("entryTag").isValid())
        tag = child->property("entryTag").toInt();
    const bool onButton = tag >= 0;
    if (!onButton && qobject_cast<QToolButton*>(child))
        return nullptr; // a built-in button
    if (!onButton) {
        // A stale selection must not survive a click on empty toolbar space, since the add and
        // delete commands act on it.
        m_list.selected.reset();
        if (!m_list.entries().empty()) {
            // Left of (or above) the first entry lie the built-in buttons.
            const QAction* first = m_barActions[m_list.entries().front().tag];
            // On a horizontal bar whose first entry starts at x = 120, a click at x = 100 gets no
            // menu, while one at x = 300 does. A vertical bar compares y with the top edge
            // instead.
            const QRect r = m_bar->actionGeometry(const_cast<QAction*>(first));
            const bool vertical = m_bar->orientation() == Qt::Vertical;
            if ((!vertical && pos.x() < r.left()) || (vertical && pos.y() < r.top()))
                return nullptr;
            // A separator lets the click through to the toolbar.
            for (const stCustomCtrl& e : m_list.entries())
                if (e.separator && m_bar->actionGeometry(m_barActions[e.tag]).contains(pos))
                    m_list.selected = e.tag;
        }
    } else {
        m_list.selected = tag;
    }
    auto show = [this](const char* name, bool on) {
        m_menu->findChild<QAction*>(name)->setVisible(on);
    };
    show("PopEditProperties", onButton);
    show("PopEditControl", onButton);
    show("PopDeleteControl", onButton);
    // Off a button, a selection can only come from the separator loop above.
    show("PopDeleteSeparator", !onButton && m_list.selected.has_value());
    m_menu->findChild<QAction*>("MoveToolBartoLeftorTop1")
        ->setText(m_main->toolBarArea(m_bar) == Qt::LeftToolBarArea ? "Move Tool Bar to Top"
                                                                    : "Move Tool Bar to Left");
    return m_menu;
}

// The configuration file of a panel to add, or to put in an entry's place.
std::optional<std::string> ControlBar::chooseConfigFile() {
    // The dialog starts in the current folder. An empty result makes the callers leave the entries
    // as they are.
    FileChoice choice;
    choice.title = panels::kOpenConfigTitle;
    choice.filter = panels::kConfigFilter;
    choice.directory = m_context.state.folder;
    return m_context.prompts.chooseOpenFile(choice);
}

void ControlBar::PopAddControlClick() {
    const auto file = chooseConfigFile();
    if (!file)
        return;
    // The list gets the selection along with the file; the toolbar is rebuilt only if it reports
    // that an entry was added.
    if (m_list.AddControlEntry(*file, m_list.selected))
        rebuild();
}

void ControlBar::PopAddSeparatorClick() {
    if (m_list.AddSeparatorEntry(m_list.selected))
        rebuild();
}

void ControlBar::PopDeleteControlClick() {
    if (!m_list.selected)
        return;
    // Any answer other than OK leaves the control, its panel and its icon untouched.
    if (m_context.prompts.question(panels::kDeleteQuestion, panels::kDeleteCaption,
                                   Buttons::OkCancel) != Answer::Ok)
        return;
    // One copy of the tag serves all the steps, so none depends on the selection still being set.
    // The panel is asked to close while its entry still exists.
    const int tag = *m_list.selected;
    closePanel(tag);
    m_icons.erase(tag);
    m_list.FreeEntry(tag);
    rebuild();
}

// Unlike a control, a separator goes without a question and has no panel or cached icon to clear
// up.
void ControlBar::PopDeleteSeparatorClick() {
    if (!m_list.selected)
        return;
    m_list.FreeEntry(*m_list.selected);
    rebuild();
}

void ControlBar::PopEditPropertiesClick() {
    if (!m_list.selected)
        return;
    const int tag = *m_list.selected;
    // The panel was built with the old path, so it is closed here and the next openPanel creates
    // one with the new path. This comes before the file dialog, so cancelling keeps the link but
    // not the open panel.
    closePanel(tag);
    const auto file = chooseConfigFile();
    if (!file)
        return;
    // The Window menu item keeps its caption and icon until the project is
    // loaded again; the button takes the new name and icon at once.
    if (const QAction* a = menuItem(tag); a && !m_keptMenuItems.count(tag))
        m_keptMenuItems[tag] = {a->text(), a->icon()};
    m_list.ChangeFileLink(tag, *file);
    // Replaces the cached icon before rebuild, which would otherwise reuse the one from the old
    // file.
    m_icons[tag] = iconFor(*file, true);
    rebuild();
}

void ControlBar::PopEditControlClick() {
    if (!m_list.selected)
        return;
    const stCustomCtrl* e = m_list.FindEntryByTag(*m_list.selected);
    if (!e)
        return;
    // Without the panel editor the file opens in a text editor; failing
    // that, the user learns what was looked for.
    const QString why = EditPanelConfiguration(m_programFolder, qs(e->path));
    if (!why.isEmpty())
        m_context.prompts.message(why.toStdString());
}

void ControlBar::MoveToolBartoLeftorTop1Click() {
    // From the left the bar goes to the top; from any other area it goes to the left.
    const bool left = m_main->toolBarArea(m_bar) != Qt::LeftToolBarArea;
    m_main->removeToolBar(m_bar);
    m_main->addToolBar(left ? Qt::LeftToolBarArea : Qt::TopToolBarArea, m_bar);
    // removeToolBar hides the bar, and adding it again does not show it.
    m_bar->show();
    // Stored with the project, but moving alone does not mark it changed.
    m_context.project.ToolBarPosition = left ? 1 : 0;
}

// ---- drag and drop ---------------------------------------------------------------

void ControlBar::dropOn(int dragged, int target, int x) {
    // A separator has no button, so a fixed width of 8 stands in for it. The position x is
    // relative to the target's left edge, and a negative target means the end of the list.
    QToolButton* b = button(target);
    if (target >= 0 && b)
        m_list.DropOnEntry(dragged, target, x, b->width());
    else if (target >= 0)
        m_list.DropOnEntry(dragged, target, x, 8); // a separator
    else
        m_list.DropAtEnd(dragged);
    rebuild();
}

// Handles events of both the toolbar and the control buttons. Returning true keeps an event from
// the watched widget; presses are only noted and still pass on, so normal clicks keep working.
bool ControlBar::eventFilter(QObject* watched, QEvent* event) {
    const QVariant tagProperty = watched->property("entryTag");
    // The toolbar has no entryTag, so -1 means the event came from the bar itself.
    const int tag = tagProperty.isValid() ? tagProperty.toInt() : -1;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        // In the coordinates of the pressed widget, the same ones the later move events use for
        // the drag distance.
        m_pressPos = m->position().toPoint();
        if (tag >= 0) {
            m_pressTag = tag;
            if (m->button() == Qt::RightButton)
                m_list.selected = tag;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        // On the toolbar itself the entry under the mouse is a separator
        // (control buttons get their own events); it drags the same way.
        const bool onBar = watched == m_bar;
        const int entry = onBar ? separatorAt(m->position().toPoint()) : tag;
        if (!onBar && tag >= 0 && (m->buttons() & Qt::RightButton)) {
            m_list.selected = tag;
            break;
        }
        if (!(m->buttons() & Qt::LeftButton) || (!onBar && tag < 0))
            break;
        // Only a Shift-drag moves entries; clearing the flag here lets openPanel respond again.
        if (!(m->modifiers() & Qt::ShiftModifier)) {
            m_list.dragging = false;
            break;
        }
        if (entry < 0) {
            if (onBar)
                m_list.dragging = false;
            break;
        }
        m_list.selected = entry;
        // One pixel in a single direction is not yet a drag; one across and one down adds up to 2
        // and starts it. The flag also stops further moves from starting a second drag.
        if (m_list.dragging || (m->position().toPoint() - m_pressPos).manhattanLength() < 2)
            break;
        m_list.dragging = true;
        auto* drag = new QDrag(watched);
        auto* mime = new QMimeData;
        // The tag travels as decimal text, so 12 is sent as "12" and read back with toInt in the
        // drop.
        mime->setData(kDragMime, QByteArray::number(entry));
        drag->setMimeData(mime);
        if (onBar)
            drag->setPixmap(m_bar->grab(m_bar->actionGeometry(m_barActions[entry])));
        else
            drag->setPixmap(static_cast<QToolButton*>(watched)->icon().pixmap(24, 24));
        // Returns when the drag ends; until then the dragging flag makes openPanel ignore clicks.
        drag->exec(Qt::MoveAction);
        m_list.dragging = false;
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDropEvent is the common base of the enter and move events. Drags without this program's
        // own format are left to the default handling.
        auto* d = static_cast<QDropEvent*>(event);
        if (d->mimeData()->hasFormat(kDragMime)) {
            d->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(event);
        if (!d->mimeData()->hasFormat(kDragMime))
            break;
        const int dragged = d->mimeData()->data(kDragMime).toInt();
        d->acceptProposedAction();
        int target = tag;
        // Over a button the position is already relative to that button; over the toolbar it is
        // converted below.
        int x = int(d->position().x());
        if (target < 0) {
            // On the toolbar itself: before or after the button under the point.
            for (const stCustomCtrl& e : m_list.entries()) {
                const QRect r = m_bar->actionGeometry(m_barActions[e.tag]);
                if (r.contains(d->position().toPoint())) {
                    target = e.tag;
                    // With the entry's left edge at 200, a drop at 205 gives x = 5. If no entry
                    // contains the point, the target stays -1 and the dragged entry goes to the
                    // end.
                    x = int(d->position().x()) - r.left();
                }
            }
        }
        // Deferred: the drag's source button is rebuilt by the drop.
        QMetaObject::invokeMethod(
            this, [this, dragged, target, x] { dropOn(dragged, target, x); }, Qt::QueuedConnection);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zu
