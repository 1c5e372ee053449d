/*
 * Connects the send engine to a write recorder and gives the main window the controls for it. The
 * engine's commandSent and rawSent hooks pass each sent text to the recorder, together with its
 * source window and the pump's time, while a recording runs and the call is on the UI thread. The
 * menu actions go through setRecording, saveRecording and discard, and each of these ends in
 * updateState, so the label and the enabled actions follow the recorder. A finished recording
 * stays in memory until it is written to a file, discarded or replaced by a new start.
 */
#include "main/ui/RecordWrites.h"

#include "app/AppContext.h"
#include "board/AtomicFile.h"
#include "board/Prompts.h"
#include "board/Pump.h"
#include "board/SendEngine.h"
#include "panels/PanelEngine.h"
#include "panels/ui/TFmCustom.h"
#include "project/ProjectState.h"
#include "regtable/ui/TFmRegisterTableNew.h"
#include "script/ui/TFmSendText.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace zu {

namespace {

// The panel's caption and, when one of its controls has the focus, that
// component's label.
std::string PanelSource(TFmCustom& panel) {
    std::string text = "Panel " + panel.windowTitle().toStdString();
    QWidget* focus = QApplication::focusWidget();
    panels::PanelEngine* engine = panel.engine();
    if (!focus || !engine)
        return text;
    // The engine knows components by slot, not by widget, so the focused widget is looked up by
    // comparing it with the control of each slot and kind. A focus outside these controls leaves
    // the caption alone.
    for (int slot = 0; slot < panels::kSlots; ++slot)
        for (int k = 0; k < panels::kKinds; ++k)
            if (panel.control(slot, panels::Kind(k)) == focus) {
                // With the caption "Gain" and the label "Red" the source becomes "Panel Gain:
                // Red"; an empty label gives "Panel Gain".
                const std::string label = engine->componentLabel(slot);
                return label.empty() ? text : text + ": " + label;
            }
    return text;
}

// Names the window a line is sent from by the type of the active window. An active modal widget
// stands in when no window is active. Any other window, or none, gives the empty string, which
// marks the line as one not to record.
std::string DefaultSource(QMainWindow& main) {
    QWidget* w = QApplication::activeWindow();
    if (!w)
        w = QApplication::activeModalWidget();
    if (w == &main)
        return "Terminal";
    if (qobject_cast<TFmRegisterTableNew*>(w))
        return "Register Table";
    if (auto* panel = qobject_cast<TFmCustom*>(w))
        return PanelSource(*panel);
    if (auto* script = qobject_cast<TFmSendText*>(w))
        return "Script " + QFileInfo(script->EdFilename->text()).fileName().toStdString();
    return {};
}

} // namespace

