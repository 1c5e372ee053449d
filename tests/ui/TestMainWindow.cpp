// The main window offscreen: terminal keys, flush, connection status and
// projects.
#include "ScriptedPrompts.h"

#include "board/Port.h"
#include "firmware/ui/TFmXmodem.h"
#include "firmware/ui/TFmXmodemReceive.h"
#include "gamma/GammaFiles.h"
#include "main/ui/MainStatusBar.h"
#include "main/ui/TFmMain.h"
#include "main/ui/TFmTextViewer.h"
#include "main/ui/TerminalView.h"
#include "platform/Launcher.h"
#include "sim/PtyServer.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <cstring>

using namespace zu;

// Stands in for the desktop's handler of file URLs.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    // URLs in order of arrival, so a test can check both which file was opened and that it was
    // opened once.
    QList<QUrl> urls;
  public slots:
    // QDesktopServices finds this method by the name given to setUrlHandler(), so it has to be a
    // slot that takes one QUrl.
    void open(const QUrl& url) { urls << url; }
};

// A main window in a fresh program folder, talking to an emulated board.
struct WindowOnBoard {
    // The order of the members matters: they are destroyed from last to first, so the window goes
    // while the board, the folder and the prompts it uses still exist.
    sim::PtyServer board;
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    std::unique_ptr<TFmMain> w;

    // False when the emulator could not start.
    bool start() {
        // On failure w stays null, so a test has to check start() before it touches the window.
        if (!board.start())
            return false;
        TFmMain::Options o;
        o.programFolder = dir.path() + "/";
        o.prompts = &prompts;
        w = std::make_unique<TFmMain>(o);
        // The port is named here but not opened. A test connects with TBtnConnectClick() or by
        // pressing a key in the terminal.
        w->settings().Port = board.slavePath();
        w->settings().CharDelay = 0;
        w->show();
        return true;
    }
};

// Drives the window through key events, actions and click handlers, then compares the pane, the
// status panels, the prompts and the byte count of the emulated board. Tests that need an
// answering board use WindowOnBoard; the others use makeWindow(). Board traffic arrives later, so
// an expected change is polled with waitFor(), while a check that nothing was sent first waits a
// fixed short time.
class TestMainWindow : public QObject {
    Q_OBJECT

  private:
    // Returns the window without showing it, so a test can still change settings beforehand, as
    // the connect failure test does with the port.
    std::unique_ptr<TFmMain> makeWindow(ScriptedPrompts& prompts, const QString& folder,
                                        QStringList args = {}) {
        TFmMain::Options o;
        o.programFolder = folder + "/";
        o.prompts = &prompts;
        o.arguments = args;
        return std::make_unique<TFmMain>(o);
    }
    // Received text is not read from the document until renderAll() has run, so a comparison does
    // not depend on when the pane was last drawn.
    static QString paneText(TFmMain& w) {
        w.terminal()->renderAll();
        return w.terminal()->toPlainText();
    }
    static bool writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    static QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Events are processed between the checks, which lets the window take in board data meanwhile.
    // It returns as soon as cond holds, and false once ms milliseconds have passed.
    static bool waitFor(const std::function<bool()>& cond, int ms = 5000) {
        return QTest::qWaitFor(cond, ms);
    }

  private slots:
    void transferMenuOpensTheFirmwareWindowsOutsideSimulationMode() {
        WindowOnBoard t;
        QVERIFY(t.start());
        auto& w = *t.w;
        // Both items go through the same steps; item also labels the failing one in the QVERIFY2
        // below.
        for (const char* item : {"FirmwareUpgrade1", "FileReceive1"}) {
            QDialog* window = QString(item) == "FirmwareUpgrade1"
                                  ? static_cast<QDialog*>(w.xmodemWindow())
                                  : static_cast<QDialog*>(w.xmodemReceiveWindow());
            bool shown = false;
            w.setSimulationMode(true);
            w.action(item)->trigger(); // nothing in Simulation Mode
            QVERIFY(!window->isVisible());
            w.setSimulationMode(false);
            // Opening the modal window blocks trigger() until it is closed. The timer is therefore
            // queued first: it fires in the window's own event loop, notes the state and rejects
            // the window so that trigger() can return.
            QTimer::singleShot(0, window, [&] {
                shown = window->isVisible() && window->isModal();
                window->reject();
            });
            w.action(item)->trigger();
            // Checked out here because by now the window is closed again; only shown remembers
            // what the timer saw.
            QVERIFY2(shown, item);
        }
    }

