#pragma once
// "Record Writes" in the main window: the toggle in the Transfer menu and on
// the toolbar, "Keep timing", the recording state in the status bar, and
// the hooks that hand every line the send engine sent to the recorder with
// the window it came from (the terminal, the register table, a panel and
// its component, a script). Lines from other windows (flash, gamma, firmware)
// and from worker threads are not register tuning and are not recorded.
//
// Turning it off asks for a file and saves the recording there as a
// Downloadable script; Cancel keeps it, to be saved later ("Save Recorded
// Writes...") or dropped ("Discard Recorded Writes") or replaced by the next
// start.
//
// UI thread only.
#include "script/WriteRecorder.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QToolBar;

namespace zu {

struct AppContext;

class RecordWrites : public QObject {
    Q_OBJECT
  public:
    RecordWrites(AppContext& context, QMainWindow& mainWindow, QMenu& transferMenu,
                 QToolBar& toolBar, QObject* parent = nullptr);
    ~RecordWrites() override;

    WriteRecorder& recorder() { return m_recorder; }
    // The toggle: on starts a new recording, off asks where to save it.
    void setRecording(bool on);
    // Saves the kept recording through the file question; false when not saved.
    bool saveRecording();
    void discard();
    // Where a line sent now comes from; empty when it is not recorded.
    std::function<std::string()> sourceOf;

  private:
    void updateState();

    AppContext& m_context;
    QMainWindow& m_main;
    WriteRecorder m_recorder;
    QAction* m_toggle = nullptr;
    QAction* m_keepTiming = nullptr;
    QAction* m_save = nullptr;
    QAction* m_discard = nullptr;
    QLabel* m_state = nullptr;
};

} // namespace zu
