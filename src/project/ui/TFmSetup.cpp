/*
 * Builds the Preference dialog and moves text between its controls and the project settings.
 * Showing it runs FormShow, which fills the fields from SetupFieldsFrom; OK reads them back with
 * readFields and hands them to TakeSetup, which does the parsing. The connection type is
 * different: a change reaches the live port at once through RadioGroupConnectTypeClick, so Cancel
 * has to write the stored name and rate back to the port. m_choice holds the type on display,
 * which may differ from the stored ConnectType until OK, and m_setupTouched collects the user
 * actions that make OK mark the project as changed.
 */
#include "project/ui/TFmSetup.h"

#include "board/Connection.h"
#include "board/Prompts.h"
#include "app/AppContext.h"
#include "platform/PortSettingsDialog.h"
#include "platform/SerialPortAdapter.h"
#include "project/ProjectPaths.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zu {

namespace {

// The length goes along with the pointer, because a string_view need not end in a null character.
QString fromStd(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string toStd(const QString& s) {
    return s.toUtf8().toStdString();
}

// Numbered control names: the first row has no number, then 1 to 7.
QString rowName(const char* base, int row) {
    // Row 0 of "CheckBoxValid" stays "CheckBoxValid", row 3 becomes "CheckBoxValid3".
    return row == 0 ? QString(base) : QString(base) + QString::number(row);
}

// A number field as wide as `digits` digits in its own font, with the air a
// line edit keeps around its text.
QLineEdit* numberField(const char* name, QWidget* parent, int digits = 6) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    // With the default of 6 this is the width of "000000" plus 16 pixels. It limits only what is
    // visible, not how much can be typed.
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(digits, '0')) + 16);
    return e;
}

} // namespace

