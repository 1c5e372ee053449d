/*
 * Drives flash programming from one tab class that serves two paths, the SPI mode and the ISP
 * monitor; m_path decides the widgets, their names and what entering and closing send. A button
 * handler goes through runGuarded(), which locks the controls and the other tabs while
 * FlashProgrammer works over the MonitorLink. The programmer reports through View and asks it
 * whether to stop, which is how m_cancel, set by Cancel or stop(), reaches a run. The result lands
 * in m_last, and a successful Auto run can close the window.
 */
#include "firmware/ui/TabFlash.h"

#include "app/AppContext.h"
#include "board/BoardTexts.h"
#include "board/Port.h"
#include "board/Prompts.h"
#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "board/TerminalModel.h"
#include "firmware/FirmwareTexts.h"
#include "firmware/ui/TFmSPITest.h"
#include "firmware/ui/TFmXmodem.h"
#include "merge/ui/TFmHexMerge.h"
#include "project/ProjectFile.h"
#include "project/ProjectPaths.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <vector>

namespace zu {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Each button's id is its index in items, and options() and RadioGroupEraseClick() read the choice
// by that number, so reordering the texts changes their meaning. The group is handed back through
// the last parameter and belongs to the box. The checked index must exist in items, as button()
// gives null for an unknown id.
QGroupBox* RadioGroup(QWidget* parent, const QString& title, const QString& name,
                      const QStringList& items, int checked, QButtonGroup*& group) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], box);
        b->setObjectName(name + QString::number(i));
        group->addButton(b, i);
        layout->addWidget(b);
    }
    group->button(checked)->setChecked(true);
    return box;
}

} // namespace

// Lets the programmer speak to the user without knowing the widgets: status and caption go to the
// window, progress to this tab's bar and label, lines to the main terminal. canceled() returns the
// tab's m_cancel as it is at that moment.
class TabFlash::View : public IFlashView {
  public:
    View(TabFlash& tab, AppContext& ctx) : m_tab(tab), m_ctx(ctx) {}

    void status(const std::string& s) override { m_tab.window().setStatus(Q(s)); }
    void caption(const std::string& s) override { m_tab.window().setWindowTitle(Q(s)); }
    void progress(int percent, const std::string& label) override {
        m_tab.ProgressBar->setValue(percent);
        m_tab.LabelPercent->setText(Q(label));
    }
    void terminalLine(const std::string& line) override {
        m_ctx.terminal.appendLine(line);
        render();
    }
    // The terminal keeps its lines as they came; the mark follows the CRC
    // line it belongs to.
    void markLastLineOk() override {
        m_ctx.terminal.appendLine(texts::kCrcOkMark);
        render();
    }
    void clearTerminal() override {
        // With debugRizazevo() on, the earlier lines are kept and the terminal is only drawn
        // again.
        if (!m_ctx.debugRizazevo())
            m_ctx.terminal.clearAll();
        render();
    }
    void message(const std::string& text) override { m_ctx.prompts.message(text); }
    bool canceled() override { return m_tab.m_cancel; }

  private:
    void render() { m_ctx.renderTerminal(); }
    TabFlash& m_tab;
    AppContext& m_ctx;
};

TabFlash::TabFlash(TFmXmodem& window, FlashPath path) : FirmwareTab(window), m_path(path) {
    AppContext& ctx = window.context();
    // The order matters: the programmer is built from the link and the view, so both must exist
    // first. The widgets come last, in build().
    m_link = std::make_unique<MonitorLink>(ctx.engine, ctx.rx, ctx.port, ctx.pump, ctx.settings());
    m_view = std::make_unique<View>(*this, ctx);
    m_programmer = std::make_unique<FlashProgrammer>(m_path, *m_link, *m_view);
    build();
}

TabFlash::~TabFlash() = default;

// Both tabs live in the same window, so widgets of the same kind carry a different object name on
// each path, and a lookup by name finds the right one.
QString TabFlash::objectName(const char* spi, const char* isp) const {
    return m_path == FlashPath::Spi ? spi : isp;
}

