// The Preference dialog offscreen through its real widgets, and the outside
// program launcher. File choices are scripted; the port settings dialog is
// replaced by a scripted choice; no modal loop is entered.
#include "BoardDouble.h"
#include "ScriptedPrompts.h"

#include "app/AppContext.h"
#include "board/Connection.h"
#include "board/ReceivePath.h"
#include "board/ReplyRing.h"
#include "board/SendEngine.h"
#include "board/SimulationImage.h"
#include "board/TerminalModel.h"
#include "platform/EventPump.h"
#include "platform/Launcher.h"
#include "platform/SerialPortAdapter.h"
#include "project/ui/TFmSetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace zu;

namespace {

// Everything the dialog reaches through the application context.
struct Rig {
    // The members refer to one another, so the body builds them in dependency order: rx before
    // engine, which takes *rx, then the context over both, and the dialog last. The port comes
    // from outside so that a test can hand in a double.
    explicit Rig(std::unique_ptr<IPort> p) : port(std::move(p)) {
        project.link.Port = "/dev/zu-setup-a";
        // 1 is RS-232 and 0 is I2C, as the radio button tests show. Baud rates are stored as an
        // index: 13 appears in the dialog's label as 115200.
        project.link.ConnectType = 1;
        project.link.BaudRate = 13;
        state.name = "Eval";
        // The slash at the end lets a file name be appended directly, as folder + "regs.txt".
        state.folder = folder.path().toStdString() + "/";
        // The port starts with the same name and rate as the project, so a later difference
        // between the two comes from the dialog.
        port->setPortName(project.link.Port);
        port->setBaudIndex(project.link.BaudRate);
        rx = std::make_unique<ReceivePath>(terminal, ring, prompts);
        engine = std::make_unique<SendEngine>(*port, pump, prompts, *rx, project.link);
        ctx.reset(new AppContext{*engine, *rx, ring, terminal, *port, pump, prompts, project, state,
                                 *image, project.link, actions});
        dlg = std::make_unique<TFmSetup>(*ctx);
        // Writes the same flag that Actions::simulationMode() reads, so a mode chosen with OK is
        // what the dialog finds when it is shown again.
        dlg->setSimulationMode = [this](bool on) { simulation = on; };
        // Records the type the dialog passes in, which can differ from the stored one: after a
        // click on I2C the last entry is 0 while project.link.ConnectType is still 1.
        dlg->showPortStatusFor = [this](int type) { statusFor.push_back(type); };
        // Stands in for the modal port dialog. It counts the call before looking at the answer, so
        // a cancelled dialog counts too.
        dlg->runPortSettings = [this](TFmSetup::PortChoice& c) {
            ++portDialogs;
            if (!portAnswer)
                return false;
            // Replaces the whole choice, including what the dialog had filled in: a field the test
            // did not set arrives with the default of PortChoice, not with the port's present
            // value.
            c = *portAnswer;
            return true;
        };
    }
    // The real adapter, with device names made up for the tests.
    // changeWithRs232StoresTheRateAtOnce casts the port back to this type, so it depends on this
    // constructor.
    Rig() : Rig(std::make_unique<SerialPortAdapter>()) {}
    // The dialog has to go first. Members are destroyed in reverse order of declaration, so
    // without the reset actions, statusFor and the counters would be gone while the dialog and its
    // hooks still referred to them. The port is closed next, while engine and rx still exist.
    ~Rig() {
        dlg.reset();
        if (port->isOpen())
            port->close();
    }

