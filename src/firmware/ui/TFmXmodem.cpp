/*
 * Holds the upload tabs in one dialog and looks after what they share: the port's rate, the status
 * text, the two timers and the rule that one flow runs at a time. An opening goes through
 * prepare(), which notes the rate, then showEvent(), which resets the tabs and calls enter() on
 * the current one if it asks for that. Tabs report back with runStarted() and runEnded() around a
 * run. Closing leads through done(), which stops the tabs, gives the current one a last word to
 * the board and puts the rate back.
 */
#include "firmware/ui/TFmXmodem.h"

#include "app/AppContext.h"
#include "board/Port.h"
#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "board/TerminalModel.h"
#include "firmware/FirmwareTexts.h"
#include "firmware/ui/FirmwareTab.h"
#include "firmware/ui/TabFlash.h"
#include "firmware/ui/TabWinbond.h"
#include "merge/HexMerge.h"
#include "project/ProjectFile.h"
#include "project/ProjectPaths.h"

#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zu {

TFmXmodem::TFmXmodem(AppContext& context, TFmHexMerge& merge, QWidget* parent)
    : QDialog(parent), m_ctx(context), m_merge(merge) {
    setObjectName("FmXmodem");
    setWindowTitle(QString::fromStdString(texts::kFirmwareUploadCaption));
    auto* top = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    top->addWidget(PageControl1, 1);
    m_status = new QLabel(this);
    m_status->setObjectName("StatusBar1");
    m_status->setFrameShape(QFrame::StyledPanel);
    m_status->setFrameShadow(QFrame::Sunken);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setMinimumWidth(m_status->fontMetrics().averageCharWidth() * 60);
    top->addWidget(m_status);

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TFmXmodem::tick100ms);
    Timer1->start();
    Timer2 = new QTimer(this);
    Timer2->setInterval(1000);
    connect(Timer2, &QTimer::timeout, this, [this] { ++m_elapsed; });

    // The tabs receive *this while the constructor is still running, so they are made after
    // PageControl1, the status label and the timers that can be reached through it.
    m_winbond = new TabWinbond(*this);
    addTab(m_winbond, "Winbond MCU", "TabSheetWinbond");
    addTab(new TabFlash(*this, FlashPath::Spi), "SPI Direct", "TabSheetSPI");
    addTab(new TabFlash(*this, FlashPath::Isp), "QM70xx MCU-ISP", "TabSheetISP");
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
}

TFmXmodem::~TFmXmodem() {
    // The tabs are child widgets, deleted by the base class after this body, so the pointers in
    // m_tabs still hold here.
    for (FirmwareTab* t : m_tabs)
        t->stop();
}

void TFmXmodem::addTab(FirmwareTab* tab, const QString& caption, const QString& objectName) {
    tab->setObjectName(objectName);
    m_tabs.push_back(tab);
    const QSignalBlocker quiet(PageControl1); // adding is not a change of tab
    PageControl1->addTab(tab, caption);
}

FirmwareTab* TFmXmodem::activeTab() const {
    return qobject_cast<FirmwareTab*>(PageControl1->currentWidget());
}

void TFmXmodem::setActiveTab(FirmwareTab* tab) {
    PageControl1->setCurrentWidget(tab);
}

void TFmXmodem::setStatus(const QString& text) {
    m_status->setText(text);
}

QString TFmXmodem::statusText() const {
    return m_status->text();
}

void TFmXmodem::restartElapsed() {
    // Stopping and starting again puts the first tick a full second after the reset; a half-spent
    // interval would otherwise count as a second.
    Timer2->stop();
    m_elapsed = 0;
    Timer2->start();
}

void TFmXmodem::imageChosenBy(FirmwareTab* tab) {
    for (FirmwareTab* t : m_tabs)
        if (t != tab)
            t->clearImageName();
}

