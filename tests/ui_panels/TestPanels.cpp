// Panel windows offscreen against the emulator: layout from the file, the
// handlers reaching the core, closing during a wait; the toolbar's buttons
// and Window menu items in the main window.
#include "Harness.h"

#include "main/ui/ControlBar.h"
#include "main/ui/TFmMain.h"
#include "panels/RegisterViews.h"
#include "panels/ui/PanelWidgets.h"
#include "panels/ui/TFmCustom.h"
#include "panels/ui/TFmViewRegisters.h"
#include "sim/PtyServer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <mutex>

using namespace zu;
using panels::Kind;

namespace {

// A panel with a bevel, an edit on register 0x12 and a combo box on bits 1 to 0 of 0x13, whose
// four items stand for the values 0 to 3. The tests reach these components under the numbers 0, 2
// and 3. The label, up-down and grid have no position of their own, so the panel has to place them
// around the edit.
const char* kPanel =
    "=== Component ===\r\n[TBevel]\r\nLeft=4\r\nTop=4\r\nWidth=300\r\nHeight=120\r\n---\r\n=== End "
    "===\r\n"
    "=== Component ===\r\n[Register]\r\nIndex=0x12[7:0]\r\n---\r\n"
    "[TEdit]\r\nLeft=100\r\nTop=20\r\nWidth=50\r\nHeight=21\r\n---\r\n"
    "[TLabel]\r\nCaption=Gain\r\n---\r\n[TUpDown]\r\n---\r\n[TStringGrid]\r\n---\r\n=== End ===\r\n"
    "=== Component ===\r\n[Register]\r\nIndex=0x13[1:0]\r\n---\r\n"
    "[TComboBox]\r\nLeft=100\r\nTop=60\r\nItems=A/B/C/D/\r\n---\r\n=== End ===\r\n"
    "=== Configuration ===\r\n[TForm]\r\nCaption=Test Panel\r\n---\r\n=== End ===\r\n";

// True only if the file opened and took every byte. The file object closes on return, which
// flushes the data, so a panel may read the path straight afterwards.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// The panel tests write a configuration file to a temporary folder, build a panel on its path and
// show it, which is when the file is read. They then act on the controls and check the emulated
// board's registers as well as the widgets, so a control that changed only on screen would fail.
// The last test works through the main window and a project file instead.
class TestPanels : public QObject {
    Q_OBJECT

  private slots:
    void panelIsLaidOutFromItsFile() {
        test::Harness h;
        QVERIFY(h.started);
        QTemporaryDir dir;
        const QString cfg = dir.filePath("p.cfg");
        QVERIFY(writeFile(cfg, kPanel));
        TFmCustom panel(h.context, 0, cfg.toStdString(), {}, nullptr);
        panel.show();
        QCOMPARE(panel.windowTitle(), QString("Test Panel"));
        QWidget* edit = panel.control(2, Kind::Edit);
        QWidget* label = panel.control(2, Kind::Label);
        QWidget* updown = panel.control(2, Kind::UpDown);
        QWidget* grid = panel.control(2, Kind::Grid);
        QVERIFY(edit && label && updown && grid);
        // In Qt right() is x + width - 1, so the 1 gives the first pixel past the label and the 4
        // is the gap. For an edit at x = 100 the label's last pixel is at 95.
        QCOMPARE(label->geometry().right() + 1 + 4, edit->x());
        QCOMPARE(label->y(), edit->y() + (edit->height() - label->height()) / 2);
        QCOMPARE(updown->x(), edit->x() + edit->width());
        QCOMPARE(updown->height(), edit->height());
        QCOMPARE(grid->x(), edit->x() + edit->width() + 4);
        // Eight bit cells of 14 pixels and 4 pixels for the frame make 116.
        QCOMPARE(grid->width(), 8 * 14 + 4);
        QVERIFY(panel.control(0, Kind::Bevel));
        // The bevel has a size in the file, and that size is kept.
        QCOMPARE(panel.control(0, Kind::Bevel)->width(), 300);
        QVERIFY(h.prompts.messages.empty());
    }

