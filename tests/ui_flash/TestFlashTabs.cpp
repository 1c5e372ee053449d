// The SPI Direct and QM70xx MCU-ISP tabs and the SPI Direct Test window
// offscreen against the emulator over a pty: the controls, an Auto run end
// to end into the emulated flash, a fault, the test window's commands.
#include "Harness.h"

#include "firmware/FirmwareTexts.h"
#include "firmware/ui/TFmSPITest.h"
#include "firmware/ui/TFmXmodem.h"
#include "firmware/ui/TabFlash.h"
#include "firmware/ui/TabWinbond.h"
#include "merge/ui/TFmHexMerge.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace zu;

namespace {

QByteArray Pattern(int n, int seed) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 131 + seed * 17 + (i >> 9) * seed) & 0xFF);
    return b;
}

sim::ServerOptions Board() {
    sim::ServerOptions o;
    o.monitor.flash.sectorEraseMs = 2;
    o.monitor.flash.block64EraseMs = 5;
    o.monitor.flash.chipEraseMs = 50;
    return o;
}

struct Window {
    explicit Window(sim::ServerOptions o = Board()) : h(o), merge(h.context), w(h.context, merge) {
        h.state.folder = dir.path().toStdString() + "/";
    }
    void bank(int k, const QString& start, const QByteArray& data) {
        const QString name = QString("bank%1.bin").arg(k);
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        const auto ku = static_cast<std::size_t>(k);
        h.project.BankEn[ku] = 1;
        h.project.BankType[ku] = kBankBin;
        h.project.BankStart[ku] = start.toStdString();
        h.project.BankFileName[ku] = name.toStdString();
    }
    QByteArray flash(std::uint32_t at, int n) {
        return h.board.withMonitor([&](sim::BoardMonitor& m) {
            const auto& mem = m.flash().memory();
            return QByteArray(reinterpret_cast<const char*>(mem.data() + at), n);
        });
    }
    TabFlash* tab(const char* name) { return w.findChild<TabFlash*>(name); }

    test::Harness h;
    QTemporaryDir dir;
    TFmHexMerge merge;
    TFmXmodem w;
};

} // namespace

class TestFlashTabs : public QObject {
    Q_OBJECT

  private slots:
    void tabsHaveTheirControls() {
        Window u;
        TabFlash* spi = u.tab("TabSheetSPI");
        TabFlash* isp = u.tab("TabSheetISP");
        QVERIFY(spi && isp);
        QCOMPARE(u.w.PageControl1->tabText(u.w.PageControl1->indexOf(spi)), QString("SPI Direct"));
        QCOMPARE(u.w.PageControl1->tabText(u.w.PageControl1->indexOf(isp)),
                 QString("QM70xx MCU-ISP"));
        QCOMPARE(spi->EraseButtons->checkedId(), 1); // Block
        QCOMPARE(spi->BlockButtons->checkedId(), 1); // 64K
        QCOMPARE(spi->SectorButtons->checkedId(), 0);
        QVERIFY(spi->RadioGroupSector->isHidden());
        QVERIFY(isp->CheckBoxReboot && isp->CheckBoxReboot->isChecked());
        QVERIFY(!spi->CheckBoxReboot && spi->BtnSPITest);
        QVERIFY(!spi->CheckBoxChangedOnly->isChecked());
        QVERIFY(!spi->CheckBoxChangedOnly->toolTip().isEmpty());
        QCOMPARE(spi->findChild<QPushButton*>("BitBtn2"), spi->BtnCancel);
        QCOMPARE(isp->findChild<QPushButton*>("BBtnAutoISP"), isp->BBtnAuto);

        spi->EraseButtons->button(2)->click(); // Sector shows both sizes
        QVERIFY(!spi->RadioGroupBlock->isHidden() && !spi->RadioGroupSector->isHidden());
        spi->EraseButtons->button(0)->click(); // Full Chip hides both
        QVERIFY(spi->RadioGroupBlock->isHidden() && spi->RadioGroupSector->isHidden());
        spi->EraseButtons->button(1)->click();
        QVERIFY(!spi->RadioGroupBlock->isHidden() && spi->RadioGroupSector->isHidden());
        spi->BlockButtons->button(0)->click();
        QCOMPARE(spi->options().sizes.block, 0x8000u);
    }

