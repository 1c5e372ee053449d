// The Register Watch window and Record Writes, offscreen, on an emulated
// board with a drifting register.
#include "ScriptedPrompts.h"

#include "board/RegisterCommands.h"
#include "main/ui/ControlBar.h"
#include "main/ui/RecordWrites.h"
#include "main/ui/TFmMain.h"
#include "panels/ui/TFmCustom.h"
#include "regtable/ui/TFmRegisterTableNew.h"
#include "script/ui/TFmSendText.h"
#include "sim/Options.h"
#include "sim/PtyServer.h"
#include "watch/WatchLog.h"
#include "watch/ui/TFmWatch.h"
#include "watch/ui/WatchPlot.h"
#include "watch/ui/WatchPoller.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QValueAxis>
#include <QWheelEvent>

#include <mutex>
#include <regex>

using namespace zu;

namespace {

sim::ServerOptions DriftingBoard() {
    sim::ServerOptions o;
    o.monitor.drifts.push_back({0x8a, 0x10, 1, 10});
    return o;
}

struct WindowOnBoard {
    explicit WindowOnBoard(sim::ServerOptions o = DriftingBoard()) : board(o) {}
    sim::PtyServer board;
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    std::unique_ptr<TFmMain> w;
    std::mutex logMutex;
    std::vector<std::string> lines; // what the board ran

    bool start() {
        board.setLogger([this](std::string_view t) {
            constexpr std::string_view kLine = "line: ";
            if (t.substr(0, kLine.size()) == kLine) {
                std::lock_guard lock(logMutex);
                lines.emplace_back(t.substr(kLine.size()));
            }
        });
        if (!board.start())
            return false;
        TFmMain::Options o;
        o.programFolder = dir.path() + "/";
        o.prompts = &prompts;
        w = std::make_unique<TFmMain>(o);
        w->settings().Port = board.slavePath();
        w->settings().CharDelay = 0;
        w->settings().LineDelay = 300;
        w->show();
        w->TBtnConnectClick();
        return true;
    }
    TFmWatch& watch() { return *w->watchWindow(); }
    std::vector<std::string> boardLines() {
        std::lock_guard lock(logMutex);
        return lines;
    }
};

// Chooses the entry named name in the context menu that opens next (the
// menus run modal). A loaded machine may show the menu late: it is looked
// for again, for up to five seconds, so that no menu is left open.
void chooseInNextMenu(const char* name, int triesLeft = 100) {
    QTimer::singleShot(50, [name, triesLeft] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            if (triesLeft > 0)
                chooseInNextMenu(name, triesLeft - 1);
            return;
        }
        QAction* a = menu->findChild<QAction*>(name);
        if (!a) {
            menu->close();
            return;
        }
        menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestWatch : public QObject {
    Q_OBJECT

  private slots:
    void risingValuesFillTheListAndThePlot() {
        WindowOnBoard b;
        QVERIFY(b.start());
        b.w->action("RegisterWatch1")->trigger();
        TFmWatch& w = b.watch();
        QVERIFY(w.isVisible());
        QVERIFY(!w.addItemText("88:10[3:4]")); // refused, with its reason
        QVERIFY(w.LabelStatus->text().contains("bad register"));
        w.EdItem->setText("8a:10");
        QTest::keyClick(w.EdItem, Qt::Key_Return);
        QVERIFY(w.addItemText("8a:13[7:4]"));
        QCOMPARE(w.GridItems->rowCount(), 2);
        w.setIntervalMs(20);
        w.BtnStartClick();
        QTRY_VERIFY_WITH_TIMEOUT(w.poller().log().samples().size() >= 10, 5000);
        w.BtnStopClick();
        w.refresh();
        const WatchStats& s = w.poller().log().stats(0);
        QVERIFY(s.current && s.minimum && s.maximum);
        QVERIFY(*s.maximum > *s.minimum);
        QVERIFY(s.changes >= 5);
        QCOMPARE(s.missed, 0L);
        QCOMPARE(w.GridItems->item(1, 2)->text(), QString("9"));
        QCOMPARE(w.GridItems->item(1, 1)->text(), QString("09"));
        QVERIFY(w.plot()->pointsDrawn() >= 10);

        // Save CSV through the atomic writer.
        const QString csv = b.dir.filePath("watch.csv");
        b.prompts.files.push_back(csv.toStdString());
        w.BtnSaveCsvClick();
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.startsWith("time,8a:10,8a:13[7:4]\r\n"));
        QCOMPARE(text.count("\r\n"), qsizetype(w.poller().log().samples().size() + 1));
        // Save Picture: a PNG.
        const QString png = b.dir.filePath("watch.png");
        b.prompts.files.push_back(png.toStdString());
        w.BtnSavePictureClick();
        QFile p(png);
        QVERIFY(p.open(QIODevice::ReadOnly));
        QVERIFY(p.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8));
    }