    void keyWhileDisconnectedConnectsAndKeepsTheCharacter() {
        WindowOnBoard t;
        QVERIFY(t.start());
        auto& w = t.w;
        auto& board = t.board;
        auto& prompts = t.prompts;
        QVERIFY(!w->port().isOpen());

        // This key is used up by opening the port: the character goes into the pane locally and
        // not to the board.
        QTest::keyClick(w->terminal(), Qt::Key_A, Qt::NoModifier);
        QVERIFY(w->port().isOpen());
        QCOMPARE(w->statusPanels()->panelText(1), QString("Connected"));
        QCOMPARE(paneText(*w), QString("a"));
        // Gives a byte sent by mistake time to reach the board before the counter is read.
        QTest::qWait(50);
        QCOMPARE(board.stats().bytesIn, 0u);
        // Shown as not sent, so the pane does not claim the board got it.
        auto formatAt = [&](int pos) {
            QTextCursor c(w->terminal()->document());
            // charFormat() describes the character before the cursor, so the cursor goes one place
            // past pos. For pos 0 it stands at 1 and reports the "a".
            c.setPosition(pos + 1);
            return c.charFormat();
        };
        QVERIFY(formatAt(0).fontStrikeOut());

        // The next character is sent; the pane shows only the board's echo.
        QTest::keyClick(w->terminal(), Qt::Key_B, Qt::NoModifier);
        // Had the window also drawn the key itself, the pane would read "abb" once the echo came
        // in.
        QVERIFY(waitFor([&] { return paneText(*w) == "ab"; }));
        QCOMPARE(board.stats().bytesIn, 1u);
        QVERIFY(prompts.messages.empty());
        QVERIFY(!formatAt(1).fontStrikeOut());
    }

    void enterSendsCrAndTheBoardAnswersInThePane() {
        WindowOnBoard t;
        QVERIFY(t.start());
        auto& w = t.w;
        // Connecting first matters: otherwise the first typed character would open the port and
        // not be sent, and the command would arrive incomplete.
        w->TBtnConnectClick();
        QVERIFY(w->port().isOpen());
        QTest::keyClicks(w->terminal(), "( 88 10");
        QTest::keyClick(w->terminal(), Qt::Key_Return);
        QVERIFY(waitFor([&] { return paneText(*w).contains("I2C[88]>"); }));
        QVERIFY2(paneText(*w).contains("<R>88[10]="), qPrintable(paneText(*w)));
        // The receive path must have noticed the prompt as well, beyond its text appearing in the
        // pane.
        QVERIFY(w->receivePath().promptSeen.load());
    }

    void backspaceNeverDeletesLocally() {
        WindowOnBoard t;
        QVERIFY(t.start());
        auto& w = t.w;
        auto& board = t.board;
        // Placed in the pane without the board, so there is something a local deletion could
        // remove.
        w->terminalModel().appendText("keep");
        w->TBtnConnectClick();
        board.setSilent(true); // no echo, so nothing may change the pane
        QTest::keyClick(w->terminal(), Qt::Key_Backspace);
        QTest::keyClick(w->terminal(), Qt::Key_Delete);
        // Two keys are pressed but one byte is expected, so one of them sends nothing at all.
        QVERIFY(waitFor([&] { return board.stats().bytesIn == 1; }));
        QCOMPARE(paneText(*w), QString("keep"));
    }

    void flushClearsAndSendsEscUnlessDebugRizazevo() {
        WindowOnBoard t;
        QVERIFY(t.start());
        auto& w = t.w;
        auto& board = t.board;
        w->TBtnConnectClick();

        // While this action is checked a flush neither empties the pane nor sends a byte. Both are
        // tested before the normal case, when the byte count is still 0.
        w->action("DebugRizazevo")->setChecked(true);
        w->terminalModel().appendText("old text");
        w->TBtnFlushClick();
        QCOMPARE(paneText(*w), QString("old text"));
        QTest::qWait(50);
        QCOMPARE(board.stats().bytesIn, 0u);

        w->action("DebugRizazevo")->setChecked(false);
        w->TBtnFlushClick();
        // The count was 0 after the first flush, so exactly one byte belongs to this one.
        QVERIFY(waitFor([&] { return board.stats().bytesIn == 1; }));
        // ESC brings a fresh prompt into the emptied pane.
        QVERIFY(waitFor([&] { return paneText(*w).contains("I2C[88]>"); }));
        // Checked after the new prompt has arrived, so the pane has certainly been redrawn since
        // the flush.
        QVERIFY(!paneText(*w).contains("old text"));
    }

