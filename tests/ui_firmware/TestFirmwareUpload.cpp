// The Firmware Upload window offscreen against the emulator's boot loader:
// an upload end to end, Cancel, a board that goes away or falls silent in
// the middle, and the merge's refusals.
#include "Harness.h"

#include "board/Connection.h"
#include "firmware/FirmwareTexts.h"
#include "firmware/ui/TFmXmodem.h"
#include "firmware/ui/TabWinbond.h"
#include "merge/ui/TFmHexMerge.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>

using namespace zu;

namespace {

QByteArray Pattern(int n, int seed) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 131 + seed * 17 + (i >> 9)) & 0xFF);
    return b;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

std::string S(const QString& s) {
    return s.toStdString();
}

// The emulator, a merge window and the upload window over it, with binary
// banks written into a fresh folder.
struct Upload {
    explicit Upload(sim::ServerOptions o = {}) : h(o), merge(h.context), w(h.context, merge) {
        h.state.folder = S(dir.path() + "/");
    }
    void bank(int k, const QString& start, const QByteArray& data) {
        const QString name = QString("bank%1.bin").arg(k);
        QVERIFY(WriteFile(dir.filePath(name), data));
        const auto ku = static_cast<std::size_t>(k);
        h.project.BankEn[ku] = 1;
        h.project.BankType[ku] = kBankBin;
        h.project.BankStart[ku] = S(start);
        h.project.BankFileName[ku] = S(name);
    }
    std::vector<std::uint8_t> firmware() {
        return h.board.withMonitor([](sim::BoardMonitor& m) { return m.boot().firmware(); });
    }
    bool boardTakesBlocks() {
        return h.board.withMonitor(
            [](sim::BoardMonitor& m) { return m.boot().receiver().blocks() > 4; });
    }
    // Whether a monitor command still goes through the port and is answered.
    bool portUsable() {
        h.rx.promptSeen = false;
        return h.port.isOpen() && h.engine.SendCommand("r 88 00\r");
    }

    test::Harness h;
    QTemporaryDir dir;
    TFmHexMerge merge;
    TFmXmodem w;
};

sim::ServerOptions Paced() {
    sim::ServerOptions o;
    o.pace = true; // 115200 baud: a block takes about 12 ms
    return o;
}

} // namespace

class TestFirmwareUpload : public QObject {
    Q_OBJECT

  private slots:
    void uploadSendsTheBanksAndClosesTheWindow() {
        Upload u;
        QVERIFY(u.h.started);
        const QByteArray a = Pattern(0x1000, 1), b = Pattern(0x123, 5);
        u.bank(0, "0", a);
        u.bank(1, "2000", b);
        u.h.port.setBaudIndex(12);
        u.h.actions.onFlush = [&] { u.h.terminal.clearAll(); }; // as the main window's
        u.w.showUpload();
        QCOMPARE(u.w.windowTitle(), QString("Firmware Upload"));
        QCOMPARE(u.w.statusText(), QString("ZU_Zidurire"));
        TabWinbond& t = *u.w.winbond();
        QVERIFY(t.CheckBoxSendInitialCommand->isChecked());
        QSignalSpy ended(&t, &TabWinbond::uploadEnded);
        t.BtnStartClick();
        QVERIFY2(t.busy(), qPrintable(u.w.statusText()));
        QVERIFY(u.h.engine.portOwnedByTransfer.load());
        t.BtnStartClick(); // ignored while the upload runs
        QVERIFY(QTest::qWaitFor([&] { return ended.count() == 1; }, 60000));
        QVERIFY(!u.w.isVisible());
        QVERIFY(u.h.prompts.messages.empty());
        QVERIFY(!u.h.engine.portOwnedByTransfer.load());
        QVERIFY(!u.h.rx.transferMode.load());
        QCOMPARE(u.h.port.baudIndex(), 12);
        QCOMPARE(t.ProgressBar1->value(), 100);
        // The result stays in the terminal, after the flush of the closing.
        // (The board's "Download OK" and prompt may follow it.)
        const std::string line = "Winbond MCU: Done. 8,483 bytes of the image (000000 ~ 002122) "
                                 "sent, 67 blocks acknowledged\n";
        QCOMPARE(QString::fromStdString(u.h.terminal.text().substr(0, line.size())),
                 QString::fromStdString(line));

        QByteArray expected(0x2123, '\xFF');
        expected.replace(0, a.size(), a);
        expected.replace(0x2000, b.size(), b);
        const auto fw = u.firmware();
        const QByteArray got(reinterpret_cast<const char*>(fw.data()), int(fw.size()));
        QCOMPARE(got.size(), (expected.size() + 127) / 128 * 128);
        QCOMPARE(got.left(expected.size()), expected);
        QCOMPARE(got.mid(expected.size()), QByteArray(got.size() - expected.size(), '\xFF'));
        QVERIFY(u.portUsable());
    }

