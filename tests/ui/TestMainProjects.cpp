// The main window's project handling where work or history could be lost:
// the save question, start-up loads (command line and history), the flush
// after the start-up load, and project fonts that cannot be used as stored.
#include "ScriptedPrompts.h"

#include "board/Port.h"
#include "main/ui/TFmMain.h"
#include "main/ui/TerminalView.h"
#include "project/ProjectState.h"
#include "sim/PtyServer.h"

#include <QAction>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace zu;

// Runs the main window on a temporary program folder and checks which project path, project file
// and history list remain afterwards. A slot writes its project files first, and the history file
// where it needs one, then builds the window and shows it; the result of the start-up load is read
// only after show(). ScriptedPrompts takes the place of the dialogs: a test queues answers and
// file names in it and later reads the messages it collected. The settings file is compared after
// close(), when the history list is expected on disk.
class TestMainProjects : public QObject {
    Q_OBJECT

  private:
    // The window receives the address of prompts, so prompts must live as long as the window. The
    // tests declare it first, so it is destroyed last.
    static std::unique_ptr<TFmMain> makeWindow(ScriptedPrompts& prompts, const QString& folder,
                                               QStringList args = {}) {
        TFmMain::Options o;
        // startPath() adds the same trailing slash, so the window and the expected value are built
        // from the same folder string.
        o.programFolder = folder + "/";
        o.prompts = &prompts;
        o.arguments = args;
        return std::make_unique<TFmMain>(o);
    }
    // The QFile is closed by its destructor on return, so the window can read the complete file
    // straight afterwards.
    static bool writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    // A file that cannot be opened reads as empty, just like an empty file; a test that must tell
    // them apart also calls QFile::exists().
    static QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes the header line and the port line that start each test project. Text in extra has to
    // bring its own \r\n line ends. The default port does not exist, so loading such a project
    // reaches no real device.
    static QString writeProject(const QString& path, const QString& extra = {},
                                const QString& port = "/nonexistent/ttyZU0") {
        writeFile(path,
                  ("*** ZU_Zidurire Project ***\r\n[Port]=" + port + "\r\n" + extra).toUtf8());
        return path;
    }
    static QStringList settingsLines(const QString& folder) {
        QStringList lines = QString::fromUtf8(readFile(folder + "/QM_Dadadari2.ini")).split("\r\n");
        // The file ends in \r\n, so "a\r\nb\r\n" splits into "a", "b" and "", and the empty tail
        // is dropped. A missing file gives an empty list.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    static QString path(TFmMain& w) { return QString::fromStdString(w.projectState().path); }
    // The project path before any project is loaded.
    static QString startPath(const QTemporaryDir& dir) {
        return QString::fromStdString(InitialProjectState(dir.path().toStdString() + "/").path);
    }

  private slots:
    // Yes to the save question, then Cancel in Save As (or a save that
    // fails): the action stops and the changes stay.
    void aSaveThatDidNotHappenStopsTheAction() {
        // One way of leaving the current project. The checks after act are the same for each case;
        // failingSave selects how the save goes wrong.
        struct Case {
            const char* name;
            bool failingSave; // a saved project whose file is read-only
            std::function<void(TFmMain&)> act;
        };
        // A QVERIFY inside a lambda leaves only the lambda when it fails. The failure is still
        // recorded, and the checks below run as well.
        const std::vector<Case> cases = {
            {"Exit", false, [](TFmMain& w) { QVERIFY(!w.close()); }},
            {"NewProject", false, [](TFmMain& w) { w.NewProject1Click(); }},
            {"OpenProject", false, [](TFmMain& w) { w.OpenProject1Click(); }},
            {"HistoryItem", false, [](TFmMain& w) { w.HistoryClick(0); }},
            {"ExitWithFailingSave", true, [](TFmMain& w) { QVERIFY(!w.close()); }},
            {"OpenWithFailingSave", true, [](TFmMain& w) { w.OpenProject1Click(); }},
        };
        for (const Case& c : cases) {
            QTemporaryDir dir;
            const QString p1 = writeProject(dir.path() + "/one.qm");
            ScriptedPrompts prompts;
            auto w = makeWindow(prompts, dir.path());
            w->show();
            QVERIFY(w->LoadProject(p1));
            // Without write permission the file can still be loaded but not saved, so Yes leads to
            // an error message instead of Save As.
            if (c.failingSave)
                QFile::setPermissions(p1, QFile::ReadOwner);
            else
                w->NewProject1Click(); // unsaved: Yes leads to Save As
            const QString before = path(*w);
            // The project file has no toolbar entries, so finding exactly one after the action
            // shows that the project was neither reloaded nor replaced.
            w->project().toolbar.push_back({true, ""});
            w->projectState().projectChanged = true;
            prompts.answers = {Answer::Yes};
            prompts.files = {""}; // Save As cancelled
            c.act(*w);

            QVERIFY2(w->isVisible(), c.name);
            QVERIFY2(w->projectState().projectChanged, c.name);
            QVERIFY2(w->project().toolbar.size() == 1, c.name);
            QCOMPARE(path(*w), before);
            // No second dialog (Open Project's file choice) after the save.
            QVERIFY2(prompts.fileChoices.size() == (c.failingSave ? 0u : 1u), c.name);
            // A failed save is reported once, while a cancelled Save As needs no message.
            QVERIFY2(prompts.messages.size() == (c.failingSave ? 1u : 0u), c.name);
            w->projectState().projectChanged = false;
        }
    }

    void aCommandLineFileThatFailsToLoadNeverBecomesTheSaveTarget() {
        QTemporaryDir dir;
        const QString p2 = writeProject(dir.path() + "/two.qm");
        // The history offers a good project as well. It must not be opened in place of the bad
        // command line file, which the check against the start-up path below proves.
        QVERIFY(writeFile(dir.path() + "/QM_Dadadari2.ini", (p2 + "\r\n").toUtf8()));
        const QString bad = dir.path() + "/notes.qm";
        QVERIFY(writeFile(bad, "my notes, not a project\r\n"));
        ScriptedPrompts prompts;
        auto w = makeWindow(prompts, dir.path(), {bad});
        w->show();
        QCOMPARE(prompts.messages.size(), size_t(1)); // "... is not a ... project file."
        // The project path stays the start-up default.
        const QString initial = startPath(dir);
        QCOMPARE(path(*w), initial);

        // Save Project writes there, never over the file that failed.
        w->projectState().projectChanged = true;
        QVERIFY(w->SaveProject1Click());
        QCOMPARE(readFile(bad), QByteArray("my notes, not a project\r\n"));
        QVERIFY(QFile::exists(initial));
        // A change still pending would bring up the save question on close(), and no answer is
        // scripted for it.
        w->projectState().projectChanged = false;
        QVERIFY(w->close());
        // The failed file must not enter the history either, so the list is still the single line
        // written above.
        QCOMPARE(settingsLines(dir.path()), QStringList{p2});
    }

    void historyItemsWorkAfterAFailedStartUpLoad() {
        QTemporaryDir dir;
        const QString bad = dir.path() + "/broken.qm";
        QVERIFY(writeFile(bad, "garbage\r\n"));
        const QString good = writeProject(dir.path() + "/good.qm");
        const QString gone = dir.path() + "/gone.qm";
        // Entries count from 0: History0 is the broken file, History1 the good one and History2
        // the one that was never created.
        QVERIFY(writeFile(dir.path() + "/QM_Dadadari2.ini",
                          (bad + "\r\n" + good + "\r\n" + gone + "\r\n").toUtf8()));
        ScriptedPrompts prompts;
        auto w = makeWindow(prompts, dir.path());
        w->show();
        QCOMPARE(path(*w), startPath(dir)); // the broken file is no save target

        QCOMPARE(prompts.messages.size(), size_t(1)); // "... is not a ... project file."
        prompts.messages.clear();
        QAction* missing = w->findChild<QAction*>("History2");
        QVERIFY(missing);
        missing->trigger();
        QVERIFY(!prompts.messages.empty());
        QCOMPARE(QString::fromStdString(prompts.messages[0]), "Cannot find [" + gone + "]");
        QAction* second = w->findChild<QAction*>("History1");
        QVERIFY(second);
        second->trigger();
        QCOMPARE(path(*w), good);
        // The good project was second in the list; loading it moves it to the top.
        QCOMPARE(QString::fromStdString(w->history().path(0)), good);
    }

    void commandLineProjectGoesOnTopOfTheHistory() {
        QTemporaryDir dir;
        const QString p1 = writeProject(dir.path() + "/one.qm");
        const QString p2 = writeProject(dir.path() + "/two.qm");
        const QString p3 = writeProject(dir.path() + "/three.qm");
        // The project to load is deliberately last. Loading it must move its entry instead of
        // adding a second one: p2, p3, p1 becomes p1, p2, p3.
        QVERIFY(writeFile(dir.path() + "/QM_Dadadari2.ini",
                          (p2 + "\r\n" + p3 + "\r\n" + p1 + "\r\n").toUtf8()));
        ScriptedPrompts prompts;
        auto w = makeWindow(prompts, dir.path(), {p1});
        w->show();
        QCOMPARE(path(*w), p1);
        QVERIFY(w->close());
        QCOMPARE(settingsLines(dir.path()), (QStringList{p1, p2, p3}));
    }

    // As after Open Project, the start-up load flushes, so the board's
    // prompt is in the terminal before the first command.
    void startUpLoadFlushesSoThePromptShows() {
        // Declared before the window, so the emulated board is still there when the window and its
        // open port are destroyed.
        sim::PtyServer board;
        QVERIFY(board.start());
        QTemporaryDir dir;
        const QString p = writeProject(dir.path() + "/bench.qm", "[CharDelay]=0\r\n",
                                       QString::fromStdString(board.slavePath()));
        ScriptedPrompts prompts;
        auto w = makeWindow(prompts, dir.path(), {p});
        w->show();
        QVERIFY(w->port().isOpen());
        // The board answers through the pseudo terminal some time later, so the pane is polled for
        // up to five seconds. renderAll() comes before each read so that received text is in the
        // document.
        QVERIFY(QTest::qWaitFor(
            [&] {
                w->terminal()->renderAll();
                return w->terminal()->toPlainText().contains("I2C[88]>");
            },
            5000));
        QVERIFY(prompts.messages.empty());
    }

    void unusableFontIsReplacedForShowingButKeptInTheFile() {
        QTemporaryDir dir;
        // Both values are unusable: an empty family and a size far above the 72 points the pane
        // may show.
        const QString p =
            writeProject(dir.path() + "/font.qm", "[FontName]=\r\n[FontSize]=99999\r\n");
        ScriptedPrompts prompts;
        auto w = makeWindow(prompts, dir.path());
        w->show();
        QVERIFY(w->LoadProject(p));
        const QFont shown = w->terminal()->font();
        QVERIFY2(shown.pointSize() >= 6 && shown.pointSize() <= 72,
                 qPrintable(QString::number(shown.pointSize())));
        QCOMPARE(shown.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        QVERIFY(w->SaveProject1Click());
        // Saving must write back the stored values, not the substitute font from the pane, or
        // opening and saving a project would alter it.
        const QByteArray text = readFile(p);
        QVERIFY2(text.contains("[FontName]=\r\n"), text.constData());
        QVERIFY2(text.contains("[FontSize]=99999\r\n"), text.constData());
    }

    // Font, then OK with no change, keeps the pane's font as it was: the
    // dialog starts from the face shown, not from a family name alone.
    void fontDialogStartsFromTheFaceShown() {
        // Without this font another family would be substituted and the comparisons below would
        // say nothing about the window.
        if (!QFontDatabase::families().contains("DejaVu Sans Mono"))
            QSKIP("DejaVu Sans Mono is not installed");
        QTemporaryDir dir;
        const QString p = writeProject(dir.path() + "/font.qm",
                                       "[FontName]=DejaVu Sans Mono\r\n[FontSize]=10\r\n");
        ScriptedPrompts prompts;
        auto w = makeWindow(prompts, dir.path());
        w->show();
        QVERIFY(w->LoadProject(p));
        QVERIFY(!QFontInfo(w->terminal()->font()).italic());
        // The dialog is never shown. Its current font right after construction is what OK would
        // return if nothing were changed.
        QFontDialog dialog(w->fontForDialog());
        const QFont ok = dialog.currentFont();
        QCOMPARE(ok.family(), QString("DejaVu Sans Mono"));
        QCOMPARE(ok.pointSize(), 10);
        // QFontInfo describes the font actually matched, while QFont holds only the request, so a
        // wrong italic face is noticed here.
        QVERIFY2(!QFontInfo(ok).italic(), qPrintable(ok.styleName()));
        QCOMPARE(QFontInfo(ok).weight(), int(QFont::Normal));
        // The project keeps its two keys.
        QVERIFY(w->SaveProject1Click());
        QVERIFY(readFile(p).contains("[FontName]=DejaVu Sans Mono\r\n[FontSize]=10\r\n"));
    }
};

// Supplies main() with an application object and runs the private slots in order of declaration.
// The moc file must be included because the Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(TestMainProjects)
#include "TestMainProjects.moc"