void TFmXmodem::runStarted(FirmwareTab* tab) {
    for (FirmwareTab* t : m_tabs)
        PageControl1->setTabEnabled(PageControl1->indexOf(t), t == tab);
}

void TFmXmodem::runEnded() {
    for (FirmwareTab* t : m_tabs)
        PageControl1->setTabEnabled(PageControl1->indexOf(t), true);
}

void TFmXmodem::prepare() {
    // Has to be read before the window shows: entering a tab can change the rate, and done() needs
    // the one from before that.
    m_savedBaud = m_ctx.port.baudIndex();
    m_closing = false;
}

int TFmXmodem::execUpload() {
    prepare();
    return exec();
}

void TFmXmodem::showUpload() {
    prepare();
    show();
}

void TFmXmodem::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    m_closing = false;
    // A run sets the flash's name or "Done": every opening starts afresh.
    setWindowTitle(QString::fromStdString(texts::kFirmwareUploadCaption));
    m_resultLines.clear();
    if (m_firstShow) {
        m_firstShow = false;
        // Unblocked, the switch would run PageControl1Change() and with it enter(), and the end of
        // this method could enter the tab a second time.
        const QSignalBlocker quiet(PageControl1);
        setActiveTab(m_winbond);
    }
    const QString image = projectImageName();
    for (FirmwareTab* t : m_tabs) {
        t->resetProgress();
        t->fillImageName(image);
    }
    // Written before enter(), so that a text set by the tab's enter action is not overwritten.
    setStatus(QString::fromStdString(texts::kZuZidurire));
    if (FirmwareTab* t = activeTab(); t && t->enterOnShow())
        t->enter();
}

void TFmXmodem::PageControl1Change() {
    FirmwareTab* active = activeTab();
    // A change that reached here anyway (from code, say) while another
    // tab's flow runs goes back, and no enter action runs.
    for (FirmwareTab* t : m_tabs) {
        if (t != active && t->busy()) {
            // The signal comes after the page has changed, so refusing means switching back, and
            // an unblocked switch would call this method again.
            const QSignalBlocker quiet(PageControl1);
            setActiveTab(t);
            return;
        }
    }
    setStatus({});
    if (active) {
        active->fillImageName(projectImageName());
        active->enter();
    }
}

QString TFmXmodem::projectImageName() const {
    // The lowest bank that is both enabled and named wins: with bank 0 disabled and bank 1 enabled
    // as "app.hex", the result names app.hex.
    for (int k = 0; k < kMergeBanks; ++k) {
        const auto ku = static_cast<std::size_t>(k);
        if (m_ctx.project.BankEn[ku] && !m_ctx.project.BankFileName[ku].empty())
            return QString::fromStdString(texts::kBankingPrefix +
                                          FileNameOf(m_ctx.project.BankFileName[ku]) + " + ...");
    }
    return {};
}

void TFmXmodem::done(int result) {
    // Stopping a tab can let events run, so a second close may arrive before the first is through;
    // it ends here. The flag stays set until the next opening.
    if (m_closing)
        return;
    m_closing = true;
    for (FirmwareTab* t : m_tabs)
        t->stop();
    // Comes before the rate is restored, because the SPI Direct tab sends its leave line here and
    // needs the rate still in force.
    if (FirmwareTab* t = activeTab())
        t->closingActive();
    m_ctx.rx.transferMode.store(false);
    m_ctx.engine.portOwnedByTransfer.store(false);
    Timer2->stop();
    // Back to the rate in force when the window opened.
    if (m_savedBaud >= 0 && m_ctx.port.baudIndex() != m_savedBaud)
        m_ctx.port.setBaudIndex(m_savedBaud);
    m_savedBaud = -1;
    m_ctx.flushTerminal();
    if (!m_resultLines.empty()) {
        for (const std::string& line : m_resultLines)
            m_ctx.terminal.appendLine(line);
        m_resultLines.clear();
        m_ctx.renderTerminal();
    }
    QDialog::done(result);
}

} // namespace zu
