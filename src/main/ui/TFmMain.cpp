/*
 * Builds the main window and joins the program's parts: the serial port, the receive path, the
 * send engine, the terminal view, the status bar and the tool windows. Bytes from the port go
 * through the receive path into the terminal model, and completed lines go on to the capture file;
 * typed characters go through the send engine to the port. Actions are created once under object
 * names, and menus, toolbar buttons and state changes find them by these names, so the actions
 * must exist before anything that looks them up. The first show event reads the history and loads
 * a project, and closing stops the capture, asks about saving and then releases the port.
 * Simulation mode is kept in the send engine and shuts off what needs a board.
 */
#include "main/ui/TFmMain.h"

#include "main/ui/QtText.h"

#include "board/BoardTexts.h"
#include "board/Connection.h"
#include "convert/ui/TFmFormatConvertor.h"
#include "firmware/ui/TFmXmodem.h"
#include "firmware/ui/TFmXmodemReceive.h"
#include "gamma/GammaFiles.h"
#include "gamma/ui/TFmGamma.h"
#include "main/MainTexts.h"
#include "main/ui/ControlBar.h"
#include "main/ui/MainStatusBar.h"
#include "main/ui/RecordWrites.h"
#include "main/ui/TFmTextViewer.h"
#include "main/ui/TerminalView.h"
#include "main/ui/ToolIcons.h"
#include "merge/ui/TFmHexMerge.h"
#include "panels/PanelTexts.h"
#include "panels/ui/TFmCustom.h"
#include "platform/ChildTeardown.h"
#include "platform/DialogPrompts.h"
#include "platform/Launcher.h"
#include "platform/ProgramFolders.h"
#include "platform/SerialPortAdapter.h"
#include "project/ProjectTexts.h"
#include "project/ui/TFmSetup.h"
#include "regtable/ui/TFmRegisterTableNew.h"
#include "script/ui/TFmSendText.h"
#include "watch/WatchTexts.h"
#include "watch/ui/TFmWatch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusTipEvent>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zu {

namespace {

// Ends in a slash, because other code forms paths by appending to the folder directly: "/usr/bin"
// becomes "/usr/bin/".
QString defaultProgramFolder() {
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}

// Shown as plain text by showRevisionNote, so the line breaks and indents here are the layout the
// user sees.
const char* kRevisionHistory =
    "ZU_Zidurire revision history\n"
    "\n"
    "2.89a\n"
    "  - Terminal renders received text in frames; long bursts stay smooth.\n"
    "  - Control bytes from the board are shown as visible symbols.\n"
    "  - Projects are saved through a temporary file, never half-written.\n"
    "  - The port is closed when the board hangs up; nothing spins.\n"
    "  - Board emulator for trying the tool without hardware.\n"
    "\n"
    "2.88\n"
    "  - Send engine: the prompt wait counts silence, not total time.\n"
    "  - Read-back lines of every register touched fill the reply ring.\n";

} // namespace