TFmSetup::TFmSetup(AppContext& context, QWidget* parent) : QDialog(parent), m_ctx(context) {
    setObjectName("FmSetup");
    setWindowTitle(fromStd(setuptext::kPreference));
    setModal(true);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("PageControl1");
    auto* connection = new QWidget;
    connection->setObjectName("TabConnection");
    auto* regTable = new QWidget;
    regTable->setObjectName("TabRegTable");
    // Both tabs must be built before the end of the constructor, which uses the radio buttons and
    // the page panel they create.
    buildConnectionTab(connection);
    buildRegTableTab(regTable);
    // The order of the two addTab calls gives the pages index 0 and 1. These must match
    // kTabConnection and kTabRegTable, since m_lastTab is passed straight to setCurrentIndex.
    m_tabs->addTab(connection, "Connection");
    // A doubled ampersand shows as one.
    m_tabs->addTab(regTable, "Device && Table");

    m_ok = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
    m_ok->setObjectName("BBtnOK");
    m_ok->setDefault(true);
    m_cancel =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
    m_cancel->setObjectName("BBtnCancel");
    connect(m_ok, &QPushButton::clicked, this, [this] { BBtnOKClick(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { BBtnCancelClick(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);

    // Default for the "Change" dialog. The choice is written only after Accepted, so on Cancel the
    // caller's values stay as they were.
    runPortSettings = [this](PortChoice& c) {
        PortSettingsDialog dlg(this);
        dlg.setValues(c.name, c.baudIndex, c.customRate, c.format);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        c.name = dlg.portName();
        c.baudIndex = dlg.baudIndex();
        c.customRate = dlg.customRate();
        c.format = dlg.format();
        return true;
    };

    // The choice starts as the stored type, so the first type-panel switch
    // goes to the other one.
    m_choice = m_ctx.settings().ConnectType == 0 ? 0 : 1;
    // Checking a button from code does not emit idClicked, so the choice handler does not run and
    // the port is left alone during construction.
    m_connectButtons->button(m_choice)->setChecked(true);
    m_tabs->setCurrentIndex(m_lastTab);
    // The "Include Pages" box starts unticked and has sent no toggled signal yet, so the panel is
    // hidden by hand to match it.
    m_pagePanel->setVisible(false);
    // As large as the controls need in this font, the hidden page fields
    // included.
    resize(sizeHint());
}

void TFmSetup::buildConnectionTab(QWidget* tab) {
    m_simulation = new QCheckBox("Simulation Mode", tab);
    m_simulation->setObjectName("CheckBoxSimulation");
    m_simulation->setToolTip("Use this mode, when you check setting without  HW");
    // The toggled signal also comes when code changes the tick, but not when setChecked leaves it
    // as it was. FormShow therefore calls updateSimulationEnables itself as well.
    connect(m_simulation, &QCheckBox::toggled, this, [this] { updateSimulationEnables(); });

    m_connectType = new QGroupBox("Connect through", tab);
    m_connectType->setObjectName("RadioGroupConnectType");
    m_connectButtons = new QButtonGroup(this);
    auto* radioGrid = new QGridLayout(m_connectType);
    const char* captions[2] = {"USB --> I2C", "USB --> RS-232"};
    for (int i = 0; i < 2; ++i) {
        auto* r = new QRadioButton(captions[i], m_connectType);
        r->setObjectName(i == 0 ? "RadioButtonI2C" : "RadioButtonRS232");
        // The button ids are the ConnectType values, 0 for I2C and 1 for RS-232, so an id can be
        // stored in m_choice without conversion.
        m_connectButtons->addButton(r, i);
        radioGrid->addWidget(r, 0, i); // two columns
        watchEntry(r);
    }
    // This signal comes only from the user's clicks. Code that changes the choice, such as
    // setChoice and switchConnectType, has to call the handler itself.
    connect(m_connectButtons, &QButtonGroup::idClicked, this, [this](int id) {
        // Only a change of the choice runs its handler.
        if (id == m_choice)
            return;
        m_choice = id;
        RadioGroupConnectTypeClick();
    });

    m_serialSettings = new QGroupBox(" Serial Settings ", tab);
    m_serialSettings->setObjectName("GroupBoxSerialSettings");
    m_labelSetting = new QLabel(m_serialSettings);
    m_labelSetting->setObjectName("LabelSetting");
    m_btnChange = new QPushButton("Change", m_serialSettings);
    m_btnChange->setObjectName("BtnChange");
    connect(m_btnChange, &QPushButton::clicked, this, [this] { BtnChangeClick(); });
    auto* serial = new QHBoxLayout(m_serialSettings);
    serial->addWidget(m_labelSetting, 1);
    serial->addWidget(m_btnChange);

    m_delay = new QGroupBox("Max Delay for Text Sending (Tome out)", tab);
    m_delay->setObjectName("GroupBoxDelay");
    m_charDelay = numberField("EdTextCharDelay", m_delay, 8);
    m_lineDelay = numberField("EdTextLineDelay", m_delay, 8);
    // A watched field marks the setup as touched when the user enters it, whether or not its text
    // is then changed.
    watchEntry(m_charDelay);
    watchEntry(m_lineDelay);
    auto* delays = new QGridLayout(m_delay);
    delays->addWidget(new QLabel("Character", m_delay), 0, 0);
    delays->addWidget(m_charDelay, 0, 1);
    delays->addWidget(new QLabel("msec", m_delay), 0, 2);
    delays->addWidget(new QLabel("Line", m_delay), 1, 0);
    delays->addWidget(m_lineDelay, 1, 1);
    delays->addWidget(new QLabel("msec", m_delay), 1, 2);
    delays->setColumnStretch(3, 1);

    m_displayDebug = new QCheckBox("Display Debug String", tab);
    m_displayDebug->setObjectName("CheckBoxDisplayDebug");
    // Taken at once, not only on OK.
    connect(m_displayDebug, &QCheckBox::toggled, this,
            [this](bool on) { m_ctx.settings().DisplayDebugString = on ? 1 : 0; });

    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(m_simulation);
    layout->addWidget(m_connectType);
    layout->addWidget(m_serialSettings);
    layout->addWidget(m_delay);
    layout->addWidget(m_displayDebug);
    layout->addStretch(1);
}

void TFmSetup::buildRegTableTab(QWidget* tab) {
    auto* device = new QGroupBox("Default Device", tab);
    device->setObjectName("GroupBoxDevice");
    m_i2cAddress = numberField("EdI2CAddress", device);
    watchEntry(m_i2cAddress);
    m_includePage = new QCheckBox("Include Pages", device);
    m_includePage->setObjectName("CheckBoxIncludePage");
    watchEntry(m_includePage);
    // The handler reads m_pagePanel when it runs, not when it is connected, so the panel may be
    // created after this line. The box must not be toggled before then.
    connect(m_includePage, &QCheckBox::toggled, this,
            [this](bool on) { m_pagePanel->setVisible(on); });

    m_pagePanel = new QWidget(device);
    m_pagePanel->setObjectName("PanelPage");
    // Hidden, the page fields keep their room, so ticking "Include Pages"
    // moves nothing and the dialog keeps its size.
    QSizePolicy keepRoom = m_pagePanel->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_pagePanel->setSizePolicy(keepRoom);
    m_totalPage = numberField("EdTotalPage", m_pagePanel);
    m_pageIndex = numberField("EdPageIndex", m_pagePanel);
    m_pageIndexS = numberField("EdPageIndexS", m_pagePanel, 3);
    m_pageIndexE = numberField("EdPageIndexE", m_pagePanel, 3);
    for (QLineEdit* e : {m_totalPage, m_pageIndex, m_pageIndexS, m_pageIndexE})
        watchEntry(e);
    auto* pages = new QGridLayout(m_pagePanel);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->addWidget(new QLabel("Total Page", m_pagePanel), 0, 0);
    pages->addWidget(m_totalPage, 0, 1);
    pages->addWidget(new QLabel("Page Index", m_pagePanel), 1, 0);
    pages->addWidget(m_pageIndex, 1, 1);
    auto* bits = new QHBoxLayout;
    bits->addWidget(new QLabel("Bit", m_pagePanel));
    bits->addWidget(m_pageIndexS);
    bits->addWidget(new QLabel("~", m_pagePanel));
    bits->addWidget(m_pageIndexE);
    bits->addStretch(1);
    pages->addLayout(bits, 1, 2);
    pages->setColumnStretch(3, 1);

    auto* deviceLayout = new QGridLayout(device);
    deviceLayout->addWidget(new QLabel("I2C Address", device), 0, 0);
    deviceLayout->addWidget(m_i2cAddress, 0, 1);
    deviceLayout->addWidget(m_includePage, 0, 2);
    deviceLayout->setColumnStretch(3, 1);
    deviceLayout->addWidget(m_pagePanel, 1, 0, 1, 4);

    auto* tables = new QGroupBox("Assign Valid Register Table", tab);
    tables->setObjectName("GroupBoxRegisterTable");
    auto* scroll = new QScrollArea(tables);
    scroll->setObjectName("ScrollBox1");
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget;
    auto* grid = new QGridLayout(rows);
    grid->setContentsMargins(4, 4, 4, 4);
    // Each row's handlers capture i by value, so every tick box and open button keeps its own row
    // number after the loop ends.
    for (int i = 0; i < kRegisterTableFiles; ++i) {
        auto* valid = new QCheckBox(QString::number(i), rows);
        valid->setObjectName(rowName("CheckBoxValid", i));
        auto* path = new QLineEdit(rows);
        path->setObjectName(rowName("EdRegisterTable", i));
        path->setMinimumWidth(path->fontMetrics().averageCharWidth() * 40);
        watchEntry(path);
        auto* open = new QToolButton(rows);
        open->setObjectName(rowName("SbtnOpenRegisterTable", i));
        open->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
        open->setAutoRaise(true);
        connect(valid, &QCheckBox::toggled, this, [this, i] { updateRowEnables(i); });
        connect(open, &QToolButton::clicked, this, [this, i] { SbtnOpenRegisterTableClick(i); });
        grid->addWidget(valid, i, 0);
        grid->addWidget(path, i, 1);
        grid->addWidget(open, i, 2);
        // The three arrays must hold this row's controls before updateRowEnables(i) below, which
        // reaches them through the arrays.
        m_valid[static_cast<std::size_t>(i)] = valid;
        m_registerTable[static_cast<std::size_t>(i)] = path;
        m_openButtons[static_cast<std::size_t>(i)] = open;
        // A new tick box is unticked and has sent no signal, so this call puts the path and its
        // button in the matching disabled state.
        updateRowEnables(i);
    }
    // The empty grid row below the last file takes the spare height, which keeps the file rows
    // together at the top.
    grid->setRowStretch(kRegisterTableFiles, 1);
    scroll->setWidget(rows);
    // The box shows all eight rows whole, in whatever font.
    const int frame = 2 * scroll->frameWidth();
    scroll->setMinimumSize(rows->sizeHint() + QSize(frame, frame));
    auto* tablesLayout = new QVBoxLayout(tables);
    tablesLayout->addWidget(scroll);

    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(device);
    layout->addWidget(tables, 1);
}

// The dialog acts as the event filter for the control, so its focus events pass through
// eventFilter first.
void TFmSetup::watchEntry(QWidget* w) {
    w->installEventFilter(this);
}

bool TFmSetup::eventFilter(QObject* watched, QEvent* event) {
    // Only the reason carried by the focus event tells a user's entry from focus set by the
    // program, so the reason decides and not the event alone.
    if (event->type() == QEvent::FocusIn) {
        // The user entering a field: a click, Tab or a mnemonic. The focus
        // the dialog gives itself when shown or re-activated is not an entry,
        // so opening and OK alone never marks the project changed.
        switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::MouseFocusReason:
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            RadioGroupConnectTypeEnter();
            break;
        default:
            break;
        }
    }
    // The event is only observed here. Passing it on lets the control still handle its own focus.
    return QDialog::eventFilter(watched, event);
}

// Any other value, such as the default -1, leaves m_lastTab alone and so reopens the tab last
// used. The tab is actually selected in showEvent, which exec triggers.
int TFmSetup::execOnTab(int tab) {
    if (tab == kTabConnection || tab == kTabRegTable)
        m_lastTab = tab;
    return exec();
}

// The fields are refilled from the project on showing, so text left over from a cancelled session
// does not come back in this dialog, which is kept between uses.
void TFmSetup::showEvent(QShowEvent* event) {
    m_tabs->setCurrentIndex(m_lastTab);
    FormShow();
    QDialog::showEvent(event);
}

// Both accept and reject end here, as does the close box, so the tab is remembered however the
// dialog closes. The port status is shown last, for the stored type, and replaces what
// showStatusFor displayed for a choice that was not taken.
void TFmSetup::done(int result) {
    m_lastTab = m_tabs->currentIndex();
    QDialog::done(result);
    m_ctx.showPortStatus();
}

void TFmSetup::keyPressEvent(QKeyEvent* event) {
    // Esc is the Cancel button, which puts the port back; only the close
    // box leaves it as the dialog set it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // QDialog's own handling of Esc would call reject directly and skip BBtnCancelClick, and
        // with it the restoring of the port.
        m_cancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- handlers ----------------------------------------------------------------

void TFmSetup::FormShow() {
    const bool simulation = m_ctx.simulationMode();
    const SetupFields f = SetupFieldsFrom(m_ctx.project, simulation);
    m_simulation->setChecked(f.simulation);
    // Needed when the tick did not change above, because no toggled signal is sent then.
    updateSimulationEnables();
    setWindowTitle(fromStd(SetupCaption(m_ctx.state.name)));

    // The choice goes back to the stored type here, so an earlier switch from the status bar no
    // longer counts.
    m_switchPending = false;
    // If m_choice differs from the stored type, this also runs the choice handler and changes the
    // port's rate. If they agree, nothing happens, which is why the label is refreshed separately
    // on the next line.
    setChoice(f.connectType);
    updateLabelSetting();

    m_charDelay->setText(fromStd(f.charDelay));
    m_lineDelay->setText(fromStd(f.lineDelay));
    m_displayDebug->setChecked(f.displayDebug);
    m_i2cAddress->setText(fromStd(f.i2cAddress));
    m_includePage->setChecked(f.includePage);
    // Set directly as well, since the toggled handler runs only if the tick changed.
    m_pagePanel->setVisible(f.includePage);
    m_totalPage->setText(fromStd(f.totalPage));
    m_pageIndex->setText(fromStd(f.pageIndex));
    m_pageIndexS->setText(fromStd(f.pageIndexS));
    m_pageIndexE->setText(fromStd(f.pageIndexE));
    for (int i = 0; i < kRegisterTableFiles; ++i) {
        const auto k = static_cast<std::size_t>(i);
        m_registerTable[k]->setText(fromStd(f.registerTable[k]));
        m_valid[k]->setChecked(f.valid[k]);
        updateRowEnables(i);
    }
    // Filling the fields is not a user's entry. From here on a watched field being entered,
    // "Change" or a chosen table file sets the flag.
    m_setupTouched = false;
}

// Stores the fields together with the name and rate the port has now, so whatever was applied
// while the dialog was open becomes the stored setting. In Simulation Mode TakeSetup takes none of
// this, and the port steps below are skipped too.
void TFmSetup::BBtnOKClick() {
    const SetupFields f = readFields();
    IPort& port = m_ctx.port;
    // The flag starts from its present value, so a project already marked as changed stays marked
    // when nothing was touched here.
    bool changed = m_ctx.state.projectChanged;
    const SetupOkResult r =
        TakeSetup(f, m_setupTouched, port.portName(), port.baudIndex(), m_ctx.project, changed);
    m_ctx.state.projectChanged = changed;
    m_simulationChosen = r.simulation;
    m_switchPending = false;
    if (setSimulationMode)
        setSimulationMode(r.simulation);
    if (!r.simulation) {
        // TakeSetup has no access to the port and can only ask for the I2C rate, so the rate is
        // set here, before the status is shown.
        if (r.setI2cRate)
            port.setBaudIndex(kBaudIndexI2c);
        m_ctx.showPortStatus();
        if (r.pageBitsMessage)
            m_ctx.prompts.message(std::string(setuptext::kPageBitsMessage));
    }
    // The page bits message does not keep the dialog open: the values are already taken and the
    // dialog still closes as accepted.
    accept();
}

// Puts back the port's name and rate index from the settings. A rate chosen through "Change" for
// RS-232 is already in the settings by then, so Cancel goes back to that rate and not to the one
// before it.
void TFmSetup::BBtnCancelClick() {
    const LinkSettings& s = m_ctx.settings();
    setPortName(s.Port);
    m_ctx.port.setBaudIndex(BaudIndexFor(s.ConnectType, s.BaudRate));
    m_switchPending = false;
    m_ctx.showPortStatus();
    reject();
}

// Applies m_choice to the port, so callers must set m_choice first. The stored ConnectType is not
// changed.
void TFmSetup::RadioGroupConnectTypeClick() {
    showStatusFor(m_choice);
    IPort& port = m_ctx.port;
    if (m_choice == 1) {
        // RS-232 gets its stored rate back, and the status is shown again because the rate has
        // just changed. The I2C branch sets its fixed rate on the port only, so the stored
        // BaudRate survives a switch to I2C and back.
        port.setBaudIndex(m_ctx.settings().BaudRate);
        showStatusFor(1);
    } else {
        port.setBaudIndex(kBaudIndexI2c);
    }
    updateLabelSetting();
    m_ctx.flushTerminal();
}

void TFmSetup::BtnChangeClick() {
    // Set before the port dialog runs, so opening it counts as touching the setup even if the user
    // cancels it.
    m_setupTouched = true;
    IPort& port = m_ctx.port;
    // The custom rate belongs to SerialPortAdapter and not to IPort. With another kind of port the
    // pointer is null, the dialog starts from 115200 and the custom rate it returns is not used.
    auto* adapter = dynamic_cast<SerialPortAdapter*>(&port);
    PortChoice c;
    c.name = port.portName();
    c.baudIndex = port.baudIndex();
    c.customRate = adapter ? adapter->customRate() : 115200;
    c.format = port.format();
    if (runPortSettings && runPortSettings(c)) {
        setPortName(c.name);
        if (adapter)
            adapter->setCustomRate(c.customRate);
        port.setBaudIndex(c.baudIndex);
        port.setFormat(c.format);
    }
    // Runs after a cancelled port dialog too. For I2C any rate picked there is replaced: choosing
    // index 13 still leaves the port at kBaudIndexI2c.
    if (m_choice == 1) {
        m_ctx.settings().BaudRate = port.baudIndex(); // stored at once
        showStatusFor(1);
    } else {
        port.setBaudIndex(kBaudIndexI2c);
    }
    updateLabelSetting();
}

void TFmSetup::SbtnOpenRegisterTableClick(int row) {
    // The row is checked before it is used as an array index; a row outside the table does
    // nothing.
    if (row < 0 || row >= kRegisterTableFiles)
        return;
    QLineEdit* field = m_registerTable[static_cast<std::size_t>(row)];
    FileChoice choice;
    choice.title = std::string(setuptext::kOpenRegisterTableTitle);
    choice.directory = m_ctx.state.folder;
    choice.fileName = toStd(field->text());
    choice.filter = std::string(setuptext::kRegisterTableFilter);
    const std::optional<std::string> chosen = m_ctx.prompts.chooseOpenFile(choice);
    if (!chosen)
        return;
    field->setText(fromStd(StoredDefinitionPath(*chosen, m_ctx.state.folder)));
    // The path was set by code, so no field entry has marked the setup as touched. A cancelled
    // file dialog returns earlier and leaves the flag as it was.
    m_setupTouched = true;
}

void TFmSetup::switchConnectType() {
    // Relative to what the port runs: the stored type, unless a switch from
    // here is still in effect.
    const int current = m_switchPending ? m_choice : (m_ctx.settings().ConnectType == 0 ? 0 : 1);
    // m_choice alone may be out of date. Say I2C is stored and the dialog was cancelled with
    // RS-232 selected: m_choice is still 1, but current is 0, so the switch goes to 1. A second
    // switch finds m_switchPending set, starts from 1 and goes to 0.
    m_choice = current == 0 ? 1 : 0;
    m_connectButtons->button(m_choice)->setChecked(true);
    m_switchPending = true;
    // Called directly and not through setChoice, which would return early in the case where
    // m_choice already held the new type, leaving the port's rate unchanged.
    RadioGroupConnectTypeClick();
}

// ---- helpers -----------------------------------------------------------------

void TFmSetup::setChoice(int type) {
    // Any stored value other than 0 counts as RS-232, so the result is a valid button id.
    type = type == 0 ? 0 : 1;
    if (type == m_choice)
        return;
    m_choice = type;
    m_connectButtons->button(type)->setChecked(true);
    RadioGroupConnectTypeClick();
}

// Without the callback the status can only show the stored type, not the one being chosen.
void TFmSetup::showStatusFor(int type) {
    if (showPortStatusFor)
        showPortStatusFor(type);
    else m_ctx.showPortStatus();
}

void TFmSetup::setPortName(const std::string& name) {
    IPort& port = m_ctx.port;
    // An unchanged name returns here, so an open port is not closed and reopened for nothing.
    if (port.portName() == name)
        return;
    // A new name on an open port takes effect by reopening it, as the port
    // component does; a failure leaves it closed, silently.
    const bool wasOpen = port.isOpen();
    if (wasOpen)
        port.close();
    port.setPortName(name);
    if (wasOpen)
        port.open();
}

// Combines the type on display with the port's present values, not the stored ones, so it has to
// be called after each change to either.
void TFmSetup::updateLabelSetting() {
    const IPort& port = m_ctx.port;
    m_labelSetting->setText(
        fromStd(LabelSettingText(m_choice, port.portName(), port.baudIndex(), port.format())));
}

void TFmSetup::updateSimulationEnables() {
    const bool on = !m_simulation->isChecked();
    m_connectType->setEnabled(on);
    m_serialSettings->setEnabled(on);
    m_delay->setEnabled(on);
    m_displayDebug->setEnabled(on);
}

// A disabled path keeps its text, and readFields reads it regardless of the tick, so unticking a
// row does not lose its path.
void TFmSetup::updateRowEnables(int row) {
    const auto k = static_cast<std::size_t>(row);
    const bool on = m_valid[k]->isChecked();
    m_registerTable[k]->setEnabled(on);
    m_openButtons[k]->setEnabled(on);
}

// Copies the texts as typed, without checking them; TakeSetup parses them and keeps the old
// setting for a number it cannot read. The type comes from m_choice, which is kept in step with
// the radio buttons.
SetupFields TFmSetup::readFields() const {
    SetupFields f;
    f.simulation = m_simulation->isChecked();
    f.connectType = m_choice;
    f.charDelay = toStd(m_charDelay->text());
    f.lineDelay = toStd(m_lineDelay->text());
    f.displayDebug = m_displayDebug->isChecked();
    f.i2cAddress = toStd(m_i2cAddress->text());
    f.includePage = m_includePage->isChecked();
    f.totalPage = toStd(m_totalPage->text());
    f.pageIndex = toStd(m_pageIndex->text());
    f.pageIndexS = toStd(m_pageIndexS->text());
    f.pageIndexE = toStd(m_pageIndexE->text());
    for (int i = 0; i < kRegisterTableFiles; ++i) {
        const auto k = static_cast<std::size_t>(i);
        f.registerTable[k] = toStd(m_registerTable[k]->text());
        f.valid[k] = m_valid[k]->isChecked();
    }
    return f;
}

} // namespace zu
