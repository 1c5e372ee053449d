// The register table window offscreen against the board emulator: cell keys,
// focus moves, the index box, the bit row, tabs, closing during a command,
// and both save dialogs.
#include "Harness.h"

#include "regtable/RegTableTexts.h"
#include "regtable/RegisterTable.h"
#include "regtable/ui/TFmRegisterTableNew.h"
#include "regtable/ui/TFmSaveRegistersNew.h"
#include "regtable/ui/TFmSaveRegistersPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace zu;

// Drives the real register table window through Qt key, mouse, wheel and focus events and checks
// the result at both ends: in the widgets and in the emulator's own registers. Each test builds
// its own Harness, so a write travels from a cell through the send engine and serial port to the
// emulator, and the answer comes back through the receive path. Those steps need a running event
// loop, so effects that arrive later are polled for, while reads started by a click handler have
// finished when it returns. The Harness must outlive the window, which works on its context.
// Dialog settings and the difference display carry over between windows in this process, so some
// tests rely on or restore them.
class TestRegisterTable : public QObject {
    Q_OBJECT

  private:
    // An open table whose page 0 has been read; cell k focused.
    TFmRegisterTableNew* openTable(test::Harness& h) {
        // The window has no parent and deletes itself some time after it is closed, which is why
        // callers hold it in a QPointer. ReadPageClick returns once the page is read, so callers
        // may compare cell texts with the board straight away. No cell is given the focus here;
        // each test does that itself.
        auto* w = new TFmRegisterTableNew(h.context, nullptr);
        w->show();
        w->activateWindow();
        w->ReadPageClick();
        return w;
    }
    // Cells show two upper-case digits, so 7 becomes "07" and 0xa5 becomes "A5". A register the
    // emulator does not know comes from boardRegister as 0xFFFF and gives "FFFF", which cannot
    // match a two-digit cell by accident.
    static QString hex2(int v) { return QString("%1").arg(v, 2, 16, QChar('0')).toUpper(); }
    // qWaitFor keeps the event loop turning while it polls, so serial input and window timers
    // still run. It returns as soon as the condition holds, or false after 5 seconds, which
    // QVERIFY turns into a failure.
    static bool waitFor(const std::function<bool()>& cond) { return QTest::qWaitFor(cond, 5000); }

  private slots:
    void cellDigitsWriteOnTheSecondAndTheReadBackShows() {
        test::Harness h;
        QVERIFY(h.started);
        QPointer<TFmRegisterTableNew> w = openTable(h);
        QLineEdit* cell = w->cell(0x40);
        QCOMPARE(cell->text(), hex2(h.boardRegister(0, 0x40)));
        cell->setFocus();
        QVERIFY(waitFor([&] { return cell->hasFocus(); }));
        QCOMPARE(w->edAddr()->text(), QString("40"));
        QCOMPARE(w->panelText(0), QString("Address: 88"));
        QCOMPARE(w->panelText(1), QString("Page: 0"));

        // The first digit only replaces the text and leaves the cursor behind it at position 1.
        // The second digit completes the value 0x37, and that is what starts the write.
        QTest::keyClick(cell, Qt::Key_3);
        QCOMPARE(cell->text(), QString("3"));
        QCOMPARE(cell->cursorPosition(), 1);
        QTest::keyClick(cell, Qt::Key_7);
        QVERIFY(waitFor([&] { return h.boardRegister(0, 0x40) == 0x37; }));
        QCOMPARE(cell->text(), QString("37"));
        QCOMPARE(w->edData()->text(), QString("37"));
        // The panel follows the read-back, which the timer takes.
        QVERIFY(waitFor([&] { return w->panelText(2) == "Index: 40 = 37"; }));

        // "," and ">" write at once; a letter that is no hex digit is dropped.
        QTest::keyClick(cell, Qt::Key_Comma);
        // "," steps down by one, from 0x37 to 0x36. ">" then steps up by 0x10, from 0x36 to 0x46.
        // Each step is awaited on the board before the next key, so the second one starts from a
        // settled value.
        QVERIFY(waitFor([&] { return h.boardRegister(0, 0x40) == 0x36; }));
        QTest::keyClick(cell, Qt::Key_Greater, Qt::ShiftModifier);
        QVERIFY(waitFor([&] { return h.boardRegister(0, 0x40) == 0x46; }));
        QTest::keyClick(cell, Qt::Key_G);
        QCOMPARE(cell->text(), QString("46"));
        // A time-out or refused command would have left a prompt here, so the empty list shows
        // that every write above went through without a complaint.
        QVERIFY(h.prompts.messages.empty());
        w->close();
        // Closing only schedules the deletion, which needs further turns of the event loop.
        // Waiting here lets the window go while the harness it points into still exists.
        QVERIFY(waitFor([&] { return w.isNull(); }));
    }