    // The Registers window is as large as its text in the memo's font, so a
    // short list opens small and whole; a bit map wider or taller than the
    // screen stays on it and scrolls.
    void registersWindowFitsItsText() {
        test::Harness h;
        QVERIFY(h.started);
        QTemporaryDir dir;
        const QString cfg = dir.filePath("p.cfg");
        QVERIFY(writeFile(cfg, kPanel));
        TFmCustom panel(h.context, 0, cfg.toStdString(), {}, nullptr);
        panel.show(); // reads its file
        // The engine holds the parsed file, so it is checked before the reference to its
        // configuration is taken.
        QVERIFY(panel.engine());
        const panels::PanelConfig& config = panel.engine()->config();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        for (const bool bitMap : {false, true}) {
            const std::vector<std::string> lines =
                bitMap ? panels::BitMapLines(config, "Test Panel", h.project.link.I2CAddress)
                       : panels::RegisterListLines(config, "Test Panel");
            TFmViewRegisters view(nullptr);
            // The text goes in before the window is shown, since the opening size is worked out
            // from it.
            view.setLines(lines);
            view.show();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QString what = bitMap ? "bit map" : "list";
            QVERIFY2(
                view.width() <= screen.width() && view.height() <= screen.height(),
                qPrintable(QString("%1: %2 x %3").arg(what).arg(view.width()).arg(view.height())));
            QPlainTextEdit* memo = view.memo();
            const QFontMetrics fm(memo->font());
            int longest = 0;
            // Lines are measured in pixels in the memo's own font, because the line with the most
            // characters need not be the widest.
            for (const std::string& l : lines)
                longest = std::max(longest, fm.horizontalAdvance(QString::fromStdString(l)));
            const int n = int(lines.size());
            // This guards the test itself: the text must be short enough for the screen's height,
            // or the checks that no vertical scroll bar shows could not hold.
            QVERIFY((n + 4) * fm.lineSpacing() < screen.height());
            // Eight average characters are allowed for the frame and margins. A text that is too
            // wide even so is expected to scroll sideways and skips the tight size check.
            const bool fits = longest + 8 * fm.averageCharWidth() < screen.width();
            if (!fits) {
                // Too wide for the screen, but all its lines show.
                QVERIFY(memo->horizontalScrollBar()->isVisible());
                QVERIFY(!memo->verticalScrollBar()->isVisible());
                continue;
            }
            // Whole, with no more than a few characters and lines to spare.
            QVERIFY2(!memo->verticalScrollBar()->isVisible() &&
                         !memo->horizontalScrollBar()->isVisible(),
                     qPrintable(what + ": scrolls"));
            // The upper limit catches a window that opens much too large. With 10 lines of 16
            // pixels, for example, it may be at most (10 + 3) * 16 = 208 pixels high.
            QVERIFY2(view.width() <= longest + 8 * fm.averageCharWidth() &&
                         view.height() <= (n + 3) * fm.lineSpacing(),
                     qPrintable(QString("%1: %2 lines, %3 px at most, in %4 x %5")
                                    .arg(what)
                                    .arg(n)
                                    .arg(longest)
                                    .arg(view.width())
                                    .arg(view.height())));
        }
    }

