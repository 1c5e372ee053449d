// The gamma editor offscreen against the emulated chip's gamma RAM: write
// on the write thread and read back, Cancel, a silent board, grid keys, the
// chip list, files and the bitmap preview.
#include "Harness.h"

#include "gamma/GammaTexts.h"
#include "gamma/ui/GammaProgress.h"
#include "gamma/ui/TFmGamma.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace zu;
using namespace zu::gamma;

namespace {

// The default of -1 is for tests that need the board to go on answering. The two silent-board
// tests pass 30 and 20 instead, so that the board falls quiet partway through a transfer.
sim::ServerOptions GammaBoard(const char* chip, long silentAfter = -1) {
    sim::ServerOptions o;
    o.monitor.gamma = sim::FindGammaChip(chip);
    o.silentAfterLines = silentAfter;
    return o;
}

// The wait runs the event loop, which lets signals from the write thread be delivered while the
// condition is polled. It returns as soon as the condition holds, so the two minutes are only an
// upper limit.
bool WaitFor(const std::function<bool()>& cond, int ms = 120000) {
    return QTest::qWaitFor(cond, ms);
}

std::string ReadFile(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll().toStdString();
}

} // namespace

// Every test builds its own harness, so no board or project state passes from one test to the
// next. The window is declared after the harness and is therefore destroyed first, while the
// context it was given still exists.
class TestGamma : public QObject {
    Q_OBJECT

  private slots:
    void writeOnTheThreadThenReadBackGivesTheGammaRam() {
        test::Harness h(GammaBoard("QM7002"));
        QVERIFY(h.started);
        // The project's chip index has to be set before the window is built, because the window
        // opens on that chip: index 1 gives QM7002 in the title.
        h.project.QM70xx = 1;
        TFmGamma w(h.context);
        w.ShowGamma();
        QCOMPARE(w.windowTitle(), QString("Gamma for QM7002"));
        QVERIFY(w.Radio10->isChecked());
        QVERIFY(!w.GammaEnable->isChecked());
        w.ScrollBar1Change(220);
        // One entry is set off the curve by hand, so the comparison covers more than values the
        // scroll bar can produce.
        w.model().tables.t10[kGreen][3] = 1000;
        // This has to be a copy, since the reset and the read further down change the model's own
        // tables.
        const GammaTables written = w.model().tables;

        // The spy is connected before the click, so the end of the transfer cannot be missed
        // however soon it comes.
        QSignalSpy ended(&w, &TFmGamma::transferEnded);
        w.SpdBtnDownLoadToChipClick();
        QVERIFY(w.model().busy);
        QVERIFY(w.FmDownLoad->isVisible());
        // Busy: a second write and a close are refused.
        w.SpdBtnDownLoadToChipClick();
        QVERIFY(!w.close());
        QVERIFY(WaitFor([&] { return ended.count() == 1; }));
        QCOMPARE(w.statusText(), std::string(texts::kFinished));
        QVERIFY(!w.model().busy);
        QVERIFY(!w.FmDownLoad->isVisible());
        // The entries are compared inside the emulated chip, not through the window's own read. A
        // write and a read with the same mistake, such as swapped colours, would otherwise agree
        // with each other.
        h.board.withMonitor([&](sim::BoardMonitor& m) {
            for (int c = 0; c < kColours; ++c)
                for (int i = 0; i < kLevels; ++i)
                    QCOMPARE(m.gamma()->entry(c, i), written.t10[c][i]);
        });

        // The tables must differ from the written ones before the read, or a read that did nothing
        // would pass.
        w.ResetClick();
        QVERIFY(w.model().tables != written);
        w.SBtnReadFromQM70Click();
        QCOMPARE(w.model().tables.t10, written.t10);
        // The read fills the 8-bit table from the 10-bit values too: 1000 / 4 = 250.
        QCOMPARE(w.model().tables.t8[kGreen][3], std::uint8_t(250));
        // The grid row is the level, and columns 1 to 3 are red, green and blue, so green level 3
        // is row 3, column 2.
        QCOMPARE(w.StringGrid1->item(3 + 0, 2)->text(), QString("1000"));
        QVERIFY(h.prompts.messages.empty());
    }