    // Early in a run the time axis starts at the first sample, not before
    // it; register values are never negative, so neither is the value axis,
    // and a register that takes all its 256 values fills most of the height.
    void theAxesShowNoTimeBeforeTheRunAndNoNegativeValues() {
        WatchLog log;
        log.reset({"a"});
        for (int i = 0; i <= 30; ++i) // three seconds, 0 to 255 and back
            log.add(WatchSample{1'000'000 + i * 100LL,
                                {std::optional<long long>(i <= 15 ? i * 17 : (30 - i) * 17)}});
        WatchPlot plot;
        plot.resize(900, 400);
        plot.setItems(log.names());
        plot.setWindowSeconds(10);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        plot.render(log);
        const auto* x = static_cast<QValueAxis*>(plot.chart()->axes(Qt::Horizontal).front());
        const auto* y = static_cast<QValueAxis*>(plot.chart()->axes(Qt::Vertical).front());
        QCOMPARE(x->min(), 0.0);
        QCOMPARE(x->max(), 10.0);
        QVERIFY2(y->min() >= 0, qPrintable(QString::number(y->min())));
        QVERIFY2(y->max() >= 255 && y->max() - y->min() <= 255 * 1.25,
                 qPrintable(QString("%1 to %2").arg(y->min()).arg(y->max())));
        // Once the run is longer than the window, the window follows it.
        for (int i = 31; i <= 150; ++i)
            log.add(WatchSample{1'000'000 + i * 100LL, {std::optional<long long>(7)}});
        plot.render(log);
        QCOMPARE(x->min(), 5.0);
        QCOMPARE(x->max(), 15.0);
    }