    void connectAndDisconnectFollowThePort() {
        WindowOnBoard t;
        QVERIFY(t.start());
        auto& w = t.w;
        auto& board = t.board;
        w->TBtnDisconnectClick(); // does nothing while disconnected
        QCOMPARE(w->statusPanels()->panelText(1), QString("Disconnected"));
        w->TBtnConnectClick();
        QCOMPARE(w->statusPanels()->panelText(1), QString("Connected"));
        // The panel joins the port's name, the line settings and the flow control; the values
        // after the name come from the defaults, which start() leaves alone.
        QCOMPARE(w->statusPanels()->panelText(2),
                 QString::fromStdString(board.slavePath() + ": 115200-8-N-1  None"));
        QVERIFY(!w->action("TBtnConnect")->isEnabled());
        w->TBtnConnectClick(); // does nothing while connected
        // The window learns of the loss from the port and not from a click, so the closing is
        // waited for.
        board.hangUp();
        QVERIFY(waitFor([&] { return !w->port().isOpen(); }));
        QCOMPARE(w->statusPanels()->panelText(1), QString("Disconnected"));
        QVERIFY(w->action("TBtnConnect")->isEnabled());
        // The status bar says which port went and why.
        QCOMPARE(w->statusPanels()->portNote(),
                 QString::fromStdString("Connection to " + board.slavePath() + " lost"));
    }

    void connectFailureIsShownAndThePortStaysClosed() {
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        auto w = makeWindow(prompts, dir.path());
        // Set before any connection attempt; the folder cannot exist, so the open fails on each
        // machine in the same way.
        w->settings().Port = "/nonexistent/ttyZU9";
        w->show();
        w->TBtnConnectClick();
        QVERIFY(!w->port().isOpen());
        QCOMPARE(prompts.messages.size(), size_t(1));
        // The port and the system's reason, in the message and the status bar.
        const QString said = QString::fromStdString(prompts.messages[0]);
        // The reason comes from the system and its wording may differ, so the test asks only that
        // some text follows the port's name.
        QVERIFY2(said.startsWith("Cannot open /nonexistent/ttyZU9: ") &&
                     said.size() > int(strlen("Cannot open /nonexistent/ttyZU9: ")),
                 qPrintable(said));
        QCOMPARE(w->statusPanels()->portNote(), said);
        // A long message does not widen the window. What does not fit is
        // shortened in its middle, marked, so the port's name at its start
        // and the reason at its end both stay in sight.
        const int width = w->width();
        const QString longNote =
            "Cannot open /dev/serial/by-id/" + QString(120, 'x') + ": No such file or directory";
        // The note has 177 characters: 30 before the x's, 120 x's and 27 after them.
        w->statusPanels()->setPortNote(longNote);
        // Lets pending layout and resize events run; the widths read below would otherwise be
        // those from before the note.
        QApplication::processEvents();
        QCOMPARE(w->width(), width);
        QVERIFY(w->minimumSizeHint().width() < width);
        // portNote() keeps returning the full message. Only the label's text is shortened, and the
        // tool tip carries the whole note.
        QCOMPARE(w->statusPanels()->portNote(), longNote);
        auto* note = w->statusPanels()->findChild<QLabel*>("StatusPortNote");
        QVERIFY(note);
        // 0x2026 is the ellipsis character that marks the place where the middle was cut out.
        QVERIFY2(note->text().startsWith("Cannot open /dev/serial") &&
                     note->text().endsWith(": No such file or directory") &&
                     note->text().contains(QChar(0x2026)),
                 qPrintable(note->text()));
        // Compares the drawn width with the space inside the label's margins, so the shortened
        // text is not clipped as well.
        QVERIFY(note->fontMetrics().horizontalAdvance(note->text()) <=
                note->contentsRect().width());
        QCOMPARE(note->toolTip(), longNote);
        // A key opens on demand; the send engine's message names the port too.
        prompts.messages.clear();
        // The port is closed, so SendCommand() tries to open it first, and returns false when that
        // fails.
        QVERIFY(!w->engine().SendCommand("( 88 00\r"));
        QCOMPARE(QString::fromStdString(prompts.messages.at(0)),
                 "Com Port Connection Error\n" + said);
    }

    // Every text a panel can show fits in it, in the window's font.
    void statusPanelsFitTheirLongestTexts() {
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        auto w = makeWindow(prompts, dir.path());
        w->show();
        // The position in this list is the number of the panel. A new text that a panel can show
        // has to be added to its row to be covered.
        const std::vector<QStringList> texts = {
            {"RS-232", "I2C", "Simulation"},
            {"Connected", "Disconnected", "-"},
            {"COM1: 115200-8-N-1  None"},
            {"Capture", "(Pause)", "Capture stopped: disk full", "Capture stopped: write error"}};
        for (int i = 0; i < 4; ++i) {
            auto* panel = w->statusPanels()->findChild<QLabel*>(QString("StatusPanel%1").arg(i));
            QVERIFY(panel);
            // The table gives minimum widths; a panel may be wider when the window's font needs
            // it.
            QVERIFY(panel->width() >= MainStatusBar::kWidths[i]);
            // The comparison uses the contents rectangle, because the frame and margins take part
            // of the label's width.
            for (const QString& t : texts[size_t(i)])
                QVERIFY2(panel->contentsRect().width() >= panel->fontMetrics().horizontalAdvance(t),
                         qPrintable(t));
        }
    }