    void uploadCompletesUnderCorruptedAndLostAnswers() {
        // 1 % of the board's bytes corrupted (a seed that spares the boot
        // loader's dialogue) and one ACK lost: blocks go again after their
        // time-outs, each announced in the terminal.
        sim::ServerOptions o;
        o.corruptFraction = 0.01;
        o.seed = 3;
        o.monitor.boot.faults.dropAckBlock = 7;
        Upload u(o);
        const QByteArray a = Pattern(0x4000, 9);
        u.bank(0, "0", a);
        u.w.showUpload();
        TabWinbond& t = *u.w.winbond();
        QSignalSpy ended(&t, &TabWinbond::uploadEnded);
        t.BtnStartClick();
        QVERIFY(QTest::qWaitFor([&] { return ended.count() == 1; }, 120000));
        QCOMPARE(u.h.prompts.messages.size(), std::size_t(0));
        const auto fw = u.firmware();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(fw.data()), int(fw.size())), a);
        QVERIFY(u.h.terminal.text().find(texts::kTimeoutRetryPrefix + "7") != std::string::npos);
    }

    // Without the initialization command the first bytes on the line are
    // block 1; with the boot loader's menu already shown only "X" precedes it.
    void bootLoaderEntryIsSkippedOrShortenedAsTheLineAllows_data() {
        QTest::addColumn<bool>("initialCommand");
        QTest::addColumn<QString>("typedBefore"); // what the user already typed
        QTest::addColumn<int>("extraBytes");
        QTest::newRow("unchecked, board waiting") << false << "X" << 0;
        QTest::newRow("checked, menu on the terminal") << true << "" << 1;
    }
    void bootLoaderEntryIsSkippedOrShortenedAsTheLineAllows() {
        QFETCH(bool, initialCommand);
        QFETCH(QString, typedBefore);
        QFETCH(int, extraBytes);
        Upload u;
        const QByteArray a = Pattern(0x400, 7);
        u.bank(0, "0", a);
        QVERIFY(u.h.port.open());
        auto type = [&](const char* text, const std::string& mark) {
            u.h.port.write(text, int(std::strlen(text)));
            return QTest::qWaitFor(
                [&] {
                    return std::string(u.h.terminal.currentLine()).find(mark) != std::string::npos;
                },
                5000);
        };
        QVERIFY(type("* 2\r", texts::kBootAskMark));
        QVERIFY(type("y", texts::kBootMenuMark));
        if (!typedBefore.isEmpty())
            QVERIFY(type("X", texts::kBootReadyMark));
        u.w.showUpload();
        TabWinbond& t = *u.w.winbond();
        t.CheckBoxSendInitialCommand->setChecked(initialCommand);
        QSignalSpy ended(&t, &TabWinbond::uploadEnded);
        const auto before = u.h.board.stats().bytesIn;
        t.BtnStartClick();
        QVERIFY(QTest::qWaitFor([&] { return ended.count() == 1; }, 30000));
        QVERIFY(u.h.prompts.messages.empty());
        const auto fw = u.firmware();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(fw.data()), int(fw.size())), a);
        // Eight blocks of 133 bytes and the EOT; no ESC, no "* 2".
        QCOMPARE(u.h.board.stats().bytesIn - before, std::uint64_t(extraBytes + 8 * 133 + 1));
    }

    void noStartRequestWithin21SecondsTimesOut() {
        Upload u; // the monitor, not the boot loader: nobody asks for blocks
        u.bank(0, "0", Pattern(0x400, 8));
        u.w.showUpload();
        TabWinbond& t = *u.w.winbond();
        t.CheckBoxSendInitialCommand->setChecked(false);
        QSignalSpy ended(&t, &TabWinbond::uploadEnded);
        QElapsedTimer clock;
        clock.start();
        t.BtnStartClick();
        QVERIFY(QTest::qWaitFor([&] { return ended.count() == 1; }, 40000));
        QVERIFY(clock.elapsed() >= 20000);
        QCOMPARE(u.h.prompts.messages, std::vector<std::string>{texts::kXmodemTimeOut});
        QVERIFY(!u.w.isVisible());
        QVERIFY(!u.h.engine.portOwnedByTransfer.load());
    }

    void theRateInForceWhenOpenedComesBackOnClose() {
        Upload u;
        u.h.port.setBaudIndex(12);
        u.w.showUpload();
        u.h.port.setBaudIndex(kBaudIndexI2c); // as a tab's mode switch does
        u.w.close();
        QCOMPARE(u.h.port.baudIndex(), 12);
    }

    void cancelStopsTheUploadAndFreesThePort() {
        Upload u(Paced());
        u.bank(0, "0", Pattern(0x8000, 2));
        u.w.showUpload();
        TabWinbond& t = *u.w.winbond();
        QSignalSpy ended(&t, &TabWinbond::uploadEnded);
        t.BtnStartClick();
        QVERIFY(QTest::qWaitFor([&] { return u.boardTakesBlocks(); }, 30000));
        QVERIFY(t.ProgressBar1->value() > 0);
        QElapsedTimer clock;
        clock.start();
        t.BtnCancel->click();
        QVERIFY(clock.elapsed() < TabWinbond::kStopWaitMs);
        QVERIFY(!u.w.isVisible());
        QCOMPARE(ended.count(), 1);
        QCOMPARE(u.h.prompts.messages, std::vector<std::string>{texts::kXmodemCanceledByReceiver});
        QVERIFY(!t.busy());
        QVERIFY(!u.h.engine.portOwnedByTransfer.load());
        QVERIFY(!u.h.rx.transferMode.load());
        // CAN CAN ended the board's receive: its monitor answers again.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return u.h.board.withMonitor(
                    [](sim::BoardMonitor& m) { return m.boot().receiver().canceled(); });
            },
            5000));
        QVERIFY(u.portUsable());
    }

    // While the upload runs the other tabs cannot be entered: the SPI Direct
    // tab's enter action would take the port to 300 and 110 baud in the
    // middle of the transfer (which the emulator hears as noise).
    void otherTabsCannotBeEnteredDuringAnUpload() {
        Upload u(Paced());
        const QByteArray a = Pattern(0x8000, 7);
        u.bank(0, "0", a);
        u.w.showUpload();
        TabWinbond& t = *u.w.winbond();
        QSignalSpy ended(&t, &TabWinbond::uploadEnded);
        const int rate = u.h.port.baudIndex();
        t.BtnStartClick();
        QVERIFY(QTest::qWaitFor([&] { return u.boardTakesBlocks(); }, 30000));
        QTabWidget* tabs = u.w.PageControl1;
        const int spi = tabs->indexOf(u.w.findChild<QWidget*>("TabSheetSPI"));
        QVERIFY(!tabs->isTabEnabled(spi));
        // Nor can the image be chosen again or a second Start be pressed:
        // the tab's own controls are off while the upload runs.
        QWidget* controls[] = {t.BtnStart, t.BtnFind, t.CheckBoxSendInitialCommand};
        for (QWidget* c : controls)
            QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
        QVERIFY(t.BtnCancel->isEnabled());
        tabs->setCurrentIndex(spi); // as a click that got through would
        QCOMPARE(tabs->currentWidget(), static_cast<QWidget*>(&t));
        QCOMPARE(u.h.port.baudIndex(), rate);
        QVERIFY(QTest::qWaitFor([&] { return ended.count() == 1; }, 60000));
        QCOMPARE(u.h.prompts.messages, std::vector<std::string>{});
        const auto fw = u.firmware();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(fw.data()), int(fw.size())), a);
        QCOMPARE(u.h.board.withMonitor([](sim::BoardMonitor& m) { return m.garbledBytes(); }),
                 std::uint64_t(0));
        QVERIFY(tabs->isTabEnabled(spi));
        for (QWidget* c : controls)
            QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
    }

    void closingTheWindowMidUploadStopsTheThread() {
        Upload u(Paced());
        u.bank(0, "0", Pattern(0x8000, 3));
        u.w.showUpload();
        TabWinbond& t = *u.w.winbond();
        t.BtnStartClick();
        QVERIFY(QTest::qWaitFor([&] { return u.boardTakesBlocks(); }, 30000));
        QElapsedTimer clock;
        clock.start();
        u.w.close();
        QVERIFY(clock.elapsed() < TabWinbond::kStopWaitMs);
        QVERIFY(!t.busy());
        QVERIFY(!u.w.isVisible());
        QVERIFY(!u.h.engine.portOwnedByTransfer.load());
    }

    void aBoardUnpluggedMidUploadIsReported() {
        Upload u(Paced());
        u.bank(0, "0", Pattern(0x8000, 4));
        u.w.showUpload();
        TabWinbond& t = *u.w.winbond();
        QSignalSpy ended(&t, &TabWinbond::uploadEnded);
        t.BtnStartClick();
        QVERIFY(QTest::qWaitFor([&] { return u.boardTakesBlocks(); }, 30000));
        u.h.board.hangUp();
        QVERIFY(QTest::qWaitFor([&] { return ended.count() == 1; }, 5000));
        const std::string lost = PortLostText(u.h.port.portName());
        QCOMPARE(u.h.prompts.messages, std::vector<std::string>{lost});
        QCOMPARE(u.w.statusText(), QString::fromStdString(lost));
        QVERIFY(u.w.isVisible()); // stays open to show what happened
        QVERIFY(!u.h.engine.portOwnedByTransfer.load());
        u.w.close();
        QVERIFY(!u.w.isVisible());
    }

    void aBoardSilentMidUploadGivesUpWithinTheRetries() {
        Upload u(Paced());
        u.bank(0, "0", Pattern(0x8000, 5));
        u.w.showUpload();
        TabWinbond& t = *u.w.winbond();
        QSignalSpy ended(&t, &TabWinbond::uploadEnded);
        t.BtnStartClick();
        QVERIFY(QTest::qWaitFor([&] { return u.boardTakesBlocks(); }, 30000));
        u.h.board.setSilent(true);
        // Eleven sends of one block, 3 s apart.
        QVERIFY(QTest::qWaitFor([&] { return ended.count() == 1; }, 45000));
        const std::string m = texts::kXmodemTooManyRetries + " (" + u.h.port.portName() + ")";
        QCOMPARE(u.h.prompts.messages, std::vector<std::string>{m});
        QVERIFY(u.w.isVisible());
        QVERIFY(!u.h.engine.portOwnedByTransfer.load());
        // The port stays open and in the application's hands.
        QVERIFY(u.h.port.isOpen());
        const auto before = u.h.board.stats().bytesIn;
        QVERIFY(u.h.engine.SendRaw("\x1b"));
        QVERIFY(QTest::qWaitFor([&] { return u.h.board.stats().bytesIn > before; }, 5000));
        u.w.close();
        QVERIFY(!u.w.isVisible());
    }

    // Start never sends what the file box does not show: the box shows the
    // project's banks when the window opens, and an empty box is refused.
    void aMergeThatGivesNothingOrFailsSendsNothing() {
        Upload u;
        u.w.showUpload();
        TabWinbond& t = *u.w.winbond();
        QVERIFY(t.EdFilename->text().isEmpty()); // the project enables no bank
        t.BtnStartClick();
        QCOMPARE(u.w.statusText(), QString::fromStdString(texts::kNoImageChosen));
        QVERIFY(!t.busy());
        u.w.close();

        u.bank(0, "0", QByteArray()); // a file that holds nothing
        u.w.showUpload();
        QCOMPARE(t.EdFilename->text(), QString("<<<Banking>>> : bank0.bin + ..."));
        t.BtnStartClick();
        QCOMPARE(u.w.statusText(), QString::fromStdString(texts::kFileErrorInHexMerge));
        QVERIFY(!t.busy());

        QVERIFY(WriteFile(u.dir.filePath("bad.hex"), ":0100000011EF\r\n:00000001FF\r\n"));
        // Bank 0 merges, bank 1 stops the merge.
        u.bank(0, "0", Pattern(0x100, 6));
        u.h.project.BankEn[1] = 1;
        u.h.project.BankFileName[1] = "bad.hex";
        t.BtnStartClick();
        QVERIFY(!t.busy());
        QVERIFY(!u.h.prompts.messages.empty());
        QCOMPARE(QString::fromStdString(u.h.prompts.messages.back()),
                 QString::fromStdString(texts::kPleaseCheckFilenames));
        QVERIFY(!t.busy());
        QVERIFY(!u.h.engine.portOwnedByTransfer.load());
        QCOMPARE(u.h.board.stats().bytesIn, std::uint64_t(0));
    }

    void findShowsTheMergeWindowAndNamesBank0() {
        Upload u;
        u.h.project.BankFileName[0] = "/some/where/fw.H00";
        u.w.showUpload();
        TabWinbond& t = *u.w.winbond();
        QTimer::singleShot(0, &u.merge, [&] { u.merge.reject(); });
        t.BtnFindClick();
        QCOMPARE(t.EdFilename->text(), QString("<<<Banking>>> : fw.H00 + ..."));
    }
};

QTEST_MAIN(TestFirmwareUpload)
#include "TestFirmwareUpload.moc"