    void thePlotBreaksAtGapsAndRedrawsOnlyWhatIsNew() {
        // Two items, a sample every 2 ms for 20 s. Item a misses samples
        // 7500 and 7502, so 7501 stands alone; item b is read only once.
        auto sampleAt = [](int i) {
            WatchSample s;
            s.timeMs = 1'000'000 + i * 2LL;
            s.values = {i == 7500 || i == 7502 ? std::nullopt
                                               : std::optional<long long>((i * 7) % 200),
                        i == 8750 ? std::optional<long long>(9) : std::nullopt};
            return s;
        };
        constexpr int kSamples = 10000;
        WatchLog all, growing;
        all.reset({"a", "b"});
        growing.reset({"a", "b"});
        for (int i = 0; i < kSamples; ++i)
            all.add(sampleAt(i));
        WatchPlot whole, step;
        for (WatchPlot* p : {&whole, &step}) {
            p->resize(900, 400);
            p->setItems(all.names());
            p->setWindowSeconds(10);
            p->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(&step));
        whole.render(all);
        whole.render(all); // again, with the axes' labels in place
        // The same samples a few at a time, redrawn after each batch.
        for (int i = 0; i < kSamples;) {
            for (int n = 0; n < 97 && i < kSamples; ++n)
                growing.add(sampleAt(i++));
            step.render(growing);
        }
        const auto& a = whole.runs(0);
        QCOMPARE(a.size(), std::size_t(3));
        QCOMPARE(a[1], std::vector<QPointF>{QPointF(15.002, (7501 * 7) % 200)});
        for (const auto& run : a)
            for (const QPointF& p : run)
                QVERIFY(p.x() != 15.0 && p.x() != 15.004); // the missed samples
        QCOMPARE(whole.runs(1), (std::vector<std::vector<QPointF>>{{QPointF(17.5, 9)}}));
        // The view holds 10 s, 5000 samples, in fewer pixel columns: at
        // most four points each.
        QVERIFY(whole.pointsDrawn() < 4 * 900);
        QVERIFY(whole.pointsDrawn() > 500);
        // Redrawn step by step, the plot shows what a single redraw shows
        // (the left edge aside, where each keeps one point before the view).
        auto inView = [](const std::vector<std::vector<QPointF>>& runs) {
            std::vector<QPointF> out;
            for (const auto& run : runs)
                for (const QPointF& p : run)
                    if (p.x() > 10.1)
                        out.push_back(p);
            return out;
        };
        QCOMPARE(step.runs(0).size(), a.size());
        QCOMPARE(inView(step.runs(0)), inView(a));
        QCOMPARE(step.runs(1), whole.runs(1));
        QCOMPARE(step.pointsDrawn() / 10, whole.pointsDrawn() / 10);

        // The wheel zooms in and pauses; the zoomed range is drawn again
        // from the log at once, at its own finer columns.
        const QPointF middle = step.rect().center();
        QWheelEvent wheel(middle, step.mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(step.viewport(), &wheel);
        QVERIFY(!step.following());
        const auto* x = static_cast<QValueAxis*>(step.chart()->axes(Qt::Horizontal).front());
        QVERIFY(x->max() - x->min() < 9);
        QTRY_VERIFY(step.runs(0).front().front().x() > x->min() - 0.1);
        for (const auto& run : step.runs(0))
            QVERIFY(run.back().x() < x->max() + 0.1);
    }

    void userActionsGoFirstAndNoExchangeIsSplit() {
        WindowOnBoard b;
        QVERIFY(b.start());
        TFmWatch& w = b.watch();
        QVERIFY(w.addItemText("8a:10"));
        w.setIntervalMs(10);
        w.BtnStartClick();
        // A user's writes while the watch runs flat out. Real clicks and keys
        // wait while the watch's exchange runs (the pump holds input); this
        // timer stands for them and waits the same way. Every write goes
        // through: none is refused for a busy engine.
        int refused = 0, done = 0;
        QTimer user;
        user.setInterval(7);
        connect(&user, &QTimer::timeout, [&] {
            if (done >= 30 || b.w->pump().waitDepth() > 0)
                return;
            if (!I2CWriteByte(b.w->engine(), 0x88, 0x20 + done % 4, done))
                ++refused;
            ++done;
        });
        user.start();
        QTRY_VERIFY_WITH_TIMEOUT(done >= 30, 10000);
        user.stop();
        w.BtnStopClick();
        QCOMPARE(refused, 0);
        QVERIFY(w.poller().log().samples().size() >= 5);
        QVERIFY(w.poller().deferred() >= 0);
        // The board's log: every line whole, watch reads and user writes.
        const std::regex whole(R"(^(\( 8a 10|\) 88 2[0-3] [0-9a-f]{2})$)");
        int writes = 0;
        for (const std::string& l : b.boardLines()) {
            QVERIFY2(std::regex_match(l, whole), l.c_str());
            writes += l[0] == ')';
        }
        QCOMPARE(writes, 30);
    }

    void heldWriteLineTicksWaitForTheWatchAndSkipNoLine() {
        // A paced board and three items: the watch reads back to back, so
        // nearly every tick of Write Line's auto-repeat comes while the
        // watch's exchange runs. Each tick waits for its end and writes the
        // next line; none is refused and skipped.
        sim::ServerOptions o = DriftingBoard();
        o.pace = true;
        WindowOnBoard b(o);
        QVERIFY(b.start());
        const QString path = b.dir.filePath("steps.txt");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            for (int i = 0; i < 40; ++i)
                f.write(QString::asprintf(") 88 40 %02x\r\n", i).toLatin1());
        }
        TFmWatch& w = b.watch();
        for (const char* item : {"8a:10", "8a:11", "8a:12"})
            QVERIFY(w.addItemText(item));
        w.setIntervalMs(10);
        w.BtnStartClick();
        QTRY_VERIFY_WITH_TIMEOUT(w.poller().log().samples().size() >= 3, 5000);
        TFmSendText& d = *b.w->sendTextDialog(); // shown, not run modal
        d.show();
        d.EdFilename->setText(path);
        d.CheckBoxLineBreak->setChecked(true);
        d.BtnSendClick();
        QVERIFY(d.BtnWriteLine->isEnabled());
        auto written = [&] {
            std::vector<int> values;
            for (const std::string& l : b.boardLines())
                if (l.rfind(") 88 40 ", 0) == 0)
                    values.push_back(std::stoi(l.substr(8), nullptr, 16));
            return values;
        };
        QTest::mousePress(d.BtnWriteLine, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(written().size() >= 12, 10000);
        QTest::mouseRelease(d.BtnWriteLine, Qt::LeftButton);
        const std::size_t samples = w.poller().log().samples().size();
        QTRY_VERIFY_WITH_TIMEOUT(w.poller().log().samples().size() > samples + 3, 5000);
        w.BtnStopClick();
        const std::vector<int> values = written();
        for (std::size_t i = 0; i < values.size(); ++i)
            QCOMPARE(values[i], int(i));
        QCOMPARE(d.EdLine->text(), QString::asprintf(") 88 40 %02x", int(values.size())));
        // Every exchange whole: the watch's reads, the lines and their CRs.
        const std::regex whole(R"(^(\( 8a 1[012]|\) 88 40 [0-9a-f]{2}|)$)");
        for (const std::string& l : b.boardLines())
            QVERIFY2(std::regex_match(l, whole), l.c_str());
    }

    void aSilentBoardGivesMissedSamplesAndALostPortStopsTheWatch() {
        WindowOnBoard b;
        QVERIFY(b.start());
        TFmWatch& w = b.watch();
        QVERIFY(w.addItemText("8a:10"));
        w.setIntervalMs(10);
        w.BtnStartClick();
        QTRY_VERIFY_WITH_TIMEOUT(w.poller().log().samples().size() >= 3, 5000);
        b.board.setSilent(true);
        QTRY_VERIFY_WITH_TIMEOUT(w.poller().log().stats(0).missed >= 2, 5000);
        QVERIFY(w.poller().running());
        const auto& samples = w.poller().log().samples();
        QVERIFY(!samples.back().values[0]);
        b.board.setSilent(false);
        b.board.hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(!w.poller().running(), 5000);
        QVERIFY(w.LabelStatus->text().contains("lost"));
        QVERIFY(w.BtnStart->isEnabled());
    }

    void itemsAndIntervalAreStoredInTheProject() {
        WindowOnBoard b;
        QVERIFY(b.start());
        TFmWatch& w = b.watch();
        QVERIFY(w.addItemText("88:1a5"));
        QVERIFY(w.addItemText("8a:13[7:4]"));
        w.setIntervalMs(500);
        QVERIFY(b.w->projectState().projectChanged);
        const QString path = b.dir.filePath("p.qm");
        b.prompts.files.push_back(path.toStdString());
        QVERIFY(b.w->SaveProjectAs1Click());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.contains("[WatchInterval]=500\r\n[WatchWindow]=60\r\n[WatchItem]=88:1a5\r\n"
                              "[WatchItem]=8a:13[7:4]\r\n"));
        w.removeItem(0);
        QVERIFY(b.w->LoadProject(path));
        QCOMPARE(w.itemTexts(), (std::vector<std::string>{"88:1a5", "8a:13[7:4]"}));
        QCOMPARE(w.poller().intervalMs(), 500);
        QVERIFY(!b.w->projectState().projectChanged);
    }