    void projectSavedAsAndLoadedBackKeepsItsValues() {
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        auto w = makeWindow(prompts, dir.path());
        w->show();
        w->settings().LineDelay = 2345;
        w->settings().I2CAddress = 0x8A;
        w->settings().Port = "/dev/ttyZU77";
        w->project().toolbar.push_back({false, (dir.path() + "/panels/a.cfg").toStdString()});
        w->project().toolbar.push_back({true, ""});
        // Set by hand so that the check after the save can show that saving clears it.
        w->projectState().projectChanged = true;

        // Typed without an extension: the file becomes bench.qm, while the project name shown in
        // the title stays bench.
        const QString name = dir.path() + "/bench";
        prompts.files.push_back(name.toStdString());
        w->SaveProjectAs1Click();
        QVERIFY(QFile::exists(name + ".qm"));
        QCOMPARE(QString::fromStdString(w->projectState().name), QString("bench"));
        QVERIFY(!w->projectState().projectChanged);
        QVERIFY(w->windowTitle().endsWith("  - bench"));

        // A second window loads it from the command line.
        ScriptedPrompts prompts2;
        // Uses the same program folder but its own prompts, so the values below can have come only
        // from the saved file and not from the first window's memory.
        auto w2 = makeWindow(prompts2, dir.path(), {name + ".qm"});
        w2->show();
        QCOMPARE(w2->settings().LineDelay, 2345);
        QCOMPARE(w2->settings().I2CAddress, 0x8A);
        QCOMPARE(w2->settings().Port, std::string("/dev/ttyZU77"));
        QCOMPARE(w2->project().toolbar.size(), size_t(2));
        // The full path comes back, whatever form it has inside the file.
        QCOMPARE(QString::fromStdString(w2->project().toolbar[0].path),
                 dir.path() + "/panels/a.cfg");
        QCOMPARE(w2->windowTitle(), w2->titleText() + " - bench");
        // The stored port is not available, so loading the project leaves the window disconnected.
        QCOMPARE(w2->statusPanels()->panelText(1), QString("Disconnected"));
    }

    void saveAsAsksBeforeOverwritingTheNameAsTyped() {
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        auto w = makeWindow(prompts, dir.path());
        w->show();
        const QString typed = dir.path() + "/exists.txt";
        QVERIFY(writeFile(typed, "keep me"));
        // No -> the dialog comes again; the second name is new.
        prompts.files = {typed.toStdString(), (dir.path() + "/fresh").toStdString()};
        prompts.answers = {Answer::No};
        w->SaveProjectAs1Click();
        QCOMPARE(prompts.questions.size(), size_t(1));
        QVERIFY(QFile::exists(dir.path() + "/fresh.qm"));
        // The refused name must leave nothing behind, neither the typed file changed nor one with
        // .qm made from it.
        QVERIFY(!QFile::exists(dir.path() + "/exists.qm"));
        QCOMPARE(readFile(typed), QByteArray("keep me"));
    }

    void notAProjectIsReportedAndTheCurrentProjectStays() {
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        auto w = makeWindow(prompts, dir.path());
        w->show();
        w->settings().LineDelay = 777;
        const QString bad = dir.path() + "/bad.qm";
        // The line is a valid project entry, but the header is missing. If the entries were
        // applied before the header was checked, LineDelay would become 5 instead of staying 777.
        QVERIFY(writeFile(bad, "[LineDelay]=5\r\n"));
        QVERIFY(!w->LoadProject(bad));
        QCOMPARE(prompts.messages.size(), size_t(1));
        QCOMPARE(QString::fromStdString(prompts.messages[0]),
                 "[" + bad + "] is not a ZU_Zidurire project file.");
        QCOMPARE(w->settings().LineDelay, 777);
        // For a missing file LoadProject() just returns false, so the count stays at 1. Telling
        // the user is left to the caller, as HistoryClick() does with "Cannot find".
        QVERIFY(!w->LoadProject(dir.path() + "/missing.qm"));
        QCOMPARE(prompts.messages.size(), size_t(1));
    }

    void windowOffEveryMonitorMovesTo50x50() {
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        auto w = makeWindow(prompts, dir.path());
        w->show();
        const QString path = dir.path() + "/far.qm";
        // 90000 lies beyond any usual desktop, so the stored position cannot be on a monitor.
        QVERIFY(writeFile(
            path, "*** ZU_Zidurire Project ***\r\n[FormLeft]=90000\r\n[FormTop]=90000\r\n"));
        QVERIFY(w->LoadProject(path));
        QCOMPARE(w->pos(), QPoint(50, 50));
    }

