// The Send Text File and File Format Convertor windows offscreen. The board
// is the monitor in process behind the board double; a timer hands its
// answers to the receive path as the event loop turns, so every wait of the
// send engine finds its prompt at its next event.
#include "BoardDouble.h"
#include "ScriptedPrompts.h"

#include "app/AppContext.h"
#include "board/Port.h"
#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "board/SimulationImage.h"
#include "convert/ui/TFmFormatConvertor.h"
#include "platform/EventPump.h"
#include "project/ProjectFile.h"
#include "project/ProjectState.h"
#include "script/ui/TFmSendText.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fstream>

using namespace zu;

namespace {

// The main window's objects, as the windows get them.
struct App {
    // The body runs once all members exist, so the receive path can be wired to the port here. The
    // 1 ms timer takes the place of a serial driver: bytes reach the receive path only while the
    // event loop turns, which the send engine's waits bring about.
    App() {
        project.link.CharDelay = 0;
        project.link.LineDelay = 200;
        port.setPortName("sim");
        test::WireReceive(port, rx);
        QObject::connect(&portEvents, &QTimer::timeout, [this] { port.runEvents(); });
        portEvents.start(1);
    }
    ScriptedPrompts prompts;
    TerminalModel terminal;
    ReplyRing ring;
    // Members are built in the order they are declared. The terminal, ring and prompts must stay
    // above the receive path, and the port, pump and project above the engine that is given them.
    ReceivePath rx{terminal, ring, prompts};
    test::BoardDouble port;
    QTimer portEvents; // the port's events, as the event loop runs them
    EventPump pump;
    ProjectData project;
    ProjectState state = InitialProjectState("");
    SendEngine engine{port, pump, prompts, rx, project.link};
    SimulationImage image;
    // Read through simulationMode() at the time of the call, so a test can switch modes after the
    // context and even the dialog have been built.
    bool simulation = false;
    // Counts the requests to redraw the terminal; tests only ask for more than zero, so the number
    // of redraws per action is left open.
    int renders = 0;
    struct Actions : IAppActions {
        explicit Actions(App& a) : app(a) {}
        bool simulationMode() const override { return app.simulation; }
        void renderTerminal() override { ++app.renders; }
        App& app;
    } actions{*this};
    // Comes last because it is built from the objects above, the actions included.
    AppContext ctx{engine,  rx,      ring,  terminal, port,         pump,
                   prompts, project, state, image,    project.link, actions};
};

// Each line sent to the board ends in a single CR, so counting them gives the number of lines: "w
// 10 01\rw 11 02\r" gives 2.
int lines(const std::string& written) {
    return int(std::count(written.begin(), written.end(), '\r'));
}

} // namespace

