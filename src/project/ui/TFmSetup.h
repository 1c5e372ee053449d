#pragma once
// The Preference dialog: connection, send delays, Display Debug String, the
// Default Device with its pages, the eight register table definition files
// and Simulation Mode. Modal; created once at start-up and kept.
//
// The connection type and the port follow the dialog at once while it is
// open; OK stores them with the other fields (SetupModel's TakeSetup),
// Cancel puts the port back to the stored ones, the window's close box takes
// nothing and leaves the port as the dialog last set it.
//
// UI thread only. The dialog holds references into the AppContext, which
// outlives it.
#include "board/Port.h"
#include "project/SetupModel.h"

#include <QDialog>

#include <array>
#include <functional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QWidget;

namespace zu {

struct AppContext;

class TFmSetup : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kTabConnection = 0;
    static constexpr int kTabRegTable = 1;

    TFmSetup(AppContext& context, QWidget* parent = nullptr);

    // Shows the dialog modally on tab (kTabConnection, kTabRegTable), or on
    // the tab it last closed on when tab is -1. Returns the QDialog result.
    int execOnTab(int tab = -1);

    // ---- set by the main window -------------------------------------------
    // OK's Simulation Mode decision: the main window sets its mode, status
    // bar and caption (title + " (Simulation)  - " or " - " + project name).
    std::function<void(bool on)> setSimulationMode;
    // Shows the port status for a connection type that is chosen here but
    // not stored yet. Unset: context.showPortStatus() (the stored type).
    std::function<void(int connectType)> showPortStatusFor;

    // The port settings dialog, run by "Change". Fills in the user's choice
    // and returns false on Cancel. Default: our PortSettingsDialog, modal.
    // Tests replace it.
    struct PortChoice {
        std::string name;
        int baudIndex = 13;
        int customRate = 115200;
        PortFormat format;
    };
    std::function<bool(PortChoice&)> runPortSettings;

    // ---- for the main window's status bar ---------------------------------
    // Type panel: switches the connection-type choice to the other type and
    // applies it at once, as a click on it would. The stored ConnectType
    // changes only with OK.
    void switchConnectType();
    // Settings panel: "Change".
    void changePortSettings() { BtnChangeClick(); }

    // Simulation Mode as the last OK decided it.
    bool simulationChosen() const { return m_simulationChosen; }
    bool setupTouched() const { return m_setupTouched; }
    int lastTab() const { return m_lastTab; }
    // The connection type the dialog's choice holds (0 I2C, 1 RS-232).
    int chosenConnectType() const { return m_choice; }

    // ---- handlers (public so tests can reach them without a modal loop) ---
    void FormShow();
    void BBtnOKClick();
    void BBtnCancelClick();
    void RadioGroupConnectTypeClick();
    void BtnChangeClick();
    void SbtnOpenRegisterTableClick(int row);
    // The shared field-entry handler: marks setupTouched.
    void RadioGroupConnectTypeEnter() { m_setupTouched = true; }

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

  private:
    void buildConnectionTab(QWidget* tab);
    void buildRegTableTab(QWidget* tab);
    // Sets the choice; runs the choice handler when that changes it.
    void setChoice(int type);
    void showStatusFor(int type);
    void setPortName(const std::string& name);
    void updateLabelSetting();
    void updateSimulationEnables();
    void updateRowEnables(int row);
    SetupFields readFields() const;
    void watchEntry(QWidget* w);

    AppContext& m_ctx;
    bool m_setupTouched = false;
    bool m_simulationChosen = false;
    int m_lastTab = kTabRegTable;
    int m_choice = 1;
    // A type-panel switch is in effect (since the last show, OK or Cancel).
    bool m_switchPending = false;

    QTabWidget* m_tabs = nullptr;
    QCheckBox* m_simulation = nullptr;
    QGroupBox* m_connectType = nullptr;
    QButtonGroup* m_connectButtons = nullptr;
    QGroupBox* m_serialSettings = nullptr;
    QLabel* m_labelSetting = nullptr;
    QPushButton* m_btnChange = nullptr;
    QGroupBox* m_delay = nullptr;
    QLineEdit* m_charDelay = nullptr;
    QLineEdit* m_lineDelay = nullptr;
    QCheckBox* m_displayDebug = nullptr;
    QLineEdit* m_i2cAddress = nullptr;
    QCheckBox* m_includePage = nullptr;
    QWidget* m_pagePanel = nullptr;
    QLineEdit* m_totalPage = nullptr;
    QLineEdit* m_pageIndex = nullptr;
    QLineEdit* m_pageIndexS = nullptr;
    QLineEdit* m_pageIndexE = nullptr;
    std::array<QCheckBox*, kRegisterTableFiles> m_valid{};
    std::array<QLineEdit*, kRegisterTableFiles> m_registerTable{};
    std::array<QToolButton*, kRegisterTableFiles> m_openButtons{};
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace zu
