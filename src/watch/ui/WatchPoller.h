#pragma once
// Takes the watch's samples at its interval, but only while nothing else
// talks to the board: a sample starts from the event loop itself, never
// inside the wait of a table command, a panel, a script or a send (those go
// first and the watch waits for them), and never while the engine is busy.
// While its own exchange runs, mouse and key input waits (a few
// milliseconds on a live board), so a click cannot start an exchange in the
// middle of it.
//
// A lost port stops the watch (stopped(reason)); a silent board gives
// missed samples and the watch goes on.
//
// Threading: UI thread.
#include "watch/WatchLog.h"
#include "watch/WatchSampler.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace zu {

class IPort;
class IPump;

class WatchPoller : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMinIntervalMs = 10;
    static constexpr int kMaxIntervalMs = 60000;
    static constexpr int kDefaultIntervalMs = 200;

    WatchPoller(WatchSampler& sampler, IPump& pump, std::function<std::string()> portName,
                QObject* parent = nullptr);

    void setIntervalMs(int ms);
    int intervalMs() const { return m_intervalMs; }
    // Starts a run: the log keeps what it has unless cleared.
    void start();
    void stop();
    bool running() const { return m_running; }
    WatchLog& log() { return m_log; }
    const WatchLog& log() const { return m_log; }
    // Empties the log and names its items anew.
    void clear();
    // Samples deferred because something else talked to the board.
    long deferred() const { return m_deferred; }

  signals:
    void sampled();
    void stopped(const QString& reason); // empty when the user stopped it

  private:
    void tick();

    WatchSampler& m_sampler;
    IPump& m_pump;
    std::function<std::string()> m_portName;
    WatchLog m_log;
    QTimer m_timer;
    int m_intervalMs = kDefaultIntervalMs;
    bool m_running = false;
    bool m_sampling = false;
    qint64 m_due = 0;
    long m_deferred = 0;
};

} // namespace zu