    void cancelInTheCloseQuestionKeepsTheWindowOpen() {
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        auto w = makeWindow(prompts, dir.path());
        w->show();
        w->projectState().projectChanged = true;
        prompts.answers = {Answer::Cancel};
        // close() returns false when the window refuses the close event, which is how Cancel shows
        // here.
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        QCOMPARE(prompts.questions.size(), size_t(1));
        QCOMPARE(QString::fromStdString(prompts.questions[0]),
                 QString("Project changed: Save current project?"));
        // With No the change is discarded. projectChanged is still true at this point, so the
        // question comes a second time.
        prompts.answers = {Answer::No};
        QVERIFY(w->close());
    }

    void altCombinationsAreNotSentToTheBoard() {
        WindowOnBoard t;
        QVERIFY(t.start());
        auto& w = t.w;
        auto& board = t.board;
        w->TBtnConnectClick();
        QTest::keyClick(w->terminal(), Qt::Key_H, Qt::AltModifier);
        // The plain key follows as a marker. Had Alt+H been sent, the board would count two bytes;
        // the extra wait below catches one that comes late.
        QTest::keyClick(w->terminal(), Qt::Key_X);
        QVERIFY(waitFor([&] { return board.stats().bytesIn == 1; }));
        QTest::qWait(30);
        QCOMPARE(board.stats().bytesIn, 1u);
    }

    void textViewerCtrlASelectsTheWholeText() {
        TFmTextViewer viewer;
        viewer.clear();
        for (int i = 0; i < 500; ++i)
            viewer.addLine(QString("line %1").arg(i));
        viewer.show();
        // Scrolls away from the top, so that the selection cannot depend on the first line being
        // in view.
        viewer.memo()->verticalScrollBar()->setValue(200);
        // Only the release is sent. The text box's built-in Ctrl+A works on the key press, so the
        // selection has to come from the viewer's own handling.
        QTest::keyRelease(viewer.memo(), Qt::Key_A, Qt::ControlModifier);
        const QString selected = viewer.memo()->textCursor().selectedText();
        QVERIFY(selected.startsWith("line 0"));
        QVERIFY(selected.endsWith("line 499"));
        // An empty viewer shows an empty box.
        viewer.clear();
        QVERIFY(viewer.memo()->toPlainText().isEmpty());
    }

