#pragma once
// The control-window toolbar in the main window: one button per entry of the
// project's toolbar list after the built-in buttons, an item per control in
// the "Window" menu, the toolbar's context menu, Shift-drag reordering, and
// the opening of panel windows. The order rules live in ControlToolbar.
#include "toolbar/ControlToolbar.h"

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;
class QToolButton;

namespace zu {

struct AppContext;
struct RegisterValues;
class TFmCustom;

class ControlBar : public QObject {
    Q_OBJECT
  public:
    struct Hooks {
        std::function<const RegisterValues*()> tableValues;
        std::function<void(const std::vector<std::string>&, const QString&)> showText;
        std::function<void()> closeRegisterTable;
        std::function<void()> changed; // the list changed: the project stores it
        // A panel window was opened and its configuration loaded.
        std::function<void(TFmCustom& panel)> panelOpened;
    };

    ControlBar(AppContext& context, QMainWindow* main, QToolBar* bar, QMenu* windowMenu,
               QString programFolder, Hooks hooks);
    ~ControlBar() override;

    ControlToolbar& list() { return m_list; }
    // A project's entries, each added at the end; open panels close.
    void load(const std::vector<ToolbarEntry>& entries);
    // New Project: closes the register table and every panel, empties the list.
    void clear();

    void openPanel(int tag);
    TFmCustom* panel(int tag) const;
    QToolButton* button(int tag) const;
    QAction* menuItem(int tag) const;

    // Context-menu commands; they act on the selected entry.
    void PopAddControlClick();
    void PopAddSeparatorClick();
    void PopDeleteControlClick();
    void PopDeleteSeparatorClick();
    void PopEditPropertiesClick();
    void PopEditControlClick();
    void MoveToolBartoLeftorTop1Click();
    // The menu for a right click at pos on the toolbar: null when none opens.
    QMenu* contextMenuAt(const QPoint& pos);
    // A dragged button dropped on a target button at x, or on the toolbar.
    void dropOn(int dragged, int target, int x);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuild();
    void closePanel(int tag);
    QIcon iconFor(const std::string& path, bool report);
    std::optional<std::string> chooseConfigFile();
    void changed();

    AppContext& m_context;
    QMainWindow* m_main;
    QToolBar* m_bar;
    QMenu* m_windowMenu;
    QString m_programFolder;
    Hooks m_hooks;
    ControlToolbar m_list;
    std::map<int, QAction*> m_barActions; // tag -> the toolbar's action of the button
    std::map<int, QToolButton*> m_buttons;
    std::map<int, QAction*> m_menuItems;
    std::map<int, TFmCustom*> m_panels;
    std::map<int, QIcon> m_icons;
    // A re-linked entry's Window menu item keeps its caption and icon until
    // the project is loaded again.
    std::map<int, std::pair<QString, QIcon>> m_keptMenuItems;
    QMenu* m_menu = nullptr;
    // The separator entry whose place on the toolbar holds pos, or -1.
    int separatorAt(const QPoint& pos) const;
    QPoint m_pressPos;
    int m_pressTag = -1;
};

} // namespace zu