    void theTablesCellMenuWatchesTheRegisterOnThePageShown() {
        WindowOnBoard b;
        QVERIFY(b.start());
        b.w->RegisterTable1Click();
        TFmRegisterTableNew* table = b.w->registerTable();
        QVERIFY(table);
        auto watchCell = [&](int k) {
            QLineEdit* cell = table->cell(k);
            const QPoint at(2, 2);
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at, cell->mapToGlobal(at));
            chooseInNextMenu("WatchCell");
            QApplication::sendEvent(cell, &menu);
        };
        watchCell(0x21);
        table->tabs()->setCurrentIndex(1);
        QTRY_COMPARE(table->table().displayedPage(), 1);
        watchCell(0xa5);
        TFmWatch& w = b.watch();
        QVERIFY(w.isVisible());
        QCOMPARE(w.itemTexts(), (std::vector<std::string>{"88:21", "88:1a5"}));
        const WatchItem& paged = w.items().at(1);
        QCOMPARE(paged.fields.size(), std::size_t(1));
        QCOMPARE(paged.fields[0].index, 0x1a5);
        QCOMPARE(paged.pageSelect.reg, 0xff);
    }

    void aPanelComponentIsWatchedFromItsMenuAndComesBackWithItsPanel() {
        WindowOnBoard b;
        QVERIFY(b.start());
        const QString cfg = b.dir.filePath("a.cfg");
        QVERIFY(writeFile(cfg, "=== Component ===\r\n[Register]\r\nIndex=0x13[5:2]\r\n---\r\n"
                               "[TEdit]\r\nLeft=100\r\nTop=20\r\nWidth=50\r\nHeight=21\r\n---\r\n"
                               "[TLabel]\r\nCaption=Mode\r\n---\r\n=== End ===\r\n"
                               "=== Configuration ===\r\n[TForm]\r\nCaption=P\r\n---\r\n"
                               "=== End ===\r\n"));
        const QString project = b.dir.filePath("p.qm");
        const QByteArray head = QByteArray("*** ZU_Zidurire Project ***\r\n[Port]=") +
                                QByteArray::fromStdString(b.board.slavePath()) +
                                "\r\n[CharDelay]=0\r\n---\r\n[Config]=" + cfg.toUtf8() + "\r\n";
        QVERIFY(writeFile(project, head));
        QVERIFY(b.w->LoadProject(project));
        ControlBar* bar = b.w->controlBar();
        const int tag = bar->list().entries().front().tag;
        bar->openPanel(tag);
        TFmCustom* panel = bar->panel(tag);
        QVERIFY(panel);
        QLabel* label = nullptr;
        for (QLabel* l : panel->findChildren<QLabel*>())
            if (l->text() == "Mode")
                label = l;
        QVERIFY(label);
        chooseInNextMenu("WatchComponent");
        emit label->customContextMenuRequested(QPoint(2, 2));
        TFmWatch& w = b.watch();
        QCOMPARE(w.itemTexts(), std::vector<std::string>{"Mode"});
        const WatchItem& item = w.items()[0];
        QCOMPARE(item.device, 0x88);
        QCOMPARE(item.fields.size(), std::size_t(1));
        QCOMPARE(item.fields[0].index, 0x13);
        QCOMPARE(item.fields[0].high, 5);
        QCOMPARE(item.fields[0].low, 2);
        QCOMPARE(item.panel, panel->configPath());

        // Stored in the project with its panel; a component the panel does
        // not have is written by hand beside it.
        const std::string stored = "<panel " + panel->configPath() + ">Mode";
        QCOMPARE(b.w->project().watchItems, std::vector<std::string>{stored});
        QVERIFY(b.w->SaveProject1Click());
        QFile f(project);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        f.close();
        QVERIFY(text.contains("[WatchItem]=" + QByteArray::fromStdString(stored) + "\r\n"));
        text.replace("[WatchItem]=", "[WatchItem]=8a:10\r\n[WatchItem]=<panel " +
                                         QByteArray::fromStdString(panel->configPath()) +
                                         ">Gone\r\n[WatchItem]=");
        QVERIFY(writeFile(project, text));

        // Loaded again: the panels are closed, so the components wait, the
        // status line says so and the project keeps them.
        QVERIFY(b.w->LoadProject(project));
        QCOMPARE(w.itemTexts(), std::vector<std::string>{"8a:10"});
        QCOMPARE(w.waitingForPanel().size(), std::size_t(2));
        QVERIFY(w.LabelStatus->text().contains("Mode is watched once its panel"));
        QVERIFY(!b.w->projectState().projectChanged);
        w.setIntervalMs(300); // a change stores the project: the waiting ones stay
        QCOMPARE(b.w->project().watchItems.size(), std::size_t(3));
        // The panel opens: Mode is watched again; Gone is not, and says why.
        bar->openPanel(bar->list().entries().front().tag);
        QCOMPARE(w.itemTexts(), (std::vector<std::string>{"8a:10", "Mode"}));
        QCOMPARE(w.items()[1].fields[0].index, 0x13);
        QVERIFY(w.waitingForPanel().empty());
        QVERIFY2(w.LabelStatus->text().contains("no component Gone"),
                 qPrintable(w.LabelStatus->text()));
        QCOMPARE(b.w->project().watchItems, (std::vector<std::string>{"8a:10", stored}));
    }

    void simulationModeWatchesTheSimulationImage() {
        WindowOnBoard b;
        QVERIFY(b.start());
        b.w->setSimulationMode(true);
        b.w->simulationImage().set(0x110, 0x42);
        TFmWatch& w = b.watch();
        QVERIFY(w.addItemText("88:110"));
        w.BtnStartClick();
        QTRY_VERIFY_WITH_TIMEOUT(w.poller().log().samples().size() >= 2, 5000);
        w.BtnStopClick();
        QCOMPARE(*w.poller().log().stats(0).current, 0x42LL);
        QVERIFY(b.boardLines().empty());
    }

    void recordWritesSavesAReplayableScriptOrKeepsItOnCancel() {
        WindowOnBoard b;
        QVERIFY(b.start());
        RecordWrites& r = *b.w->recordWrites();
        r.sourceOf = [] { return std::string("Register Table"); };
        QAction* toggle = b.w->action("RecordWrites1");
        QVERIFY(toggle);
        // The toolbar button keeps its short text, and so its width, whether
        // or not it records: the buttons after it stay where they were.
        auto* button = b.w->findChild<QToolButton*>("TBtnRecordWrites");
        QVERIFY(button);
        const QSize buttonSize = button->sizeHint();
        toggle->trigger();
        QVERIFY(r.recorder().recording());
        QCOMPARE(button->text(), QString("REC"));
        QCOMPARE(button->sizeHint(), buttonSize);
        QVERIFY(I2CWriteByte(b.w->engine(), 0x88, 0x20, 0x5a));
        QVERIFY(I2CReadByte(b.w->engine(), 0x88, 0x20)); // a read: not recorded
        QVERIFY(b.w->engine().SendRaw("w 21 66\r"));
        QTRY_VERIFY_WITH_TIMEOUT(r.recorder().lineCount() == 2, 2000);
        QVERIFY(b.w->findChild<QLabel*>("RecordWritesState")->text().contains("REC 2"));
        // Off: Cancel keeps the recording.
        toggle->trigger();
        QVERIFY(!r.recorder().recording());
        QVERIFY(r.recorder().hasLines());
        QVERIFY(b.w->action("SaveRecordedWrites1")->isEnabled());
        const QString path = b.dir.filePath("rec.txt");
        b.prompts.files.push_back(path.toStdString());
        b.w->action("SaveRecordedWrites1")->trigger();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("; Register writes recorded by ZU_Zidurire\r\n"
                                         ") 88 20 5a ; Register Table\r\n"
                                         "w 21 66 ; Register Table\r\n"));
        QVERIFY(!r.recorder().hasLines());
    }
};

QTEST_MAIN(TestWatch)
#include "TestWatch.moc"