    void spiDirectAutoProgramsTheFlashAndClosesTheWindow() {
        Window u;
        QVERIFY(u.h.started);
        const QByteArray a = Pattern(0x12345, 1);
        u.bank(0, "20000", a);
        u.w.showUpload();
        TabFlash* spi = u.tab("TabSheetSPI");
        u.w.setActiveTab(spi); // the enter action: SPI mode
        QCOMPARE(u.h.port.baudIndex(), kBaudIndexSpi);
        spi->BBtnAutoClick();
        QVERIFY2(spi->lastResult().ok, spi->lastResult().message.c_str());
        QVERIFY(!u.w.isVisible());
        QCOMPARE(u.w.windowTitle(), QString("Done"));
        QCOMPARE(u.flash(0x20000, a.size()), a);
        QCOMPARE(spi->ProgressBar->value(), 100);
        QVERIFY(u.h.prompts.messages.empty());
        QCOMPARE(u.h.port.baudIndex(), u.h.project.link.BaudRate); // given back on closing
    }

    // Leaving the SPI tab for another one gives the project's rate back, and
    // the monitor answers there again.
    void anotherTabTakesTheLinkBackFromSpiMode() {
        for (const bool toWinbond : {true, false}) {
            Window u;
            QVERIFY(u.h.started);
            u.w.showUpload();
            u.w.setActiveTab(u.tab("TabSheetSPI"));
            QCOMPARE(u.h.port.baudIndex(), kBaudIndexSpi);
            if (toWinbond)
                u.w.setActiveTab(u.w.winbond());
            else
                u.w.setActiveTab(u.tab("TabSheetISP"));
            QCOMPARE(u.h.port.baudIndex(), u.h.project.link.BaudRate);
            QVERIFY(u.h.engine.SendCommand("( 88 00\r"));
            QVERIFY(u.h.prompts.messages.empty());
        }
    }

    // Auto never writes what the file box does not show: a tab shows the
    // project's banks when it is entered, and an empty box is refused.
    void autoWithAnEmptyFileBoxIsRefused() {
        Window u;
        u.w.showUpload();
        TabFlash* spi = u.tab("TabSheetSPI");
        u.w.setActiveTab(spi);
        const auto before = u.h.board.stats().linesExecuted;
        spi->BBtnAutoClick();
        QCOMPARE(u.w.statusText(), QString::fromStdString(texts::kNoImageChosen));
        QCOMPARE(u.h.board.stats().linesExecuted, before);
        u.bank(0, "0", Pattern(0x100, 4));
        TabFlash* isp = u.tab("TabSheetISP");
        u.w.setActiveTab(isp);
        QCOMPARE(isp->EdFilename->text(), QString("<<<Banking>>> : bank0.bin + ..."));
        u.w.reject();
    }

    // A run that succeeded closes the window, which flushes the terminal:
    // what it did is told in the terminal after the flush. Every opening
    // starts with the window's own title.
    void aSuccessfulRunLeavesItsResultInTheTerminal() {
        Window u;
        u.h.actions.onFlush = [&] { u.h.terminal.clearAll(); }; // as the main window's
        const QByteArray a = Pattern(0x12345, 1);
        u.bank(0, "20000", a);
        u.w.showUpload();
        TabFlash* spi = u.tab("TabSheetSPI");
        u.w.setActiveTab(spi);
        spi->BBtnAutoClick();
        QVERIFY2(spi->lastResult().ok, spi->lastResult().message.c_str());
        QVERIFY(!u.w.isVisible());
        QCOMPARE(QString::fromStdString(u.h.terminal.text()),
                 QString("SPI Direct: Done. 74,565 bytes written to the Winbond SPI flash\n"
                         "Verified: 020000 ~ 032344\n"));

        u.w.showUpload();
        QCOMPARE(u.w.windowTitle(), QString("Firmware Upload"));
        spi->CheckBoxChangedOnly->setChecked(true);
        spi->BBtnAutoClick();
        QVERIFY2(spi->lastResult().ok, spi->lastResult().message.c_str());
        QVERIFY(!u.w.isVisible());
        QCOMPARE(QString::fromStdString(u.h.terminal.text()),
                 QString("SPI Direct: Done. Nothing written: the Winbond SPI flash held the image\n"
                         "Verified: 020000 ~ 032344\n"
                         "Skipped 2 of 2 unchanged units\n"));
        u.w.showUpload();
        QCOMPARE(u.w.windowTitle(), QString("Firmware Upload"));
        u.w.reject();
        QCOMPARE(QString::fromStdString(u.h.terminal.text()), QString()); // only after a success
    }

