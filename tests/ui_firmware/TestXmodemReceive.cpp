// The Xmodem Receive window offscreen against the emulator's XMODEM sender
// ("ddpx"): a file received and saved, start requests until Cancel, and a
// board that goes away or falls silent in the middle.
#include "Harness.h"

#include "board/Connection.h"
#include "firmware/FirmwareTexts.h"
#include "firmware/ui/TFmXmodemReceive.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace zu;

namespace {

// Byte i is 7*i plus its page number i >> 8, modulo 256: index 0 gives 0, 128 gives 128 and 256
// gives 1. A lost, repeated or swapped 128-byte packet therefore changes the comparison.
std::vector<std::uint8_t> Pattern(int n) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 7 + (i >> 8)) & 0xFF);
    return v;
}

// A file that cannot be opened reads as empty, just like an empty one, so compare the result with
// non-empty content and use QFile::exists to check for absence.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A short write counts as failure. The file is closed when f leaves scope, before the caller goes
// on.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

sim::ServerOptions Sending(int n, bool pace = false) {
    sim::ServerOptions o;
    o.monitor.boot.sendData = Pattern(n);
    o.pace = pace;
    return o;
}

// Runs action once, from inside the receive loop, as soon as cond holds.
void When(QObject* owner, std::function<bool()> cond, std::function<void()> action) {
    // The timer fires only while events are processed, so it has to be armed before BBtnAutoClick,
    // which does not return until the run is over. What cond and action capture by reference must
    // outlive that call.
    auto* timer = new QTimer(owner);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, cond, action] {
        if (!cond())
            return;
        // Stopped before action, which may process events itself: a later tick would otherwise run
        // it a second time.
        timer->stop();
        action();
    });
    timer->start();
}

} // namespace

// Each test builds its own harness and window, so none depends on what another left behind.
class TestXmodemReceive : public QObject {
    Q_OBJECT

  private slots:
    void receivesTheBoardsFileAndSavesIt() {
        test::Harness h(Sending(1000));
        QTemporaryDir dir;
        h.state.folder = dir.path().toStdString() + "/";
        TFmXmodemReceive w(h.context);
        w.show();
        QCOMPARE(w.windowTitle(), QString("Xmodem Receive"));
        QCOMPARE(w.EdStart->text(), QString("ddpx"));
        // No file named yet: Start asks for one; Cancel there sends nothing.
        w.BBtnAutoClick();
        QCOMPARE(h.prompts.fileChoices.size(), std::size_t(1));
        // Still zero: neither opening the window nor the abandoned file choice may put "ddpx" on
        // the line.
        QCOMPARE(h.board.stats().bytesIn, std::uint64_t(0));

        h.prompts.files = {"got.bin"}; // relative to the project folder
        w.BBtnAutoClick();
        QVERIFY(h.prompts.messages.empty());
        const auto data = Pattern(1000);
        QByteArray expected(reinterpret_cast<const char*>(data.data()), 1000);
        // 1000 bytes fill seven packets of 128 (896) and 104 bytes of an eighth, so 24 bytes of
        // 0x1A follow the data. The saved file keeps them, hence 8 packets and 1,024 bytes below.
        expected += QByteArray(1024 - 1000, '\x1A');
        QCOMPARE(ReadFile(dir.filePath("got.bin")), expected);
        QCOMPARE(w.EdPackets->text(), QString("8"));
        QCOMPARE(w.Edit1->text(), QString("1,024"));
        QCOMPARE(w.Edit2->text(), QString("0"));
        QVERIFY(w.statusText().startsWith("1,024 bytes received (XMODEM pads the last block to "
                                          "128 bytes), saved in "));
        QVERIFY(w.isVisible());
        QVERIFY(!h.rx.transferMode.load());
        QVERIFY(!h.engine.portOwnedByTransfer.load());
        // Nothing to cancel after a saved file: the button closes, silently.
        QCOMPARE(w.BitBtn2->text(), QString("Close"));
        w.BitBtn2->click();
        QVERIFY(!w.isVisible());
        QVERIFY(h.prompts.messages.empty());
        QCOMPARE(w.BitBtn2->text(), QString("Cancel"));
    }