    // The port cannot be opened, so a project written here never connects to a real device during
    // a test. Each line in extra must end in \r\n.
    static QString writeProject(const QString& path, const QString& extra = {}) {
        writeFile(
            path,
            ("*** ZU_Zidurire Project ***\r\n[Port]=/nonexistent/ttyZU0\r\n" + extra).toUtf8());
        return path;
    }
    // Reads back the history that the window keeps on disk, one project path a line with the
    // newest first. The last line end leaves an empty string after the split, which is removed.
    static QStringList settingsLines(const QString& folder) {
        QStringList lines = QString::fromUtf8(readFile(folder + "/QM_Dadadari2.ini")).split("\r\n");
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    void historyFollowsLoadsAndOpensTheNewestAtStart() {
        QTemporaryDir dir;
        const QString p1 = writeProject(dir.path() + "/one.qm");
        const QString p2 = writeProject(dir.path() + "/two.qm");
        {
            // The block destroys the first window before the file is read and the second window
            // starts, so the second one sees just what was written.
            ScriptedPrompts prompts;
            auto w = makeWindow(prompts, dir.path());
            w->show();
            QVERIFY(w->LoadProject(p1));
            QVERIFY(w->LoadProject(p2));
            // The list goes from p1 to p2, p1 and then to p1, p2. Loading a known project moves
            // its entry, so three loads leave two entries.
            QVERIFY(w->LoadProject(p1));
            QCOMPARE(w->history().count(), 2);
            QAction* top = w->findChild<QAction*>("History0");
            QVERIFY(top);
            QCOMPARE(top->text(), QString("one"));
            QVERIFY(top->isChecked());
            // The leading $ marks the tip as a project path, which the window shows in its wide
            // hint label.
            QCOMPARE(top->statusTip(), "$\"" + p1 + "\"");
            QVERIFY(w->close());
        }
        QCOMPARE(settingsLines(dir.path()), (QStringList{p1, p2}));
        ScriptedPrompts prompts;
        auto w = makeWindow(prompts, dir.path());
        w->show();
        // No command line argument is given, so the project comes from the top of the stored
        // history.
        QCOMPARE(QString::fromStdString(w->projectState().path), p1);
        QVERIFY(w->windowTitle().endsWith(" - one"));
        // A history click on the second entry loads it and moves it up.
        w->HistoryClick(1);
        QCOMPARE(QString::fromStdString(w->projectState().path), p2);
        QCOMPARE(QString::fromStdString(w->history().path(0)), p2);
    }

    void historyClickOnAMissingFileSaysSoAndKeepsTheProject() {
        QTemporaryDir dir;
        const QString p1 = writeProject(dir.path() + "/one.qm");
        const QString p2 = writeProject(dir.path() + "/two.qm");
        ScriptedPrompts prompts;
        auto w = makeWindow(prompts, dir.path());
        w->show();
        // p2 is loaded first and so ends up second, at index 1. It is removed only after both
        // loads have put it into the history.
        QVERIFY(w->LoadProject(p2));
        QVERIFY(w->LoadProject(p1));
        QFile::remove(p2);
        w->HistoryClick(1);
        QVERIFY(!prompts.messages.empty());
        QCOMPARE(QString::fromStdString(prompts.messages[0]), "Cannot find [" + p2 + "]");
        QCOMPARE(QString::fromStdString(w->projectState().path), p1);
    }

    // Sends a command in each capture state, with a different number in each, so the file shows
    // which answers were recorded: 01 and 04 before the pause, 07 during it and 09 after it. The
    // state is switched right after SendCommand(), so the test relies on the answer being in by
    // the time that call returns.
    void captureKeepsWhatArrivesWhileCapturingAndNotWhilePaused() {
        WindowOnBoard t;
        QVERIFY(t.start());
        auto& w = t.w;
        auto& prompts = t.prompts;
        auto& dir = t.dir;
        w->TBtnConnectClick();
        const QString file = dir.path() + "/capture.txt";
        // The queued name answers the file dialog that Start1Click() opens; without it there would
        // be nothing to capture into.
        prompts.files.push_back(file.toStdString());
        w->Start1Click();
        // A name typed without extension gets a lower-case ".txt".
        QCOMPARE(prompts.fileChoices.back().defaultExtension, std::string("txt"));
        QCOMPARE(w->statusPanels()->panelText(3), QString("Capture"));
        QVERIFY(w->engine().SendCommand("( 88 01\r"));
        QVERIFY(w->engine().SendCommand("& 88 02 04\r"));
        w->Pause1Click();
        QCOMPARE(w->statusPanels()->panelText(3), QString("(Pause)"));
        // While paused a capture is still running, so Start stays disabled and Resume is offered
        // instead.
        QVERIFY(!w->action("Start1")->isEnabled());
        QVERIFY(w->action("Resume1")->isEnabled());
        QVERIFY(w->engine().SendCommand("( 88 07\r"));
        w->Resume1Click();
        QVERIFY(w->engine().SendCommand("( 88 09\r"));
        w->Stop1Click();
        // An empty panel means no capture, unlike "(Pause)", where the file is still in use.
        QCOMPARE(w->statusPanels()->panelText(3), QString());
        QVERIFY(w->action("Start1")->isEnabled());
        const QString text = QString::fromUtf8(readFile(file));
        QVERIFY2(text.contains("<R>88[01]="), qPrintable(text));
        QVERIFY(text.contains("<R>88[04]="));
        QVERIFY(!text.contains("<R>88[07]="));
        QVERIFY(text.contains("<R>88[09]="));
        // Stop wrote the waiting prompt as the last line.
        QVERIFY(text.endsWith("I2C[88]>\r\n"));

        // An existing file: No to "Append?" empties it.
        prompts.files.push_back(file.toStdString());
        prompts.answers = {Answer::No};
        w->Start1Click();
        w->Stop1Click();
        QCOMPARE(readFile(file), QByteArray("I2C[88]>\r\n"));
    }

    void simulationModeSendsNothing() {
        WindowOnBoard t;
        QVERIFY(t.start());
        auto& w = t.w;
        auto& board = t.board;
        // The port is named and the board is running, so only the mode can be what keeps the bytes
        // back.
        w->setSimulationMode(true);
        QVERIFY(w->windowTitle().contains(" (Simulation)  - "));
        QCOMPARE(w->statusPanels()->panelText(0), QString("Simulation"));
        QCOMPARE(w->statusPanels()->panelText(1), QString("-"));
        QCOMPARE(w->statusPanels()->panelText(2), QString("-"));
        QTest::keyClick(w->terminal(), Qt::Key_A);
        QVERIFY(!w->port().isOpen());
        // In this mode the call reports success although nothing is sent, so a caller carries on
        // as if the board had taken the command.
        QVERIFY(w->engine().SendCommand("( 88 01\r"));
        QVERIFY(!w->port().isOpen());
        QCOMPARE(paneText(*w), QString());
        // The status bar's double click does nothing either.
        w->StatusBar1DblClick(w->statusPanels()->panelEnd(1) - 5);
        QVERIFY(!w->port().isOpen());
        QCOMPARE(board.stats().bytesIn, 0u);
    }

    void simulationModeDisablesWhatNeedsTheBoardAndSaysWhy() {
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        auto w = makeWindow(prompts, dir.path());
        w->show();
        // TBtnGamma is in both lists because an action and a tool button share that name; each has
        // its own enabled state and tool tip to check.
        const char* actions[] = {"RegisterTable1", "TBtnGamma", "FirmwareUpgrade1", "FileReceive1"};
        const char* buttons[] = {"TBtnRegisterTable", "TBtnGamma", "TBtnXmodem"};
        w->setSimulationMode(true);
        for (const char* a : actions) {
            QVERIFY2(!w->action(a)->isEnabled(), a);
            QVERIFY(w->action(a)->toolTip().contains("Simulation Mode"));
        }
        // The buttons are looked up as widgets, since a disabled action does not by itself prove
        // that the button in the tool bar says why.
        for (const char* b : buttons) {
            auto* button = w->findChild<QToolButton*>(b);
            QVERIFY2(!button->isEnabled(), b);
            QVERIFY(button->toolTip().contains("Not in Simulation Mode"));
        }
        // F12 and F11 reach nothing either.
        QVERIFY(!w->action("FirmwareUpgrade1")->isEnabled());
        // Leaving the mode has to undo all of it, including the tool tips, which must return to
        // their plain wording.
        w->setSimulationMode(false);
        for (const char* a : actions)
            QVERIFY2(w->action(a)->isEnabled(), a);
        QCOMPARE(w->findChild<QToolButton*>("TBtnRegisterTable")->toolTip(),
                 QString("Register Table"));
        QVERIFY(w->findChild<QToolButton*>("TBtnXmodem")->isEnabled());
    }

    void projectPathHintStartsAtTheStatusBarsLeftEdge() {
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        auto w = makeWindow(prompts, dir.path());
        w->resize(900, 500);
        w->show();
        // The label's geometry means something only after the window has really been laid out on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The $ tells the window that a path follows; it is not part of the text shown.
        QStatusTipEvent tip("$/home/lab/boards/board7.qm");
        QApplication::sendEvent(w.get(), &tip);
        // The hint was just made visible, so its layout has to be processed before its position is
        // read.
        QCoreApplication::processEvents();
        auto* hint = w->findChild<QLabel*>("StatusBarHint");
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(), QString("/home/lab/boards/board7.qm"));
        QVERIFY2(hint->geometry().left() < 20,
                 qPrintable(QString::number(hint->geometry().left())));
        // A long path needs room, so the label has to take more than half the width of the panels
        // it covers.
        QVERIFY(hint->width() > w->statusPanels()->width() / 2);
        // Without the $ the tip is an ordinary one: the wide label goes away again and the panels
        // come back into view.
        QStatusTipEvent plain("Connect");
        QApplication::sendEvent(w.get(), &plain);
        QVERIFY(!hint->isVisible());
        QVERIFY(w->statusPanels()->findChild<QLabel*>("StatusPanel0")->isVisible());
    }