    void handlersReachTheBoard() {
        test::Harness h;
        QVERIFY(h.started);
        QTemporaryDir dir;
        const QString cfg = dir.filePath("p.cfg");
        QVERIFY(writeFile(cfg, kPanel));
        TFmCustom panel(h.context, 0, cfg.toStdString(), {}, nullptr);
        panel.show();
        auto* edit = qobject_cast<QLineEdit*>(panel.control(2, Kind::Edit));
        edit->setFocus();
        QTest::keyClicks(edit, "3f");
        QCOMPARE(edit->text(), QString("3F")); // typed letters arrive in upper case
        QTest::keyClick(edit, Qt::Key_Return);
        // The value is read from the emulated board, which shows that Return sent it and did not
        // just accept the text.
        QCOMPARE(h.boardRegister(0, 0x12), 0x3F);
        QTest::keyClick(edit, '.');
        // The '.' key adds one and writes at once, without Return: 0x3F becomes 0x40.
        QCOMPARE(h.boardRegister(0, 0x12), 0x40);
        QCOMPARE(edit->text(), QString("40"));
        auto* grid = static_cast<panels::BitGrid*>(panel.control(2, Kind::Grid));
        // Controls of one component share a value, so the grid has to follow what was done in the
        // edit.
        QCOMPARE(grid->bits(), 0x40u);
        // Cells run from bit 7 at the left to bit 0 at the right. After a 2-pixel frame and seven
        // cells of 14, x = 105 falls 5 pixels into the last cell, and the click turns 0x40 into
        // 0x41.
        QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(2 + 7 * 14 + 5, 10)); // bit 0
        QCOMPARE(h.boardRegister(0, 0x12), 0x41);
        QCOMPARE(edit->text(), QString("41"));

        // A right click on the combo box reads and never writes.
        h.board.withMonitor([](sim::BoardMonitor& m) { return m.setReg(0x88, 0, 0x13, 0x02); });
        auto* combo = qobject_cast<QComboBox*>(panel.control(3, Kind::Combo));
        QTest::mouseClick(combo, Qt::RightButton);
        QCOMPARE(combo->currentIndex(), 2);

        h.board.withMonitor([](sim::BoardMonitor& m) { return m.setReg(0x88, 0, 0x12, 0x77); });
        // The call returns when all registers have been read, so the edit can be checked right
        // after it. The buttons must be back in their idle state by then, with Stop disabled.
        panel.TBtnReadAllClick();
        QCOMPARE(edit->text(), QString("77"));
        QVERIFY(panel.TBtnReadAll->isEnabled());
        QVERIFY(!panel.TBtnStop->isEnabled());
    }

    // A read that fails marks the control it was for, whatever its kind;
    // Enter on text that is no number inserts nothing and writes nothing.
    void failuresShowOnEveryKindOfControl() {
        test::Harness h;
        QVERIFY(h.started);
        QTemporaryDir dir;
        const QString cfg = dir.filePath("p.cfg");
        // Two more components are added so that a check box and a radio group are covered too.
        // They come after the configuration section and are numbered 4 and 5.
        QVERIFY(writeFile(
            cfg,
            QByteArray(kPanel) +
                "=== Component ===\r\n[Register]\r\nIndex=0x14[0:0]\r\n---\r\n"
                "[TCheckBox]\r\nLeft=10\r\nTop=130\r\nCaption=On\r\n---\r\n=== End ===\r\n"
                "=== Component ===\r\n[Register]\r\nIndex=0x15[1:0]\r\n---\r\n"
                "[TRadioGroup]\r\nLeft=10\r\nTop=160\r\nItems=a/b/\r\n---\r\n=== End ===\r\n"));
        TFmCustom panel(h.context, 0, cfg.toStdString(), {}, nullptr);
        panel.show();
        auto* edit = qobject_cast<QLineEdit*>(panel.control(2, Kind::Edit));
        edit->setFocus();
        // The box is still empty here, which counts as text that is no number.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->text(), QString()); // no raw CR in the box
        QCOMPARE(int(h.prompts.messages.size()), 1);
        QVERIFY(QString::fromStdString(h.prompts.messages[0]).contains("nothing was written"));
        // Escape reads the register again, and an 8-bit value is shown as two hex digits. The
        // board must still be answering at this point, which is why it is silenced only
        // afterwards.
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(edit->text().size(), 2); // read: the register's two digits

        h.project.link.LineDelay = 20;
        h.board.setSilent(true);
        QWidget* combo = panel.control(3, Kind::Combo);
        QWidget* check = panel.control(4, Kind::CheckBox);
        QWidget* radio = panel.control(5, Kind::Radio);
        QVERIFY(combo && check && radio);
        QTest::mouseClick(combo, Qt::RightButton);
        QTest::mouseClick(check, Qt::RightButton);
        // The radio group is a container, so the click has to go to one of the buttons inside it.
        // The mark is still expected on the group itself.
        QTest::mouseClick(radio->findChildren<QAbstractButton*>().front(), Qt::RightButton);
        for (QWidget* w : {combo, check, radio})
            QVERIFY2(w->styleSheet().contains("#ffd0d0"), qPrintable(w->objectName()));
        // The edit took no part in the failed reads, so it must not be marked along with the
        // others.
        QVERIFY(edit->styleSheet().isEmpty());
        // The message says what happened on the wire.
        QVERIFY(QString::fromStdString(h.prompts.messages.back())
                    .contains("no answer from the board to `( 88 15`"));
    }