// The order of construction matters throughout: the receive path comes before the engine that
// takes it, both come before the context, and the context comes before the windows built on it.
// Prompts and port come from the options when given and are otherwise created and owned here.
TFmMain::TFmMain(Options options) : m_options(std::move(options)) {
    setObjectName("FmMain");
    m_programFolder =
        m_options.programFolder.isEmpty() ? defaultProgramFolder() : m_options.programFolder;
    if (!m_programFolder.endsWith('/'))
        m_programFolder += '/';
    // A folder given by the caller is used as it is; the program's own folder
    // may be read-only once installed.
    m_dataFolder = m_options.programFolder.isEmpty() ? ProgramDataFolder() : m_programFolder;
    // Built on the data folder and not the program folder, so the default project location follows
    // the choice made just above.
    m_state = InitialProjectState(toStd(m_dataFolder));

    if (m_options.prompts) {
        m_prompts = m_options.prompts;
    } else {
        m_ownPrompts = std::make_unique<DialogPrompts>(this);
        m_prompts = m_ownPrompts.get();
    }
    if (m_options.port) {
        m_port = m_options.port;
    } else {
        m_ownPort = std::make_unique<SerialPortAdapter>();
        m_port = m_ownPort.get();
    }
    m_port->setPortName(m_project.link.Port);
    m_port->setBaudIndex(BaudIndexFor(m_project.link.ConnectType, m_project.link.BaudRate));

    m_rx = std::make_unique<ReceivePath>(m_terminal, m_ring, *m_prompts);
    m_engine = std::make_unique<SendEngine>(*m_port, m_pump, *m_prompts, *m_rx, m_project.link);
    // The engine can ask for a flush and a redraw through these two hooks. The lambdas hold only
    // this and read m_term when called, so they may be set before the terminal view exists, but
    // must not run before then.
    m_engine->flushAction = [this] { TBtnFlushClick(); };
    m_engine->renderTerminal = [this] {
        m_term->renderAll();
        // repaint draws at once, where update would wait for the event loop; text is therefore
        // visible even while the engine is busy in a long send.
        m_term->viewport()->repaint();
    };
    m_context.reset(new AppContext{*m_engine, *m_rx, m_ring, m_terminal, *m_port, m_pump,
                                   *m_prompts, m_project, m_state, m_simImage, m_project.link,
                                   static_cast<IAppActions&>(*this)});
    // The only source of lines for the capture file; the handler itself decides whether a capture
    // is running.
    m_rx->onLineCompleted = [this](std::string_view line) { onLineCompleted(line); };

    // These handlers use the status bar and the actions, which are created further down, so the
    // port must not be opened before the constructor has finished with them.
    PortEvents events;
    events.afterOpen = [this] { ComPort1AfterOpen(); };
    events.beforeClose = [this] { ComPort1BeforeClose(); };
    events.rxChar = [this] { ComPort1RxChar(); };
    // Whatever opened the port (Connect, a key, a command, a project load),
    // the status bar names the port and what happened.
    events.openFailed = [this] {
        m_status->setPortNote(
            fromStd(PortOpenFailedText(m_port->portName(), m_port->errorString())));
    };
    events.lost = [this] { m_status->setPortNote(fromStd(PortLostText(m_port->portName()))); };
    m_port->setEvents(std::move(events));

    m_font = QFont("Courier New");
    m_font.setStyleHint(QFont::Monospace);
    // The size is set in pixels, so the font has no point size of its own; fontForDialog converts
    // it for the font dialog.
    m_font.setPixelSize(12);
    m_font.setStyleName(RegularStyleName(QFontInfo(m_font).family()));

    m_term = new TerminalView(m_terminal, this);
    setCentralWidget(m_term);
    connect(m_term, &TerminalView::keyChar, this, [this](char c) { RichEditTermKeyPress(c); });
    // Line mode of the receive path follows the focus of the terminal: on while the pane has it,
    // off when it leaves. RichEditTermKeyPress also turns it on after each character sent.
    connect(m_term, &TerminalView::focusEntered, this, [this] {
        m_rx->setLineMode(true);
        applyFont(m_font);
    });
    connect(m_term, &TerminalView::focusLeft, this, [this] { m_rx->setLineMode(false); });

    m_status = new MainStatusBar(this);
    setStatusBar(m_status);
    m_status->setPanelText(0, texts::kRs232);
    m_status->setPanelText(1, texts::kDisconnected);
    m_status->setPanelText(2, "COM1: 115200-8-N-1  None");
    m_status->setPanelText(3, "");
    // These lists only set the widths; the text shown stays as it is. A panel takes its longest
    // entry plus frame, margin and 8 pixels, but not less than its minimum. In panel 0 with
    // minimum 60, a longest text of 70 pixels with a 1 pixel frame and no margin gives 70 + 2 + 8
    // = 80.
    m_status->setPanelTexts(0, {texts::kRs232, texts::kI2c, texts::kSimulation});
    m_status->setPanelTexts(1, {texts::kConnected, texts::kDisconnected, "-"});
    m_status->setPanelTexts(2, {"COM1: 115200-8-N-1  None"});
    m_status->setPanelTexts(
        3, {fromStd(capturetext::kPanelCapturing), fromStd(capturetext::kPanelPaused),
            fromStd(capturetext::kStoppedDiskFull), fromStd(capturetext::kStoppedWriteError)});
    connect(m_status, &MainStatusBar::panelDoubleClicked, this,
            [this](int x) { StatusBar1DblClick(x); });

    // The hint bar takes the status bar's place while a "$" hint is shown.
    m_hintBar = new QLabel(this);
    m_hintBar->setObjectName("StatusBarHint");
    QFont hintFont("Courier New");
    hintFont.setStyleHint(QFont::Monospace);
    hintFont.setPixelSize(11);
    m_hintBar->setFont(hintFont);
    // Hidden until event() receives a hint that begins with "$"; it then hides the panels and the
    // port note while this label is visible.
    m_hintBar->hide();
    // First in the bar, so the hint starts at its left edge.
    m_status->insertWidget(0, m_hintBar, 1);

    // Menus and toolbar look the actions up by name, so the actions come first. RecordWrites needs
    // the Transfer menu and the toolbar, and the control bar needs the Window menu and the
    // toolbar. RecordWrites runs before the control bar, so its button stands left of the
    // project's buttons.
    buildActions();
    buildMenus();
    buildToolBar();
    m_recordWrites =
        new RecordWrites(*m_context, *this, *findChild<QMenu*>("Transfer1"), *m_toolBar, this);
    buildControlBar();

    // Windows that live as long as the program.
    m_sendText = new TFmSendText(*m_context, this);
    m_setup = new TFmSetup(*m_context, this);
    // The setup dialog acts on this window through these two callbacks. The second shows the
    // status for a connection type the dialog names, without changing the project here.
    m_setup->setSimulationMode = [this](bool on) { setSimulationMode(on); };
    m_setup->showPortStatusFor = [this](int type) { ShowPortStatus(type); };
    m_convertor = new TFmFormatConvertor(*m_context, this);
    m_gamma = new gamma::TFmGamma(*m_context, this);
    m_hexMerge = new TFmHexMerge(*m_context, this);
    // Takes the merge window by reference, so that one has to be created first.
    m_xmodem = new TFmXmodem(*m_context, *m_hexMerge, this);
    m_textViewer = new TFmTextViewer(this);
    m_xmodemReceive = new TFmXmodemReceive(*m_context, this);
    m_watch = new TFmWatch(*m_context, this);

    applyFont(m_font);
    resize(1024, 640);
    setWindowTitle(texts::kApplicationTitle);
}

// Runs in an order that keeps callbacks from reaching objects already gone. m_closing is set
// first, because ShowPortStatus and ComPort1BeforeClose return early on it.
TFmMain::~TFmMain() {
    m_closing = true;
    // The register table is a window of its own that uses our context.
    delete m_regTable;
    // Cleared so that nothing called during the rest of the teardown, such as the control bar's
    // tableValues hook, reads a deleted table.
    m_regTable = nullptr;
    // The handlers are removed before the port is closed, so closing it here calls nothing in this
    // window.
    m_port->setEvents({});
    if (m_port->isOpen())
        m_port->close();
    // The terminal's focus handlers use the receive path.
    DeleteChildWidgetsNow(this);
}