    void helpShowsTheUserGuideOrSaysWhereItLooked() {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("bin");
        ScriptedPrompts prompts;
        TFmMain::Options o;
        // The program sits in bin here, so that the search through the neighbouring share folder
        // can be tested with a real folder layout.
        o.programFolder = dir.path() + "/bin/";
        o.prompts = &prompts;
        auto w = std::make_unique<TFmMain>(o);
        w->show();
        // Nothing has been installed yet, so this call reports the places it tried. Only the start
        // of the message is compared, which leaves room for further places after the first.
        w->Help1Click();
        QCOMPARE(prompts.messages.size(), std::size_t(1));
        QVERIFY(QString::fromStdString(prompts.messages[0])
                    .startsWith("The user guide README.md was not found. Looked in:\n" +
                                dir.path() + "/share/doc/zu-zidurire/README.md\n"));

        // As installed: <prefix>/bin and <prefix>/share/doc/zu-zidurire.
        QDir(dir.path()).mkpath("share/doc/zu-zidurire");
        // Written with \r\n line ends, while the viewer's text is expected with plain \n.
        QVERIFY(writeFile(dir.path() + "/share/doc/zu-zidurire/README.md",
                          "# ZU_Zidurire\r\n\r\nA bench tool.\r\n"));
        QString shown, caption;
        // Help1Click() does not return while the viewer is open, so the timer reads the text and
        // the title from inside it and then closes it.
        QTimer::singleShot(0, w.get(), [&] {
            shown = w->textViewer()->memo()->toPlainText();
            caption = w->textViewer()->windowTitle();
            w->textViewer()->reject();
        });
        w->Help1Click();
        QCOMPARE(shown, QString("# ZU_Zidurire\n\nA bench tool.\n"));
        QVERIFY(caption.startsWith("Help"));
        // Still the one message from the first call, so the second found the guide without
        // complaint.
        QCOMPARE(prompts.messages.size(), std::size_t(1));
    }

