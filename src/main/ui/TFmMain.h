#pragma once
// The main window: terminal pane, toolbar, menus and status bar. It owns the
// serial port, the send engine, the receive path and the project state, and
// hands them to the windows that need them.
#include "app/AppContext.h"
#include "board/ReceivePath.h"
#include "board/ReplyRing.h"
#include "board/SendEngine.h"
#include "board/SimulationImage.h"
#include "board/TerminalModel.h"
#include "main/core/Capture.h"
#include "platform/EventPump.h"
#include "project/History.h"
#include "project/ProjectFile.h"

#include <QAction>
#include <QFont>
#include <QMainWindow>
#include <QStringList>

#include <memory>

class QLabel;
class QToolBar;
class QToolButton;
class QDialog;

namespace zu {

class IPort;
class IPrompts;
class MainStatusBar;
class TerminalView;
class TFmTextViewer;
class TFmSetup;
class TFmRegisterTableNew;
class TFmSendText;
class TFmFormatConvertor;
class TFmHexMerge;
class TFmXmodem;
class TFmXmodemReceive;
class TFmWatch;
class RecordWrites;
namespace gamma {
class TFmGamma;
}
class SerialPortAdapter;
class ControlBar;

// The name of family's upright face of normal weight, empty when it has none.
QString RegularStyleName(const QString& family);

// The main window is the application's IAppActions: the other windows reach
// its actions through the AppContext it hands them.
class TFmMain : public QMainWindow, private IAppActions {
    Q_OBJECT
  public:
    struct Options {
        QString programFolder;       // with a trailing separator; default: the program's
        QStringList arguments;       // command-line arguments after the program name
        IPrompts* prompts = nullptr; // default: real dialogs
        IPort* port = nullptr;       // default: the serial port adapter
    };

    explicit TFmMain(Options options);
    ~TFmMain() override;

    // Core objects, for the windows that work with them (and for tests).
    SendEngine& engine() { return *m_engine; }
    ReceivePath& receivePath() { return *m_rx; }
    TerminalModel& terminalModel() { return m_terminal; }
    ReplyRing& replyRing() { return m_ring; }
    IPort& port() { return *m_port; }
    IPump& pump() { return m_pump; }
    IPrompts& prompts() { return *m_prompts; }
    ProjectData& project() { return m_project; }
    LinkSettings& settings() { return m_project.link; }
    ProjectState& projectState() { return m_state; }
    AppContext& context() { return *m_context; }
    SimulationImage& simulationImage() { return m_simImage; }
    TerminalView* terminal() const { return m_term; }
    MainStatusBar* statusPanels() const { return m_status; }
    TFmTextViewer* textViewer() const { return m_textViewer; }
    QFont terminalFont() const { return m_font; }
    // The font the Font dialog starts from: the face the pane really shows
    // (family, style, size), so OK without a change keeps the pane as it is.
    QFont fontForDialog() const;
    bool debugRizazevo() const override;
    bool simulationMode() const override { return m_engine->simulationMode.load(); }
    void setSimulationMode(bool on);
    QString titleText() const;

    // Commands.
    void TBtnConnectClick();
    void TBtnDisconnectClick();
    void TBtnFlushClick();
    // Panels 0 to 2; connectType -1 means the stored one.
    void ShowPortStatus(int connectType = -1);
    bool LoadProject(const QString& path);
    // Both false when nothing was saved (a failure or the user cancelled).
    bool SaveProject1Click();
    bool SaveProjectAs1Click();
    void OpenProject1Click();
    void NewProject1Click();
    // Preference dialog.
    void Setup1Click(int tab = -1);
    // Capture.
    void Start1Click();
    void Pause1Click();
    void Resume1Click();
    void Stop1Click();
    // Project history.
    void AddToHistory(const std::string& path);
    void HistoryClick(int slot);
    ProjectHistory& history() { return m_history; }
    CaptureFile& capture() { return m_capture; }
    TFmSetup* setupDialog() const { return m_setup; }
    TFmRegisterTableNew* registerTable() const { return m_regTable; }
    TFmSendText* sendTextDialog() const { return m_sendText; }
    TFmFormatConvertor* convertor() const { return m_convertor; }
    // The control-window toolbar: control buttons, separators, panels.
    ControlBar* controlBar() const { return m_controlBar; }
    gamma::TFmGamma* gammaWindow() const { return m_gamma; }
    TFmHexMerge* hexMerge() const { return m_hexMerge; }
    TFmXmodem* xmodemWindow() const { return m_xmodem; }
    TFmXmodemReceive* xmodemReceiveWindow() const { return m_xmodemReceive; }
    TFmWatch* watchWindow() const { return m_watch; }
    RecordWrites* recordWrites() const { return m_recordWrites; }
    // "Register Watch" (Window menu): shows the watch window.
    void RegisterWatch1Click();
    // "Firmware Upgrade" (F12, toolbar "MCU F/W Update"): nothing in Simulation Mode.
    void TBtnXmodemClick();
    // "Register Table": creates the window when it does not exist, shows it.
    void RegisterTable1Click();
    void SendTextFile1Click();
    void closeRegisterTable();
    void StatusBar1DblClick(int x);
    // The terminal's key press: one character for the board.
    void RichEditTermKeyPress(char c);
    // Start-up steps that run when the window is first shown.
    void startUp();