QString TFmMain::titleText() const {
    return QString(texts::kTitlePrefix) + texts::kVersion;
}

// Asks the view for a later redraw. The engine's own renderTerminal hook is the one that draws at
// once.
void TFmMain::renderTerminal() {
    m_term->scheduleRender();
}

// Opens the watch window and brings it to the front before adding, so the user sees the new item
// appear.
void TFmMain::watchItem(const WatchItem& item) {
    RegisterWatch1Click();
    m_watch->addItem(item);
}

// Reads the check mark of the menu item, which is the only place this setting is kept; a missing
// action counts as off.
bool TFmMain::debugRizazevo() const {
    QAction* a = action("DebugRizazevo");
    return a && a->isChecked();
}

// Changes the mode and everything that shows it. The flag is set first, because ShowPortStatus
// further down reads the mode again to choose its texts.
void TFmMain::setSimulationMode(bool on) {
    m_engine->simulationMode = on;
    // What needs the board cannot act in Simulation Mode: disabled, with
    // the reason as its hint, rather than a button that does nothing.
    struct NeedsBoard {
        const char* action;
        const char* button; // nullptr: menu only
        const char* hint;
    };
    const NeedsBoard needsBoard[] = {
        {"RegisterTable1", "TBtnRegisterTable", "Register Table"},
        {"TBtnGamma", "TBtnGamma", "Gamma"},
        {"FirmwareUpgrade1", "TBtnXmodem", "MCU F/W Update"},
        {"FileReceive1", nullptr, "File Receive (Xmodem)"},
    };
    for (const NeedsBoard& n : needsBoard) {
        QAction* a = action(n.action);
        // The toolbar button is not touched here: buildToolBar connected it to the action's
        // changed signal, so it is enabled and disabled along with the action.
        a->setEnabled(!on);
        // An empty tool tip makes Qt fall back to one made from the action's text, which restores
        // the normal hint.
        a->setToolTip(on ? texts::kNeedsBoardHint : QString());
        if (!n.button)
            continue;
        // The button keeps a hint of its own and does not take over the action's, so it is set
        // separately. In simulation the reason goes on a second line, under "Gamma" for example;
        // otherwise the plain hint comes back.
        if (auto* b = m_toolBar->findChild<QToolButton*>(n.button))
            b->setToolTip(on ? QString(n.hint) + "\n" + texts::kNeedsBoardHint : n.hint);
    }
    ShowPortStatus();
    // The title is program name and version, then either the simulation caption or " - ", then the
    // project name.
    setWindowTitle(titleText() + (on ? texts::kSimulationCaption : " - ") + fromStd(m_state.name));
}