    // At the width its file gives, every toolbar button stays reachable.
    void toolbarButtonsAreReachableAtThePanelsWidth() {
        test::Harness h;
        QVERIFY(h.started);
        QTemporaryDir dir;
        const QString cfg = dir.filePath("p.cfg");
        // The width of 200 may be less than the toolbar needs, and the panel then has to open
        // wider than its file says.
        QVERIFY(writeFile(cfg, "=== Configuration ===\r\n[TForm]\r\nCaption=Narrow\r\nWidth=200\r\n"
                               "Height=120\r\nFontStyle=Bold/\r\n---\r\n=== End ===\r\n"));
        TFmCustom panel(h.context, 0, cfg.toStdString(), {}, nullptr);
        panel.show();
        QVERIFY(panel.font().bold()); // a style applies without a font name or size
        auto* bar = panel.findChild<QToolBar*>("ToolBar1");
        QVERIFY(bar);
        // Below its size hint a QToolBar moves buttons that do not fit into an extension menu,
        // where they are no longer in plain view.
        QVERIFY(panel.width() >= bar->sizeHint().width());
        for (QWidget* b : std::initializer_list<QWidget*>{panel.TBtnSave, panel.ViewRegisters,
                                                          panel.TBtnReadAll})
            QVERIFY2(b->isVisible() && b->geometry().right() < bar->width(),
                     qPrintable(b->objectName()));
        // Shrinking the panel afterwards shows that the toolbar's width is a lasting minimum and
        // not just the opening size.
        panel.resize(100, 120);
        QVERIFY(panel.width() >= bar->sizeHint().width());
    }

    void scrollBarDragWritesTheLatestPositionOnly() {
        test::Harness h;
        QVERIFY(h.started);
        std::mutex mutex; // the logger runs on the emulator's thread
        std::vector<std::string> lines;
        h.board.setLogger([&](std::string_view n) {
            std::lock_guard lock(mutex);
            // Only the log entries for received lines are kept, without their 6-character prefix,
            // so they can be compared with the commands as sent.
            if (n.rfind("line: ", 0) == 0)
                lines.emplace_back(n.substr(6));
        });
        QTemporaryDir dir;
        const QString cfg = dir.filePath("p.cfg");
        QVERIFY(writeFile(cfg, "=== Component ===\r\n[Register]\r\nIndex=0x12[7:0]\r\n---\r\n"
                               "[TEdit]\r\nLeft=100\r\nTop=20\r\nWidth=50\r\nHeight=21\r\n---"
                               "\r\n[TScrollBar]\r\n---\r\n=== End ===\r\n"));
        TFmCustom panel(h.context, 0, cfg.toStdString(), {}, nullptr);
        panel.show();
        auto* bar = qobject_cast<QScrollBar*>(panel.control(0, Kind::ScrollBar));
        auto* edit = qobject_cast<QLineEdit*>(panel.control(0, Kind::Edit));
        QVERIFY(bar && edit);
        // Two more positions arrive while the first write waits for its
        // read-back, as they do during a drag: only the last is written.
        QTimer::singleShot(0, bar, [bar] {
            bar->setValue(0x30);
            bar->setValue(0x50);
        });
        bar->setValue(0x20);
        // The outer setValue returns only after the newest position has been written too, so the
        // board, the bar and the edit can be compared without another wait.
        QCOMPARE(h.boardRegister(0, 0x12), 0x50);
        QCOMPARE(bar->value(), 0x50);
        QCOMPARE(edit->text(), QString("50"));
        // The emulator's thread may still be adding lines, so the list is read under the same lock
        // the logger takes.
        std::lock_guard lock(mutex);
        QVERIFY(std::find(lines.begin(), lines.end(), ") 88 12 20") != lines.end());
        // 0x30 was replaced by 0x50 before the first write had finished, so it must never have
        // gone out on the line.
        QVERIFY(std::find(lines.begin(), lines.end(), ") 88 12 30") == lines.end());
        QVERIFY(std::find(lines.begin(), lines.end(), ") 88 12 50") != lines.end());
    }

