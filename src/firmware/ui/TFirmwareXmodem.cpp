#include "firmware/ui/TFirmwareXmodem.h"

#include "app/AppContext.h"
#include "board/Port.h"
#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "board/TerminalModel.h"
#include "firmware/FirmwareTexts.h"
#include "firmware/RingLink.h"

#include <QElapsedTimer>

namespace zu {

TFirmwareXmodem::TFirmwareXmodem(AppContext& context, const MergeState& image,
                                 bool sendInitialCommand, QString fileName, QObject* parent)
    : QThread(parent), m_ctx(context), m_image(image), m_sendInitial(sendInitialCommand),
      m_fileName(std::move(fileName)) {}

void TFirmwareXmodem::requestStop() {
    m_stop.store(true);
    m_ctx.rx.wakeReceiveWaiter();
}

UploadHooks TFirmwareXmodem::hooks() {
    UploadHooks h;
    // This object lives on the UI thread, so a blocking queued call on it
    // runs there: the port and the terminal belong to that thread. A port
    // that takes writes from any thread gets the blocks straight from here,
    // so that an ACK is answered without a trip through the UI thread.
    h.write = [this](const std::uint8_t* data, int n) {
        if (m_ctx.port.writesFromAnyThread())
            return m_ctx.port.write(reinterpret_cast<const char*>(data), n) == n;
        int written = -1;
        QMetaObject::invokeMethod(
            this,
            [&] {
                written = m_ctx.port.isOpen()
                              ? m_ctx.port.write(reinterpret_cast<const char*>(data), n)
                              : -1;
            },
            Qt::BlockingQueuedConnection);
        return written == n;
    };
    h.lastLine = [this] {
        std::string line;
        QMetaObject::invokeMethod(
            this, [&] { line = std::string(m_ctx.terminal.currentLine()); },
            Qt::BlockingQueuedConnection);
        return line;
    };
    h.pause = [this](int ms) {
        if (ms > 0) {
            // In slices, so that a stop request is seen within them.
            for (int left = ms; left > 0 && !m_stop.load(); left -= 20)
                QThread::msleep(static_cast<unsigned long>(std::min(left, 20)));
            return;
        }
        if (!m_stop.load())
            m_ctx.rx.waitForReceived(std::chrono::milliseconds(kIdleWaitMs));
    };
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    h.nowMs = [clock] { return clock->elapsed(); };
    h.setTransferMode = [this](bool on) { m_ctx.rx.setTransferMode(on); };
    // A Cancel turns transfer mode off and takes the port from the transfer.
    h.canceled = [this] {
        return m_stop.load() || !m_ctx.rx.transferMode.load() ||
               !m_ctx.engine.portOwnedByTransfer.load();
    };
    // Also false once a stop is asked for, so that the boot loader's waits end.
    h.portOpen = [this] { return !m_stop.load() && m_ctx.port.isOpen(); };
    h.progress = [this](int percent, std::int64_t bytes, const std::string& message) {
        emit progress(percent, static_cast<qint64>(bytes), QString::fromStdString(message));
    };
    h.terminalLine = [this](const std::string& line) {
        emit terminalLine(QString::fromStdString(line));
    };
    return h;
}

void TFirmwareXmodem::run() {
    const UploadHooks h = hooks();
    ReceiveRingLink link(m_ctx.rx, h.write);
    m_result = RunUpload(m_image, m_sendInitial, link, h);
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
