#include "firmware/ui/TFirmwareXmodem.h"

#include "app/AppContext.h"
#include "board/Port.h"
#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "board/TerminalModel.h"
#include "firmware/FirmwareTexts.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>

namespace zu {

TFirmwareXmodem::TFirmwareXmodem(AppContext& context, const MergeState& image,
                                 bool sendInitialCommand, QString fileName, QObject* parent)
    : QThread(parent), m_ctx(context), m_image(image), m_sendInitial(sendInitialCommand),
      m_fileName(std::move(fileName)) {}

void TFirmwareXmodem::requestStop() {
    m_stop.store(true);
    m_ctx.rx.wakeReceiveWaiter();
}

namespace {

// The upload thread's link. The port and the terminal belong to the UI
// thread, where the thread object lives, so a blocking queued call on it runs
// there. A port that takes writes from any thread gets the blocks straight
// from here, so that an ACK is answered without a trip through the UI thread.
class UploadThreadLink final : public IUploadLink {
  public:
    UploadThreadLink(QObject& uiObject, AppContext& ctx, const std::atomic<bool>& stop)
        : m_ui(uiObject), m_ctx(ctx), m_stop(stop) {
        m_clock.start();
    }

    bool getByte(std::uint8_t& byte) override { return m_ctx.rx.RingGetByte(byte); }
    void discardPending() override { m_ctx.rx.discardReceiveRing(); }
    bool write(const std::uint8_t* data, int n) override {
        if (m_ctx.port.writesFromAnyThread())
            return m_ctx.port.write(reinterpret_cast<const char*>(data), n) == n;
        int written = -1;
        QMetaObject::invokeMethod(
            &m_ui,
            [&] {
                written = m_ctx.port.isOpen()
                              ? m_ctx.port.write(reinterpret_cast<const char*>(data), n)
                              : -1;
            },
            Qt::BlockingQueuedConnection);
        return written == n;
    }
    std::string currentLine() override {
        std::string line;
        QMetaObject::invokeMethod(
            &m_ui, [&] { line = std::string(m_ctx.terminal.currentLine()); },
            Qt::BlockingQueuedConnection);
        return line;
    }
    void pause(int ms) override {
        if (ms > 0) {
            // In slices, so that a stop request is seen within them.
            for (int left = ms; left > 0 && !m_stop.load(); left -= 20)
                QThread::msleep(static_cast<unsigned long>(std::min(left, 20)));
            return;
        }
        if (!m_stop.load())
            m_ctx.rx.waitForReceived(std::chrono::milliseconds(TFirmwareXmodem::kIdleWaitMs));
    }
    std::int64_t nowMs() const override { return m_clock.elapsed(); }
    void setTransferMode(bool on) override { m_ctx.rx.setTransferMode(on); }
    // Also false once a stop is asked for, so that the boot loader's waits end.
    bool portOpen() const override { return !m_stop.load() && m_ctx.port.isOpen(); }

  private:
    QObject& m_ui;
    AppContext& m_ctx;
    const std::atomic<bool>& m_stop;
    QElapsedTimer m_clock;
};

// Progress and terminal lines go to the window by queued signals.
class UploadThreadView final : public IUploadView {
  public:
    UploadThreadView(TFirmwareXmodem& thread, AppContext& ctx, const std::atomic<bool>& stop)
        : m_thread(thread), m_ctx(ctx), m_stop(stop) {}

    void progress(const UploadProgress& p) override {
        emit m_thread.progress(p.percent, static_cast<qint64>(p.bytes),
                               QString::fromStdString(p.message));
    }
    void terminalLine(const std::string& line) override {
        emit m_thread.terminalLine(QString::fromStdString(line));
    }
    // A Cancel turns transfer mode off and takes the port from the transfer.
    bool canceled() override {
        return m_stop.load() || !m_ctx.rx.transferMode.load() ||
               !m_ctx.engine.portOwnedByTransfer.load();
    }

  private:
    TFirmwareXmodem& m_thread;
    AppContext& m_ctx;
    const std::atomic<bool>& m_stop;
};

} // namespace

void TFirmwareXmodem::run() {
    UploadThreadLink link(*this, m_ctx, m_stop);
    UploadThreadView view(*this, m_ctx, m_stop);
    m_result = RunUpload(m_image, m_sendInitial, link, view);
    // The boot loader's waits also end on a stop; that is the user's Cancel.
    if (m_stop.load() && m_result.outcome != UploadOutcome::Done &&
        m_result.outcome != UploadOutcome::Canceled) {
        m_result.outcome = UploadOutcome::Canceled;
        m_result.message = texts::kXmodemCanceledByReceiver;
        m_result.showBox = true;
        m_result.closeWindow = false;
    }
    emit ended();
}

} // namespace zu