    void anUnknownStartCommandShowsTheWaitAndGivesUp() {
        test::Harness h;
        QTemporaryDir dir;
        TFmXmodemReceive w(h.context);
        w.startRequestLimit = 15;
        w.show();
        w.EdFilename->setText(dir.filePath("none.bin"));
        w.EdStart->setText("ddpq");
        // Once the window is exposed its layout has settled, so the size and button position taken
        // next are fair references.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QSize size = w.size();
        const QPoint cancel = w.BitBtn2->pos();
        QString waiting;
        // The text is copied at the first match, while the run is still going. "15 start requests"
        // would match this condition too, which is why the later check includes the " s, " before
        // the 5. If nothing matched, waiting stays empty and fails.
        When(
            &w, [&] { return w.statusText().contains("5 start requests"); },
            [&] { waiting = w.statusText(); });
        w.BBtnAutoClick();
        QVERIFY2(waiting.startsWith("Waiting for the sender on " +
                                    QString::fromStdString(h.port.portName()) + ": "),
                 qPrintable(waiting));
        QVERIFY(waiting.contains(" s, 5 start requests sent (gives up after 15)"));
        // The two-line message fits the room the window had.
        QCOMPARE(w.size(), size);
        QCOMPARE(w.BitBtn2->pos(), cancel);
        QCOMPARE(h.prompts.messages.size(), std::size_t(1));
        QCOMPARE(h.prompts.messages.back(),
                 "No XMODEM sender answered on " + h.port.portName() +
                     " after 15 start requests; the board did not start sending after \"ddpq\"");
        QVERIFY(!QFile::exists(dir.filePath("none.bin")));
        QCOMPARE(w.BitBtn2->text(), QString("Cancel"));
    }

    void withoutASenderStartRequestsGoOutUntilCancel() {
        test::Harness h;
        QTemporaryDir dir;
        TFmXmodemReceive w(h.context);
        w.show();
        w.EdFilename->setText(dir.filePath("none.bin"));
        w.EdStart->clear(); // nothing starts a sender
        // With no start command, the bytes the board counts come from the start requests. The
        // click arrives inside BBtnAutoClick and must both end the run and hide the window.
        When(
            &w, [&] { return h.board.stats().bytesIn >= 5; }, [&] { w.BitBtn2->click(); });
        w.BBtnAutoClick();
        QCOMPARE(h.prompts.messages, std::vector<std::string>{texts::kCanceled});
        QVERIFY(!w.isVisible());
        QVERIFY(!w.receiving());
        QVERIFY(!QFile::exists(dir.filePath("none.bin")));
        QVERIFY(!h.rx.transferMode.load());
    }

    void aBoardUnpluggedMidReceiveIsReportedAndNothingIsSaved() {
        test::Harness h(Sending(0x8000, true));
        QTemporaryDir dir;
        // An earlier file under the chosen name shows that a broken receive leaves existing
        // content alone.
        QVERIFY(WriteFile(dir.filePath("keep.bin"), "old"));
        TFmXmodemReceive w(h.context);
        w.show();
        w.EdFilename->setText(dir.filePath("keep.bin"));
        // Text that is not a number converts to 0, so this waits for a fifth packet: 640 of 32,768
        // bytes, well before the end.
        When(
            &w, [&] { return w.EdPackets->text().toInt() > 4; }, [&] { h.board.hangUp(); });
        w.BBtnAutoClick();
        const std::string lost = PortLostText(h.port.portName());
        QCOMPARE(h.prompts.messages, std::vector<std::string>{lost});
        QCOMPARE(w.statusText(), QString::fromStdString(lost));
        QCOMPARE(ReadFile(dir.filePath("keep.bin")), QByteArray("old"));
        QVERIFY(w.isVisible());
        w.close();
        QVERIFY(!w.isVisible());
    }

    void aBoardSilentMidReceiveEndsAfterTheRetries() {
        test::Harness h(Sending(0x8000, true));
        QTemporaryDir dir;
        TFmXmodemReceive w(h.context);
        w.show();
        w.EdFilename->setText(dir.filePath("part.bin"));
        // Silence leaves the port open, unlike hangUp, so the retry limit has to end this run.
        When(
            &w, [&] { return w.EdPackets->text().toInt() > 4; }, [&] { h.board.setSilent(true); });
        w.BBtnAutoClick();
        const std::string m = texts::kXmodemTooManyRetries + " (" + h.port.portName() + ")";
        QCOMPARE(h.prompts.messages, std::vector<std::string>{m});
        QVERIFY(w.Edit2->text().toInt() >= 10);
        QVERIFY(!QFile::exists(dir.filePath("part.bin")));
        // The port stays open and the application's again.
        QVERIFY(h.port.isOpen());
        QVERIFY(!h.engine.portOwnedByTransfer.load());
        // The silent board still counts what it receives. Arrival is asynchronous, so the count is
        // taken before sending and then polled for up to five seconds.
        const auto before = h.board.stats().bytesIn;
        QVERIFY(h.engine.SendRaw("\x1b"));
        QVERIFY(QTest::qWaitFor([&] { return h.board.stats().bytesIn > before; }, 5000));
    }
};

QTEST_MAIN(TestXmodemReceive)
#include "TestXmodemReceive.moc"