    void arrowsF1AndTheIndexBoxMoveTheFocus() {
        test::Harness h;
        QVERIFY(h.started);
        QPointer<TFmRegisterTableNew> w = openTable(h);
        w->cell(0x00)->setFocus();
        QVERIFY(waitFor([&] { return w->cell(0x00)->hasFocus(); }));
        QTest::keyClick(w->cell(0x00), Qt::Key_Left);
        // Left wraps inside the row of sixteen cells: from 0x00 to 0x0F, not back to 0xFF.
        QVERIFY(w->cell(0x0F)->hasFocus());
        QTest::keyClick(w->cell(0x0F), Qt::Key_Up);
        // Up wraps inside the column: from 0x0F in the top row to 0xFF in the bottom row.
        QVERIFY(w->cell(0xFF)->hasFocus());
        // A focused cell grows by 2 pixels on every side.
        QCOMPARE(w->cell(0xFF)->geometry().width(), 33);
        // An unfocused cell is 29 pixels wide, and 29 + 2 * 2 gives the 33 of the focused one.
        // Checking the cell just left shows that it shrinks back when the focus goes.
        QCOMPARE(w->cell(0x0F)->geometry().width(), 29);
        QTest::keyClick(w->cell(0xFF), Qt::Key_F1);
        QVERIFY(w->edAddr()->hasFocus());
        QCOMPARE(w->edAddr()->text(), QString());
        // Z is no hex digit and must leave the box empty. If it were taken, "a5" would not be the
        // first two digits and the jump would land elsewhere. The second digit alone triggers the
        // jump; no Enter is sent.
        QTest::keyClick(w->edAddr(), Qt::Key_Z);
        QTest::keyClicks(w->edAddr(), "a5");
        QVERIFY(w->cell(0xA5)->hasFocus());
        QCOMPARE(w->cell(0xA5)->selectedText(), w->cell(0xA5)->text());
        QCOMPARE(w->edAddr()->text(), QString("A5"));
        // ESC in the index box goes back to the selected cell.
        QTest::keyClick(w->cell(0xA5), Qt::Key_Control);
        QVERIFY(w->edAddr()->hasFocus());
        QTest::keyClick(w->edAddr(), Qt::Key_Escape);
        QVERIFY(w->cell(0xA5)->hasFocus());
        w->close();
    }

