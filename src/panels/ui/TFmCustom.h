#pragma once
// A control panel window: the controls one configuration file describes,
// placed as the file says, each forwarding its events to the panel core
// (PanelControls) and showing the values the core keeps.
//
// Lifetime: the toolbar creates the window and shows it; closing it tells
// the toolbar (closed) and frees it. When an operation or wait of the panel
// runs at that moment, the panel's waits fail at once and the window is
// freed only after the operation has returned.
#include "panels/PanelControls.h"
#include "panels/PanelEngine.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QToolBar;
class QToolButton;

namespace zu {

struct AppContext;
struct RegisterValues;

namespace panels {
class BitGrid;
class UpDown;
} // namespace panels

class TFmCustom : public QWidget, public panels::IPanelView {
    Q_OBJECT
  public:
    struct Hooks {
        // The register table's values, or null when its window is closed.
        std::function<const RegisterValues*()> tableValues;
        // Shows lines in the Text Viewer with a caption.
        std::function<void(const std::vector<std::string>&, const QString& caption)> showText;
        // The window is going away (before it is freed).
        std::function<void(int tag)> closed;
    };

    TFmCustom(AppContext& context, int tag, const std::string& configPath, Hooks hooks,
              QWidget* parent);
    ~TFmCustom() override;

    int tag() const { return m_tag; }
    // The configuration file as its toolbar entry names it.
    const std::string& configPath() const { return m_path; }
    panels::PanelEngine* engine() { return m_engine.get(); }
    // The widget of one kind in a slot, or null (tests, the look-at program).
    QWidget* control(int slot, panels::Kind kind) const;
    // Ends every operation of the panel and frees it once none runs (the
    // toolbar entry was deleted, re-linked or the project replaced).
    void closeSoon();

    // Toolbar commands.
    void TBtnReadAllClick();
    void TBtnWriteAllClick();
    void TBtnStopClick();
    void RadioButtonHexClick();
    void RadioButtonDecimalClick();
    void ViewRegistersClick();        // left click: the register list
    void ViewRegistersContextPopup(); // right click: the bit map
    void TBtnSaveClick();

    QRadioButton* RadioButtonHex = nullptr;
    QRadioButton* RadioButtonDecimal = nullptr;
    QToolButton* TBtnReadAll = nullptr;
    QToolButton* TBtnWriteAll = nullptr;
    QToolButton* TBtnStop = nullptr;
    QToolButton* ViewRegisters = nullptr;
    QToolButton* TBtnSave = nullptr;

    // IPanelView
    void slotChanged(int slot) override;
    void passStarted() override;
    void passFinished() override;
    void formatChanged() override;
    void terminalLine(const std::string& line) override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct SlotWidgets {
        QLineEdit* edit = nullptr;
        QComboBox* combo = nullptr;
        QGroupBox* radio = nullptr;
        QButtonGroup* radioGroup = nullptr;
        panels::UpDown* updown = nullptr;
        QScrollBar* scroll = nullptr;
        QLabel* label = nullptr;
        QCheckBox* check = nullptr;
        QFrame* bevel = nullptr;
        QLabel* staticText = nullptr;
        panels::BitGrid* grid = nullptr;
        QLabel* gridHeader = nullptr;
        QPushButton* gridRead = nullptr;
        QPushButton* button = nullptr;
        bool scrollWriting = false; // the bar's write is waiting for the board
        int scrollPending = -1;     // the bar's latest position during that write
    };

    void load();
    void buildToolBar();
    void buildSlot(int slot);
    void layoutSlot(int slot);
    void applyFont(QWidget* w, const panels::FontDesc& font);
    void render(int slot);
    std::vector<std::optional<panels::Box>> boxes() const;
    void bevelClick(int slot, bool left);
    void showLines(const std::vector<std::string>& lines);
    void freeWhenIdle();
    int slotOf(QObject* o) const;
    void addWatchMenu(QWidget* label, int slot);

    // Counts the handlers on the stack, so the window is never freed under one.
    struct Busy {
        explicit Busy(TFmCustom& w) : w(w) { ++w.m_handlers; }
        ~Busy() { --w.m_handlers; }
        TFmCustom& w;
    };

    AppContext& m_context;
    int m_tag;
    std::string m_path;
    Hooks m_hooks;
    std::unique_ptr<panels::PanelEngine> m_engine;
    std::vector<SlotWidgets> m_w;
    QToolBar* m_toolBar = nullptr;
    QWidget* m_canvas = nullptr;
    bool m_loaded = false;
    bool m_checkPressed = false;
    bool m_closing = false;
    int m_handlers = 0;
};

} // namespace zu