    void cancelEndsTheWriteBeforeAnotherCanStart() {
        test::Harness h(GammaBoard("QM7001"));
        TFmGamma w(h.context);
        w.ShowGamma();
        QSignalSpy ended(&w, &TFmGamma::transferEnded);
        w.SpdBtnDownLoadToChipClick();
        // Cancel is pressed only after some progress shows, so it meets a transfer that is really
        // under way.
        QVERIFY(WaitFor([&] { return w.FmDownLoad->ProgressBar1->value() > 0; }));
        w.FmDownLoad->BtnCancel->click();
        QVERIFY(!w.FmDownLoad->isVisible());
        // The thread may still be sending its last entry.
        if (ended.count() == 0) {
            // Hiding the progress window does not end the transfer. The model stays busy until
            // transferEnded arrives, and that flag is what keeps a read from sharing the line with
            // the write.
            QVERIFY(w.model().busy);
            w.SBtnReadFromQM70Click(); // ignored while busy
            QVERIFY(!w.FmReadGamma->isVisible());
        }
        QVERIFY(WaitFor([&] { return ended.count() == 1; }));
        QVERIFY(!w.model().busy);
        QVERIFY(QString::fromStdString(w.statusText()).startsWith("Cancelled"));
    }

    void aSilentBoardStopsTheReadAndKeepsTheTables() {
        test::Harness h(GammaBoard("QM7001", 30));
        h.project.link.LineDelay = 200;
        TFmGamma w(h.context);
        w.ShowGamma();
        // Moving the curve away from its opening state makes the comparison below meaningful. The
        // tables must come through whole, so entries received before the board went quiet may not
        // be left in them.
        w.ScrollBar1Change(180);
        const GammaTables before = w.model().tables;
        w.SBtnReadFromQM70Click();
        QCOMPARE(w.model().tables, before);
        QVERIFY(!w.model().busy);
        QCOMPARE(int(h.prompts.messages.size()), 1);
        QVERIFY2(QString::fromStdString(h.prompts.messages[0])
                     .startsWith("No answer from the board on " +
                                 QString::fromStdString(h.project.link.Port)),
                 h.prompts.messages[0].c_str());
        // The window can be closed again because the failed read has cleared busy; during a
        // transfer the close is refused.
        QVERIFY(w.close());
    }

    void aSilentBoardStopsTheWriteWithAMessage() {
        test::Harness h(GammaBoard("QM7001", 20));
        h.project.link.LineDelay = 200;
        TFmGamma w(h.context);
        w.ShowGamma();
        QSignalSpy ended(&w, &TFmGamma::transferEnded);
        w.SpdBtnDownLoadToChipClick();
        // The click returns while the thread is still sending, so the failure shows up later. By
        // the time transferEnded is seen, the message has been given and busy is cleared.
        QVERIFY(WaitFor([&] { return ended.count() == 1; }));
        QCOMPARE(int(h.prompts.messages.size()), 1);
        QVERIFY(QString::fromStdString(h.prompts.messages[0]).contains("the gamma write stopped"));
        QVERIFY(!w.model().busy);
    }

    void gridKeysStepStoreAndLimit() {
        test::Harness h(GammaBoard("QM7001"));
        TFmGamma w(h.context);
        w.ShowGamma();
        QTableWidget* g = w.StringGrid1;
        g->setFocus();
        g->setCurrentCell(10, 1);
        // Typed digits only change the cell's text. The limit is applied on Return, which stores
        // 255 for 300 and rewrites the cell to match.
        QTest::keyClicks(g, "300");
        QCOMPARE(g->item(10, 1)->text(), QString("300"));
        QTest::keyClick(g, Qt::Key_Return);
        QCOMPARE(int(w.model().tables.t8[kRed][10]), 255);
        QCOMPARE(g->item(10, 1)->text(), QString("255"));
        // The two ends of the range differ: '.' goes from 255 round to 0, while ',' at 0 stays at
        // 0.
        QTest::keyClick(g, '.');
        QCOMPARE(int(w.model().tables.t8[kRed][10]), 0);
        QTest::keyClick(g, ',');
        QCOMPARE(g->item(10, 1)->text(), QString("0"));
        // A letter is not taken into the cell, so its text is unchanged.
        QTest::keyClick(g, 'q');
        QCOMPARE(g->item(10, 1)->text(), QString("0"));
        // A number left unfinished is stored when another cell is chosen.
        g->setCurrentCell(0, 3);
        QTest::keyClick(g, Qt::Key_Backspace);
        QTest::keyClicks(g, "7");
        g->setCurrentCell(1, 3);
        QCOMPARE(int(w.model().tables.t8[kBlue][0]), 7);
        // Level 0 of a colour is also its start value, so storing 7 there has to update both.
        QCOMPARE(w.model().startValues[kBlue], 7);
    }