// Finds an action by object name and gives null for an unknown one. Most callers use the result
// without a test, so a name changed in buildActions has to be changed in each place that looks it
// up. A toolbar button may have the same name as its action, as with "TBtnConnect", because the
// search goes by type as well.
QAction* TFmMain::action(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

// ---- actions, menus, toolbar ------------------------------------------------

void TFmMain::buildActions() {
    // Creates an action as a child of the window, which is what lets action() find it later, and
    // returns it for further settings. The slot may take the checked state or nothing, since Qt
    // drops arguments a slot does not accept.
    auto make = [this](const char* name, const QString& text, auto slot) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    make("TBtnConnect", "&Connect", [this] { TBtnConnectClick(); });
    make("TBtnDisconnect", "&Disconnect", [this] { TBtnDisconnectClick(); })->setEnabled(false);
    make("NewProject1", "New Project", [this] { NewProject1Click(); });
    make("OpenProject1", "Open Project...", [this] { OpenProject1Click(); });
    make("SaveProject1", "Save Project", [this] { SaveProject1Click(); });
    make("SaveProjectAs1", "Save Project &As...", [this] { SaveProjectAs1Click(); });
    make("Setup1", "&Setup", [this] { Setup1Click(); });
    make("Exit1", "E&xit", [this] { close(); });

    make("Font1", "&Font", [this] { chooseFont(); });
    auto* wrap = make("WordWrap1", "Word Wrap", [this](bool on) {
        m_term->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    });
    wrap->setCheckable(true);
    // setChecked emits toggled but not triggered, so the slot above does not run here and the view
    // keeps the wrap mode it was created with.
    wrap->setChecked(true);
    make("ShowRizazevo1", "Show Rizazevo", [this] {
        show();
        // Only the minimized bit is cleared, so a window that was maximized before comes back
        // maximized. The watch window and the register table are raised in the same way.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        raise();
        activateWindow();
    })->setShortcut(QKeySequence(Qt::Key_F8));
    // The slot is empty because nothing happens on the click; debugRizazevo reads the check mark
    // when it is needed.
    make("DebugRizazevo", "Debug Rizazevo", [] {})->setCheckable(true);

    make("TBtnFlush", "Flush buffer", [this] { TBtnFlushClick(); });
    make("SendTextFile1", "Send &Text File", [this] {
        SendTextFile1Click();
    })->setShortcut(QKeySequence(Qt::Key_F10));
    make("FirmwareUpgrade1", "&Firmware Upgrade", [this] {
        TBtnXmodemClick();
    })->setShortcut(QKeySequence(Qt::Key_F12));
    make("FileReceive1", "File Receive (Xmodem)", [this] {
        // Tested here as well as by the disabled action, so the dialog stays closed in simulation
        // even if the slot is reached in some other way.
        if (!simulationMode())
            m_xmodemReceive->exec();
    })->setShortcut(QKeySequence(Qt::Key_F11));
    make("Start1", "&Start", [this] { Start1Click(); });
    make("Pause1", "P&ause", [this] { Pause1Click(); })->setEnabled(false);
    make("Resume1", "&Resume", [this] { Resume1Click(); })->setEnabled(false);
    make("Stop1", "Sto&p", [this] { Stop1Click(); })->setEnabled(false);
    // Chosen before Start: each captured line begins with the local time.
    make("CaptureTimeStamp1", "&Time Stamp Lines", [] {})->setCheckable(true);

    make("RegisterTable1", "Register Table", [this] { RegisterTable1Click(); });
    make("RegisterWatch1", texts::kWatchMenuItem, [this] { RegisterWatch1Click(); });
    make("TBtnGamma", "Gamma", [this] {
        if (!simulationMode())
            m_gamma->ShowGamma();
    });

    make("QMZorbel1", "QM_Zorbel", [this] { QMZorbel1Click(); });
    make("Calculator1", "Calculator", [] {
        LaunchCalculator();
    })->setShortcut(QKeySequence(Qt::Key_F9));
    make("DownloadFirmware1", "Download <-> Firmware",
         [this] { m_convertor->execFor(ConvertorMode::TextAndC); });
    make("TableDownload1", "Table -> Download",
         [this] { m_convertor->execFor(ConvertorMode::Table); });

    make("About1", "&About ZU_Zidurire", [this] { showAbout(); });
    make("RevisionNote1", "Revision Note", [this] { showRevisionNote(); });
    make("Help1", "Help", [this] { Help1Click(); });

    // Shortcuts work anywhere in the main window, also with the pane focused.
    for (QAction* a : findChildren<QAction*>())
        a->setShortcutContext(Qt::WindowShortcut);
}

void TFmMain::buildMenus() {
    QMenuBar* bar = menuBar();
    m_fileMenu = bar->addMenu("&File");
    m_fileMenu->setObjectName("File1");
    for (const char* n : {"NewProject1", "OpenProject1", "SaveProject1", "SaveProjectAs1"})
        m_fileMenu->addAction(action(n));
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(action("Setup1"));
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(action("TBtnConnect"));
    m_fileMenu->addAction(action("TBtnDisconnect"));
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(action("Exit1"));
    m_fileMenu->addSeparator();
    // Counts the entries up to and including the last separator, here 8 actions and 4 separators,
    // so 12. Whatever is appended to the menu afterwards begins at that index, so a fixed item
    // must be added above this line.
    m_fixedFileItems = int(m_fileMenu->actions().size());

    QMenu* view = bar->addMenu("&View");
    view->setObjectName("View1");
    for (const char* n : {"Font1", "WordWrap1", "ShowRizazevo1", "DebugRizazevo"})
        view->addAction(action(n));

    QMenu* transfer = bar->addMenu("&Transfer");
    transfer->setObjectName("Transfer1");
    transfer->addAction(action("SendTextFile1"));
    transfer->addAction(action("FirmwareUpgrade1"));
    transfer->addAction(action("FileReceive1"));
    QMenu* capture = transfer->addMenu("&Capture");
    capture->setObjectName("Capture1");
    for (const char* n : {"Start1", "Pause1", "Resume1", "Stop1"})
        capture->addAction(action(n));
    capture->addSeparator();
    capture->addAction(action("CaptureTimeStamp1"));

    QMenu* window = bar->addMenu("Window");
    window->setObjectName("Window1");
    // Hints of items disabled in Simulation Mode say why.
    transfer->setToolTipsVisible(true);
    window->setToolTipsVisible(true);
    window->addAction(action("RegisterTable1"));
    window->addAction(action("RegisterWatch1"));
    window->addSeparator();

    QMenu* tool = bar->addMenu("Tool");
    tool->setObjectName("Tool1");
    for (const char* n : {"QMZorbel1", "Calculator1", "DownloadFirmware1", "TableDownload1"})
        tool->addAction(action(n));

    QMenu* help = bar->addMenu("&Help");
    help->setObjectName("Help2");
    for (const char* n : {"About1", "RevisionNote1", "Help1"})
        help->addAction(action(n));
}

// Builds the fixed buttons from a table. Record Writes and the project's own control buttons are
// added to the same toolbar afterwards, so these stay at its start.
void TFmMain::buildToolBar() {
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName("ToolBar1");
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(24, 24));
    m_toolBar->setContentsMargins(8, 0, 0, 0);
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    struct Button {
        const char* name;
        const char* hint;
        const char* action;
        ToolIcon icon;
    };
    // A row with a null name is a separator, and its icon value is not used. Buttons stand in the
    // order of the rows.
    const Button buttons[] = {
        {"TBtnConnect", "Connect", "TBtnConnect", ToolIcon::Connect},
        {"TBtnDisconnect", "Disconnect", "TBtnDisconnect", ToolIcon::Disconnect},
        {nullptr, nullptr, nullptr, ToolIcon::Connect},
        {"TBtnOpenProject", "Open Project", "OpenProject1", ToolIcon::OpenProject},
        {"TBtnSetup", "Setup", "Setup1", ToolIcon::Setup},
        {nullptr, nullptr, nullptr, ToolIcon::Connect},
        {"TBtnFlush", "Flush buffer", "TBtnFlush", ToolIcon::Flush},
        {"TBtnSendText", "Send Text File", "SendTextFile1", ToolIcon::SendText},
        {"TBtnXmodem", "MCU F/W Update", "FirmwareUpgrade1", ToolIcon::Xmodem},
        {"TBtnRegisterTable", "Register Table", "RegisterTable1", ToolIcon::RegisterTable},
        {nullptr, nullptr, nullptr, ToolIcon::Connect},
        {"TBtnGamma", "Gamma", "TBtnGamma", ToolIcon::Gamma},
    };
    for (const Button& b : buttons) {
        if (!b.name) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* a = action(b.action);
        auto* button = new QToolButton(m_toolBar);
        // The name is also how setSimulationMode finds the button to change its hint.
        button->setObjectName(b.name);
        button->setAutoRaise(true);
        button->setIcon(MakeToolIcon(b.icon));
        button->setToolTip(b.hint);
        button->setStatusTip(b.hint);
        // The button follows its action's enabled state but keeps its hint.
        connect(button, &QToolButton::clicked, a, &QAction::trigger);
        // The initial state is copied by hand, since changed reports later changes only.
        // Disconnect is already disabled when the toolbar is built and would otherwise look
        // usable.
        button->setEnabled(a->isEnabled());
        connect(a, &QAction::changed, button, [button, a] { button->setEnabled(a->isEnabled()); });
        m_toolBar->addWidget(button);
    }
}