RecordWrites::RecordWrites(AppContext& context, QMainWindow& mainWindow, QMenu& transferMenu,
                           QToolBar& toolBar, QObject* parent)
    : QObject(parent), m_context(context), m_main(mainWindow) {
    // A public member, so a caller can put another rule in its place; the hooks below call
    // whatever it holds at the time of sending.
    sourceOf = [this] { return DefaultSource(m_main); };
    m_toggle = new QAction("Record &Writes", &mainWindow);
    m_toggle->setObjectName("RecordWrites1");
    m_toggle->setCheckable(true);
    // The toolbar button shows the action's icon text; the button takes it
    // again on every change of the action, so a text set on the button alone
    // would give way to the menu's longer one as soon as recording starts.
    m_toggle->setIconText("REC");
    m_keepTiming = new QAction("Keep &Timing", &mainWindow);
    m_keepTiming->setObjectName("KeepTiming1");
    m_keepTiming->setCheckable(true);
    m_save = new QAction("Save Recorded Writes...", &mainWindow);
    m_save->setObjectName("SaveRecordedWrites1");
    m_discard = new QAction("Discard Recorded Writes", &mainWindow);
    m_discard->setObjectName("DiscardRecordedWrites1");
    transferMenu.addSeparator();
    for (QAction* a : {m_toggle, m_keepTiming, m_save, m_discard})
        transferMenu.addAction(a);

    auto* button = new QToolButton(&toolBar);
    button->setObjectName("TBtnRecordWrites");
    button->setAutoRaise(true);
    button->setDefaultAction(m_toggle);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setToolTip("Record Writes");
    toolBar.addSeparator();
    toolBar.addWidget(button);

    m_state = new QLabel;
    m_state->setObjectName("RecordWritesState");
    m_state->setStyleSheet("QLabel { color: #b00000; font-weight: bold; }");
    mainWindow.statusBar()->addPermanentWidget(m_state);

    // Bound to triggered and not to toggled: setRecording calls setChecked itself, which emits
    // toggled, and would otherwise call itself again.
    connect(m_toggle, &QAction::triggered, this, [this](bool on) { setRecording(on); });
    // Here toggled is right, since the recorder's flag must follow the check mark however it was
    // changed.
    connect(m_keepTiming, &QAction::toggled, this, [this](bool on) { m_recorder.keepTiming = on; });
    connect(m_save, &QAction::triggered, this, [this] { saveRecording(); });
    connect(m_discard, &QAction::triggered, this, [this] { discard(); });

    SendEngine& engine = context.engine;
    IPump& pump = context.pump;
    // Worker threads (the gamma write) are not recorded, and the terminal
    // model and windows belong to this thread.
    engine.commandSent = [this, &pump](std::string_view text) {
        // The thread is tested before sourceOf runs, because sourceOf reads widgets, which only
        // the UI thread may touch.
        if (m_recorder.recording() && pump.onUiThread()) {
            m_recorder.command(text, sourceOf(), pump.nowMs());
            updateState();
        }
    };
    engine.rawSent = [this, &pump](std::string_view text) {
        if (m_recorder.recording() && pump.onUiThread()) {
            m_recorder.raw(text, sourceOf(), pump.nowMs());
            updateState();
        }
    };
    updateState();
}

// The main window's engine goes before its children do: nothing to undo.
RecordWrites::~RecordWrites() = default;

// Switching off stops the recorder first, because saveRecording refuses to work while a recording
// runs. Switching off when nothing is recorded asks no question.
void RecordWrites::setRecording(bool on) {
    if (on) {
        m_recorder.start();
    } else if (m_recorder.recording()) {
        m_recorder.stop();
        saveRecording();
    }
    // The check mark is taken from the recorder, not from the argument, so it is also right when
    // setRecording is called from code and not by a click.
    m_toggle->setChecked(m_recorder.recording());
    updateState();
}

bool RecordWrites::saveRecording() {
    if (m_recorder.recording() || !m_recorder.hasLines()) {
        updateState();
        return false;
    }
    FileChoice c;
    c.title = "Save Recorded Writes";
    c.directory = m_context.state.folder;
    c.fileName = "recorded.txt";
    c.filter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
    c.defaultExtension = "txt";
    const auto path = m_context.prompts.chooseSaveFile(c);
    if (!path) {
        updateState(); // kept
        return false;
    }
    std::string why;
    if (!WriteFileAtomic(*path, m_recorder.scriptText(), &why)) {
        m_context.prompts.message("Cannot open file [" + *path + "]\n" + why);
        updateState();
        return false;
    }
    // The lines are dropped only after the file has been written. Cancel and a failed write both
    // return earlier and leave them for another try.
    m_recorder.discard();
    updateState();
    return true;
}

void RecordWrites::discard() {
    if (!m_recorder.recording())
        m_recorder.discard();
    updateState();
}

// The label has three states: with 12 lines it reads "REC 12 writes" while recording and "12
// recorded writes kept" afterwards, and it is hidden when there is nothing to tell.
void RecordWrites::updateState() {
    const QString n = QString::number(m_recorder.lineCount());
    if (m_recorder.recording())
        m_state->setText("REC " + n + " writes");
    else if (m_recorder.hasLines())
        m_state->setText(n + " recorded writes kept");
    else
        m_state->clear();
    m_state->setVisible(!m_state->text().isEmpty());
    // Save and discard both need a stopped recording that holds lines, the same condition
    // saveRecording tests.
    const bool kept = !m_recorder.recording() && m_recorder.hasLines();
    m_save->setEnabled(kept);
    m_discard->setEnabled(kept);
}

} // namespace zu
