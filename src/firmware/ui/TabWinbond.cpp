/*
 * Uploads the merged image to the board, one run at a time. BtnStartClick() checks the merge
 * result, then the port, then hands the port to a worker thread whose signals drive the progress
 * display until onEnded() takes everything back. m_thread marks a running upload: Start sets it,
 * onEnded() clears it, and a second Start and stop() test it. The engine's portOwnedByTransfer and
 * the receive path's transferMode are shared with the thread. The end comes either through the
 * thread's ended() signal or directly from stop(), so onEnded() must bear being reached twice.
 */
#include "firmware/ui/TabWinbond.h"

#include "app/AppContext.h"
#include "board/Connection.h"
#include "board/Port.h"
#include "board/Prompts.h"
#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "board/TerminalModel.h"
#include "firmware/FirmwareTexts.h"
#include "firmware/FlashFlow.h"
#include "firmware/MonitorLink.h"
#include "firmware/Upload.h"
#include "firmware/ui/TFirmwareXmodem.h"
#include "firmware/ui/TFmXmodem.h"
#include "merge/MergeTexts.h"
#include "merge/ui/TFmHexMerge.h"
#include "project/ProjectFile.h"
#include "project/ProjectPaths.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zu {

namespace {
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

TabWinbond::TabWinbond(TFmXmodem& window) : FirmwareTab(window) {
    build();
}

// The thread's signals call lambdas that use this tab's widgets, so the thread is stopped while
// they still exist.
TabWinbond::~TabWinbond() {
    stop();
}

void TabWinbond::build() {
    auto* top = new QVBoxLayout(this);
    auto* file = new QHBoxLayout;
    EdFilename = new QLineEdit(this);
    EdFilename->setObjectName("EdFilename");
    EdFilename->setReadOnly(true);
    EdFilename->setMinimumWidth(EdFilename->fontMetrics().averageCharWidth() * 56);
    BtnFind = new QPushButton("...", this);
    BtnFind->setObjectName("BtnFind");
    // An auto-default button of a dialog reacts to Enter; with this off, Enter in the window does
    // not open the merge window by accident.
    BtnFind->setAutoDefault(false);
    BtnFind->setFixedWidth(BtnFind->fontMetrics().horizontalAdvance("...") + 20);
    file->addWidget(EdFilename, 1);
    file->addWidget(BtnFind);
    top->addLayout(file);

    CheckBoxSendInitialCommand = new QCheckBox("Send Initialization Command ", this);
    CheckBoxSendInitialCommand->setObjectName("CheckBoxSendInitialCommand");
    CheckBoxSendInitialCommand->setChecked(true);
    top->addWidget(CheckBoxSendInitialCommand);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    top->addWidget(ProgressBar1);
    LabelPercent = new QLabel(this);
    LabelPercent->setObjectName("LabelPercent");
    // Room for the widest text expected, 16 MiB written out in bytes, so that the layout does not
    // move as the figures grow.
    LabelPercent->setMinimumWidth(
        LabelPercent->fontMetrics().horizontalAdvance("16,777,216 bytes, 9999 sec"));
    top->addWidget(LabelPercent);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnStart = new QPushButton("Start", this);
    BtnStart->setObjectName("BtnStart");
    BtnCancel = new QPushButton("Cancel", this);
    BtnCancel->setObjectName("BtnCancel");
    for (QPushButton* b : {BtnStart, BtnCancel}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(std::max(75, b->fontMetrics().horizontalAdvance("Cancel") + 24));
        buttons->addWidget(b);
    }
    top->addLayout(buttons);
    top->addStretch(1);

    connect(BtnFind, &QPushButton::clicked, this, [this] { BtnFindClick(); });
    connect(BtnStart, &QPushButton::clicked, this, [this] { BtnStartClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
}

std::string TabWinbond::portName() const {
    return window().context().port.portName();
}

// Back from the dongle's SPI mode to the normal link at the Preference rate.
void TabWinbond::enter() {
    // The link lives only for this call; it borrows the window's engine, receive path, port and
    // settings.
    AppContext& ctx = window().context();
    MonitorLink link(ctx.engine, ctx.rx, ctx.port, ctx.pump, ctx.settings());
    ReturnFromSpiRate(link, ctx.settings().BaudRate);
}

void TabWinbond::resetProgress() {
    ProgressBar1->setValue(0);
    LabelPercent->clear();
}

void TabWinbond::clearImageName() {
    EdFilename->clear();
}

void TabWinbond::fillImageName(const QString& text) {
    // Only an empty field is filled, so a name already shown in this tab stays.
    if (EdFilename->text().isEmpty())
        EdFilename->setText(text);
}

void TabWinbond::BtnFindClick() {
    TFmHexMerge& merge = window().mergeWindow();
    merge.exec();
    // exec() returns once the merge window is closed, and only then is bank 0 read. The text ends
    // in " + ..." even when bank 0 has no name, so after this the empty test in BtnStartClick()
    // passes and the merge checks there decide whether there is data.
    const std::string bank0 = window().context().project.BankFileName[0];
    EdFilename->setText(Q(texts::kBankingPrefix + FileNameOf(bank0) + " + ..."));
    window().imageChosenBy(this);
}

void TabWinbond::BtnStartClick() {
    if (m_thread)
        return; // one upload at a time
    if (EdFilename->text().isEmpty()) {
        window().setStatus(Q(texts::kNoImageChosen));
        return;
    }
    AppContext& ctx = window().context();
    TFmHexMerge& merge = window().mergeWindow();
    // The merge runs again at each Start, before its state is read, so the checks below judge this
    // run and not an earlier one.
    merge.RunMergeNow();
    const MergeState& state = merge.mergeState();
    if (!state.hasData) {
        window().setStatus(Q(texts::kFileErrorInHexMerge));
        return;
    }
    if (state.error) {
        ctx.prompts.message(texts::kPleaseCheckFilenames);
        return;
    }
    if (state.sizeLimitHit) {
        // Data was cut at 16 MiB: the board would get something else than the files.
        const std::string m = texts::kMergeRefused + texts::kTotalSizeOver;
        window().setStatus(Q(m));
        ctx.prompts.message(m);
        return;
    }
    // A port that is already open is used as it is. Up to here every early return leaves the
    // transfer flags and the controls untouched, so there is nothing to undo.
    if (!ctx.port.isOpen() && !ctx.port.open()) {
        window().setStatus(Q(PortOpenFailedText(portName(), ctx.port.errorString())));
        ctx.showPortStatus();
        return;
    }
    // Set before the thread starts, because the thread reads this flag on every step.
    ctx.engine.portOwnedByTransfer.store(true);
    window().restartElapsed();
    ProgressBar1->setValue(0);
    m_thread = new TFirmwareXmodem(ctx, state, CheckBoxSendInitialCommand->isChecked(),
                                   EdFilename->text(), this);
    // With this as the context object, a signal emitted on the worker thread is queued and its
    // lambda runs on the UI thread, where widgets may be touched.
    connect(m_thread, &TFirmwareXmodem::progress, this,
            [this](int percent, qint64 bytes, const QString& message) {
                onProgress(percent, bytes, message);
            });
    // ctx is itself a reference, so the captured reference names the AppContext and stays good
    // after this function has returned.
    connect(m_thread, &TFirmwareXmodem::terminalLine, this, [&ctx](const QString& line) {
        ctx.terminal.appendLine(line.toStdString());
        ctx.renderTerminal();
    });
    // The termination handler, attached before the thread starts.
    connect(m_thread, &TFirmwareXmodem::ended, this, [this] { onEnded(); });
    window().runStarted(this);
    setRunning(true);
    m_thread->start(QThread::NormalPriority);
}

// While an upload runs only Cancel is live: a second Start would do nothing
// and the image must not be chosen anew under it.
void TabWinbond::setRunning(bool running) {
    // The casts give the list one element type. Cancel is left out because it must stay live.
    for (QWidget* w : {static_cast<QWidget*>(BtnStart), static_cast<QWidget*>(BtnFind),
                       static_cast<QWidget*>(CheckBoxSendInitialCommand)})
        w->setEnabled(!running);
}

void TabWinbond::onProgress(int percent, qint64 bytes, const QString& message) {
    ProgressBar1->setValue(percent);
    LabelPercent->setText(Q(WithThousands(bytes)) +
                          QString(" bytes, %1 sec").arg(window().elapsedSeconds()));
    window().setStatus(message);
}

void TabWinbond::onEnded() {
    // After stop() has called this directly, the queued ended() signal may still arrive; it finds
    // no thread and returns.
    if (!m_thread)
        return;
    AppContext& ctx = window().context();
    TFirmwareXmodem* thread = m_thread;
    // Cleared first, so busy() already says false to whatever runs further down, such as a message
    // box or a slot of uploadEnded().
    m_thread = nullptr;
    thread->wait(); // run() has returned: ended() is its last act
    const UploadResult r = thread->result();
    // The result was copied before this. The object is not deleted at once, since this may be
    // running in answer to its own signal.
    thread->deleteLater();
    // Cancel may have cleared both flags already; clearing them again changes nothing and covers
    // the ways of ending that did not go through Cancel.
    ctx.engine.portOwnedByTransfer.store(false);
    ctx.rx.transferMode.store(false);
    window().Timer2->stop();
    window().runEnded();
    setRunning(false);

    std::string message = r.message;
    bool box = r.showBox;
    switch (r.outcome) {
    case UploadOutcome::PortClosed:
        // The board went away: say so, naming the port.
        message = PortLostText(portName());
        box = true;
        ctx.showPortStatus();
        break;
    case UploadOutcome::TooManyRetries:
    case UploadOutcome::EotNotAcked:
        message += " (" + portName() + ")";
        break;
    default:
        break;
    }
    // A finished upload writes its result line further down instead of a status text.
    if (!message.empty() && r.outcome != UploadOutcome::Done)
        window().setStatus(Q(message));
    if (box)
        ctx.prompts.message(message);
    if (r.outcome == UploadOutcome::Done)
        window().setResultLines({UploadDoneLine(r)});
    emit uploadEnded();
    // When the window is already closing, stop() can bring control here; the visibility test
    // avoids rejecting a window that is no longer shown.
    if (r.closeWindow && window().isVisible())
        window().reject();
}

void TabWinbond::BtnCancelClick() {
    AppContext& ctx = window().context();
    // Clearing the flags is how the thread learns of the cancel at its next step. m_thread stays
    // set, since the clean-up belongs to onEnded().
    ctx.rx.transferMode.store(false);
    ctx.engine.portOwnedByTransfer.store(false);
    // A command send waiting for a prompt stops waiting.
    ctx.rx.promptSeen.store(true);
    window().reject();
}

void TabWinbond::stop() {
    if (!m_thread)
        return;
    m_thread->requestStop();
    // The thread's port writes and terminal reads run on this thread: keep
    // events running while waiting for it.
    QDeadlineTimer deadline(kStopWaitMs);
    // Each turn waits up to 5 ms for the thread, then handles events. Those events may deliver
    // ended(), and onEnded() then sets m_thread to null, hence the test on every turn. If the time
    // runs out, the isFinished() test below keeps onEnded() from being called, because its own
    // wait() has no limit.
    while (m_thread && !m_thread->wait(5)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (deadline.hasExpired())
            break;
    }
    // The thread has ended: deliver its end now rather than after the window closed.
    if (m_thread && m_thread->isFinished())
        onEnded();
}

} // namespace zu