void TFmMain::buildControlBar() {
    ControlBar::Hooks hooks;
    hooks.tableValues = [this]() -> const RegisterValues* {
        // Null tells the control bar that no register table is open. The pointer refers to data
        // inside the table, so it must not be kept beyond the table's life.
        return m_regTable ? &m_regTable->values() : nullptr;
    };
    hooks.showText = [this](const std::vector<std::string>& lines, const QString& caption) {
        // The viewer is one shared window, also used by the help, so its old lines are removed and
        // the caption and button panel are set on each use.
        m_textViewer->clear();
        for (const std::string& l : lines)
            m_textViewer->addLine(fromStd(l));
        m_textViewer->setWindowTitle(caption);
        // A macro is shown with the viewer's buttons; saved registers without.
        m_textViewer->setButtonPanelVisible(caption == "Macro");
        m_textViewer->exec();
    };
    hooks.closeRegisterTable = [this] { closeRegisterTable(); };
    // Copies the reordered or edited list into the project and marks it as changed. It reads
    // m_controlBar, which is assigned only after the constructor below returns, so the bar must
    // not report a change while it is being built.
    hooks.changed = [this] {
        m_project.toolbar = m_controlBar->list().projectEntries();
        m_state.projectChanged = true;
    };
    // The project's watched components come back with their panel.
    hooks.panelOpened = [this](TFmCustom& panel) {
        // The watch window is created after the control bar, and a panel may have no engine, so
        // both are tested before use.
        if (m_watch && panel.engine())
            m_watch->panelOpened(panel.configPath(), *panel.engine());
    };
    m_controlBar = new ControlBar(*m_context, this, m_toolBar, findChild<QMenu*>("Window1"),
                                  m_programFolder, std::move(hooks));
}

// ---- connection -------------------------------------------------------------

void TFmMain::applyStoredPort() {
    m_port->setPortName(m_project.link.Port);
    m_port->setBaudIndex(BaudIndexFor(m_project.link.ConnectType, m_project.link.BaudRate));
}

// Opens the port with the project's stored settings, so a port name or rate set on the port object
// in the meantime is overwritten. An open port is left as it is.
void TFmMain::TBtnConnectClick() {
    if (m_port->isOpen())
        return;
    applyStoredPort();
    // The message names the stored port and the port's own error text. The openFailed event puts a
    // similar note in the status bar.
    if (!m_port->open())
        m_prompts->message(PortOpenFailedText(m_project.link.Port, m_port->errorString()));
}

void TFmMain::TBtnDisconnectClick() {
    if (m_port->isOpen())
        m_port->close();
}

// Clears the note of an earlier failure or loss, then brings the panels and the connect actions in
// line with an open port, whoever opened it.
void TFmMain::ComPort1AfterOpen() {
    m_status->setPortNote({});
    m_status->setPanelText(1, texts::kConnected);
    ShowPortStatus();
    action("TBtnConnect")->setEnabled(false);
    action("TBtnDisconnect")->setEnabled(true);
}

void TFmMain::ComPort1BeforeClose() {
    // At shut-down the display is left alone, since the window is about to go.
    if (m_closing)
        return;
    // The state text is written directly and not through ShowPortStatus, which asks the port
    // whether it is open, because this runs before the close.
    m_status->setPanelText(1, texts::kDisconnected);
    action("TBtnConnect")->setEnabled(true);
    action("TBtnDisconnect")->setEnabled(false);
}

// The data goes into the model first and the view is only scheduled to redraw, so a burst of many
// small reads does not cost a full redraw for each.
void TFmMain::ComPort1RxChar() {
    m_rx->ComPort1RxChar(*m_port);
    m_term->scheduleRender();
}

// A negative type means the type stored in the project; any other value is shown in its place,
// which lets the setup dialog show a type before it is stored. Name, rate and format come from the
// port itself.
void TFmMain::ShowPortStatus(int connectType) {
    // While closing, the last state stays until the window is gone.
    if (m_closing)
        return;
    const PortStatusTexts t = PortStatus(simulationMode(), m_port->isOpen(),
                                         connectType < 0 ? m_project.link.ConnectType : connectType,
                                         m_port->portName(), m_port->baudIndex(), m_port->format());
    m_status->setPanelText(0, fromStd(t.type));
    m_status->setPanelText(1, fromStd(t.state));
    m_status->setPanelText(2, fromStd(t.settings));
}