    // Finds a widget by object name and type. A missing one ends the whole test program through
    // qFatal, so callers can use the result without a null check.
    template <typename T> T* child(const char* name) const {
        T* w = dlg->findChild<T*>(name);
        if (!w)
            qFatal("no %s", name);
        return w;
    }
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(name); }
    QCheckBox* check(const char* name) const { return child<QCheckBox>(name); }
    // Near the left end, where a check box's indicator is: a stretched check
    // box takes clicks only on its indicator and text.
    void click(const char* name) const {
        // QAbstractButton covers check boxes, radio buttons, push buttons and tool buttons alike.
        // The click lands 8 pixels from the left, or in the middle of a narrow button: 120 wide
        // gives x = 8, 10 wide gives x = 5.
        QAbstractButton* b = child<QAbstractButton>(name);
        QTest::mouseClick(b, Qt::LeftButton, {},
                          QPoint(std::min(8, b->width() / 2), b->height() / 2));
    }
    // Sets the text without moving the focus, so it does not count as the user entering the field.
    // Tests about setupTouched() click or press Tab instead.
    void setText(const char* name, const QString& text) const { edit(name)->setText(text); }
    QString label() const { return child<QLabel>("LabelSetting")->text(); }
    // Waits for the window to be active, because focus changes and key presses depend on it.
    // QVERIFY returns from this helper alone: if the wait fails, the failure is recorded and the
    // calling test carries on.
    void show() const {
        dlg->show();
        dlg->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    }
    // Widgets of a hidden tab take no clicks, as for a user.
    void connectionTab() const {
        // Needed after a first show, which opens on the table tab.
        child<QTabWidget>("PageControl1")->setCurrentIndex(TFmSetup::kTabConnection);
        // Lay the tab out now, so clicks land where its controls are.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    int currentTab() const { return child<QTabWidget>("PageControl1")->currentIndex(); }

    QTemporaryDir folder;
    ScriptedPrompts prompts;
    // Declared before rx, engine and ctx, so it outlives them on destruction; engine and ctx are
    // built on *port.
    std::unique_ptr<IPort> port;
    EventPump pump;
    TerminalModel terminal;
    ReplyRing ring;
    ProjectData project;
    ProjectState state;
    std::unique_ptr<SimulationImage> image = std::make_unique<SimulationImage>();
    std::unique_ptr<ReceivePath> rx;
    std::unique_ptr<SendEngine> engine;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<TFmSetup> dlg;

    // Set by the dialog's hook and read back through actions.
    bool simulation = false;
    // Rises by one for each switch of the connection type, whether by radio button, by
    // switchConnectType() or by opening the dialog on a port left on the other type.
    int flushes = 0;
    std::vector<int> statusFor; // connection type of each port status shown
    // The main window's actions as the dialog sees them.
    struct Actions : IAppActions {
        // Only stores the reference, so it can be made while the Rig is still under construction.
        // This reference and the hooks' captured this tie them to one address: a Rig must stay
        // where it was built.
        explicit Actions(Rig& r) : rig(r) {}
        bool simulationMode() const override { return rig.simulation; }
        void flushTerminal() override { ++rig.flushes; }
        // Unlike the hook showPortStatusFor, this records the stored type. Both feed the same
        // list, in the order of the calls.
        void showPortStatus() override { rig.statusFor.push_back(rig.project.link.ConnectType); }
        Rig& rig;
    } actions{*this};
    int portDialogs = 0;
    // Empty means the port dialog is cancelled. A set answer is not used up: it serves each later
    // press of "Change" until the test resets or replaces it.
    std::optional<TFmSetup::PortChoice> portAnswer;
};

} // namespace

// Qt Test runs the private slots one by one. Each dialog test builds its own Rig, so no project,
// port or dialog state passes from one to the next; the font and PATH belong to the process and
// are put back by the tests that change them.
class TestSetupDialog : public QObject {
    Q_OBJECT