    void panelEditorMissingOpensTheFileInTheDesktopsEditor() {
        QTemporaryDir dir;
        const QString cfg = dir.path() + "/Picture.cfg";
        QVERIFY(writeFile(cfg, "[TForm]\r\n"));
        ScriptedPrompts prompts;
        auto w = makeWindow(prompts, dir.path());
        w->show();
        UrlCatcher catcher;
        // Catches file URLs inside the test, so no editor is started on the machine that runs it.
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        prompts.files.push_back(cfg.toStdString());
        w->action("QMZorbel1")->trigger();
        // Removed before the first check: a failing QCOMPARE leaves the method at once, and the
        // handler must not outlive the local catcher.
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(cfg)});
        QVERIFY(prompts.messages.empty());

        // Nothing takes the file: the message names the editor looked for.
        const QString editor = PanelEditorPath(dir.path() + "/");
        // The last argument replaces the call that opens the file. Returning false plays a desktop
        // on which no program accepts it, and the result is the text to show.
        const QString why =
            EditPanelConfiguration(dir.path() + "/", cfg, [](const QString&) { return false; });
        QVERIFY2(why.contains(editor) && why.contains(cfg), qPrintable(why));
        // With no file to open, the message names only the editor, and there is nothing for the
        // empty opener to do.
        QCOMPARE(EditPanelConfiguration(dir.path() + "/", {}, {}),
                 "The panel editor was not found: looked for " + editor);
    }

    void aboutShowsTheBuildDate() {
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        auto w = makeWindow(prompts, dir.path());
        w->show();
        QString version;
        // The dialog blocks trigger() until it closes, so its label is read by a timer that runs
        // while it is open.
        QTimer::singleShot(0, w.get(), [&] {
            auto* about = w->findChild<QDialog*>("FmAbout");
            version = about->findChild<QLabel*>("LabelVersion")->text();
            about->reject();
        });
        w->action("About1")->trigger();
        // The expected date comes from the same function as the build, so the test does not need
        // changing with each build.
        QCOMPARE(version, "Revision 2.89a (" + QString::fromStdString(gamma::BuildDate()) + ")");
        QVERIFY(!version.contains("2011"));
    }

    void newProjectAsksToSaveAndResetsTheName() {
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        auto w = makeWindow(prompts, dir.path());
        w->show();
        w->project().toolbar.push_back({true, ""});
        w->projectState().projectChanged = true;
        prompts.answers = {Answer::No};
        // No throws the changed project away: the toolbar is emptied, and the path becomes "0",
        // which stands for a project without a file.
        w->NewProject1Click();
        QCOMPARE(QString::fromStdString(w->projectState().path), QString("0"));
        QCOMPARE(QString::fromStdString(w->projectState().name), QString("New"));
        QVERIFY(w->project().toolbar.empty());
        QVERIFY(w->windowTitle().endsWith("  - New"));
        // A changed new project asks the new-project question.
        w->projectState().projectChanged = true;
        prompts.answers = {Answer::Cancel};
        w->NewProject1Click();
        // The first question is still in the list, so the newest one is taken from the back. Its
        // wording differs because the project now has no file of its own.
        QCOMPARE(QString::fromStdString(prompts.questions.back()),
                 QString("New Project: Save New project?"));
    }

    // Closing moves the focus off the terminal; its handler must not run on
    // the receive path the window has already released.
    void closingWithTheTerminalFocusedRunsNoHandlerOnReleasedMembers() {
        ScriptedPrompts prompts;
        QTemporaryDir dir;
        auto w = makeWindow(prompts, dir.path());
        w->show();
        w->activateWindow();
        // Offscreen too, focus is given only to a widget in the active window, so activation has
        // to be complete before setFocus().
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->terminal()->setFocus();
        // Line mode turning on shows that the terminal's focus handler has run and reached the
        // receive path, so there is a handler to worry about at destruction.
        QVERIFY(waitFor([&] { return w->receivePath().lineMode(); }));
        // The window is destroyed without close() and with the focus still in the terminal. There
        // is nothing to compare afterwards: a handler that touched a released member would end the
        // test run here.
        w.reset();
    }
};

// The included moc file carries the meta objects of both Q_OBJECT classes above; UrlCatcher needs
// its own so that its slot can be called by name.
QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