// Finds the panel from the x position alone, since the labels let mouse events through to the bar.
// If panels 0, 1 and 2 end at 60, 140 and 290, then 59 switches the connection type, 60 to 140
// connects or disconnects, 141 to 289 opens the port settings, and 291 upwards, port note
// included, controls the capture.
void TFmMain::StatusBar1DblClick(int x) {
    if (simulationMode())
        return;
    if (x < m_status->panelEnd(0)) {
        m_setup->switchConnectType();
    } else if (x <= m_status->panelEnd(1)) {
        // The Connect action's enabled state serves as the sign of a closed port, as the open and
        // close handlers keep the two together.
        if (action("TBtnConnect")->isEnabled())
            TBtnConnectClick();
        else
            TBtnDisconnectClick();
    } else if (x < m_status->panelEnd(2)) {
        m_setup->changePortSettings();
    } else if (x > m_status->panelEnd(2)) {
        // Capture control cycles: start, pause, resume.
        if (!m_capture.fileOpen())
            Start1Click();
        else if (m_capture.state() == CaptureState::Paused)
            Resume1Click();
        else
            Pause1Click();
    }
}

// ---- terminal ---------------------------------------------------------------

void TFmMain::RichEditTermKeyPress(char c) {
    if (simulationMode())
        return;
    if (m_port->isOpen()) {
        m_engine->SendRaw(std::string_view(&c, 1));
        m_rx->setLineMode(true);
        return;
    }
    // Closed: connect, and the character stays in the pane unsent, marked
    // so, since the board never got it.
    TBtnConnectClick();
    // Enter only ends the line, and backspace is dropped because there is nothing on the board to
    // erase.
    if (c == '\r') {
        m_terminal.newLine();
        m_term->scheduleRender();
    } else if (c != '\b') {
        m_terminal.appendText(std::string_view(&c, 1));
        // Drawn at once and not scheduled, because markNotSent works on the last character in the
        // view and the new one has to be there already.
        m_term->renderAll();
        m_term->markNotSent(1);
    }
}

// Empties the pane first, then sends an escape byte, so what the board answers lands in a clean
// terminal. The Debug Rizazevo setting turns the whole step off, also when the engine calls it
// through flushAction.
void TFmMain::TBtnFlushClick() {
    if (debugRizazevo())
        return;
    m_terminal.clearAll();
    m_term->renderAll();
    m_engine->SendRaw("\x1b");
    // Gives the board 50 ms to react before the caller goes on.
    m_pump.sleepMs(50);
    // Resets the emptied pane to the chosen font.
    applyFont(m_font);
}

// The one place where the font is changed, so m_font and the view stay the same; fontForDialog and
// the flush rely on m_font being current.
void TFmMain::applyFont(const QFont& font) {
    m_font = font;
    m_term->setFont(font);
}

// Builds a font in terms the dialog can show. m_font was set in pixels and would report -1 as its
// point size, while QFontInfo gives the size of the font really in use: 12 pixels are 9 points at
// 96 dpi. The regular style is named when the font in use reports none.
QFont TFmMain::fontForDialog() const {
    const QFontInfo shown(m_font);
    QFont font(shown.family());
    font.setStyleName(shown.styleName().isEmpty() ? RegularStyleName(shown.family())
                                                  : shown.styleName());
    font.setPointSizeF(shown.pointSizeF());
    return font;
}

void TFmMain::chooseFont() {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, fontForDialog(), this, "Font");
    if (ok) {
        m_fontAdjusted = false; // the user's choice is stored as chosen
        applyFont(font);
    }
}

// ---- outside programs and help -----------------------------------------------

void TFmMain::QMZorbel1Click() {
    QString config;
    // With the editor present no file is asked for, and an empty configuration name is passed on.
    if (!QFileInfo(PanelEditorPath(m_programFolder)).isFile()) {
        // No panel editor here: the chosen configuration file opens in the
        // desktop's text editor instead.
        FileChoice choice;
        choice.title = texts::kEditConfigTitle;
        choice.filter = panels::kConfigFilter;
        choice.directory = m_state.folder;
        const std::optional<std::string> file = m_prompts->chooseOpenFile(choice);
        if (!file)
            return;
        config = fromStd(*file);
    }
    // An empty result means success; any other text is the reason and is shown to the user.
    const QString why = EditPanelConfiguration(m_programFolder, config);
    if (!why.isEmpty())
        m_prompts->message(toStd(why));
}

QStringList TFmMain::userGuideCandidates() const {
    // Installed: <prefix>/bin/ and <prefix>/share/doc/zu-zidurire/; a build
    // tree sits inside the sources; a portable copy keeps it beside itself.
    return {m_programFolder + "../share/doc/zu-zidurire/README.md", m_programFolder + "README.md",
            m_programFolder + "../README.md"};
}

// Shows the first guide that can be opened, in the order of userGuideCandidates. If none can, the
// message lists each place that was tried.
void TFmMain::Help1Click() {
    for (const QString& candidate : userGuideCandidates()) {
        QFile file(candidate);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        m_textViewer->clear();
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        // Splitting at line feeds leaves a carriage return at the end of each line in a file with
        // Windows line ends; it is removed here.
        for (const QString& line : lines)
            m_textViewer->addLine(QString(line).remove('\r'));
        m_textViewer->setWindowTitle(texts::kHelpCaption);
        m_textViewer->setButtonPanelVisible(true);
        // Adding lines may leave the cursor at the end, so the guide is set back to its first
        // line.
        m_textViewer->memo()->moveCursor(QTextCursor::Start);
        // Wide enough for the guide's 80-column lines; never made smaller.
        const QFontMetrics fm(m_textViewer->memo()->font());
        // Room for 84 characters plus 40 pixels for frame and scroll bar: with characters 8 pixels
        // wide that is 84 * 8 + 40 = 712. A window the user made larger keeps its size.
        m_textViewer->resize(
            std::max(m_textViewer->width(), fm.horizontalAdvance(QString(84, 'x')) + 40),
            std::max(m_textViewer->height(), fm.lineSpacing() * 36));
        m_textViewer->exec();
        return;
    }
    // The paths contain "..", so they are cleaned for reading; "/opt/zu/bin/../README.md" is shown
    // as "/opt/zu/README.md".
    QStringList where;
    for (const QString& candidate : userGuideCandidates())
        where << QDir::cleanPath(candidate);
    m_prompts->message(toStd(texts::kHelpMissing + where.join("\n")));
}