// Tests the two dialogs by comparing what reaches the port double, the simulation image or the
// output files with what the widgets show. Each test has its own App, but all of them share one
// temporary folder, so a file written by one test is still there for the next unless it is written
// again.
class TestSendTextDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Binary mode keeps the line ends as given, which matters where sizes are checked. The
    // temporary stream is closed at the end of its statement, so the file is complete before its
    // path is returned.
    QString script(const std::string& text, const char* name = "s.txt") {
        const QString p = m_dir.filePath(name);
        std::ofstream(p.toStdString(), std::ios::binary) << text;
        return p;
    }
    static std::string numbered(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "w %02x %02x\n", 0x40 + i, i);
            s += line;
        }
        return s;
    }

  private slots:
    void showsItsStartStateAndCaption() {
        App app;
        TFmSendText w(app.ctx);
        w.show();
        QCOMPARE(w.windowTitle(), QString("Send Text File"));
        QVERIFY(!w.BtnWriteLine->isEnabled() && !w.BtnSkipLine->isEnabled());
        QVERIFY(!w.PanelStep->isVisible());
        QVERIFY(w.BtnSend->isEnabled());
        QCOMPARE(w.StatusSize->text(), QString("Size:"));
        // The caption is chosen when the window is shown, so it is hidden and shown again for the
        // simulation mode to appear in it.
        w.hide();
        app.simulation = true;
        w.show();
        QCOMPARE(w.windowTitle(), QString("Send Text File (Simulation Mode)"));
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QSize size = w.size();
        const QSize hint = w.sizeHint();
        const QPoint send = w.BtnSend->pos();
        w.CheckBoxLineBreak->setChecked(true);
        QCoreApplication::processEvents();
        QVERIFY(w.PanelStep->isVisible());
        // The stepping row has its room either way: nothing moves.
        QCOMPARE(w.size(), size);
        QCOMPARE(w.sizeHint(), hint);
        QCOMPARE(w.BtnSend->pos(), send);
    }

    void openButtonRemembersTheScriptAndShowsItsSize() {
        App app;
        TFmSendText w(app.ctx);
        const QString path = script("w 10 01\r\n");
        app.prompts.files.push_back(path.toStdString());
        w.show();
        w.SBtnOpenClick();
        QCOMPARE(w.EdFilename->text(), path);
        // "w 10 01" has 7 characters, and CR and LF make it 9: the size is that of the file on
        // disk.
        QCOMPARE(w.StatusSize->text(), QString("Size: 9 bytes"));
        QCOMPARE(w.StatusSending->text(), QString("Sending: 0 byte"));
        QCOMPARE(app.prompts.fileTitles.back(), std::string("Open Download File"));
    }

    void sendRunsTheScriptAndCloses() {
        App app;
        TFmSendText w(app.ctx);
        w.show();
        w.EdFilename->setText(script("w 10 01\nw 11 02\n"));
        QTest::mouseClick(w.BtnSend, Qt::LeftButton);
        // The click returns only when the script has been sent, so no wait is needed. The LF line
        // ends of the file go out as CR.
        QCOMPARE(app.port.written, std::string("w 10 01\rw 11 02\r"));
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        // Each of the two lines has 7 characters and a line end, which gives 2 * 8 = 16.
        QCOMPARE(w.StatusSending->text(), QString("Sending: 16 byte"));
    }

    // A bare name is the project's file, as the demo's scripts are named,
    // wherever the program was started from.
    void aTypedNameIsTakenFromTheProjectFolder() {
        App app;
        app.state.folder = m_dir.path().toStdString() + "/";
        script("w 12 03\n", "init.txt");
        TFmSendText w(app.ctx);
        w.show();
        w.EdFilename->setText("init.txt");
        w.BtnSendClick();
        QCOMPARE(app.prompts.messages, std::vector<std::string>{});
        QCOMPARE(app.port.written, std::string("w 12 03\r"));
        QVERIFY(!w.isVisible());
    }

    void writeLineRepeatsWhileHeldAndOnceOnAClick() {
        App app;
        TFmSendText w(app.ctx);
        w.show();
        w.EdFilename->setText(script(numbered(40)));
        w.CheckBoxLineBreak->setChecked(true);
        w.BtnSendClick();
        // With line stepping on, the send call returns with the first line waiting in the box and
        // nothing written yet.
        QVERIFY(w.BtnWriteLine->isEnabled());
        QCOMPARE(w.EdLine->text(), QString("w 40 00"));
        QCOMPARE(lines(app.port.written), 0);

        // A short click: one line, on release.
        QTest::mousePress(w.BtnWriteLine, Qt::LeftButton);
        // Pressing alone must send nothing, as it is not yet known whether this is a click or a
        // hold. The release decides for the click.
        QCOMPARE(lines(app.port.written), 0);
        QTest::mouseRelease(w.BtnWriteLine, Qt::LeftButton);
        QCOMPARE(lines(app.port.written), 1);
        QCOMPARE(w.EdLine->text(), QString("w 41 01"));

        // Held: the first line after 600 ms, then every 100 ms.
        QTest::mousePress(w.BtnWriteLine, Qt::LeftButton);
        // One line came from the click, so 4 means three more from the timer, after about 600, 700
        // and 800 ms. By then its interval has changed from the first delay to the repeat time.
        QVERIFY(QTest::qWaitFor([&] { return lines(app.port.written) >= 4; }, 5000));
        QCOMPARE(w.Timer1->interval(), TFmSendText::kRepeatMs);
        QTest::mouseRelease(w.BtnWriteLine, Qt::LeftButton);
        // The timer may have sent more than four lines by now, so the actual count is the base for
        // the Space check below.
        const int held = lines(app.port.written);
        // A release after the timer ticked adds nothing, and nothing follows.
        QVERIFY(!w.Timer1->isActive());
        QVERIFY(held >= 4);

        // Space on the focused button: one line.
        w.BtnWriteLine->setFocus();
        QTest::keyClick(w.BtnWriteLine, Qt::Key_Space);
        QCOMPARE(lines(app.port.written), held + 1);
    }

    void steppingShowsEachLineFromItsStart() {
        App app;
        TFmSendText w(app.ctx);
        w.resize(480, 200);
        w.show();
        // Over 300 characters do not fit the 480 pixel window. QLineEdit::setText leaves the
        // cursor at the end, which would show the tail of the line, so the dialog has to bring it
        // back to 0 for the command to be visible.
        const std::string longLine = "w 10 01 ; " + std::string(300, 'x') + "\n";
        w.EdFilename->setText(script(longLine + longLine));
        w.CheckBoxLineBreak->setChecked(true);
        w.BtnSendClick();
        QVERIFY(w.EdLine->text().startsWith("w 10 01"));
        QCOMPARE(w.EdLine->cursorPosition(), 0);
        // Skipping loads the second line by another route than Send, so the cursor is checked
        // again.
        w.BtnSkipLineClick();
        QCOMPARE(w.EdLine->cursorPosition(), 0);
    }

    void cancelLeavesSteppingButKeepsTheDialog() {
        App app;
        TFmSendText w(app.ctx);
        w.show();
        w.EdFilename->setText(script(numbered(3)));
        w.CheckBoxLineBreak->setChecked(true);
        w.BtnSendClick();
        QVERIFY(!w.BtnSend->isEnabled());
        // The first Escape only ends the stepping and makes Send available again. The second finds
        // nothing in progress and closes the window.
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(w.isVisible());
        QVERIFY(w.BtnSend->isEnabled());
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    void simulationListsWritesAndRendersTheTerminal() {
        App app;
        app.simulation = true;
        TFmSendText w(app.ctx);
        w.show();
        w.EdFilename->setText(script("w 10 66\n"));
        w.BtnSendClick();
        // In simulation mode the write lands in the register image, and the port double must not
        // see a single byte.
        QCOMPARE(app.image.value(0x10), 0x66);
        QVERIFY(app.renders > 0);
        QVERIFY(app.port.written.empty());
    }

    void convertorModesAndConversion() {
        App app;
        app.state.folder = m_dir.path().toStdString() + "/";
        TFmFormatConvertor w(app.ctx);
        w.setMode(ConvertorMode::Table);
        QCOMPARE(w.LabelDown->text(), QString("Table File Name"));
        QCOMPARE(w.LabelFirmware->text(), QString("Downloadable File Name"));
        // A table converts in one direction only, so the button back to text is off in this mode
        // and on in the other.
        QVERIFY(!w.BtnToText->isEnabled());
        w.setMode(ConvertorMode::TextAndC);
        QCOMPARE(w.LabelDown->text(), QString("Text Format File Name"));
        QCOMPARE(w.LabelFirmware->text(), QString("'C' Format File Name"));
        QVERIFY(w.BtnToText->isEnabled());

        script("w 10 3F\n", "regs.txt");
        w.show();
        w.EdDown->setText("regs.txt"); // relative to the project folder
        w.EdFirmware->setText("regs.c");
        w.BtnToCClick();
        QVERIFY2(!w.isVisible(), "closes after converting");
        // Opened in binary mode so that the CR LF the convertor writes is compared as it is.
        std::ifstream f(m_dir.filePath("regs.c").toStdString(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(f)), {});
        QCOMPARE(text, std::string("0x10, 0x3F,\r\n"));
        // The window closes at once, so the terminal says what was written where.
        const std::string done = "Converted " + m_dir.filePath("regs.txt").toStdString() +
                                 " into " + m_dir.filePath("regs.c").toStdString();
        QVERIFY2(app.terminal.text().find(">>> " + done) != std::string::npos,
                 app.terminal.text().c_str());
        QVERIFY(app.renders > 0);

        w.show();
        w.EdFirmware->setText("missing.c");
        // Converting to text reads the firmware box as its input, so a name that does not exist
        // there makes the opening fail. The terminal must then not claim a conversion.
        w.BtnToTextClick();
        QCOMPARE(app.prompts.messages.back(), std::string("Cannot open Firmware file..."));
        QVERIFY(app.terminal.text().find("missing.c") == std::string::npos);
        QVERIFY2(!w.isVisible(), "closes after a failure too");
    }

    void eachConvertorModeHasItsOwnCaptionAndFiles() {
        App app;
        TFmFormatConvertor w(app.ctx);
        w.setMode(ConvertorMode::TextAndC);
        QCOMPARE(w.BtnToC->text(), QString("Convert Text to 'C' format"));
        w.EdDown->setText("regs.txt");
        w.EdFirmware->setText("dl.c");
        w.setMode(ConvertorMode::Table);
        QCOMPARE(w.BtnToC->text(), QString("Convert Table to Downloadable format"));
        // Each mode keeps its own pair of names. Switching puts the current pair aside, and the
        // mode entered for the first time starts with empty boxes.
        QCOMPARE(w.EdDown->text(), QString());
        QCOMPARE(w.EdFirmware->text(), QString());
        w.EdDown->setText("page.txt");
        w.EdFirmware->setText("dl.txt");
        w.setMode(ConvertorMode::TextAndC);
        QCOMPARE(w.EdDown->text(), QString("regs.txt"));
        QCOMPARE(w.EdFirmware->text(), QString("dl.c"));
        QCOMPARE(w.BtnToC->text(), QString("Convert Text to 'C' format"));
        w.setMode(ConvertorMode::Table);
        QCOMPARE(w.EdFirmware->text(), QString("dl.txt"));
    }

    // Each "..." starts in the folder of the name in its box (the project
    // folder when the box names none) and proposes that name; the firmware
    // box offers the C filter first while converting to C.
    void convertorBrowsesFromTheNameInItsBox() {
        // The folder string ends in a slash because the expected directories are compared as whole
        // strings: "sub/regs.txt" must split into the folder plus "sub/" and the name "regs.txt".
        // The sub folder is not created here.
        App app;
        const std::string folder = m_dir.path().toStdString() + "/";
        app.state.folder = folder;
        TFmFormatConvertor w(app.ctx);
        struct Case {
            ConvertorMode mode;
            bool firmware;
            const char* typed;
            const char* title;
            int filterIndex;
            std::string directory;
            const char* fileName;
        } cases[] = {
            {ConvertorMode::TextAndC, false, "sub/regs.txt", "Enter Downloadable Filename", 0,
             folder + "sub/", "regs.txt"},
            {ConvertorMode::TextAndC, true, "", "Enter Firmware Filename", 1, folder, ""},
            {ConvertorMode::Table, true, "dl.txt", "Enter Firmware Filename", 0, folder, "dl.txt"},
        };
        for (const Case& c : cases) {
            w.setMode(c.mode);
            QLineEdit* edit = c.firmware ? w.EdFirmware : w.EdDown;
            QPushButton* button = c.firmware ? w.BtnOpenFirmware : w.BtnOpenDown;
            edit->setText(c.typed);
            // The answer is queued before the click, as the prompt is answered inside it. The
            // request just recorded is then the last one in the list, and the chosen path must
            // replace the text of the box that belongs to the button.
            app.prompts.files.push_back(folder + "chosen.txt");
            button->click();
            const FileChoice& f = app.prompts.fileChoices.back();
            QCOMPARE(f.title, std::string(c.title));
            QCOMPARE(f.filterIndex, c.filterIndex);
            QCOMPARE(f.directory, c.directory);
            QCOMPARE(f.fileName, std::string(c.fileName));
            QCOMPARE(edit->text().toStdString(), folder + "chosen.txt");
        }
    }

    void convertorAsksBeforeReplacingAnOutput() {
        App app;
        app.state.folder = m_dir.path().toStdString() + "/";
        TFmFormatConvertor w(app.ctx);
        w.setMode(ConvertorMode::TextAndC);
        script("w 10 3F\n", "in.txt");
        script("keep me\n", "out.c");
        w.show();
        w.EdDown->setText("in.txt");
        w.EdFirmware->setText("out.c");
        // Answers are queued before each conversion because the question comes up inside
        // BtnToCClick. After No the old content must be intact; after Yes the file holds only the
        // new line, with nothing left of the old text.
        app.prompts.answers.push_back(Answer::No);
        w.BtnToCClick();
        QCOMPARE(app.prompts.questions.size(), std::size_t(1));
        QVERIFY(app.prompts.questions.back().find("Want to overwright?") != std::string::npos);
        QVERIFY2(w.isVisible(), "a declined overwrite keeps the window for another name");
        // Opens the file anew on each call, so it sees the content as it is on disk after each
        // attempt.
        auto read = [&] {
            std::ifstream f(m_dir.filePath("out.c").toStdString(), std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(f)), {});
        };
        QCOMPARE(read(), std::string("keep me\n"));
        app.prompts.answers.push_back(Answer::Yes);
        w.BtnToCClick();
        QCOMPARE(read(), std::string("0x10, 0x3F,\r\n"));
        QVERIFY(!w.isVisible());
    }
};

QTEST_MAIN(TestSendTextDialog)
#include "TestSendTextDialog.moc"