    QAction* action(const QString& objectName) const;
    // Tool > "QM_Zorbel": the panel editor, or without it a configuration
    // file in the desktop's text editor.
    void QMZorbel1Click();
    // Help > "Help": the user guide (README.md) in the text viewer.
    void Help1Click();
    QStringList userGuideCandidates() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    // IAppActions, for the windows this one makes.
    void flushTerminal() override { TBtnFlushClick(); }
    void renderTerminal() override;
    void showPortStatus() override { ShowPortStatus(); }
    void openPreference(int tab) override { Setup1Click(tab); }
    void watchItem(const WatchItem& item) override;
    bool offersWatch() const override { return true; }

    void buildActions();
    void buildMenus();
    void buildToolBar();
    void buildControlBar();
    void ComPort1AfterOpen();
    void ComPort1BeforeClose();
    void ComPort1RxChar();
    void applyFont(const QFont& font);
    void chooseFont();
    // The save question; false when the user cancelled.
    bool askSaveProject();
    void placeOnMonitor();
    void openPortForProject();
    // Port name and rate from the stored settings.
    void applyStoredPort();
    void showAbout();
    void showRevisionNote();
    void rebuildHistoryMenu();
    void renderCapture();
    void onLineCompleted(std::string_view line);

    Options m_options;
    QString m_programFolder;
    QString m_dataFolder; // settings file, new project: see ProgramFolders.h
    ProjectData m_project;
    ProjectState m_state;
    TerminalModel m_terminal;
    ReplyRing m_ring;
    std::unique_ptr<IPrompts> m_ownPrompts;
    IPrompts* m_prompts = nullptr;
    std::unique_ptr<SerialPortAdapter> m_ownPort;
    IPort* m_port = nullptr;
    EventPump m_pump;
    std::unique_ptr<ReceivePath> m_rx;
    std::unique_ptr<SendEngine> m_engine;
    SimulationImage m_simImage;
    std::unique_ptr<AppContext> m_context;

    QFont m_font; // FontDialog1's font: the terminal font
    // The project's font could not be used as stored (size out of range, no
    // such family); its stored text is kept until the user picks a font.
    bool m_fontAdjusted = false;
    bool m_closing = false;
    bool m_started = false;
    int m_fixedFileItems = 0;

    TerminalView* m_term = nullptr;
    MainStatusBar* m_status = nullptr;
    QLabel* m_hintBar = nullptr;
    QToolBar* m_toolBar = nullptr;
    TFmTextViewer* m_textViewer = nullptr;
    QDialog* m_about = nullptr;
    QDialog* m_revisionNote = nullptr;
    QMenu* m_fileMenu = nullptr;
    TFmSetup* m_setup = nullptr;
    TFmRegisterTableNew* m_regTable = nullptr; // exists while the window is open
    TFmSendText* m_sendText = nullptr;
    TFmFormatConvertor* m_convertor = nullptr;
    ControlBar* m_controlBar = nullptr;
    gamma::TFmGamma* m_gamma = nullptr;
    TFmHexMerge* m_hexMerge = nullptr;
    TFmXmodem* m_xmodem = nullptr;
    TFmXmodemReceive* m_xmodemReceive = nullptr;
    TFmWatch* m_watch = nullptr;
    RecordWrites* m_recordWrites = nullptr;
    ProjectHistory m_history;
    CaptureFile m_capture;
    QList<QAction*> m_historyActions;
};

} // namespace zu
