/*
 * Runs one XMODEM receive at a time from a dialog and stores the result in a file. BBtnAutoClick()
 * is the whole path: it settles the file name, opens the port if needed, calls RunReceive(), which
 * comes back when the run is over, and hands the result to finish(). Meanwhile the nested View
 * carries progress to the counters and passes m_cancel to the run, the one flag through which
 * Cancel and closing reach it. Events keep running during the receive, so m_receiving guards
 * against a second start.
 */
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
#include "firmware/Receive.h"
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

// The width is measured on a sample of eight digits with separators, plus 16 pixels for frame and
// margins, so a growing count does not get cut off.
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
        // Buttons in a dialog are auto-default unless told otherwise, and Enter in EdStart would
        // then press one of them.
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
    // The dialog opens in the folder of the present name; when that yields no folder, it falls
    // back to the one in the application state.
    if (c.directory.empty())
        c.directory = m_ctx.state.folder;
    c.fileName = FileNameOf(current);
    // Cancel in the dialog gives no value and leaves the earlier text alone. BBtnAutoClick()
    // depends on this: a field still empty afterwards means no file was chosen.
    if (const auto file = m_ctx.prompts.chooseSaveFile(c))
        EdFilename->setText(Q(*file));
}

void TFmXmodemReceive::showCounters(const ReceiveProgress& p) {
    EdPackets->setText(QString::number(p.packets));
    // The size is derived from the packet count, not measured: 10 packets of 128 bytes give 1280.
    // The cast comes before the multiplication so that the product is formed in 64 bits.
    Edit1->setText(Q(WithThousands(static_cast<std::int64_t>(p.packets) * kXmBlockSize)));
    Edit2->setText(QString::number(p.retries));
}

// The run's view: counters, the wait for a sender, and Cancel.
class TFmXmodemReceive::View : public IReceiveView {
  public:
    View(TFmXmodemReceive& w, QString portName) : m_w(w), m_portName(std::move(portName)) {}
    // Called from inside the run. The waiting text gives way once the first packet is in; after
    // that the test for an empty status keeps the label from being set again with every packet.
    void progress(const ReceiveProgress& p) override {
        m_w.showCounters(p);
        // A board that does not know the start command sends nothing: the
        // user sees the wait going on, and when it will end.
        if (!p.started)
            m_w.setStatus(QString("Waiting for the sender on %1: %2 s, %3 start requests sent "
                                  "(gives up after %4)")
                              .arg(m_portName)
                              .arg(p.elapsedMs / 1000)
                              .arg(p.startRequests)
                              .arg(m_w.startRequestLimit));
        else if (p.packets > 0 && !m_w.statusText().isEmpty())
            m_w.setStatus({});
    }
    // A run learns of a cancel by asking here, so setting m_cancel takes effect at its next
    // question and not at once.
    bool canceled() override { return m_w.m_cancel; }

  private:
    TFmXmodemReceive& m_w;
    QString m_portName;
};

void TFmXmodemReceive::BBtnAutoClick() {
    // RunReceive() lets events through, so a click can arrive here while an earlier call is still
    // on the stack. A second run would share the port and the cancel flag with the first.
    if (m_receiving)
        return;
    // Where the file goes is settled before anything reaches the board.
    if (EdFilename->text().trimmed().isEmpty()) {
        BtnFindSPIClick();
        if (EdFilename->text().trimmed().isEmpty())
            return; // Cancel in the file dialog cancels the run
    }
    IPort& port = m_ctx.port;
    // A port that is already open is used as it is. If opening fails, the method leaves before
    // m_receiving is set, so there is no state to undo and Start can be pressed again.
    if (!port.isOpen() && !port.open()) {
        const std::string m = PortOpenFailedText(port.portName(), port.errorString());
        setStatus(Q(m));
        m_ctx.prompts.message(m);
        m_ctx.showPortStatus();
        return;
    }
    m_receiving = true;
    // Cancel and every closing leave m_cancel set; without this reset the next run would be
    // cancelled as soon as it asked.
    m_cancel = false;
    setSaved(false);
    BBtnAuto->setEnabled(false);
    setStatus({});
    // The options are copies taken now: editing the start command during the run changes nothing,
    // and finish() words a failure with the values the run really used.
    ReceiveOptions options;
    options.startCommand = EdStart->text().toStdString();
    options.startRequestLimit = startRequestLimit;
    View view(*this, Q(port.portName()));
    const ReceiveResult r = RunReceive(m_ctx.engine, m_ctx.rx, port, m_ctx.pump, options, view);
    // A cancelled run writes no file and gets no message here, since BitBtn2Click() shows its own.
    if (r.outcome != ReceiveOutcome::Canceled)
        finish(r, options);
    // Lowered after finish(), so that a Start click arriving while its message is up still meets
    // the guard at the top. receiveEnded goes out last, when the window is ready for another run.
    m_receiving = false;
    BBtnAuto->setEnabled(true);
    emit receiveEnded();
}

// Turns the outcome into a file or a failure text. A failed save and a failed transfer both end in
// the lines at the bottom, which show the same text in the status line and in a message; success
// returns early and shows only the status.
void TFmXmodemReceive::finish(const ReceiveResult& r, const ReceiveOptions& options) {
    const std::string portName = m_ctx.port.portName();
    std::string failure;
    if (r.outcome == ReceiveOutcome::Received) {
        const std::string path =
            ResolveAgainst(m_ctx.state.folder, EdFilename->text().trimmed().toStdString());
        std::string why;
        // The bytes go out exactly as received, with an explicit length, so zero bytes in the data
        // do not end the file early.
        if (WriteFileAtomic(
                path, std::string_view(reinterpret_cast<const char*>(r.data.data()), r.data.size()),
                &why)) {
            // XMODEM sends whole 128-byte blocks; the sender's padding is
            // part of what came, and said so, as the size shows more.
            setStatus(Q(WithThousands(static_cast<std::int64_t>(r.data.size())) +
                        " bytes received (XMODEM pads the last block to 128 bytes), saved in " +
                        path));
            setSaved(true);
            return;
        }
        failure = "Cannot save " + path + (why.empty() ? "" : ": " + why);
    } else {
        // A lost port changes what the main window should show about the connection, so that is
        // refreshed before the message appears.
        if (r.outcome == ReceiveOutcome::PortLost)
            m_ctx.showPortStatus();
        failure = ReceiveFailureText(r, portName, options);
    }
    setStatus(Q(failure));
    m_ctx.prompts.message(failure);
}

void TFmXmodemReceive::setSaved(bool saved) {
    m_saved = saved;
    BitBtn2->setText(saved ? "Close" : "Cancel");
}

void TFmXmodemReceive::BitBtn2Click() {
    // Set before the message, so that a run still under way can stop while the message is open. An
    // idle window with nothing saved shows the message as well.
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
    // The window is kept and shown again, so the button has to read "Cancel" at the next opening,
    // even after a run that saved its file.
    setSaved(false);
}

} // namespace zu