void TabFlash::build() {
    const bool spi = m_path == FlashPath::Spi;
    auto* top = new QVBoxLayout(this);

    auto* file = new QHBoxLayout;
    EdFilename = new QLineEdit(this);
    EdFilename->setObjectName(objectName("EdFilenameSPI", "EdFilenameISP"));
    EdFilename->setReadOnly(true);
    EdFilename->setMinimumWidth(EdFilename->fontMetrics().averageCharWidth() * 56);
    BtnFind = new QPushButton("...", this);
    BtnFind->setObjectName(objectName("BtnFindSPI", "BtnFindISP"));
    BtnFind->setAutoDefault(false);
    BtnFind->setFixedWidth(BtnFind->fontMetrics().horizontalAdvance("...") + 20);
    file->addWidget(EdFilename, 1);
    file->addWidget(BtnFind);
    top->addLayout(file);

    auto* middle = new QHBoxLayout;
    auto* checks = new QVBoxLayout;
    CheckBoxIgnoreID = new QCheckBox("Ignore ID Check", this);
    CheckBoxIgnoreID->setObjectName(objectName("CheckBoxIgnoreID", "CheckBoxIgnoreIDISP"));
    CheckBoxSkipVerify = new QCheckBox("Skip Verification", this);
    CheckBoxSkipVerify->setObjectName(objectName("CheckBoxSkipVerifySPI", "CheckBoxSkipVerify"));
    CheckBoxChangedOnly = new QCheckBox("Program changed sectors only", this);
    CheckBoxChangedOnly->setObjectName(
        objectName("CheckBoxChangedOnlySPI", "CheckBoxChangedOnlyISP"));
    CheckBoxChangedOnly->setToolTip(Q(texts::kChangedOnlyHint));
    for (QCheckBox* c : {CheckBoxIgnoreID, CheckBoxSkipVerify, CheckBoxChangedOnly})
        checks->addWidget(c);
    // Exists on the ISP path alone. On the SPI path the pointer stays null, which options() and
    // the lock list in runGuarded() allow for.
    if (!spi) {
        CheckBoxReboot = new QCheckBox("Reboot after Done", this);
        CheckBoxReboot->setObjectName("CheckBoxReboot");
        CheckBoxReboot->setChecked(true);
        checks->addWidget(CheckBoxReboot);
    }
    checks->addStretch(1);
    middle->addLayout(checks);

    // The tabs start with Block erase (id 1), 64K blocks (id 1) and 4K sectors (id 0).
    RadioGroupErase =
        RadioGroup(this, "Erase Option", objectName("RadioGroupErase", "RadioGroupEraseISP"),
                   {"Full Chip", "Block", "Sector", "No"}, 1, EraseButtons);
    RadioGroupBlock =
        RadioGroup(this, "Block Size (D8)", objectName("RadioGroupBlock", "RadioGroupBlockISP"),
                   {"32K", "64K"}, 1, BlockButtons);
    RadioGroupSector =
        RadioGroup(this, "Sector Size (20)", objectName("RadioGroupSector", "RadioGroupSectorISP"),
                   {"4K", "32K"}, 0, SectorButtons);
    for (QGroupBox* g : {RadioGroupErase, RadioGroupBlock, RadioGroupSector}) {
        g->setMinimumWidth(g->fontMetrics().horizontalAdvance(g->title()) + 24);
        middle->addWidget(g, 0, Qt::AlignTop);
    }
    // Matches the initial Block choice. RadioGroupEraseClick() runs on a user's click and not on
    // setChecked(), so the first state has to be set by hand.
    RadioGroupSector->hide();
    middle->addStretch(1);
    top->addLayout(middle);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(objectName("ProgressBarSPI", "ProgressBarISP"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    top->addWidget(ProgressBar);
    LabelPercent = new QLabel(this);
    LabelPercent->setObjectName(objectName("LabelPercentSPI", "LabelPercentISP"));
    LabelPercent->setMinimumWidth(
        LabelPercent->fontMetrics().horizontalAdvance("16,777,216 bytes, 9999 sec"));
    top->addWidget(LabelPercent);

    auto* buttons = new QHBoxLayout;
    BtnErase = new QPushButton("Chip Erase", this);
    BtnErase->setObjectName(objectName("BtnEraseSPI", "BtnEraseISP"));
    buttons->addWidget(BtnErase);
    if (spi) {
        BtnSPITest = new QPushButton("Test", this);
        BtnSPITest->setObjectName("BtnSPITest");
        buttons->addWidget(BtnSPITest);
    }
    buttons->addStretch(1);
    BBtnAuto = new QPushButton("Auto", this);
    BBtnAuto->setObjectName(objectName("BBtnAuto", "BBtnAutoISP"));
    BtnCancel = new QPushButton("Cancel", this);
    BtnCancel->setObjectName(objectName("BitBtn2", "BitBtn3"));
    buttons->addWidget(BBtnAuto);
    buttons->addWidget(BtnCancel);
    for (QPushButton* b : {BtnErase, BBtnAuto, BtnCancel, BtnSPITest}) {
        // BtnSPITest is null on the ISP path.
        if (!b)
            continue;
        b->setAutoDefault(false);
        b->setMinimumWidth(std::max(75, b->fontMetrics().horizontalAdvance(b->text()) + 24));
    }
    top->addLayout(buttons);
    top->addStretch(1);

    connect(BtnFind, &QPushButton::clicked, this, [this] { BtnFindClick(); });
    connect(EraseButtons, &QButtonGroup::idClicked, this, [this] { RadioGroupEraseClick(); });
    connect(BtnErase, &QPushButton::clicked, this, [this] { BtnEraseClick(); });
    connect(BBtnAuto, &QPushButton::clicked, this, [this] { BBtnAutoClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    if (BtnSPITest)
        connect(BtnSPITest, &QPushButton::clicked, this, [this] { BtnSPITestClick(); });
}

// Takes a snapshot of the controls as plain values, so the run works from what was chosen at its
// start.
FlashOptions TabFlash::options() const {
    FlashOptions o;
    o.ignoreId = CheckBoxIgnoreID->isChecked();
    o.skipVerify = CheckBoxSkipVerify->isChecked();
    o.changedOnly = CheckBoxChangedOnly->isChecked();
    o.rebootAfterDone = CheckBoxReboot ? CheckBoxReboot->isChecked() : false;
    static constexpr EraseOption kErase[] = {EraseOption::FullChip, EraseOption::Block,
                                             EraseOption::Sector, EraseOption::None};
    // The table follows the order of the radio buttons: id 2, "Sector", gives EraseOption::Sector.
    // checkedId() is -1 when nothing is checked, and the clamp keeps the index within 0 to 3.
    o.erase = kErase[std::clamp(EraseButtons->checkedId(), 0, 3)];
    // Ids become sizes in bytes: block id 0 is 0x8000 (32768, 32K) and otherwise 0x10000 (65536,
    // 64K); sector id 1 is 0x8000 and otherwise 0x1000 (4096, 4K).
    o.sizes.block = BlockButtons->checkedId() == 0 ? 0x8000 : 0x10000;
    o.sizes.sector = SectorButtons->checkedId() == 1 ? 0x8000 : 0x1000;
    return o;
}

// Brings the link to the rate this path works at. On SPI Direct, a port already at the SPI rate is
// left alone, and one that cannot change its rate gets a message instead of a mode switch that it
// could not follow. The ISP path goes back from the SPI rate to the one in the settings.
void TabFlash::enter() {
    AppContext& ctx = window().context();
    if (m_path == FlashPath::Spi) {
        if (ctx.port.baudIndex() == kBaudIndexSpi)
            return;
        if (!ctx.port.canChangeRate()) {
            ctx.prompts.message(texts::RateCannotChangeMessage(ctx.port.portName()));
            return;
        }
        EnterSpiMode(*m_link);
        return;
    }
    ReturnFromSpiRate(*m_link, ctx.settings().BaudRate);
}

void TabFlash::resetProgress() {
    ProgressBar->setValue(0);
    LabelPercent->clear();
}

void TabFlash::stop() {
    // Only asks for the stop; the run ends when the programmer next calls View::canceled(). The
    // flag stays set until runGuarded() or the test window's callback clears it.
    m_cancel = true;
}

void TabFlash::closingActive() {
    // Sent on closing while this tab is the current one, before the window restores the rate. The
    // ISP path sends nothing.
    if (m_path == FlashPath::Spi)
        window().context().engine.SendRaw(kSpiLeaveLine);
}

void TabFlash::clearImageName() {
    EdFilename->clear();
}

void TabFlash::fillImageName(const QString& text) {
    // A name already in the field wins, so reopening the window or changing tabs does not replace
    // the image chosen on this tab.
    if (EdFilename->text().isEmpty())
        EdFilename->setText(text);
}

void TabFlash::BtnFindClick() {
    window().mergeWindow().exec();
    const std::string bank0 = window().context().project.BankFileName[0];
    EdFilename->setText(Q(texts::kBankingPrefix + FileNameOf(bank0) + " + ..."));
    // The window clears the name on the other tabs and skips this one, so the text just set stays
    // and one tab at a time holds a freshly chosen image.
    window().imageChosenBy(this);
}

void TabFlash::RadioGroupEraseClick() {
    const int id = EraseButtons->checkedId();
    // Block size matters for both Block (1) and Sector (2) erase, sector size for Sector alone.
    // Full Chip (0) and No (3) hide both boxes.
    RadioGroupBlock->setVisible(id == 1 || id == 2);
    RadioGroupSector->setVisible(id == 2);
}

// Wraps a run between locking and unlocking. run() is called directly and returns when the flow is
// over, so callers may capture locals by reference. m_cancel is cleared first, since an earlier
// Cancel or closing leaves it set.
void TabFlash::runGuarded(const std::function<void()>& run) {
    m_cancel = false;
    m_running = true;
    window().runStarted(this);
    // Nor can the image change under the run, or the test window send its
    // lines into it; the options were taken at its start, so they stay as
    // they were taken while it runs.
    const std::vector<QWidget*> locked = {BBtnAuto,
                                          BtnErase,
                                          BtnFind,
                                          BtnSPITest,
                                          CheckBoxIgnoreID,
                                          CheckBoxSkipVerify,
                                          CheckBoxChangedOnly,
                                          CheckBoxReboot,
                                          RadioGroupErase,
                                          RadioGroupBlock,
                                          RadioGroupSector};
    for (QWidget* w : locked)
        if (w)
            w->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    run();
    // Override cursors stack up in Qt, so each one set needs exactly one restore, or the wait
    // cursor would stay.
    QApplication::restoreOverrideCursor();
    for (QWidget* w : locked)
        if (w)
            w->setEnabled(true);
    m_running = false;
    window().runEnded();
    // Emitted last, when the controls and the other tabs are usable again and m_running is down,
    // so a listener may start another run.
    emit runEnded();
}

void TabFlash::BtnEraseClick() {
    if (m_running)
        return; // the busy guard
    runGuarded([this] {
        m_last = m_programmer->ChipEraseAction();
        // A failure without a text stays silent; success is not announced here either.
        if (!m_last.ok && !m_last.message.empty())
            window().context().prompts.message(m_last.message);
    });
}

void TabFlash::BBtnAutoClick() {
    if (m_running)
        return;
    if (EdFilename->text().isEmpty()) {
        window().setStatus(Q(texts::kNoImageChosen));
        return;
    }
    // Starts the seconds from zero before the run, so that time spent on merging counts too.
    window().restartElapsed();
    bool close = false;
    runGuarded([&] {
        TFmHexMerge& merge = window().mergeWindow();
        // The merge is done anew for each run, so the programmer gets an image built from the
        // present merge settings and not one left from before.
        merge.RunMergeNow();
        m_last = m_programmer->Auto(merge.mergeState(), options());
        // The wish to close is only noted here. Closing inside the run would happen with the
        // controls still locked and the wait cursor still set.
        close = m_last.ok && m_last.closeWindow;
    });
    if (close) {
        // Must come before accept(): that leads to the window's done(), which writes these lines
        // to the terminal and then forgets them.
        window().setResultLines(
            FlashDoneLines(m_path == FlashPath::Spi ? "SPI Direct" : "QM70xx MCU-ISP", m_last));
        window().accept();
    }
}

// BitBtn2Click / BitBtn3Click: as the Winbond tab's Cancel, and the flow's
// cancel flag.
void TabFlash::CancelClick() {
    AppContext& ctx = window().context();
    // The flag is raised first, so a run under way sees it at its next question. reject() then
    // leads to the window's done(), which stops all tabs and restores the rate.
    m_cancel = true;
    ctx.rx.transferMode.store(false);
    ctx.engine.portOwnedByTransfer.store(false);
    ctx.rx.promptSeen.store(true);
    window().reject();
}

// Made at first use and then kept; as a child of this tab it is deleted with it. It works with the
// tab's own programmer, so it shares m_cancel, and the first callback lets it clear a cancel left
// by an earlier closing.
TFmSPITest* TabFlash::spiTestWindow() {
    if (!m_test)
        m_test = new TFmSPITest(
            *m_programmer, this, [this] { m_cancel = false; },
            [this](const std::string& text) { window().context().prompts.message(text); });
    return m_test;
}

void TabFlash::BtnSPITestClick() {
    spiTestWindow()->exec();
}

} // namespace zu