// ---- hints ------------------------------------------------------------------

bool TFmMain::event(QEvent* e) {
    // Only "$" hints take the status bar's place (in the hint bar); for any
    // other hint the normal status bar stays, and the hint is a tooltip.
    if (e->type() == QEvent::StatusTip) {
        // Qt sends an empty tip when the pointer leaves an item. It does not begin with "$", so
        // the branch below puts the normal panels back.
        const QString tip = static_cast<QStatusTipEvent*>(e)->tip();
        const bool hint = tip.startsWith('$');
        if (hint)
            m_hintBar->setText(tip.mid(1).left(100));
        m_hintBar->setVisible(hint);
        // Found by the object names that MainStatusBar gives its labels; the results are used
        // without a test, so the names have to agree in both files.
        for (int i = 0; i < 4; ++i)
            m_status->findChild<QLabel*>(QString("StatusPanel%1").arg(i))->setVisible(!hint);
        m_status->findChild<QLabel*>("StatusPortNote")->setVisible(!hint);
        // The event ends here. Passed on, QMainWindow would show the tip as a temporary message in
        // the status bar.
        return true;
    }
    return QMainWindow::event(e);
}

// ---- about ------------------------------------------------------------------

void TFmMain::showAbout() {
    // Built on first use and kept as a child of the window, so later calls only show it again.
    if (!m_about) {
        m_about = new QDialog(this);
        m_about->setObjectName("FmAbout");
        m_about->setWindowTitle("About");
        auto* layout = new QVBoxLayout(m_about);
        auto* icon = new QLabel(m_about);
        // The program's own icon when the application has one.
        const QIcon appIcon = QApplication::windowIcon();
        icon->setPixmap(
            (appIcon.isNull() ? MakeToolIcon(ToolIcon::RegisterTable) : appIcon).pixmap(48, 48));
        icon->setAlignment(Qt::AlignCenter);
        layout->addWidget(icon);
        auto* name = new QLabel("<b>ZU_Zidurire</b><br>" + QString(texts::kApplicationTitle) +
                                    "<br>Bench tool for QM70xx evaluation boards",
                                m_about);
        name->setAlignment(Qt::AlignCenter);
        layout->addWidget(name);
        auto* version = new QLabel(QString("Revision ") + texts::kVersion + " (" +
                                       fromStd(gamma::BuildDate()) + ")",
                                   m_about);
        version->setObjectName("LabelVersion");
        version->setAlignment(Qt::AlignCenter);
        layout->addWidget(version);
        // A QLabel takes this text as HTML because of the line break tag, so the path is escaped;
        // a folder name with "&" or "<" would otherwise be shown wrongly. The text can be selected
        // so the path can be copied.
        auto* settings = new QLabel(
            "Settings file:<br>" + fromStd(SettingsFilePath(toStd(m_dataFolder))).toHtmlEscaped(),
            m_about);
        settings->setObjectName("LabelSettingsFile");
        settings->setAlignment(Qt::AlignCenter);
        settings->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(settings);
        auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, m_about);
        connect(ok, &QDialogButtonBox::accepted, m_about, &QDialog::accept);
        layout->addWidget(ok);
    }
    m_about->exec();
}

void TFmMain::showRevisionNote() {
    // Created once like the About dialog, since its text is constant.
    if (!m_revisionNote) {
        m_revisionNote = new QDialog(this);
        m_revisionNote->setObjectName("FmRevisionNote");
        m_revisionNote->setWindowTitle("Revision Note");
        m_revisionNote->resize(520, 380);
        auto* layout = new QVBoxLayout(m_revisionNote);
        auto* text = new QPlainTextEdit(m_revisionNote);
        text->setReadOnly(true);
        text->setPlainText(kRevisionHistory);
        layout->addWidget(text);
    }
    m_revisionNote->exec(); // ESC closes it
}

// ---- start-up and shut-down -------------------------------------------------

void TFmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_started)
        startUp();
}

void TFmMain::startUp() {
    if (m_started)
        return;
    // Set before anything else, so a further show event during loading, for example from a
    // dialog's event loop, does not start a second run.
    m_started = true;
    setWindowTitle(titleText());

    // The settings file is read also when a project is given on the command
    // line (as opening a .qm file from the file manager does): the project
    // then goes on top of the history by the usual move rules, instead of the
    // history being replaced by that one project at shut-down.
    m_history.Read(SettingsFilePath(toStd(m_dataFolder)));
    rebuildHistoryMenu();
    std::string candidate;
    // Only the first argument counts, and only if it is an existing file. It is made absolute so
    // that it stays valid if the current folder changes. A wrong argument falls back to the newest
    // project in the history.
    if (!m_options.arguments.isEmpty()) {
        const QFileInfo arg(m_options.arguments.first());
        if (arg.exists() && arg.isFile())
            candidate = toStd(arg.absoluteFilePath());
    }
    if (candidate.empty() && m_history.count() > 0)
        candidate = m_history.path(0);
    m_rx->currentDevice = 0;
    m_ring.setWritePos(0);
    applyFont(m_font);

    // The placeholder path of a project never saved may stand in the history, and there is no file
    // to load for it.
    if (!candidate.empty() && candidate != kUnsavedProjectPath) {
        if (!QFileInfo::exists(fromStd(candidate))) {
            // A project that is gone is written back where it was by Save Project.
            m_state.path = candidate;
        } else if (LoadProject(fromStd(candidate))) {
            // As after Open Project: the flush brings the board's prompt.
            if (m_port->isOpen())
                TBtnFlushClick();
        }
        // A file that did not load never becomes the save target: the
        // project path stays the start-up default.
    }
    // Focus goes to the terminal last, so the user can type at once; gaining it also turns line
    // mode on.
    m_term->setFocus();
}