    // While an Auto run writes the flash the other tabs cannot be entered:
    // the Winbond tab's enter action would send its port lines into the
    // transfer and take the port out of SPI mode.
    void otherTabsCannotBeEnteredDuringAnAutoRun() {
        Window u;
        const QByteArray a = Pattern(0x30000, 3);
        u.bank(0, "0", a);
        u.w.showUpload();
        TabFlash* spi = u.tab("TabSheetSPI");
        u.w.setActiveTab(spi);
        QTabWidget* tabs = u.w.PageControl1;
        const int winbond = tabs->indexOf(u.w.winbond());
        bool tried = false, enabledThen = true;
        int rateAfter = -1;
        QObject::connect(spi->ProgressBar, &QProgressBar::valueChanged, spi, [&](int percent) {
            if (percent < 20 || tried)
                return;
            tried = true;
            enabledThen = tabs->isTabEnabled(winbond) || spi->BtnFind->isEnabled() ||
                          spi->BtnSPITest->isEnabled();
            // The options were taken at the start: they cannot be changed
            // under the run, so what the tab shows is what runs.
            for (QWidget* option : {static_cast<QWidget*>(spi->CheckBoxIgnoreID),
                                    static_cast<QWidget*>(spi->CheckBoxSkipVerify),
                                    static_cast<QWidget*>(spi->CheckBoxChangedOnly),
                                    static_cast<QWidget*>(spi->RadioGroupErase),
                                    static_cast<QWidget*>(spi->RadioGroupBlock)})
                enabledThen = enabledThen || option->isEnabled();
            // From the event loop the flow lets run, as a click would come.
            QTimer::singleShot(0, spi, [&] {
                tabs->setCurrentIndex(winbond);
                rateAfter = u.h.port.baudIndex();
            });
        });
        spi->BBtnAutoClick();
        QVERIFY(tried);
        QVERIFY(!enabledThen);
        QCOMPARE(rateAfter, kBaudIndexSpi);
        QVERIFY2(spi->lastResult().ok, spi->lastResult().message.c_str());
        QCOMPARE(u.flash(0, a.size()), a);
        QVERIFY(tabs->isTabEnabled(winbond));
        QVERIFY(spi->CheckBoxSkipVerify->isEnabled() && spi->RadioGroupErase->isEnabled());
    }

    void ispCorruptedByteShowsTheCrcErrorAndStaysOpen() {
        sim::ServerOptions o = Board();
        o.monitor.flash.corruptAddress = 0x10;
        Window u(o);
        u.bank(0, "0", Pattern(0x3000, 2));
        u.w.showUpload();
        TabFlash* isp = u.tab("TabSheetISP");
        u.w.setActiveTab(isp);
        isp->CheckBoxChangedOnly->setChecked(true);
        isp->BBtnAutoClick();
        QVERIFY(!isp->lastResult().ok);
        QVERIFY(u.w.isVisible());
        QCOMPARE(u.h.prompts.messages.size(), std::size_t(1));
        QVERIFY2(u.h.prompts.messages[0].rfind("CRC error at 000000 ~ 002FFF [", 0) == 0,
                 u.h.prompts.messages[0].c_str());
        QVERIFY(isp->BBtnAuto->isEnabled());
        QCOMPARE(u.h.project.link.LineDelay, 1000);
        u.w.reject();
    }