    // The grid's four columns fill its width exactly, hold "1023" in any
    // font, and the grid keeps its width when the control mode or the
    // drawing colour changes.
    void gridColumnsFillTheGridWhateverTheFont() {
        test::Harness h(GammaBoard("QM7001"));
        QVERIFY(h.started);
        // The font is set for the whole application, so it is kept here and put back at the end
        // for the tests that follow.
        const QFont before = QApplication::font();
        for (const int points : {9, 16}) {
            QFont f = before;
            f.setPointSize(points);
            QApplication::setFont(f);
            TFmGamma w(h.context);
            w.ShowGamma();
            // Layout changes are only posted as events. Sending them now gives final sizes without
            // waiting for the event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QTableWidget* g = w.StringGrid1;
            auto check = [&](const char* when) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QHeaderView* header = g->horizontalHeader();
                // The header's length is the sum of its column widths, so equality means neither a
                // gap at the right nor a column cut off.
                QVERIFY2(header->length() == g->viewport()->width(),
                         qPrintable(QString("%1 pt, %2: columns take %3 of %4")
                                        .arg(points)
                                        .arg(when)
                                        .arg(header->length())
                                        .arg(g->viewport()->width())));
                QVERIFY(!g->horizontalScrollBar()->isVisible());
                for (int c = 0; c < 4; ++c)
                    QVERIFY(header->sectionSize(c) >= g->fontMetrics().horizontalAdvance("1023"));
            };
            check("opened");
            const int width = g->width();
            w.RgControlModeClick(1);
            w.RGColorSelectClick(kGreen);
            check("manual, green");
            QCOMPARE(g->width(), width);
        }
        QApplication::setFont(before);
    }

    void chipChoiceSetsCaptionProjectAndBitMode() {
        test::Harness h(GammaBoard("QM7001"));
        TFmGamma w(h.context);
        w.ShowGamma();
        w.ComboChipSelectionChange(12);
        w.ComboChipSelectionChange(4);
        QCOMPARE(w.windowTitle(), QString("Gamma for QM7005"));
        QCOMPARE(h.project.QM70xx, 4);
        QVERIFY(h.state.projectChanged);
        // The chip record must follow the selection along with the title and the project's index.
        QCOMPARE(w.chip().data, 0xE3);
        QVERIFY(w.Radio10->isChecked());
        // Argument 0 asks for 8 bits and 1 for 10. Chip 4 refuses the 8-bit request, while chip 14
        // below accepts both modes.
        w.RadioGroup1Click(0);
        QVERIFY2(!w.Radio8->isChecked(), "8-bit mode only on a chip with it");
        w.ComboChipSelectionChange(14);
        QVERIFY(w.Radio8->isChecked());
        w.RadioGroup1Click(1);
        QVERIFY(w.Radio10->isChecked());
        QVERIFY(w.model().tenBit);
    }

    void filesRoundTripAndBadFilesChangeNothing() {
        test::Harness h(GammaBoard("QM7001"));
        QTemporaryDir dir;
        TFmGamma w(h.context);
        w.ShowGamma();
        w.ScrollBar1Change(250);
        const GammaTables saved = w.model().tables;
        const QString c = dir.filePath("g.c"), txt = dir.filePath("g.txt");
        // The scripted answers are used up in order, one for each file dialog, so this list must
        // match the order of the three clicks below.
        h.prompts.files = {c.toStdString(), txt.toStdString(), ""};
        w.SBtnSaveClick();
        w.SpdBtnMakeWriteCodeClick();
        w.SpdBtnMakeWriteCodeClick(); // cancelled: nothing happens
        QVERIFY(ReadFile(c).find("CODE BYTE GammaBlue[]={") != std::string::npos);
        // Searching backwards from position 0 can only match at the very start, so this tests how
        // the file begins.
        QVERIFY(ReadFile(txt).rfind("; Gamma Data for QM7001, ", 0) == 0);
        QCOMPARE(h.prompts.fileChoices[0].defaultExtension, std::string("c"));

        w.ResetClick();
        h.prompts.files = {c.toStdString()};
        w.SBtnLoadClick();
        QCOMPARE(w.model().tables.t8, saved.t8);

        QFile bad(dir.filePath("bad.c"));
        bad.open(QIODevice::WriteOnly);
        // Two values are far too few for three colours of 256 levels. The load must reject the
        // file as a whole and not store the two it found.
        bad.write("{0x01,0x02}");
        bad.close();
        h.prompts.files = {bad.fileName().toStdString()};
        w.SBtnLoadClick();
        QCOMPARE(w.model().tables.t8, saved.t8);
        QCOMPARE(int(h.prompts.messages.size()), 1);

        QFile cal(dir.filePath("m.cal"));
        cal.open(QIODevice::WriteOnly);
        // Red reaches only 0.5 at full input, so its last entry is 0.5 * 255 = 127.5, rounded to
        // 128. Green reaches 1 and gives 255.
        cal.write("CAL\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
                  "BEGIN_DATA\n0 0 0 0\n1 0.5 1 1\nEND_DATA\n");
        cal.close();
        h.prompts.files = {cal.fileName().toStdString()};
        w.LoadCalClick();
        QCOMPARE(int(w.model().tables.t8[kRed][255]), 128);
        QCOMPARE(int(w.model().tables.t8[kGreen][255]), 255);
    }

    void previewTakesOnlyTrueColourBitmaps() {
        test::Harness h(GammaBoard("QM7001"));
        QTemporaryDir dir;
        TFmGamma w(h.context);
        w.ShowGamma();
        QImage palette(20, 10, QImage::Format_Indexed8);
        palette.setColorCount(2);
        palette.setColor(0, qRgb(0, 0, 0));
        palette.setColor(1, qRgb(255, 255, 255));
        palette.fill(1);
        QVERIFY(palette.save(dir.filePath("p.bmp"), "BMP"));
        // Loading a palette bitmap succeeds; it is the preview that refuses it, with a message.
        QVERIFY(w.loadImage(dir.filePath("p.bmp")));
        w.ActionImageClick();
        QCOMPARE(h.prompts.messages, std::vector<std::string>{texts::kBitmapDepth});

        QImage rgb(20, 10, QImage::Format_RGB888);
        rgb.fill(qRgb(64, 128, 200));
        QVERIFY(rgb.save(dir.filePath("t.bmp"), "BMP"));
        QVERIFY(w.loadImage(dir.filePath("t.bmp")));
        // A gamma of 2.20 bends the curves, so a preview that skipped the tables would show
        // different colours.
        w.ScrollBar1Change(220);
        w.ActionImageClick();
        const QImage out = w.Image3->pixmap().toImage();
        QCOMPARE(out.width(), 400);
        QCOMPARE(out.height(), 10);
        // Pixel (5, 5) lies inside the 20-pixel-wide bitmap, where a channel is looked up in its
        // own table: red 64 becomes entry 64 of the red one.
        QCOMPARE(qRed(out.pixel(5, 5)), int(w.model().tables.t8[kRed][64]));
        QCOMPARE(qBlue(out.pixel(5, 5)), int(w.model().tables.t8[kBlue][200]));
        // The preview is 400 pixels wide, so x = 300 is beyond the bitmap and shows the window's
        // button colour.
        QCOMPARE(out.pixel(300, 5), w.palette().button().color().rgb());
    }
};

// The macro supplies a main() with a QApplication, which widgets need. The include after it brings
// in the meta-object code for a Q_OBJECT class declared in a .cpp file.
QTEST_MAIN(TestGamma)
#include "TestGamma.moc"
