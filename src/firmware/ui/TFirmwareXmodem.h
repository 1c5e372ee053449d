#pragma once
// The firmware upload thread: runs the MCU upload (src/firmware/Upload.h,
// boot loader dialogue and XMODEM send) on its own thread, so that the UI
// thread keeps filling the receive ring and the window stays responsive.
//
// Threading: created, started and stopped on the UI thread. run() touches no
// window: reading the terminal's last line goes to the UI thread by a
// blocking queued call, progress, terminal lines and the end by queued
// signals. Port writes go to the port from this thread where the port takes
// writes from any thread (IPort::writesFromAnyThread), else to the UI thread
// by a blocking queued call as well. The UI thread must therefore never wait for this thread
// without letting events run (see TabWinbond::stopUpload). requestStop() may
// be called from any thread; every wait inside run() ends within about
// 100 ms of it.
#include "firmware/Upload.h"
#include "merge/HexMerge.h"

#include <QString>
#include <QThread>

#include <atomic>

namespace zu {

struct AppContext;

class TFirmwareXmodem : public QThread {
    Q_OBJECT
  public:
    // image: the merged image to send, copied (it is the transfer image: a
    // merge run while the thread works does not change what goes out).
    // fileName is what the window shows; the upload does not use it.
    TFirmwareXmodem(AppContext& context, const MergeState& image, bool sendInitialCommand,
                    QString fileName, QObject* parent = nullptr);

    void requestStop();
    bool stopRequested() const { return m_stop.load(); }
    // Valid once ended() was emitted.
    const UploadResult& result() const { return m_result; }
    const QString& fileName() const { return m_fileName; }

    // Longest wait between steps of the XMODEM loop when nothing was
    // received. The receive path wakes the wait as soon as bytes arrive, so
    // this bounds only how late a Cancel, a closed port or a tick is seen.
    static constexpr int kIdleWaitMs = 10;

  signals:
    // Delivered on the UI thread (queued).
    void progress(int percent, qint64 bytes, QString message);
    void terminalLine(QString line);
    void ended();

  protected:
    void run() override;

  private:
    AppContext& m_ctx;
    MergeState m_image;
    bool m_sendInitial;
    QString m_fileName;
    std::atomic<bool> m_stop{false};
    UploadResult m_result;
};

} // namespace zu
