#include "firmware/ui/TFmXmodemReceive.h"

#include "app/AppContext.h"
#include "board/AtomicFile.h"
#include "board/Connection.h"
#include "board/Port.h"
#include "board/Prompts.h"
#include "board/Pump.h"
#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "firmware/FirmwareTexts.h"
#include "firmware/RingLink.h"
#include "firmware/Upload.h"
#include "firmware/Xmodem.h"
#include "project/ProjectPaths.h"
#include "project/ProjectState.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zu {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QLineEdit* Counter(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance("16,777,216") + 16);
    return e;
}

} // namespace

TFmXmodemReceive::TFmXmodemReceive(AppContext& context, QWidget* parent)
    : QDialog(parent), m_ctx(context) {
    setObjectName("FmXmodemReceive");
    build();
}

TFmXmodemReceive::~TFmXmodemReceive() {
    m_cancel = true;
}

void TFmXmodemReceive::build() {
    setWindowTitle(Q(texts::kXmodemReceiveCaption));
    auto* grid = new QGridLayout;
    EdFilename = new QLineEdit(this);
    EdFilename->setObjectName("EdFilename");
    EdFilename->setReadOnly(true);
    EdFilename->setMinimumWidth(EdFilename->fontMetrics().averageCharWidth() * 48);
    BtnFindSPI = new QPushButton("...", this);
    BtnFindSPI->setObjectName("BtnFindSPI");
    BtnFindSPI->setAutoDefault(false);
    BtnFindSPI->setFixedWidth(BtnFindSPI->fontMetrics().horizontalAdvance("...") + 20);
    EdStart = new QLineEdit("ddpx", this);
    EdStart->setObjectName("EdStart");
    EdPackets = Counter(this, "EdPackets");
    Edit1 = Counter(this, "Edit1");
    Edit2 = Counter(this, "Edit2");

    int row = 0;
    grid->addWidget(new QLabel("Files", this), row, 0);
    grid->addWidget(EdFilename, row, 1, 1, 3);
    grid->addWidget(BtnFindSPI, row++, 4);
    grid->addWidget(new QLabel("Start Command", this), row, 0);
    grid->addWidget(EdStart, row++, 1, 1, 3);
    grid->addWidget(new QLabel("Packets", this), row, 0);
    grid->addWidget(EdPackets, row++, 1);
    grid->addWidget(new QLabel("Size", this), row, 0);
    grid->addWidget(Edit1, row, 1);
    grid->addWidget(new QLabel("Bytes", this), row++, 2);
    grid->addWidget(new QLabel("Retry", this), row, 0);
    grid->addWidget(Edit2, row++, 1);
    grid->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BBtnAuto = new QPushButton("Start", this);
    BBtnAuto->setObjectName("BBtnAuto");
    BitBtn2 = new QPushButton("Cancel", this);
    BitBtn2->setObjectName("BitBtn2");
    for (QPushButton* b : {BBtnAuto, BitBtn2}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(std::max(75, b->fontMetrics().horizontalAdvance("Cancel") + 24));
        buttons->addWidget(b);
    }
    m_status = new QLabel(this);
    m_status->setObjectName("StatusBar1");
    m_status->setFrameShape(QFrame::StyledPanel);
    m_status->setFrameShadow(QFrame::Sunken);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setWordWrap(true);
    // Room for two lines from the start: a message that wraps does not
    // move the buttons or grow the window.
    m_status->setMinimumHeight(2 * m_status->fontMetrics().lineSpacing() +
                               2 * m_status->frameWidth() + 4);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
    top->addWidget(m_status);

    // Ticks are counted from the clock in the receive loop; Timer1 keeps
    // the loop's waits short while nothing arrives.
    Timer1 = new QTimer(this);
    Timer1->setInterval(10);
    Timer1->start();

    connect(BtnFindSPI, &QPushButton::clicked, this, [this] { BtnFindSPIClick(); });
    connect(BBtnAuto, &QPushButton::clicked, this, [this] { BBtnAutoClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

void TFmXmodemReceive::setStatus(const QString& text) {
    m_status->setText(text);
}

QString TFmXmodemReceive::statusText() const {
    return m_status->text();
}

void TFmXmodemReceive::BtnFindSPIClick() {
    FileChoice c;
    c.title = "Save the received file";
    c.filter = "All files (*.*)|*.*";
    const std::string current =
        ResolveAgainst(m_ctx.state.folder, EdFilename->text().toStdString());
    c.directory = FolderOf(current);
    if (c.directory.empty())
        c.directory = m_ctx.state.folder;
    c.fileName = FileNameOf(current);
    if (const auto file = m_ctx.prompts.chooseSaveFile(c))
        EdFilename->setText(Q(*file));
}

void TFmXmodemReceive::showCounters(const XmodemReceiver& r) {
    EdPackets->setText(QString::number(r.packets()));
    Edit1->setText(Q(WithThousands(static_cast<std::int64_t>(r.packets()) * kXmBlockSize)));
    Edit2->setText(QString::number(r.retries()));
}

void TFmXmodemReceive::BBtnAutoClick() {
    if (m_receiving)
        return;
    // Where the file goes is settled before anything reaches the board.
    if (EdFilename->text().trimmed().isEmpty()) {
        BtnFindSPIClick();
        if (EdFilename->text().trimmed().isEmpty())
            return; // Cancel in the file dialog cancels the run
    }
    IPort& port = m_ctx.port;
    if (!port.isOpen() && !port.open()) {
        const std::string m = PortOpenFailedText(port.portName(), port.errorString());
        setStatus(Q(m));
        m_ctx.prompts.message(m);
        m_ctx.showPortStatus();
        return;
    }
    m_receiving = true;
    m_cancel = false;
    setSaved(false);
    BBtnAuto->setEnabled(false);
    m_ctx.engine.portOwnedByTransfer.store(true);
    int startRequests = 0; // 'C' (or NAK) bytes sent while no block has come
    bool started = false;
    ReceiveRingLink link(m_ctx.rx, [&](const std::uint8_t* d, int n) {
        if (!started && n == 1 && (d[0] == 'C' || d[0] == kXmNak))
            ++startRequests;
        return port.write(reinterpret_cast<const char*>(d), n) == n;
    });
    XmodemReceiver receiver(link, XmodemReceiverLimits{10, 10, startRequestLimit});
    m_receiver = &receiver;
    m_ctx.rx.discardReceiveRing();
    m_ctx.rx.transferMode.store(true);
    setStatus({});
    showCounters(receiver);
    const std::string start = EdStart->text().toStdString();
    if (!start.empty())
        link.write(reinterpret_cast<const std::uint8_t*>((start + "\r").data()),
                   static_cast<int>(start.size() + 1));
    receiver.reset(true);

    TickClock clock(10);
    clock.advance(m_ctx.pump.nowMs());
    const std::int64_t startMs = m_ctx.pump.nowMs();
    const QString portName = Q(port.portName());
    int result = 0;
    bool portLost = false;
    std::int64_t lastShown = 0;
    while (!m_cancel) {
        for (int n = clock.advance(m_ctx.pump.nowMs()); n > 0; --n)
            receiver.tick();
        result = receiver.step();
        if (result != 0)
            break;
        // Bytes that arrived before a hang-up are taken first.
        if (!port.isOpen() && m_ctx.rx.receiveRingReadIndex() == m_ctx.rx.receiveRingWriteIndex()) {
            portLost = true;
            break;
        }
        if (const std::int64_t now = m_ctx.pump.nowMs(); now - lastShown >= 50) {
            lastShown = now;
            showCounters(receiver);
            started = started || receiver.state() != XmodemReceiver::State::AwaitHeader ||
                      receiver.packets() > 0;
            // A board that does not know the start command sends nothing:
            // the user sees the wait going on, and when it will end.
            if (!started)
                setStatus(QString("Waiting for the sender on %1: %2 s, %3 start requests sent "
                                  "(gives up after %4)")
                              .arg(portName)
                              .arg((now - startMs) / 1000)
                              .arg(startRequests)
                              .arg(startRequestLimit));
            else if (receiver.packets() > 0 && !statusText().isEmpty())
                setStatus({});
        }
        // Bytes come in through the receive path while events run.
        if (m_ctx.rx.receiveRingReadIndex() == m_ctx.rx.receiveRingWriteIndex())
            m_ctx.pump.waitFor(1);
    }
    // A Cancel in the middle: CAN CAN, so that the board stops sending.
    if (m_cancel && result == 0 && port.isOpen() &&
        receiver.state() != XmodemReceiver::State::AwaitHeader) {
        const std::uint8_t can[2] = {kXmCan, kXmCan};
        link.write(can, 2);
    }
    m_ctx.rx.transferMode.store(false);
    m_ctx.engine.portOwnedByTransfer.store(false);
    showCounters(receiver);
    if (!m_cancel)
        finish(result, receiver, portLost);
    m_receiver = nullptr;
    m_receiving = false;
    BBtnAuto->setEnabled(true);
    emit receiveEnded();
}

void TFmXmodemReceive::finish(int result, const XmodemReceiver& r, bool portLost) {
    const std::string portName = m_ctx.port.portName();
    std::string failure;
    if (portLost) {
        failure = PortLostText(portName);
        m_ctx.showPortStatus();
    } else if (result == 1) {
        const auto& data = r.data();
        const std::string path =
            ResolveAgainst(m_ctx.state.folder, EdFilename->text().trimmed().toStdString());
        std::string why;
        if (WriteFileAtomic(
                path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                &why)) {
            // XMODEM sends whole 128-byte blocks; the sender's padding is
            // part of what came, and said so, as the size shows more.
            setStatus(Q(WithThousands(static_cast<std::int64_t>(data.size())) +
                        " bytes received (XMODEM pads the last block to 128 bytes), saved in " +
                        path));
            setSaved(true);
            return;
        }
        failure = "Cannot save " + path + (why.empty() ? "" : ": " + why);
    } else if (result == kXmCanceled) {
        failure = "XMODEM canceled by sender.";
    } else if (result == kXmTooManyRetries) {
        const std::string start = EdStart->text().trimmed().toStdString();
        failure =
            r.packets() == 0
                ? "No XMODEM sender answered on " + portName + " after " +
                      std::to_string(startRequestLimit) + " start requests" +
                      (start.empty() ? std::string()
                                     : "; the board did not start sending after \"" + start + "\"")
                : texts::kXmodemTooManyRetries + " (" + portName + ")";
    } else if (result == kXmWrongBlock) {
        failure = texts::kXmodemWrongBlock;
    } else {
        failure = texts::kXmodemUnknownError;
    }
    setStatus(Q(failure));
    m_ctx.prompts.message(failure);
}

void TFmXmodemReceive::setSaved(bool saved) {
    m_saved = saved;
    BitBtn2->setText(saved ? "Close" : "Cancel");
}

void TFmXmodemReceive::BitBtn2Click() {
    m_cancel = true;
    // After a saved file there is nothing to cancel.
    if (!m_saved)
        m_ctx.prompts.message(texts::kCanceled);
    close();
}

void TFmXmodemReceive::done(int result) {
    // Closing ends a run at its next step.
    m_cancel = true;
    QDialog::done(result);
    setSaved(false);
}

} // namespace zu