    void theWheelStepsTheCellUnderTheMouse() {
        test::Harness h;
        QVERIFY(h.started);
        QPointer<TFmRegisterTableNew> w = openTable(h);
        // The focus starts on the neighbour 0x40, so that a wheel step applied to the focused cell
        // instead of the one under the mouse would change the wrong register and be noticed.
        w->cell(0x40)->setFocus();
        QVERIFY(waitFor([&] { return w->cell(0x40)->hasFocus(); }));
        const int focused = h.boardRegister(0, 0x40);
        const int under = h.boardRegister(0, 0x41);
        // Builds a wheel event at the centre of the target; an angle delta of 120 is one notch in
        // Qt. sendEvent delivers it directly to that widget, so the real mouse position plays no
        // part.
        auto wheel = [](QWidget* target, int dy) {
            const QPointF at(target->width() / 2.0, target->height() / 2.0);
            QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &e);
        };
        wheel(w->cell(0x41), 120); // up: one step up, as "."
        // The mask covers the wrap at the top: a register holding 0xFF is expected to become 0x00.
        // Stepping back down must then restore the first value, also across that wrap.
        QVERIFY(waitFor([&] { return h.boardRegister(0, 0x41) == ((under + 1) & 0xFF); }));
        QVERIFY(w->cell(0x41)->hasFocus());
        QCOMPARE(w->edAddr()->text(), QString("41"));
        wheel(w->cell(0x41), -120);
        QVERIFY(waitFor([&] { return h.boardRegister(0, 0x41) == under; }));
        QCOMPARE(h.boardRegister(0, 0x40), focused);
        w->close();
    }

    void bitRowInvertsABitAndTheCellFollowsTheReadBack() {
        test::Harness h;
        QVERIFY(h.started);
        QPointer<TFmRegisterTableNew> w = openTable(h);
        const int before = h.boardRegister(0, 0x21);
        w->cell(0x21)->setFocus();
        QVERIFY(waitFor([&] { return w->cell(0x21)->hasFocus(); }));
        QWidget* bits = w->bitRowWidget();
        // Columns are 12 pixels wide and count from the highest bit, so x = 3 * 12 + 5 = 41 falls
        // in column 3, which is bit 7 - 3 = 4 with the mask 0x10. A register holding 0x25 would
        // become 0x35.
        QTest::mouseClick(bits, Qt::LeftButton, {}, QPoint(3 * 12 + 5, 8)); // column 3: bit 4
        QVERIFY(waitFor([&] { return h.boardRegister(0, 0x21) == (before ^ 0x10); }));
        // Waited for separately from the board's value: the board changes when the write arrives,
        // the cell only once the read-back has been taken.
        QVERIFY(waitFor([&] { return w->cell(0x21)->text() == hex2(before ^ 0x10); }));
        // The bit row holds one character per column, so index 3 must show the new state of bit 4.
        // The mask binds tighter than the conditional, so the whole masked value chooses between
        // '1' and '0'.
        QCOMPARE(w->table().bitRow()[3], (before ^ 0x10) & 0x10 ? '1' : '0');
        // Space repeats the last column: the bit comes back.
        QTest::keyClick(bits, Qt::Key_Space);
        QVERIFY(waitFor([&] { return h.boardRegister(0, 0x21) == before; }));
        QVERIFY(waitFor([&] { return w->cell(0x21)->text() == hex2(before); }));
        w->close();
    }

    void tabsSelectThePageAndColoursShowTheDifference() {
        test::Harness h;
        QVERIFY(h.started);
        QPointer<TFmRegisterTableNew> w = openTable(h);
        QCOMPARE(w->tabs()->count(), 2);
        QCOMPARE(w->tabs()->tabText(1), QString("1"));
        w->tabs()->setCurrentIndex(1);
        QCOMPARE(w->panelText(1), QString("Page: 1"));
        // The tab and its panel change at once, but the board learns of the new page through a
        // command. The page read below must follow that, so the emulator's current page is polled
        // first.
        QVERIFY(waitFor([&] {
            return h.board.withMonitor([](sim::BoardMonitor& m) { return m.currentPage(0x88); }) ==
                   1;
        }));
        w->ReadPageClick();
        QCOMPARE(w->cell(0x10)->text(), hex2(h.boardRegister(1, 0x10)));
        // While the difference display is off, a cell stays white even if its value differs from
        // the reference. The next click shows this same value in aqua without another read.
        QCOMPARE(w->cell(0x10)->palette().color(QPalette::Base), QColor(Qt::white));
        w->toolButton("TBtnDisplayDifference")->click();
        QCOMPARE(w->cell(0x10)->palette().color(QPalette::Base), QColor(0, 255, 255));
        QCOMPARE(w->toolButton("TBtnDisplayDifference")->toolTip(), QString("Hide Difference"));
        // Taking the current values as the reference removes every difference, so the cell turns
        // white although the display is still on.
        w->toolButton("TBtnSetReference")->click();
        QCOMPARE(w->cell(0x10)->palette().color(QPalette::Base), QColor(Qt::white));
        w->toolButton("TBtnDisplayDifference")->click(); // off again for later tests
        w->toolButton("TBtnSetup")->click();
        QCOMPARE(h.preferenceTabs, std::vector<int>{1});
        w->close();
    }

    // A board that stops answering part-way through Read All: the cells
    // whose read-backs never came are marked and the status line counts
    // them; a later good read clears the marks of what it read.
    void registersThatDidNotAnswerAreMarkedAndCounted() {
        sim::ServerOptions options;
        options.silentAfterLines = 3; // page 0 is selected, its range read goes unanswered
        test::Harness h(options);
        QVERIFY(h.started);
        // The silent board makes the read run into its time-out on purpose; 100 instead of the
        // harness's 1000 keeps that wait short. It is set before the window starts any command.
        h.project.link.LineDelay = 100;
        // openTable is not used because it would read a page and use up the lines the emulator
        // still answers, moving the point at which it falls silent.
        QPointer<TFmRegisterTableNew> w = new TFmRegisterTableNew(h.context, nullptr);
        w->show();
        QCOMPARE(w->panelText(3), QString());
        w->ReadAllClick();
        // One message for the whole Read All: the failure is reported once and not again for the
        // second page.
        QCOMPARE(h.prompts.messages, std::vector<std::string>{texts::kTimeout5});
        const QColor missing(0xFF, 0xB0, 0xB0);
        QCOMPARE(w->cell(0x10)->palette().color(QPalette::Base), missing);
        // The page register answered while the page was selected.
        QCOMPARE(w->cell(0xFF)->palette().color(QPalette::Base), QColor(Qt::white));
        // Two pages of 256 registers make 512, less the page register 0xFF of page 0, which did
        // answer: 511.
        QCOMPARE(w->panelText(3), QString("511 registers did not answer"));

        h.board.setSilent(false);
        w->ReadPageClick();
        QCOMPARE(w->cell(0x10)->palette().color(QPalette::Base), QColor(Qt::white));
        QCOMPARE(w->cell(0x10)->text(), hex2(h.boardRegister(0, 0x10)));
        // Reading page 0 clears the marks of that page only. The 256 registers of page 1 still
        // have no answer and stay in the count.
        QCOMPARE(w->panelText(3), QString("256 registers did not answer"));
        w->close();
        QVERIFY(waitFor([&] { return w.isNull(); }));
    }

    // The window keeps its width whatever the font; the status panels take
    // their widths from the font, so each longest text shows whole and the
    // last panel ends inside the window.
    void statusPanelsShowTheirLongestTextsWhateverTheFont() {
        test::Harness h;
        QVERIFY(h.started);
        const QFont before = QApplication::font();
        // The font is set on the application before the window is built, so the panels are laid
        // out with it from the start. A new window is made for each size for the same reason.
        for (const int points : {9, 10}) {
            QFont f = before;
            f.setPointSize(points);
            QApplication::setFont(f);
            QPointer<TFmRegisterTableNew> w = new TFmRegisterTableNew(h.context, nullptr);
            w->show();
            const QString longest[4] = {
                texts::kAddressPanel, "Page: 255", "Index: FF = --",
                // A table of sixteen pages that did not answer at all.
                QString::fromStdString(texts::UnansweredText(16 * RegisterTable::kCells))};
            // Lets pending layout work finish, so the positions and widths measured below are the
            // final ones.
            QApplication::processEvents();
            for (int i = 0; i < 4; ++i) {
                auto* l = w->findChild<QLabel*>(QString("StatusPanel%1").arg(i));
                QVERIFY(l);
                l->setText(longest[i]);
            }
            // The panels keep the same air from the right edge as from the left.
            const int air = w->findChild<QLabel*>("StatusPanel0")->mapTo(w, QPoint(0, 0)).x();
            for (int i = 0; i < 4; ++i) {
                auto* l = w->findChild<QLabel*>(QString("StatusPanel%1").arg(i));
                const QRect r(l->mapTo(w, QPoint(0, 0)), l->size());
                // QRect::right() is the last pixel inside the panel, hence the strict comparison.
                // With a window 500 wide and 6 pixels of air, 493 is the largest value allowed,
                // leaving pixels 494 to 499 free.
                QVERIFY2(r.right() < w->width() - air,
                         qPrintable(QString("%1 pt: panel %2 ends at %3 of %4")
                                        .arg(points)
                                        .arg(i)
                                        .arg(r.right())
                                        .arg(w->width())));
                // The label's margin applies on both sides, so twice its value is taken off the
                // contents width before the text is measured against it.
                QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <=
                             l->contentsRect().width() - 2 * l->margin(),
                         qPrintable(QString("%1 pt: panel %2 cuts off \"%3\"")
                                        .arg(points)
                                        .arg(i)
                                        .arg(l->text())));
            }
            delete w;
        }
        // The font belongs to the whole application, and later tests in this process must find the
        // one they started with.
        QApplication::setFont(before);
    }

    void closingDuringACommandWaitsForItsEnd() {
        sim::ServerOptions slow;
        // The delay of 100 ms for the emulator's answers keeps Read All busy when the close
        // request arrives after 50 ms. Without it the read might be over before the timer fires,
        // and the test would no longer cover a close during a command.
        slow.latencyMs = 100;
        test::Harness h(slow);
        QVERIFY(h.started);
        QPointer<TFmRegisterTableNew> w = new TFmRegisterTableNew(h.context, nullptr);
        w->show();
        bool closedSeen = false;
        connect(w, &TFmRegisterTableNew::closed, this, [&] { closedSeen = true; });
        QTimer::singleShot(50, w, [&] { w->close(); });
        // The event loop turns inside this call, so the timer closes the window while its own
        // method is still on the stack. The window must therefore survive until the call returns,
        // and only then may it be deleted.
        w->ReadAllClick();
        QVERIFY(!w.isNull());
        QVERIFY(waitFor([&] { return w.isNull(); }));
        QVERIFY(closedSeen);
        // Closing must let the running command finish quietly, not break it off with a time-out
        // message.
        QVERIFY(h.prompts.messages.empty());
    }

    void saveRegistersWritesTheChosenFormat() {
        test::Harness h;
        QVERIFY(h.started);
        QTemporaryDir dir;
        h.state.folder = dir.path().toStdString() + "/";
        QPointer<TFmRegisterTableNew> w = openTable(h);
        TFmSaveRegistersNew d(h.context, &w->values(), w);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(d.RadioFormat[1]->isChecked());
        QVERIFY(!d.EdReference->isEnabled());
        // Choosing a format disables what does not apply; nothing moves.
        const QSize size = d.size();
        const QSize hint = d.sizeHint();
        const QPoint save = d.BtnSave->pos();
        // The reference box is ticked first and then a format without references is chosen. That
        // format disables the box but keeps it ticked, which is why the name field comes back
        // enabled with format 2 below.
        d.CheckBoxReference->click();
        d.RadioFormat[0]->click();
        QCoreApplication::processEvents();
        QVERIFY(!d.CheckBoxReference->isHidden() && !d.CheckBoxReference->isEnabled());
        QVERIFY(!d.EdReference->isEnabled());
        QCOMPARE(d.size(), size);
        QCOMPARE(d.sizeHint(), hint);
        QCOMPARE(d.BtnSave->pos(), save);
        d.RadioFormat[2]->click();
        QCoreApplication::processEvents();
        QVERIFY(d.CheckBoxReference->isEnabled());
        QVERIFY(d.EdReference->isEnabled());
        QCOMPARE(d.BtnSave->pos(), save);
        d.CheckBoxReference->click();

        // Queues the answer for the next file prompt. The name has no extension, and after saving
        // the name field reads "regs.txt".
        h.prompts.files.push_back(dir.filePath("regs").toStdString());
        d.SbtnOpen->click();
        QCOMPARE(h.prompts.fileChoices.back().filterIndex, 1); // "All Files"
        d.BtnSave->click();
        QCOMPARE(d.EdFilename->text(), dir.filePath("regs.txt"));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QFile f(dir.filePath("regs.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // The file starts with the pair that selects page 0 through register 0xFF, followed by
        // index and value pairs from 0x00 on. Lines end in CR LF, so the file is read without text
        // translation.
        QVERIFY(text.startsWith("0xFF, 0x00,  //; Page 0\r\n0x00, 0x"));

        // A reference chosen in the project folder is kept by its bare name.
        QFile ref(dir.filePath("ref.txt"));
        QVERIFY(ref.open(QIODevice::WriteOnly));
        ref.write("w 40 00\r\n");
        ref.close();
        TFmSaveRegistersNew d2(h.context, &w->values(), w);
        QCOMPARE(d2.EdFilename->text(), dir.filePath("regs.txt")); // kept from the last time
        d2.RadioFormat[1]->click();
        d2.CheckBoxReference->click();
        h.prompts.files.push_back(dir.filePath("ref.txt").toStdString());
        d2.SBtnReference->click();
        QCOMPARE(d2.EdReference->text(), QString("ref.txt"));
        // The chosen path lies in the project folder, so only the bare name is stored, and the
        // project is marked as changed.
        QCOMPARE(h.project.FormatDownloadable, std::string("ref.txt"));
        QVERIFY(h.state.projectChanged);
        d2.BtnSave->click();
        QFile out(dir.filePath("regs.txt"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        // The reference supplies the lines and the table supplies the values: "w 40 00" comes out
        // as "w 40 37" if register 0x40 holds 0x37. The file written earlier under this name is
        // replaced completely.
        QCOMPARE(out.readAll(),
                 QByteArray("w 40 ") + hex2(h.boardRegister(0, 0x40)).toLatin1() + "\r\n");
        w->close();
    }

    void panelSaveDialogAndItsViewer() {
        test::Harness h;
        QVERIFY(h.started);
        QTemporaryDir dir;
        h.state.folder = dir.path().toStdString() + "/";
        TFmSaveRegistersPage d(h.context, nullptr);
        QVERIFY(d.RadioFormat[0]->isChecked());
        QVERIFY(d.CheckBoxSaveToFile->isChecked() && d.CheckBoxView->isChecked());
        QVERIFY(!d.CheckBoxComment->isEnabled());
        // The file button asks under this dialog's caption, "All Files" preselected.
        h.prompts.files.push_back(dir.filePath("page").toStdString());
        d.SbtnOpen->click();
        QCOMPARE(h.prompts.fileChoices.back().title, std::string(texts::kSaveRegistersPageCaption));
        QCOMPARE(h.prompts.fileChoices.back().filterIndex, 1);
        QCOMPARE(d.EdFilename->text(), dir.filePath("page"));
        d.RadioFormat[1]->click();
        QVERIFY(d.CheckBoxComment->isEnabled() && !d.CheckBoxComment->isHidden());
        d.CheckBoxSaveToFile->click();
        QVERIFY(!d.EdFilename->isEnabled() && !d.LabelFilename->isEnabled());
        d.CheckBoxComment->click();

        QPointer<TFmRegisterTableNew> w = openTable(h);
        PanelUsedMap map;
        map.used[0x40] = true;
        map.comment[0x40] = "  ; Gain";
        std::vector<std::string> shown;
        // Save works from the chosen options without showing the dialog. Saving to a file was
        // unticked above, so the lines reach only the viewer callback, and the folder must still
        // be empty afterwards.
        QVERIFY(TFmSaveRegistersPage::Save(h.context, &w->values(), map, d.options(),
                                           [&](const auto& lines) { shown = lines; }));
        // Two lines come before the first register. The comment is appended exactly as given, with
        // its leading spaces.
        QCOMPARE(shown.at(2), "w 40 " + hex2(h.boardRegister(0, 0x40)).toStdString() + "  ; Gain");
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        // A null table stands for no open register window: Save refuses, returns false and tells
        // the user, and the empty viewer is not needed.
        QVERIFY(!TFmSaveRegistersPage::Save(h.context, nullptr, map, d.options(), {}));
        QCOMPARE(h.prompts.messages.back(), std::string(texts::kTryAfterOpen));
        w->close();
    }

    void aTypedReferenceBecomesTheProjectsOnlyOnceItOpens() {
        test::Harness h;
        QVERIFY(h.started);
        QTemporaryDir dir;
        h.state.folder = dir.path().toStdString() + "/";
        for (const char* name : {"ref.txt", "ref2.txt"}) {
            QFile ref(dir.filePath(name));
            QVERIFY(ref.open(QIODevice::WriteOnly));
            ref.write("w 40 00\r\n");
        }
        h.project.FormatDownloadable = "ref.txt";
        QPointer<TFmRegisterTableNew> w = openTable(h);

        TFmSaveRegistersNew d(h.context, &w->values(), w);
        d.EdFilename->setText(dir.filePath("out.txt"));
        d.RadioFormat[1]->click();
        // setChecked gives the same state whatever the dialog remembers from an earlier one, where
        // a click would toggle it.
        d.CheckBoxReference->setChecked(true);
        d.EdReference->setText("typo.txt");
        d.BtnSave->click();
        QCOMPARE(h.prompts.messages.back(), std::string(texts::kCannotOpenReference));
        // The reference is opened before anything is stored or written. A mistyped name therefore
        // leaves the project's reference, its changed flag and the output file untouched.
        QCOMPARE(h.project.FormatDownloadable, std::string("ref.txt"));
        QVERIFY(!h.state.projectChanged);
        QVERIFY(!QFile::exists(dir.filePath("out.txt")));

        TFmSaveRegistersNew d2(h.context, &w->values(), w);
        d2.EdFilename->setText(dir.filePath("out.txt"));
        d2.RadioFormat[1]->click();
        d2.CheckBoxReference->setChecked(true);
        d2.EdReference->setText("ref2.txt");
        d2.BtnSave->click();
        QCOMPARE(h.project.FormatDownloadable, std::string("ref2.txt"));
        QVERIFY(h.state.projectChanged);
        QVERIFY(QFile::exists(dir.filePath("out.txt")));
        w->close();
    }

    void aReferenceThatTakesNoValueIsSaidAndTheDemoOneTakesValues() {
        test::Harness h;
        QVERIFY(h.started);
        QTemporaryDir dir;
        h.state.folder = dir.path().toStdString() + "/";
        QPointer<TFmRegisterTableNew> w = openTable(h);
        // Runs one complete save with the given reference and returns the bytes written. A file
        // that cannot be opened gives an empty array, which matches none of the expected texts.
        auto save = [&](const std::string& reference) {
            TFmSaveRegistersNew d(h.context, &w->values(), w);
            d.EdFilename->setText(dir.filePath("out.txt"));
            d.RadioFormat[1]->click();
            d.CheckBoxReference->setChecked(true);
            d.EdReference->setText(QString::fromStdString(reference));
            d.BtnSave->click();
            QFile out(dir.filePath("out.txt"));
            return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
        };

        // A script of ")" lines: copied whole, and the user is told.
        QFile script(dir.filePath("writes.txt"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(") 88 40 00 ; gain\r\n");
        script.close();
        // The line addresses register 0x40, which the table has a value for, yet its 00 stays:
        // only "w" lines take values.
        QCOMPARE(save("writes.txt"), QByteArray(") 88 40 00 ; gain\r\n"));
        QCOMPARE(h.prompts.messages.size(), std::size_t(1));
        QVERIFY2(h.prompts.messages.back().find("no line of the reference [writes.txt]") !=
                     std::string::npos,
                 h.prompts.messages.back().c_str());

        // The demo's reference: its "w" lines take the table's values.
        h.prompts.messages.clear();
        const QByteArray text = save(ZU_DEMO_DIR "/reference.txt");
        QVERIFY(h.prompts.messages.empty());
        // The leading CR LF pins the match to the start of a line, and the trailing text shows
        // that the reference's own comment survives behind the new value.
        QVERIFY2(text.contains("\r\nw 10 " + hex2(h.boardRegister(0, 0x10)).toLatin1() +
                               " ; htotal low"),
                 text.constData());
        w->close();
    }

    // Deleting the window moves the focus off a cell; the cell's handler must
    // not run on the table the window has already released.
    void deletingTheWindowWithAFocusedCellRunsNoHandlerOnTheReleasedTable() {
        test::Harness h;
        QVERIFY(h.started);
        QPointer<TFmRegisterTableNew> w = openTable(h);
        // A widget gets the keyboard focus only in an active window, so without this wait the cell
        // might never hold the focus that the deletion has to take away.
        QVERIFY(QTest::qWaitForWindowActive(w.data()));
        w->cell(0x10)->setFocus();
        QVERIFY(waitFor([&] { return w->cell(0x10)->hasFocus(); }));
        // Deletes directly instead of closing, so the focus leaves the cell during destruction. A
        // handler that still used the table would typically show up as a crash here, not as a
        // failed comparison.
        delete w.data();
        QVERIFY(w.isNull());
    }
};

// Expands to a main() that creates the application and runs the private slots in the order they
// are declared. The moc output is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_MAIN(TestRegisterTable)
#include "TestRegisterTable.moc"
