#pragma once
// The gamma write thread: sends the prepared lines through SendCommand and
// hands every window access (progress, the end) to the UI thread by queued
// calls. The port adapter runs each write on the UI thread, and the UI
// thread keeps running the receive path, so the UI thread must never block
// waiting for this thread.
#include "gamma/GammaTransfer.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <vector>

namespace zu {
class SendEngine;
class IPort;
} // namespace zu

namespace zu::gamma {

class TSendText1 : public QThread {
    Q_OBJECT
  public:
    TSendText1(SendEngine& engine, IPort& port, std::vector<GammaStep> steps,
               std::atomic<bool>& cancel, QObject* parent = nullptr);

    const WriteResult& result() const { return m_result; }

  signals:
    // Delivered on the UI thread (queued).
    void progress(int position);
    void done();

  protected:
    void run() override;

  private:
    SendEngine& m_engine;
    IPort& m_port;
    std::vector<GammaStep> m_steps;
    std::atomic<bool>& m_cancel;
    WriteResult m_result;
};

} // namespace zu::gamma
