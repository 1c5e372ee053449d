#pragma once
// The firmware upload thread: runs the MCU upload (src/firmware/Upload.h,
// boot loader dialogue and XMODEM send) on its own thread, so that the UI
// thread keeps filling the receive ring and the window stays responsive.
//
// Threading: created, started and stopped on the UI thread. run() touches no
// window: port writes and reading the terminal's last line go to the UI
// thread by blocking queued calls, progress, terminal lines and the end by
// queued signals. The UI thread must therefore never wait for this thread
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

    void requestStop() { m_stop.store(true); }
    bool stopRequested() const { return m_stop.load(); }
    // Valid once ended() was emitted.
    const UploadResult& result() const { return m_result; }
    const QString& fileName() const { return m_fileName; }

    // Waits between steps of the XMODEM loop when nothing was received.
    // Short, so that an ACK is answered at once; not zero, so that the
    // thread does not spin a core while the board takes a block in.
    static constexpr int kIdleMicroseconds = 100;

  signals:
    // Delivered on the UI thread (queued).
    void progress(int percent, qint64 bytes, QString message);
    void terminalLine(QString line);
    void ended();

  protected:
    void run() override;

  private:
    UploadHooks hooks();

    AppContext& m_ctx;
    MergeState m_image;
    bool m_sendInitial;
    QString m_fileName;
    std::atomic<bool> m_stop{false};
    UploadResult m_result;
};

} // namespace zu