// The capture is ended first, then the user may still cancel at the save question, which keeps the
// window open with the port and the register table untouched.
void TFmMain::closeEvent(QCloseEvent* event) {
    Stop1Click();
    if (!askSaveProject()) {
        event->ignore();
        return;
    }
    closeRegisterTable();
    // Set only after the last point where closing can be cancelled. From here on the port handlers
    // leave the status display alone, which the close below depends on.
    m_closing = true;
    // A settings file that cannot be written is not worth a message.
    m_history.Write(SettingsFilePath(toStd(m_dataFolder)));
    m_port->close();
    event->accept();
}

// ---- register table and scripts ---------------------------------------------

void TFmMain::RegisterWatch1Click() {
    m_watch->show();
    m_watch->setWindowState(m_watch->windowState() & ~Qt::WindowMinimized);
    m_watch->raise();
    m_watch->activateWindow();
}

void TFmMain::RegisterTable1Click() {
    if (simulationMode())
        return;
    if (!m_regTable) {
        // A window of its own; it frees itself when closed.
        m_regTable = new TFmRegisterTableNew(*m_context, nullptr);
        // Clearing the pointer makes the next call build a new table and makes the tableValues
        // hook answer null. Without it both would use a window that has freed itself.
        connect(m_regTable, &TFmRegisterTableNew::closed, this, [this] { m_regTable = nullptr; });
        connect(m_regTable, &TFmRegisterTableNew::sendTextFileRequested, this,
                [this] { SendTextFile1Click(); });
    }
    // Also reached when the table is already open, so a second click brings the existing window
    // forward and does not create another.
    m_regTable->show();
    m_regTable->setWindowState(m_regTable->windowState() & ~Qt::WindowMinimized);
    m_regTable->raise();
    m_regTable->activateWindow();
}

// Goes through close and not delete, so the table's own closing steps run and its closed signal
// clears the pointer.
void TFmMain::closeRegisterTable() {
    if (m_regTable)
        m_regTable->close();
}

void TFmMain::TBtnXmodemClick() {
    if (simulationMode())
        return;
    m_xmodem->execUpload();
}

void TFmMain::SendTextFile1Click() {
    m_sendText->exec();
}

// ---- Preference dialog ------------------------------------------------------

void TFmMain::Setup1Click(int tab) {
    m_setup->execOnTab(tab);
    ShowPortStatus();
}

// ---- capture ----------------------------------------------------------------

void TFmMain::onLineCompleted(std::string_view line) {
    if (!m_capture.capturing())
        return;
    // A false result means the line could not be written, so the menu and the panel are drawn
    // again to show the new state. A good write changes nothing visible and skips this.
    if (!m_capture.writeLine(line))
        renderCapture();
}

// Takes the enabled items and the panel text from the capture object, so each capture command has
// only to change the state and call this.
void TFmMain::renderCapture() {
    const CaptureMenu menu = m_capture.menu();
    action("Start1")->setEnabled(menu.start);
    action("Pause1")->setEnabled(menu.pause);
    action("Resume1")->setEnabled(menu.resume);
    action("Stop1")->setEnabled(menu.stop);
    // The time stamp choice is read when a capture starts, so it can be changed only while Start
    // is available.
    action("CaptureTimeStamp1")->setEnabled(menu.start);
    m_status->setPanelText(3, fromStd(m_capture.panelText()));
}

// Asks for the file and, if it exists, whether to append. Yes adds to it, No starts it anew, and
// Cancel at either question leaves the capture as it was.
void TFmMain::Start1Click() {
    FileChoice choice;
    choice.title = std::string(capturetext::kSelectTitle);
    choice.defaultExtension = std::string(capturetext::kDefaultExtension);
    choice.filter = std::string(capturetext::kFilter);
    choice.directory = toStd(QDir::currentPath());
    const std::optional<std::string> name = m_prompts->chooseSaveFile(choice);
    if (!name)
        return;
    CaptureMode mode = CaptureMode::New;
    if (QFileInfo::exists(fromStd(*name))) {
        const Answer a =
            m_prompts->question(std::string(capturetext::kAppendQuestion),
                                std::string(capturetext::kFileExistsCaption), Buttons::YesNoCancel);
        if (a == Answer::Cancel)
            return;
        mode = a == Answer::Yes ? CaptureMode::Append : CaptureMode::New;
    }
    // The draw below is needed whatever Start achieves, as the panel and the menu are taken from
    // the resulting state.
    m_capture.Start(*name, mode, action("CaptureTimeStamp1")->isChecked());
    renderCapture();
}

void TFmMain::Pause1Click() {
    m_capture.Pause();
    renderCapture();
}

void TFmMain::Resume1Click() {
    m_capture.Resume();
    renderCapture();
}

void TFmMain::Stop1Click() {
    // The line still being received has not gone through onLineCompleted, so its text is handed
    // over here and the capture can finish with it. closeEvent calls this too, whether or not a
    // capture is running.
    m_capture.Stop(m_terminal.currentLine());
    renderCapture();
}

} // namespace zu