  private slots:
    // Runs on a dialog that has not been shown, so the title is still the plain one; showing it
    // puts the project's name there.
    void controlsCarryTheirNamesCaptionsAndHints() {
        Rig r;
        QCOMPARE(r.dlg->windowTitle(), QString("Preference"));
        auto* tabs = r.child<QTabWidget>("PageControl1");
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->widget(0)->objectName(), QString("TabConnection"));
        QCOMPARE(tabs->widget(1)->objectName(), QString("TabRegTable"));
        QCOMPARE(tabs->tabText(0), QString("Connection"));
        // A doubled ampersand is how Qt writes a literal one in a caption; a single one would mark
        // a shortcut key. The user sees "Device & Table".
        QCOMPARE(tabs->tabText(1), QString("Device && Table"));
        QCOMPARE(r.check("CheckBoxSimulation")->text(), QString("Simulation Mode"));
        // Texts are compared character by character, so the double space here and the blanks
        // around " Serial Settings " count.
        QCOMPARE(r.check("CheckBoxSimulation")->toolTip(),
                 QString("Use this mode, when you check setting without  HW"));
        QCOMPARE(r.child<QGroupBox>("RadioGroupConnectType")->title(), QString("Connect through"));
        QCOMPARE(r.child<QRadioButton>("RadioButtonI2C")->text(), QString("USB --> I2C"));
        QCOMPARE(r.child<QRadioButton>("RadioButtonRS232")->text(), QString("USB --> RS-232"));
        QCOMPARE(r.child<QGroupBox>("GroupBoxSerialSettings")->title(),
                 QString(" Serial Settings "));
        QCOMPARE(r.child<QPushButton>("BtnChange")->text(), QString("Change"));
        QCOMPARE(r.child<QGroupBox>("GroupBoxDelay")->title(),
                 QString("Max Delay for Text Sending (Tome out)"));
        QCOMPARE(r.check("CheckBoxDisplayDebug")->text(), QString("Display Debug String"));
        QCOMPARE(r.check("CheckBoxIncludePage")->text(), QString("Include Pages"));
        QCOMPARE(r.child<QGroupBox>("GroupBoxRegisterTable")->title(),
                 QString("Assign Valid Register Table"));
        // The lookup is the check: edit() ends the run if a name is missing.
        for (const char* name : {"EdTextCharDelay", "EdTextLineDelay", "EdI2CAddress",
                                 "EdTotalPage", "EdPageIndex", "EdPageIndexS", "EdPageIndexE"})
            r.edit(name);
        for (int i = 0; i < 8; ++i) {
            // The first row has no number in its names: i = 0 gives "CheckBoxValid", i = 1 gives
            // "CheckBoxValid1", up to 7. The suffix is also the index into the project's register
            // table arrays.
            const QString n = i == 0 ? QString() : QString::number(i);
            QVERIFY(r.dlg->findChild<QCheckBox*>("CheckBoxValid" + n));
            QVERIFY(r.dlg->findChild<QLineEdit*>("EdRegisterTable" + n));
            QVERIFY(r.dlg->findChild<QToolButton*>("SbtnOpenRegisterTable" + n));
        }
        QCOMPARE(r.child<QPushButton>("BBtnOK")->text(), QString("OK"));
        QCOMPARE(r.child<QPushButton>("BBtnCancel")->text(), QString("Cancel"));
    }

    void showFillsTheFieldsAndOpensOnTheLastTab() {
        Rig r;
        // The project is filled in before show(), because showing is what copies it into the
        // fields. 0x8 comes out as two digits, "08".
        r.project.link.I2CAddress = 0x8;
        r.project.link.LineDelay = 250;
        r.project.link.IncludePage = 0;
        r.project.formatRegisterTable[1] = "regs.txt";
        r.project.enFormatRegisterTable[1] = 1;
        r.show();
        QCOMPARE(r.dlg->windowTitle(), QString("Setup for Eval"));
        QCOMPARE(r.currentTab(), int(TFmSetup::kTabRegTable)); // the first time
        QCOMPARE(r.edit("EdI2CAddress")->text(), QString("08"));
        QCOMPARE(r.edit("EdTextLineDelay")->text(), QString("250"));
        // isVisible() is also false for a widget whose tab is hidden. The tick further down, on
        // the same tab, makes the panel visible, which shows that the check box decides here.
        QVERIFY(!r.child<QWidget>("PanelPage")->isVisible());
        QCOMPARE(r.edit("EdRegisterTable1")->text(), QString("regs.txt"));
        QVERIFY(r.edit("EdRegisterTable1")->isEnabled());
        QVERIFY(!r.edit("EdRegisterTable2")->isEnabled());
        QVERIFY(!r.child<QToolButton>("SbtnOpenRegisterTable2")->isEnabled());
        QCOMPARE(r.label(), QString("/dev/zu-setup-a: 115200-8-N-1  None"));
        r.click("CheckBoxIncludePage");
        QVERIFY(r.child<QWidget>("PanelPage")->isVisible());
        r.click("CheckBoxValid2");
        QVERIFY(r.edit("EdRegisterTable2")->isEnabled());

        // Leaves by Cancel on the other tab: the tab is remembered even though the settings are
        // dropped.
        r.child<QTabWidget>("PageControl1")->setCurrentIndex(TFmSetup::kTabConnection);
        r.click("BBtnCancel");
        QVERIFY(!r.dlg->isVisible());
        r.show();
        QCOMPARE(r.currentTab(), int(TFmSetup::kTabConnection));
    }

    // The dialog's size follows the font, and ticking "Include Pages" changes
    // neither it nor the table list, whose eight rows all show whole.
    void sizeFollowsTheFontAndStaysWhenPagesAreIncluded() {
        const QFont before = QApplication::font();
        QSize sizes[2];
        int n = 0;
        for (const int points : {9, 16}) {
            // Set before the Rig is made, so that the dialog is created with this font. The Rig
            // lives inside the loop for that reason: one dialog for each size.
            QFont f = before;
            f.setPointSize(points);
            QApplication::setFont(f);
            Rig r;
            r.project.link.IncludePage = 0;
            r.show();
            r.child<QTabWidget>("PageControl1")->setCurrentIndex(TFmSetup::kTabRegTable);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            auto* scroll = r.child<QScrollArea>("ScrollBox1");
            // Maps the lower edge of the last row into the viewport's coordinates: a field at y =
            // 180 and 24 high ends at 204 and needs a viewport at least 204 high. The rows above
            // end higher up, so the last one is enough. QVERIFY returns from the lambda alone, not
            // from the test.
            auto rowsShowWhole = [&](const char* when) {
                // A tick posts its layout change as an event; without this the old positions would
                // be measured.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QWidget* view = scroll->viewport();
                for (const char* last : {"CheckBoxValid7", "EdRegisterTable7"}) {
                    QWidget* w = r.child<QWidget>(last);
                    const int bottom = w->mapTo(view, QPoint(0, w->height())).y();
                    QVERIFY2(bottom <= view->height(),
                             qPrintable(QString("%1 pt, %2: %3 ends at %4 of %5")
                                            .arg(points)
                                            .arg(when)
                                            .arg(last)
                                            .arg(bottom)
                                            .arg(view->height())));
                }
                QVERIFY(!scroll->verticalScrollBar()->isVisible());
            };
            rowsShowWhole("pages off");
            // Taken before the tick, as the size that "Include Pages" has to leave alone.
            const QSize opened = r.dlg->size();
            r.click("CheckBoxIncludePage");
            QVERIFY(r.child<QWidget>("PanelPage")->isVisible());
            rowsShowWhole("pages on");
            QCOMPARE(r.dlg->size(), opened);
            // Every field shows a 32-character file name.
            QLineEdit* path = r.edit("EdRegisterTable7");
            // Measured in the field's own font, so the width asked for grows with the point size.
            QVERIFY(path->width() >= path->fontMetrics().horizontalAdvance(QString(32, 'x')));
            sizes[n++] = opened;
        }
        QApplication::setFont(before);
        QVERIFY(sizes[1].width() > sizes[0].width());
        QVERIFY(sizes[1].height() > sizes[0].height());
    }

    void simulationModeTakesNothingElse() {
        Rig r;
        r.show();
        r.connectionTab();
        // Touches the setup on purpose. Without it, projectChanged would stay false after OK
        // anyway, and the check below would say nothing about simulation mode.
        QTest::mouseClick(r.edit("EdTextLineDelay"), Qt::LeftButton);
        QVERIFY(r.dlg->setupTouched());
        r.setText("EdTextLineDelay", "25");
        r.click("CheckBoxSimulation");
        // Its group is disabled while ticked.
        QVERIFY(!r.child<QGroupBox>("GroupBoxDelay")->isEnabled());
        QVERIFY(!r.child<QGroupBox>("RadioGroupConnectType")->isEnabled());
        QVERIFY(!r.child<QGroupBox>("GroupBoxSerialSettings")->isEnabled());
        QVERIFY(!r.check("CheckBoxDisplayDebug")->isEnabled());
        r.click("BBtnOK");
        QVERIFY(r.simulation);
        QVERIFY(r.dlg->simulationChosen());
        // 1000 is the delay the project started with: the typed 25 was dropped, and the touched
        // setup did not mark the project as changed.
        QCOMPARE(r.project.link.LineDelay, 1000);
        QVERIFY(!r.state.projectChanged);

        // Shown again: ticked, because Simulation Mode is on; unticking and OK
        // leaves it and takes the fields.
        r.show();
        QVERIFY(r.check("CheckBoxSimulation")->isChecked());
        r.click("CheckBoxSimulation");
        QVERIFY(r.child<QGroupBox>("GroupBoxDelay")->isEnabled());
        // Typed again, since showing the dialog filled the field from the project, where the value
        // is still 1000.
        r.setText("EdTextLineDelay", "25");
        r.click("BBtnOK");
        QVERIFY(!r.simulation);
        QCOMPARE(r.project.link.LineDelay, 25);
    }

    void untickedIncludePagesGivesTotalPageOneShownAs01() {
        Rig r;
        r.project.link.IncludePage = 1;
        r.project.link.TotalPage = 4;
        r.show();
        QCOMPARE(r.edit("EdTotalPage")->text(), QString("04"));
        r.click("CheckBoxIncludePage");
        // Typed after the tick is gone, to show that the field is ignored then: OK stores 1,
        // neither the 20 nor the earlier 4.
        r.setText("EdTotalPage", "20");
        r.click("BBtnOK");
        QCOMPARE(r.project.link.IncludePage, 0);
        QCOMPARE(r.project.link.TotalPage, 1);
        r.show();
        QCOMPARE(r.edit("EdTotalPage")->text(), QString("01"));
    }

    void pickingADefinitionFileStoresABareNameOnlyInTheProjectFolder() {
        Rig r;
        // The row has to be valid, because the open button of an unticked row is disabled and
        // would take no click.
        r.project.enFormatRegisterTable[3] = 1;
        r.project.formatRegisterTable[3] = "old.txt";
        r.show();
        const std::string inFolder = r.state.folder + "regs.txt";
        // One answer for each press, in this order; the empty one is a cancelled choice. Nothing
        // creates regs.txt in the temporary folder, so the names are handled as text and the files
        // need not exist.
        r.prompts.files = {inFolder, "/elsewhere/other.txt", ""};
        r.click("SbtnOpenRegisterTable3");
        QCOMPARE(r.edit("EdRegisterTable3")->text(), QString("regs.txt"));
        QVERIFY(r.dlg->setupTouched());
        QCOMPARE(r.prompts.fileChoices.size(), std::size_t(1));
        // Read before the next press, which adds another entry to fileChoices and may move this
        // one.
        const FileChoice& asked = r.prompts.fileChoices[0];
        QCOMPARE(asked.directory, r.state.folder);
        // The name now in the field is offered as the starting choice.
        QCOMPARE(asked.fileName, std::string("old.txt"));
        QCOMPARE(asked.filter, std::string("*.txt|*.txt|All files (*.*)|*.*"));

        r.click("SbtnOpenRegisterTable3");
        QCOMPARE(r.edit("EdRegisterTable3")->text(), QString("/elsewhere/other.txt"));
        r.click("SbtnOpenRegisterTable3"); // cancelled: unchanged
        QCOMPARE(r.edit("EdRegisterTable3")->text(), QString("/elsewhere/other.txt"));

        r.click("BBtnOK");
        QCOMPARE(r.project.formatRegisterTable[3], std::string("/elsewhere/other.txt"));
        QCOMPARE(r.project.enFormatRegisterTable[3], 1);
        // No field was clicked in this test: picking a file is enough to touch the setup, and OK
        // turns that into a changed project.
        QVERIFY(r.state.projectChanged);
    }

    void clickingIntoAFieldMarksTheProjectChanged() {
        Rig r;
        // Opening and OK alone change nothing, whichever field gets the focus.
        r.show();
        QVERIFY(!r.dlg->setupTouched());
        r.click("BBtnOK");
        QVERIFY(!r.state.projectChanged);

        const char* fields[] = {"EdTextCharDelay", "EdTextLineDelay", "EdI2CAddress", "EdPageIndex",
                                "EdRegisterTable5"};
        for (const char* name : fields) {
            // Cleared in each round, so every field has to set the flag by itself.
            r.state.projectChanged = false;
            r.project.link.IncludePage = 1;
            // The table field of an unticked row is disabled and takes no click, so row 5 is made
            // valid before the dialog reads the project.
            r.project.enFormatRegisterTable[5] = 1;
            r.show();
            QVERIFY(!r.dlg->setupTouched());
            QTest::mouseClick(r.edit(name), Qt::LeftButton);
            QVERIFY2(r.dlg->setupTouched(), name);
            r.click("BBtnOK");
            QVERIFY2(r.state.projectChanged, name);
        }

        // The simulation and valid ticks are not field entries.
        r.state.projectChanged = false;
        r.show();
        // Two clicks put the tick back as it was, so the project's tables stay the same.
        r.click("CheckBoxValid6");
        r.click("CheckBoxValid6");
        QVERIFY(!r.dlg->setupTouched());
        // Tab moves into a field: an entry too.
        r.check("CheckBoxValid5")->setFocus(Qt::OtherFocusReason);
        QVERIFY(!r.dlg->setupTouched());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), r.edit("EdRegisterTable5"));
        QVERIFY(r.dlg->setupTouched());
    }

    void connectionTypeAppliesAtOnceAndCancelRestoresThePort() {
        Rig r;
        r.show();
        r.connectionTab();
        // Only the difference matters here, so flushes made while opening do not disturb the
        // check.
        const int flushes = r.flushes;
        r.click("RadioButtonI2C");
        QCOMPARE(r.port->baudIndex(), kBaudIndexI2c);
        QCOMPARE(r.flushes, flushes + 1);
        QCOMPARE(r.statusFor.back(), 0);
        QCOMPARE(r.label(), QString("I2C (/dev/zu-setup-a)"));

        // "Change" with I2C chosen: the new name, still 300 baud.
        TFmSetup::PortChoice c;
        c.name = "/dev/zu-setup-b";
        // Dropped on purpose: with I2C chosen the port keeps the I2C rate and the stored index
        // stays 13, so the RS-232 rate is still there to go back to.
        c.baudIndex = 7;
        r.portAnswer = c;
        r.click("BtnChange");
        QCOMPARE(r.portDialogs, 1);
        QCOMPARE(r.port->portName(), std::string("/dev/zu-setup-b"));
        QCOMPARE(r.port->baudIndex(), kBaudIndexI2c);
        QCOMPARE(r.label(), QString("I2C (/dev/zu-setup-b)"));
        QCOMPARE(r.project.link.BaudRate, 13);

        // Works because neither the type nor the name has reached the project yet: Cancel sets the
        // port from the stored values, undoing both the radio button and "Change".
        r.click("BBtnCancel");
        QCOMPARE(r.port->portName(), std::string("/dev/zu-setup-a"));
        QCOMPARE(r.port->baudIndex(), 13);
        QCOMPARE(r.project.link.ConnectType, 1);
        QCOMPARE(r.project.link.Port, std::string("/dev/zu-setup-a"));
        QCOMPARE(r.statusFor.back(), 1);
        QVERIFY(!r.state.projectChanged);
    }

    void changeWithRs232StoresTheRateAtOnce() {
        Rig r;
        r.show();
        r.connectionTab();
        TFmSetup::PortChoice c;
        // The same name as before, so that the rate and the format are what changes.
        c.name = "/dev/zu-setup-a";
        // Index 0 goes with a rate given as a number in customRate. The label then has no rate
        // text before the format: "-7-E-1".
        c.baudIndex = 0;
        c.customRate = 250000;
        c.format.dataBits = 7;
        c.format.parity = Parity::Even;
        r.portAnswer = c;
        r.click("BtnChange");
        QCOMPARE(r.project.link.BaudRate, 0);
        QCOMPARE(static_cast<SerialPortAdapter&>(*r.port).customRate(), 250000);
        QCOMPARE(r.label(), QString("/dev/zu-setup-a: -7-E-1  None"));
        // Cancel keeps what was stored at once; the port follows it.
        r.click("BBtnCancel");
        // With RS-232 "Change" writes the rate index to the project without waiting for OK, so
        // Cancel finds 0 there and sets the port to that, not to the earlier 13.
        QCOMPARE(r.project.link.BaudRate, 0);
        QCOMPARE(r.port->baudIndex(), 0);

        // A cancelled port dialog still refreshes the label.
        r.show();
        // With no answer the hook returns false. The press still counts as a second dialog and
        // still touches the setup, which show() had cleared.
        r.portAnswer.reset();
        r.click("BtnChange");
        QCOMPARE(r.portDialogs, 2);
        QVERIFY(r.dlg->setupTouched());
    }

    void okStoresTheChosenConnection() {
        Rig r;
        r.show();
        r.connectionTab();
        r.click("RadioButtonI2C");
        TFmSetup::PortChoice c;
        c.name = "/dev/ttyUSB7";
        c.baudIndex = 9;
        r.portAnswer = c;
        r.click("BtnChange");
        r.click("BBtnOK");
        QCOMPARE(r.project.link.ConnectType, 0);
        QCOMPARE(r.project.link.Port, std::string("/dev/ttyUSB7"));
        // The 9 from the answer is not taken while I2C is chosen. OK stores the type and the name,
        // and leaves the RS-232 rate at 13.
        QCOMPARE(r.project.link.BaudRate, 13);
        QCOMPARE(r.port->baudIndex(), kBaudIndexI2c);
        QVERIFY(r.state.projectChanged); // "Change" touched the setup
    }

    void aNewPortNameReopensAnOpenPort() {
        // The board double opens without hardware, to see what the dialog
        // does to an open port.
        auto owned = std::make_unique<test::BoardDouble>();
        // The Rig takes ownership in the next line; this plain pointer keeps the double's counters
        // in reach and is valid as long as r lives.
        test::BoardDouble* port = owned.get();
        Rig r(std::move(owned));
        // This is the first of the counted opens. "Change" to another name closes once and opens
        // again, giving closes 1 and opens 2; Cancel returns to the old name in the same way,
        // giving opens 3.
        port->open();
        r.show();
        r.connectionTab();
        TFmSetup::PortChoice c;
        c.name = "/dev/zu-setup-c";
        // The rate stays at 13, so the name alone causes the reopening.
        c.baudIndex = 13;
        r.portAnswer = c;
        r.click("BtnChange");
        QCOMPARE(port->closes, 1);
        QCOMPARE(port->opens, 2);
        QVERIFY(port->isOpen());
        r.click("BBtnCancel"); // back to the stored name, reopened again
        QCOMPARE(port->portName(), std::string("/dev/zu-setup-a"));
        QCOMPARE(port->opens, 3);
    }

    void closeBoxTakesNothingAndLeavesThePortAsSet() {
        Rig r;
        r.show();
        r.connectionTab();
        r.click("RadioButtonI2C");
        r.setText("EdTextLineDelay", "25");
        // Unlike Cancel, closing the window does not set the port back: it stays on I2C while the
        // project still says RS-232.
        r.dlg->close();
        QVERIFY(!r.dlg->isVisible());
        QCOMPARE(r.port->baudIndex(), kBaudIndexI2c);
        QCOMPARE(r.project.link.ConnectType, 1);
        QCOMPARE(r.project.link.LineDelay, 1000);
        // Esc is the Cancel button.
        r.show();
        QCOMPARE(r.port->baudIndex(), 13); // shown again: back to the stored type
        r.click("RadioButtonI2C");
        QTest::keyClick(r.dlg.get(), Qt::Key_Escape);
        QVERIFY(!r.dlg->isVisible());
        QCOMPARE(r.port->baudIndex(), 13);
    }

    void statusBarSwitchAppliesAndShowSwitchesBack() {
        Rig r;
        // Called on a dialog that has not been shown. Each call moves the port to the other type
        // and flushes the terminal once.
        r.dlg->switchConnectType();
        QCOMPARE(r.port->baudIndex(), kBaudIndexI2c);
        QCOMPARE(r.statusFor.back(), 0);
        QCOMPARE(r.flushes, 1);
        QCOMPARE(r.project.link.ConnectType, 1); // stored only with OK
        r.dlg->switchConnectType();
        QCOMPARE(r.port->baudIndex(), 13);
        QCOMPARE(r.flushes, 2);
        // An odd number of switches leaves the port on I2C against the stored RS-232, so that
        // show() has something to switch back.
        r.dlg->switchConnectType();
        QCOMPARE(r.port->baudIndex(), kBaudIndexI2c);
        // Opening the dialog switches the port back to the stored type.
        r.show();
        QCOMPARE(r.port->baudIndex(), 13);
        // Three calls above and one switch made by show().
        QCOMPARE(r.flushes, 4);
        QVERIFY(r.child<QRadioButton>("RadioButtonRS232")->isChecked());
        r.click("BBtnCancel");

        // The settings panel: "Change".
        TFmSetup::PortChoice c;
        c.name = "/dev/zu-setup-d";
        c.baudIndex = 10;
        r.portAnswer = c;
        // Also works while the dialog is hidden. RS-232 is in force again, so the rate index 10
        // goes into the project at once.
        r.dlg->changePortSettings();
        QCOMPARE(r.project.link.BaudRate, 10);
        QCOMPARE(r.port->portName(), std::string("/dev/zu-setup-d"));
    }

    void displayDebugStringIsTakenAtOnce() {
        Rig r;
        r.show();
        r.connectionTab();
        r.click("CheckBoxDisplayDebug");
        QCOMPARE(r.project.link.DisplayDebugString, 1);
        r.click("BBtnCancel");
        // The click has already written the project, and Cancel does not take it back.
        QCOMPARE(r.project.link.DisplayDebugString, 1);
    }

    void pageBitsInTheWrongOrderShowTheMessageAndAreTaken() {
        Rig r;
        r.project.link.IncludePage = 1;
        r.show();
        // Start 1 lies below end 3, which brings up the message. It is a notice and no barrier:
        // both values are stored and the dialog closes as accepted.
        r.setText("EdPageIndexS", "1");
        r.setText("EdPageIndexE", "3");
        r.setText("EdI2CAddress", "zz"); // does not parse: kept
        r.click("BBtnOK");
        QCOMPARE(r.prompts.messages.size(), std::size_t(1));
        QCOMPARE(r.prompts.messages[0],
                 std::string("Page Start bit should be bigger than End bit"));
        QCOMPARE(r.project.link.PageIndexS, 1);
        QCOMPARE(r.project.link.PageIndexE, 3);
        // The value the project had before: text that does not parse leaves the old address in
        // place, and OK still goes through.
        QCOMPARE(r.project.link.I2CAddress, 0x88);
        QVERIFY(!r.dlg->isVisible());
        QCOMPARE(r.dlg->result(), int(QDialog::Accepted));

        // Equal bits: no message.
        r.show();
        r.setText("EdPageIndexS", "3");
        r.click("BBtnOK");
        // Still the one message from the first OK: start 3 and end 3 pass, so only a start below
        // the end is reported.
        QCOMPARE(r.prompts.messages.size(), std::size_t(1));
    }

    // ---- launcher ---------------------------------------------------------

    void launcherPassesArgumentsWithoutAShell() {
        QTemporaryDir dir;
        const QString out = dir.filePath("args.txt");
        const QString editor = PanelEditorPath(dir.path() + "/");
        QVERIFY(editor.endsWith("/QM_Zorbel"));
        // Tried before the script below is written, so the path does not exist yet.
        QVERIFY(!LaunchPanelEditor(dir.path() + "/")); // not there: false, nothing shown

        // A stand-in editor that writes its arguments, one per line.
        QFile script(editor);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Writes to a ".part" file and renames it when finished. The test waits for the file to
        // exist, so without the rename it could read a half-written one.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                     out.toUtf8() + ".part\"\nmv \"" + out.toUtf8() + ".part\" \"" + out.toUtf8() +
                     "\"\n");
        script.close();
        // The file has to be executable, or it could not be started through its "#!" line.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // Blanks, quotes and a semicolon are what a shell would split or act on. Passed on
        // untouched, the text is a single argument, so the script writes exactly one line.
        const QString config = "/tmp/my panels/a \"b\"; rm -rf x.cfg";
        QVERIFY(LaunchPanelEditor(dir.path() + "/", config));
        // The editor is a separate process, so its output may appear only after the launch has
        // returned; this waits up to 10 seconds.
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(out); }, 10000));
        QFile result(out);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(result.readAll()), config + "\n");
    }

    void calculatorIsTheFirstCandidateOnThePath() {
        QTemporaryDir dir;
        // xcalc is created first, yet mate-calc is expected: the result follows the launcher's own
        // order of candidates.
        for (const char* name : {"xcalc", "mate-calc"}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The files are looked up and not started, so the first line and the execute
            // permission are enough.
            f.write("#!/bin/sh\n");
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        }
        const QByteArray savedPath = qgetenv("PATH");
        qputenv("PATH", dir.path().toUtf8());
        const QString found = FindCalculator();
        // Put back before the comparison, because a failing QCOMPARE returns at once and would
        // leave the changed PATH to the rest of the run.
        qputenv("PATH", savedPath);
        QCOMPARE(found, dir.filePath("mate-calc"));

        // This folder is never created, so no candidate can be found: the search gives an empty
        // string and the launch returns false.
        qputenv("PATH", dir.filePath("empty").toUtf8());
        QVERIFY(FindCalculator().isEmpty());
        QVERIFY(!LaunchCalculator());
        qputenv("PATH", savedPath);
    }
};

// Supplies main() with a QApplication, which the widgets need. The include after it brings in the
// moc output, as the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestSetupDialog)
#include "TestSetupDialog.moc"