    // Closing the upload window sets the tab's cancel flag; the test window
    // opened later still sends, and an action without an answer says why.
    void testWindowWorksAfterTheUploadWindowWasClosed() {
        Window u;
        u.w.showUpload();
        TabFlash* spi = u.tab("TabSheetSPI");
        u.w.setActiveTab(spi);
        u.w.reject();
        u.w.showUpload();
        u.w.setActiveTab(spi);
        TFmSPITest* t = spi->spiTestWindow();
        t->show();
        t->BtnExecuteClick();
        QCOMPARE(t->EdRead[0]->text(), QString("EF"));
        QCOMPARE(t->EdRead[2]->text(), QString("18"));
        QVERIFY(u.h.prompts.messages.empty());

        u.h.board.setSilent(true);
        t->BtnExecuteClick();
        QVERIFY(t->EdRead[0]->text().isEmpty());
        QVERIFY(!u.h.prompts.messages.empty());
        QVERIFY2(u.h.prompts.messages.back().find("Communication Error") == 0,
                 u.h.prompts.messages.back().c_str());
        u.h.board.setSilent(false);
        t->hide();
        u.w.reject();
    }

    void testWindowRunsTheChosenCommand() {
        Window u;
        u.w.showUpload();
        TabFlash* spi = u.tab("TabSheetSPI");
        u.w.setActiveTab(spi);
        TFmSPITest t(spi->programmer());
        t.show();
        QCOMPARE(t.windowTitle(), QString("SPI Direct Test"));
        QCOMPARE(t.RadioGroupCommand->checkedId(), kSpiTestJedecItem);
        QCOMPARE(t.EdWriteLen->text(), QString("1"));
        QCOMPARE(t.EdReadLen->text(), QString("3"));
        QVERIFY(!t.EdWrite[0]->isHidden() && t.EdWrite[1]->isHidden());
        t.BtnExecuteClick();
        QCOMPARE(t.EdRead[0]->text(), QString("EF"));
        QCOMPARE(t.EdRead[1]->text(), QString("40"));
        QCOMPARE(t.EdRead[2]->text(), QString("18"));

        // Read Data at 01 00 00: "a 03 01 00 00" and "q 08".
        u.h.board.withMonitor([](sim::BoardMonitor& m) {
            m.flash().programImage(0x10000, {0x12, 0x34}, 0);
            return 0;
        });
        t.EdAddress[0]->setText("01");
        t.RadioGroupCommand->button(11)->click();
        QCOMPARE(t.EdWrite[1]->text(), QString("01"));
        QCOMPARE(t.EdReadLen->text(), QString("8"));
        t.BtnExecuteClick();
        QCOMPARE(t.EdRead[0]->text(), QString("12"));
        QCOMPARE(t.EdRead[1]->text(), QString("34"));
        QCOMPARE(t.EdRead[2]->text(), QString("FF"));

        // The arrows stay within 0..8; a length typed beyond is taken as 8.
        t.EdWriteLen->setText("0");
        t.UpDownWriteLenClick(false);
        QCOMPARE(t.EdWriteLen->text(), QString("0"));
        QVERIFY(t.EdWrite[0]->isHidden());
        t.EdReadLen->setText("x");
        t.UpDownReadLenClick(true);
        QCOMPARE(t.EdReadLen->text(), QString("2"));
        t.BtnExecuteClick(); // only the chip select lines and one "q" line
        QCOMPARE(t.EdRead[0]->text(), QString("FF"));
        t.close();
        u.w.reject();
    }

    void testWindowKeepsItsSizeWhateverTheCommand() {
        Window u;
        u.w.showUpload();
        TabFlash* spi = u.tab("TabSheetSPI");
        u.w.setActiveTab(spi);
        TFmSPITest t(spi->programmer());
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        // The size the window asks for stays the same too, so it is not
        // resized when it opens again or the window system lays it out.
        const QSize size = t.size();
        const QSize hint = t.sizeHint();
        const QPoint execute = t.BtnExecute->pos();
        for (int item : {11, 12, 0, 9, kSpiTestJedecItem}) {
            t.RadioGroupCommand->button(item)->click();
            QCoreApplication::processEvents();
            QCOMPARE(t.size(), size);
            QCOMPARE(t.sizeHint(), hint);
            QCOMPARE(t.BtnExecute->pos(), execute);
        }
        t.EdWriteLen->setText("1");
        t.UpDownWriteLenClick(false);
        QCoreApplication::processEvents();
        QCOMPARE(t.size(), size);
        QCOMPARE(t.sizeHint(), hint);
        t.close();
        u.w.reject();
    }
};

QTEST_MAIN(TestFlashTabs)
#include "TestFlashTabs.moc"