    void closingDuringAWaitFreesThePanelAfterIt() {
        test::Harness h;
        QVERIFY(h.started);
        QTemporaryDir dir;
        const QString cfg = dir.filePath("p.cfg");
        QVERIFY(writeFile(cfg, kPanel));
        // The panel is on the heap because it frees itself when closed. The QPointer turns null at
        // that moment, which lets the test see when it happens.
        QPointer<TFmCustom> panel = new TFmCustom(h.context, 0, cfg.toStdString(), {}, nullptr);
        panel->show();
        // The long delay and the silent board keep the read waiting well past 100 ms, so the close
        // below falls inside it.
        h.project.link.LineDelay = 3000;
        h.board.setSilent(true);
        // Close from inside the Read All's wait.
        QTimer::singleShot(100, panel, [&] { panel->close(); });
        panel->TBtnReadAllClick();
        // The close came from within the panel's own call. Freeing the panel there would let
        // TBtnReadAllClick return into a deleted object, so the deletion has to wait until the
        // operation is over.
        QVERIFY(panel); // still there: its operation was running
        // The deletion needs the event loop, which this wait runs for up to 10 seconds.
        QVERIFY(QTest::qWaitFor([&] { return panel.isNull(); }, 10000));
    }

    void toolbarButtonsFollowTheProjectAndTheRules() {
        sim::PtyServer board;
        // The board is started first because the project file below has to name its port.
        QVERIFY(board.start());
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("a.cfg"), kPanel));
        QVERIFY(writeFile(dir.filePath("b.cfg"), kPanel));
        // Entries are numbered in file order and the separator counts, so a is 0, the separator 1
        // and b 2.
        QVERIFY(writeFile(
            dir.filePath("Demo.qm"),
            QByteArray("*** ZU_Zidurire Project ***\r\n[Port]=") +
                QByteArray::fromStdString(board.slavePath()) +
                "\r\n[CharDelay]=0\r\n---\r\n[Config]=a.cfg\r\n<Separator>\r\n[Config]=b.cfg\r\n"));
        ScriptedPrompts prompts;
        TFmMain::Options o;
        o.programFolder = dir.path() + "/";
        // The main window keeps only a pointer to the prompts, so they are declared before it and
        // outlive it.
        o.prompts = &prompts;
        TFmMain w(o);
        w.show();
        QVERIFY(w.LoadProject(dir.filePath("Demo.qm")));
        ControlBar* bar = w.controlBar();
        QCOMPARE(int(bar->list().entries().size()), 3);
        QVERIFY(bar->button(0));
        // The tool tip is the file's name without folder or extension.
        QCOMPARE(bar->button(0)->toolTip(), QString("a"));
        QVERIFY(bar->menuItem(2));
        QCOMPARE(bar->menuItem(2)->text(), QString("b"));

        // Add Control on button a: the new button comes right after it.
        QVERIFY(writeFile(dir.filePath("c.cfg"), kPanel));
        // This answers the file dialog that Add Control is about to open.
        prompts.files.push_back(dir.filePath("c.cfg").toStdString());
        // The button is found by its position in the bar, which means nothing until the bar has
        // been laid out and shown.
        QVERIFY(QTest::qWaitFor([&] { return bar->button(0)->isVisible(); }));
        // Opening the menu also settles which entry the menu commands act on, as the Pop handlers
        // below take no argument.
        QMenu* menu = bar->contextMenuAt(bar->button(0)->geometry().center());
        QVERIFY(menu);
        QVERIFY(menu->findChild<QAction*>("PopDeleteControl")->isVisible());
        bar->PopAddControlClick();
        // The new entry is second in the list, between a and the separator.
        QCOMPARE(bar->list().entries()[1].path, dir.filePath("c.cfg").toStdString());
        QVERIFY(w.projectState().projectChanged);
        // Right half of b moves a after b; left half of c puts b before it.
        bar->dropOn(0, 2, bar->button(2)->width() - 1);
        // An entry keeps its tag when it moves: a is now last but still has tag 0. Tags therefore
        // cannot be used as positions in the list.
        QCOMPARE(bar->list().entries().back().tag, 0);
        // The project's own list has to take the new order too, or saving it would lose the move.
        QCOMPARE(w.project().toolbar.back().path, dir.filePath("a.cfg").toStdString());
        // Moving the mouse with the right button held selects the entry.
        bar->list().selected.reset();
        {
            QToolButton* b = bar->button(2);
            const QPoint at = b->rect().center();
            // In a move event the button that caused it is NoButton, and the one held down appears
            // only in the set of pressed buttons.
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(b->mapToGlobal(at)),
                             Qt::NoButton, Qt::RightButton, Qt::NoModifier);
            QApplication::sendEvent(b, &move);
            // The selection was cleared just before, so tag 2 can only come from this event.
            QVERIFY(bar->list().selected == 2);
        }
        // A changed file link keeps the Window item's caption and icon.
        const QString caption = bar->menuItem(0)->text();
        // The cache key identifies the icon's contents, so an equal key later means that the icon
        // was not replaced.
        const qint64 icon = bar->menuItem(0)->icon().cacheKey();
        QVERIFY(writeFile(dir.filePath("d.cfg"), kPanel));
        prompts.files.push_back(dir.filePath("d.cfg").toStdString());
        QVERIFY(QTest::qWaitFor([&] { return bar->button(0)->isVisible(); }));
        QVERIFY(bar->contextMenuAt(bar->button(0)->geometry().center()));
        bar->PopEditPropertiesClick();
        // The tool tip follows the new file, while the Window item keeps what it had.
        QCOMPARE(bar->button(0)->toolTip(), QString("d"));
        QCOMPARE(bar->menuItem(0)->text(), caption);
        QCOMPARE(bar->menuItem(0)->icon().cacheKey(), icon);
        // A right click on the built-in buttons opens no menu.
        QToolButton* connect = w.findChild<QToolButton*>("TBtnConnect");
        // The built-in buttons are not entries of the control list, so a position on one yields a
        // null menu.
        QVERIFY(!bar->contextMenuAt(connect->geometry().center()));

        // A button opens its panel and ticks its Window item; closing unticks it.
        bar->button(2)->click();
        TFmCustom* panel = bar->panel(2);
        QVERIFY(panel);
        QVERIFY(bar->menuItem(2)->isChecked());
        panel->close();
        // The bar must forget the panel as soon as it closes, because the panel frees itself. The
        // local pointer is not used after the close for the same reason.
        QVERIFY(!bar->panel(2));
        QVERIFY(!bar->menuItem(2)->isChecked());
    }
};

QTEST_MAIN(TestPanels)
#include "TestPanels.moc"
