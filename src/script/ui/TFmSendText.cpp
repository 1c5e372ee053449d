/*
 * Builds the dialog by hand and passes its buttons, key presses and timer ticks on to the
 * SendTextEngine. Options flow to the engine through syncOptions(); the current line, the progress
 * and the running state come back through the hooks set in the constructor. Each engine call that
 * sends or steps returns an outcome, and handle() alone decides from it whether the dialog stays
 * open and Send is enabled again. Write Line has its own path: eventFilter() turns holding the
 * mouse button into Timer1 ticks, and Timer1Timer() turns these into single line writes.
 */
#include "script/ui/TFmSendText.h"

#include "app/AppContext.h"
#include "board/Prompts.h"
#include "board/Pump.h"
#include "project/ProjectPaths.h"
#include "project/ProjectState.h"
#include "script/ScriptTexts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

namespace zu {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// The engine gets Simulation Mode as a function, so it can ask for the present state instead of
// keeping the one from start-up. That function and m_ctx refer to the context, which therefore has
// to outlive the dialog. build() runs before the hooks are set, because they use the widgets it
// creates.
TFmSendText::TFmSendText(AppContext& context, QWidget* parent)
    : QDialog(parent), m_ctx(context),
      m_engine(context.engine, context.rx, context.pump, context.prompts, context.settings(),
               context.simulationImage, [&context] { return context.simulationMode(); }) {
    setObjectName("FmSendText");
    build();
    m_engine.hooks.showLine = [this](const std::string& line) {
        // From its start: the command about to be sent, not the end of a long line.
        EdLine->setText(q(line));
        EdLine->setCursorPosition(0);
    };
    m_engine.hooks.progress = [this](std::int64_t pos, std::int64_t size) {
        showProgress(pos, size);
    };
    m_engine.hooks.terminalChanged = [this] { m_ctx.renderTerminal(); };
    m_engine.hooks.writeAllChanged = [this](bool running) {
        // The button changes only its text: a click calls WriteAll() whether it reads as pause or
        // as write all, and the engine tells the two apart.
        BtnWriteAll->setText(running ? texts::kPause : texts::kWriteAll);
    };
}

void TFmSendText::build() {
    setWindowTitle(texts::kSendTextCaption);

    auto* fileLabel = new QLabel("File name", this);
    EdFilename = new QLineEdit(this);
    EdFilename->setObjectName("EdFilename");
    fileLabel->setBuddy(EdFilename);
    SBtnOpen = new QToolButton(this);
    SBtnOpen->setObjectName("SBtnOpen");
    SBtnOpen->setText("...");
    SBtnOpen->setToolTip(texts::kOpenDownloadFile);

    auto check = [this](const char* name, const char* text) {
        auto* c = new QCheckBox(text, this);
        c->setObjectName(name);
        // Any toggle copies all four options to the engine at once, also while a run is in
        // progress.
        connect(c, &QCheckBox::toggled, this, [this] { syncOptions(); });
        return c;
    };
    CheckBoxCutComment = check("CheckBoxCutComment", "Don't send comment");
    CheckBoxEchoOff = check("CheckBoxEchoOff", "Echo Off");
    CheckBoxIgnoreReturn = check("CheckBoxIgnoreReturn", "No handshake");
    CheckBoxLineBreak = check("CheckBoxLineBreak", "Line Break for Debug");

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setTextVisible(false);

    PanelStep = new QWidget(this);
    PanelStep->setObjectName("PanelStep");
    EdLine = new QLineEdit(PanelStep);
    EdLine->setObjectName("EdLine");
    EdLine->setFont(QFont("Courier New"));
    auto button = [](QWidget* parent, const char* name, const char* text) {
        auto* b = new QPushButton(text, parent);
        b->setObjectName(name);
        // In a QDialog an auto-default button takes over Enter when it has the focus. Switched off
        // here, so that Enter stays with Send, the default button.
        b->setAutoDefault(false);
        return b;
    };
    BtnWriteLine = button(PanelStep, "BtnWriteLine", "Write Line");
    BtnSkipLine = button(PanelStep, "BtnSkipLine", "Skip Line");
    BtnWriteAll = button(PanelStep, "BtnWriteAll", texts::kWriteAll);
    auto* stepLayout = new QGridLayout(PanelStep);
    stepLayout->setContentsMargins(0, 0, 0, 0);
    stepLayout->addWidget(EdLine, 0, 0, 1, 3);
    stepLayout->addWidget(BtnWriteLine, 1, 0);
    stepLayout->addWidget(BtnSkipLine, 1, 1);
    stepLayout->addWidget(BtnWriteAll, 1, 2);

    BtnSend = button(this, "BtnSend", "Send");
    BtnSend->setDefault(true);
    BtnCancel = button(this, "BtnCancel", "Cancel");

    StatusSize = new QLabel(this);
    StatusSize->setObjectName("StatusSize");
    StatusSending = new QLabel(this);
    StatusSending->setObjectName("StatusSending");
    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    status->addWidget(StatusSize, 1);
    status->addWidget(StatusSending, 1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(kRepeatDelayMs);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(EdFilename, 1);
    fileRow->addWidget(SBtnOpen);
    auto* checks = new QGridLayout;
    checks->addWidget(CheckBoxCutComment, 0, 0);
    checks->addWidget(CheckBoxEchoOff, 0, 1);
    checks->addWidget(CheckBoxIgnoreReturn, 1, 0);
    checks->addWidget(CheckBoxLineBreak, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnSend);
    buttons->addWidget(BtnCancel);

    auto* top = new QVBoxLayout(this);
    top->addLayout(fileRow);
    top->addLayout(checks);
    top->addWidget(ProgressBar1);
    top->addWidget(PanelStep);
    top->addLayout(buttons);
    top->addWidget(status);
    // The dialog takes the size its layout asks for and can't be resized by the user.
    top->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(480);

    connect(SBtnOpen, &QToolButton::clicked, this, [this] { SBtnOpenClick(); });
    connect(BtnSend, &QPushButton::clicked, this, [this] { BtnSendClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    connect(BtnSkipLine, &QPushButton::clicked, this, [this] { BtnSkipLineClick(); });
    connect(BtnWriteAll, &QPushButton::clicked, this, [this] { BtnWriteAllClick(); });
    // Write Line goes by press and release (auto-repeat) and Space; see
    // eventFilter. Its clicked signal is not used.
    BtnWriteLine->installEventFilter(this);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(CheckBoxLineBreak, &QCheckBox::toggled, PanelStep, &QWidget::setVisible);
    // textEdited reports only the user's typing, not setText(). The line that the showLine hook
    // puts in the box is therefore not sent back to the engine as an edit.
    connect(EdLine, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_engine.setCurrentLine(text.toStdString()); });
    // Hidden without "Line Break for Debug", but keeping its room: the
    // dialog keeps its size and Send and Cancel their place.
    QSizePolicy stepPolicy = PanelStep->sizePolicy();
    stepPolicy.setRetainSizeWhenHidden(true);
    PanelStep->setSizePolicy(stepPolicy);
    PanelStep->setVisible(false);
}

void TFmSendText::showEvent(QShowEvent* event) {
    const bool simulation = m_ctx.simulationMode();
    setWindowTitle(simulation ? texts::kSendTextCaptionSimulation : texts::kSendTextCaption);
    // The controls are reset only when no run is in progress; otherwise the dialog comes back with
    // its buttons, line and progress as they were. Unchecking the line break box also hides
    // PanelStep through its toggled signal.
    if (m_engine.mode() == SendTextEngine::Mode::Idle) {
        setSteppingButtons(false);
        BtnWriteAll->setText(texts::kWriteAll);
        CheckBoxLineBreak->setChecked(false);
        BtnSend->setEnabled(true);
        EdLine->clear();
        StatusSize->setText("Size:");
        StatusSending->setText("Sending:");
        ProgressBar1->setRange(0, 100);
        ProgressBar1->setValue(0);
    }
    // Needed even after the reset above: toggled is emitted only when a box really changes, so the
    // engine's options can't rely on it here.
    syncOptions();
    QDialog::showEvent(event);
    BtnSend->setFocus();
}

void TFmSendText::syncOptions() {
    m_engine.options.cutComment = CheckBoxCutComment->isChecked();
    m_engine.options.echoOff = CheckBoxEchoOff->isChecked();
    m_engine.options.noHandshake = CheckBoxIgnoreReturn->isChecked();
    m_engine.options.lineBreak = CheckBoxLineBreak->isChecked();
}

void TFmSendText::setSteppingButtons(bool enabled) {
    BtnWriteLine->setEnabled(enabled);
    BtnSkipLine->setEnabled(enabled);
    BtnWriteAll->setEnabled(enabled);
}

// The bar counts bytes; files beyond its int range are shown scaled.
void TFmSendText::showProgress(std::int64_t position, std::int64_t size) {
    // Halves the size until it fits: 3,000,000,000 bytes exceed INT_MAX, one shift gives
    // 1,500,000,000. The position is shifted by the same amount, so the proportion holds.
    int shift = 0;
    while ((size >> shift) > INT_MAX)
        ++shift;
    ProgressBar1->setRange(0, static_cast<int>(size >> shift));
    // The position is capped at the size, because QProgressBar ignores a value outside its range
    // and the bar would stand still. The status text below shows the position uncapped and in
    // bytes.
    ProgressBar1->setValue(static_cast<int>(std::min(position, size) >> shift));
    StatusSending->setText(q(texts::SendingText(position)));
}

void TFmSendText::SBtnOpenClick() {
    FileChoice choice;
    choice.title = texts::kOpenDownloadFile;
    choice.filter = texts::kScriptFilter;
    choice.directory = FolderOf(m_lastScript);
    choice.fileName = FileNameOf(m_lastScript);
    const auto file = m_ctx.prompts.chooseOpenFile(choice);
    if (!file)
        return;
    // The choice is remembered before the file is checked, so the next file dialog starts from it
    // even when its size can't be read. A cancelled dialog has returned above and changes nothing.
    m_lastScript = *file;
    EdFilename->setText(q(*file));
    const auto size = ScriptReader::FileSize(*file);
    if (!size) {
        m_ctx.prompts.message(texts::kCannotOpenScript);
        return;
    }
    StatusSize->setText(q(texts::SizeText(*size)));
    StatusSending->setText(q(texts::SendingText(0)));
}

void TFmSendText::BtnSendClick() {
    // The handler can also be called directly, so it checks the button's state itself instead of
    // trusting that a disabled button sends no clicks.
    if (m_engine.mode() != SendTextEngine::Mode::Idle || !BtnSend->isEnabled())
        return;
    syncOptions();
    const bool simulation = m_ctx.simulationMode();
    if (!simulation)
        setSteppingButtons(true);
    // Has to come before Send(): the engine lets events run while it waits, and a second click
    // could otherwise arrive in the middle of the run. handle() enables the button again when the
    // run is over.
    BtnSend->setEnabled(false);
    // A bare or relative name is the project's file, as everywhere else.
    handle(m_engine.Send(
        ResolveAgainst(m_ctx.state.folder, EdFilename->text().trimmed().toStdString())));
}

// Takes the outcome of Send(), WriteLine(), SkipLine() and WriteAll(). A run that ended closes the
// dialog with accept(), also when it failed or was cancelled.
void TFmSendText::handle(SendTextOutcome outcome) {
    switch (outcome) {
    case SendTextOutcome::Finished:
    case SendTextOutcome::Failed:
    case SendTextOutcome::Cancelled:
        BtnSend->setEnabled(true);
        Timer1->stop();
        // The dialog may be hidden already when the outcome arrives, for instance after
        // BtnCancelClick() has closed it; then there is nothing to accept.
        if (isVisible())
            accept();
        break;
    // Nothing was run, so the dialog stays open for another file name or another try.
    case SendTextOutcome::CannotOpen:
    case SendTextOutcome::Idle:
        BtnSend->setEnabled(true);
        Timer1->stop();
        break;
    // The run is still open. Send stays disabled, and Timer1 goes on ticking, so a held Write Line
    // keeps stepping.
    case SendTextOutcome::Stepping:
    case SendTextOutcome::Paused:
    case SendTextOutcome::Ignored:
        break;
    }
}

void TFmSendText::BtnWriteLineClick() {
    handle(m_engine.WriteLine());
}

void TFmSendText::BtnSkipLineClick() {
    handle(m_engine.SkipLine());
}

void TFmSendText::BtnWriteAllClick() {
    handle(m_engine.WriteAll());
}

void TFmSendText::Timer1Timer() {
    // The first tick comes after 600 ms, the next ones every 100 ms. The shorter interval also
    // tells eventFilter() that a tick has come since the button was pressed.
    Timer1->setInterval(kRepeatMs);
    // A tick during the Register Watch's short exchange waits for its end
    // (a click would wait the same way); ticks meanwhile add nothing.
    if (m_tickWaiting)
        return;
    m_tickWaiting = true;
    // The callback may run later, when the dialog no longer exists. The QPointer is null by then,
    // which a captured this would not show.
    QPointer<TFmSendText> self(this);
    m_ctx.pump.afterUserInputHold([self] {
        if (!self)
            return;
        // Cleared before the write, not after it: ticks that come while WriteLine() lets events
        // run can then be queued again, and the engine decides about them.
        self->m_tickWaiting = false;
        self->BtnWriteLineClick();
    });
}

void TFmSendText::BtnCancelClick() {
    // Stopped first, so that no further tick writes a line while the engine is being cancelled.
    Timer1->stop();
    if (m_engine.Cancel()) {
        // Calls the base class on purpose: the dialog's own reject() leads back to this handler
        // and would recurse without end.
        QDialog::reject();
        return;
    }
    // Cancel() returned false, so the dialog stays open. Send comes back only if the engine is
    // idle; with a run still winding down, handle() enables it when the outcome arrives.
    if (m_engine.mode() == SendTextEngine::Mode::Idle)
        BtnSend->setEnabled(true);
}

void TFmSendText::reject() {
    BtnCancelClick();
}

// Mouse events are watched and then passed on, so the button still looks pressed. Space is
// swallowed on press and release: it writes one line per key stroke, and holding it adds nothing
// because auto-repeat presses are skipped.
bool TFmSendText::eventFilter(QObject* watched, QEvent* event) {
    if (watched != BtnWriteLine || !BtnWriteLine->isEnabled())
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Timer1Timer() left the interval at 100 ms after the last hold, so each press sets
            // the long first delay again.
            Timer1->setInterval(kRepeatDelayMs);
            Timer1->start();
        }
        break;
    case QEvent::MouseButtonRelease:
        // Released after 300 ms, the interval is still 600 and one line is written here. Released
        // after 650 ms, the tick at 600 ms has set it to 100, so nothing is added. If the run
        // ended while the button was held, handle() has stopped the timer and the release writes
        // nothing.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && Timer1->isActive()) {
            Timer1->stop();
            // A click too short for the first tick writes one line.
            if (Timer1->interval() > kRepeatMs)
                BtnWriteLineClick();
        }
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space) {
            if (!key->isAutoRepeat())
                BtnWriteLineClick();
            return true;
        }
        break;
    }
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
            return true;
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zu
