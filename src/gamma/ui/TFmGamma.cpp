/*
 * Runs the gamma window: it builds the controls, passes clicks, graph drags and grid keys to the
 * model, and shows the model again in grid, graph and labels. m_model.busy is set for the length
 * of a transfer and checked at the start of the command handlers. m_filling marks changes the
 * window makes to its own controls, and m_typingRow with m_typingColumn name the cell whose typed
 * number is not stored yet. A write runs on a thread and ends in writeEnded; a read runs inside a
 * modal dialog.
 */
#include "gamma/ui/TFmGamma.h"

#include "app/AppContext.h"
#include "board/AtomicFile.h"
#include "board/BoardTexts.h"
#include "board/Port.h"
#include "board/Prompts.h"
#include "board/Pump.h"
#include "board/SendEngine.h"
#include "gamma/GammaFiles.h"
#include "gamma/GammaTexts.h"
#include "gamma/GammaTransfer.h"
#include "gamma/ui/GammaGraph.h"
#include "gamma/ui/GammaProgress.h"
#include "gamma/ui/TSendText1.h"
#include "project/ProjectFile.h"
#include "project/ProjectState.h"
#include "regtable/RegisterSave.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zu::gamma {

namespace {

const char* const kColourText[] = {"red", "green", "blue"};

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Two lower-case hex digits of the low byte: 10 gives "0a", and 0x1ff gives "ff".
std::string Hex2(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02x", v & 0xFF);
    return b;
}

// The id of each button is its position in names, so idClicked hands the handlers an index
// directly, such as 3 for "All". Checking a button from code does not emit idClicked.
QButtonGroup* RadioColumn(QWidget* owner, QVBoxLayout* layout, const QStringList& names,
                          int checked) {
    auto* group = new QButtonGroup(owner);
    for (int i = 0; i < names.size(); ++i) {
        auto* b = new QRadioButton(names[i], owner);
        group->addButton(b, i);
        layout->addWidget(b);
        b->setChecked(i == checked);
    }
    return group;
}

} // namespace

// The chip is selected before buildUi(), which puts its name in the title, and the grid is filled
// last because its cells are created in buildUi().
TFmGamma::TFmGamma(AppContext& context, QWidget* parent) : QMainWindow(parent), m_ctx(context) {
    setWindowFlag(Qt::Window, true);
    setObjectName("TFmGamma");
    m_chip = SelectChip(0);
    buildUi();
    FmDownLoad = new TFmDownLoad(this);
    FmReadGamma = new TFmReadGamma(this);
    WriteStringGridAll();
}

TFmGamma::~TFmGamma() {
    // The thread's port writes run on this thread: let events run while it ends.
    if (m_thread) {
        m_cancel = true;
        while (!m_thread->wait(10))
            QCoreApplication::processEvents();
    }
}

void TFmGamma::buildUi() {
    auto* tools = addToolBar("Gamma");
    tools->setMovable(false);
    // Makes one text button and connects it to a method of this window. A null slot gives a button
    // without an action.
    auto tool = [&](const char* name, const char* text, void (TFmGamma::*slot)()) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        if (slot)
            connect(b, &QToolButton::clicked, this, [this, slot] { (this->*slot)(); });
        tools->addWidget(b);
        return b;
    };
    tool("BtnReset", "Reset to 1.0 gamma", &TFmGamma::ResetClick);
    tool("BtnRedraw", "Redraw", &TFmGamma::Redrawall);
    tool("BtnLoadImage", "Load simulation Image", &TFmGamma::LoadImageClick);
    tool("BtnActionImage", "Action Image", &TFmGamma::ActionImageClick);
    // The chip and file commands on a row of their own, so none is hidden.
    addToolBarBreak();
    tools = addToolBar("QM70xx");
    tools->setMovable(false);
    SpdBtnDownLoadToChip =
        tool("SpdBtnDownLoadToChip", "Write To QM70xx", &TFmGamma::SpdBtnDownLoadToChipClick);
    SBtnReadFromQM70 =
        tool("SBtnReadFromQM70", "Read From QM70xx", &TFmGamma::SBtnReadFromQM70Click);
    SpdBtnMakeWriteCode = tool("SpdBtnMakeWriteCode", "Save as Downloadable Text File",
                               &TFmGamma::SpdBtnMakeWriteCodeClick);
    SBtnSave = tool("SBtnSave", "Save as C File", &TFmGamma::SBtnSaveClick);
    SBtnLoad = tool("SBtnLoad", "Load From *.C File", &TFmGamma::SBtnLoadClick);
    SBtnLoadTxt = tool("SBtnLoadTxt", "Load From *.TXT File", nullptr);
    SBtnLoadTxt->setEnabled(false);
    SBtnLoadCal = tool("SBtnLoadCal", "Load From *.cal File", &TFmGamma::LoadCalClick);

    auto* central = new QWidget(this);
    auto* main = new QHBoxLayout(central);

    // Graph and its labels.
    auto* graphColumn = new QVBoxLayout;
    Image1 = new GammaGraph(m_model, central);
    Image1->onPress = [this](int x, int y) {
        if (m_model.mouseDown(x, y))
            refreshGraph();
    };
    Image1->onMove = [this](int x, int y) {
        if (m_model.mouseMove(x, y)) {
            // Just these two drags rewrite the grid. Moving a splitter line needs no more than the
            // graph and labels, which saves refilling 768 cells on each mouse move.
            if (m_model.drag == DragMode::Curve || m_model.drag == DragMode::EndPoint)
                WriteStringGridAll();
        }
        refreshGraph();
    };
    Image1->onRelease = [this](int, int) {
        // Read before mouseUp(), so that the choice in force during the drag decides whether the
        // grid is rewritten.
        const bool all = m_model.graphChoice == kAll;
        m_model.mouseUp();
        if (all)
            Redrawall();
        refreshGraph();
    };
    Image1->onDoubleClick = [this] {
        if (!m_model.manual)
            RgControlModeClick(1);
    };
    auto* frame = new QWidget(central);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->addWidget(Image1);
    frame->setStyleSheet("background: gray");
    graphColumn->addWidget(frame, 0, Qt::AlignLeft);
    Label6 = new QLabel(central);
    Label7 = new QLabel(central);
    Label8 = new QLabel(central);
    for (QLabel* l : {Label6, Label7, Label8}) {
        l->setMinimumWidth(fontMetrics().averageCharWidth() * 24);
        graphColumn->addWidget(l);
    }
    graphColumn->addStretch();
    main->addLayout(graphColumn);

    main->addWidget(buildControls());

    // Grid.
    StringGrid1 = new QTableWidget(kLevels, 4, central);
    StringGrid1->setToolTip("Edit");
    StringGrid1->setHorizontalHeaderLabels({"  \\ ", "R", "G", "B"});
    StringGrid1->verticalHeader()->hide();
    // Qt's own cell editor stays off: typing is handled by gridKeyPress() through the event
    // filter.
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Four columns of five digits in the window's font, and the grid exactly
    // as wide as they are with its frame and its scroll bar, which 256 rows
    // always need; the columns share out any pixel the style adds.
    const int cellWidth = fontMetrics().horizontalAdvance("00000") + 12;
    StringGrid1->horizontalHeader()->setMinimumSectionSize(cellWidth);
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    StringGrid1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setFixedWidth(cellWidth * 4 + 2 * StringGrid1->frameWidth() +
                               StringGrid1->verticalScrollBar()->sizeHint().width());
    // Every cell gets its item here, once. WriteStringGridAll() and gridCommit() use item()
    // without a null test, so no cell may be left out.
    for (int i = 0; i < kLevels; ++i) {
        auto* level = new QTableWidgetItem(QString::number(i));
        level->setFlags(Qt::ItemIsEnabled);
        level->setBackground(palette().button());
        StringGrid1->setItem(i, 0, level);
        for (int c = 1; c < 4; ++c)
            StringGrid1->setItem(i, c, new QTableWidgetItem);
    }
    // The filter sees a key before the table does, and can keep it from the table's own handling.
    StringGrid1->installEventFilter(this);
    // Qt reports the cell being left as the previous one. gridCommit() resets the typing position
    // to -1, so a number already stored with Enter is not stored again here.
    connect(StringGrid1, &QTableWidget::currentCellChanged, this,
            [this](int, int, int previousRow, int previousColumn) {
                // Only a number typed and left unfinished is stored.
                if (previousRow == m_typingRow && previousColumn == m_typingColumn &&
                    previousRow >= 0 && !m_filling)
                    gridCommit(previousRow, previousColumn,
                               StringGrid1->item(previousRow, previousColumn)->text());
            });
    main->addWidget(StringGrid1);

    // Preview.
    auto* preview = new QVBoxLayout;
    Image2 = new QLabel(central);
    Image2->setToolTip("Origital Image");
    Image3 = new QLabel(central);
    Image3->setToolTip("Image with gamma");
    for (QLabel* l : {Image2, Image3}) {
        auto* area = new QScrollArea(central);
        area->setWidget(l);
        area->setMinimumSize(220, 180);
        preview->addWidget(area);
    }
    main->addLayout(preview, 1);

    setCentralWidget(central);
    m_status = new QLabel(this);
    statusBar()->addWidget(m_status, 1);
    setWindowTitle(Q(texts::kGammaCaptionPrefix + m_chip.name));
}

QWidget* TFmGamma::buildControls() {
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);

    auto* chipBox = new QGroupBox("QM70xx", box);
    auto* chipLayout = new QVBoxLayout(chipBox);
    chipLayout->addWidget(new QLabel("Device", chipBox));
    ComboChipSelection = new QComboBox(chipBox);
    for (int i = 0; i < kChipCount; ++i)
        ComboChipSelection->addItem(ChipName(i));
    // activated comes only from the user's choice, so setCurrentIndex() in setChip() does not lead
    // back into the handler.
    connect(ComboChipSelection, &QComboBox::activated, this,
            [this](int i) { ComboChipSelectionChange(i); });
    chipLayout->addWidget(ComboChipSelection);
    auto* bits = new QHBoxLayout;
    Radio8 = new QRadioButton("8bit", chipBox);
    Radio10 = new QRadioButton("10bit", chipBox);
    Radio8->setChecked(true);
    auto* bitGroup = new QButtonGroup(chipBox);
    bitGroup->addButton(Radio8, 0);
    bitGroup->addButton(Radio10, 1);
    connect(bitGroup, &QButtonGroup::idClicked, this, [this](int id) { RadioGroup1Click(id); });
    bits->addWidget(Radio8);
    bits->addWidget(Radio10);
    chipLayout->addLayout(bits);
    GammaEnable = new QCheckBox("Enable", chipBox);
    GammaEnable->setToolTip("Gamma Enable");
    connect(GammaEnable, &QCheckBox::clicked, this, [this] { GammaEnableClick(); });
    chipLayout->addWidget(GammaEnable);
    col->addWidget(chipBox);

    auto* colourBox = new QGroupBox("Select  Color", box);
    auto* colourLayout = new QVBoxLayout(colourBox);
    RGColorSelect = RadioColumn(colourBox, colourLayout, {"Red", "Green", "Blue", "All"}, 3);
    connect(RGColorSelect, &QButtonGroup::idClicked, this,
            [this](int id) { RGColorSelectClick(id); });
    col->addWidget(colourBox);

    auto* modeBox = new QGroupBox("Control Mode", box);
    auto* modeLayout = new QVBoxLayout(modeBox);
    RgControlMode = RadioColumn(modeBox, modeLayout, {"Gamma Equation", "Manual Drawing"}, 0);
    connect(RgControlMode, &QButtonGroup::idClicked, this,
            [this](int id) { RgControlModeClick(id); });
    col->addWidget(modeBox);

    auto* splitBox = new QGroupBox("Enable Spliter", box);
    auto* splitLayout = new QHBoxLayout(splitBox);
    CheckX0 = new QCheckBox("X0", splitBox);
    CheckX1 = new QCheckBox("X1", splitBox);
    // Ticked but disabled, because the window starts in equation mode; RgControlModeClick()
    // enables them for manual drawing.
    for (QCheckBox* c : {CheckX0, CheckX1}) {
        c->setChecked(true);
        c->setEnabled(false);
        splitLayout->addWidget(c);
    }
    connect(CheckX0, &QCheckBox::clicked, this, [this] { SplitterCheckClick(0); });
    connect(CheckX1, &QCheckBox::clicked, this, [this] { SplitterCheckClick(1); });
    col->addWidget(splitBox);

    auto* eqBox = new QGroupBox("Gamma Equation", box);
    auto* eqLayout = new QVBoxLayout(eqBox);
    ScrollBar1 = new QScrollBar(Qt::Horizontal, eqBox);
    // Position 100 goes with gamma 1: the reset and the opening of the window set the bar to 100
    // and the field to "1" together.
    ScrollBar1->setRange(10, 400);
    ScrollBar1->setValue(100);
    ScrollBar1->setPageStep(10);
    ScrollBar1->setFocusPolicy(Qt::StrongFocus);
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this](int v) {
        // Only the user's own moves count, not the window setting its position.
        if (!m_filling)
            ScrollBar1Change(v);
    });
    eqLayout->addWidget(ScrollBar1);
    Edit1 = new QLineEdit("1", eqBox);
    Edit1->setReadOnly(true);
    eqLayout->addWidget(Edit1);
    auto* eqColour = new QGroupBox("Select Color", eqBox);
    auto* eqColourLayout = new QVBoxLayout(eqColour);
    RadioGroup3 = RadioColumn(eqColour, eqColourLayout, {"Red", "Green", "Blue", "All"}, 3);
    connect(RadioGroup3, &QButtonGroup::idClicked, this, [this](int id) { RadioGroup3Click(id); });
    eqLayout->addWidget(eqColour);
    col->addWidget(eqBox);
    col->addStretch();
    return box;
}

std::string TFmGamma::portName() const {
    return m_ctx.port.portName();
}

void TFmGamma::status(const std::string& text) {
    m_status->setText(Q(text));
}

std::string TFmGamma::statusText() const {
    return m_status->text().toStdString();
}

// Makes a chip current and shows it in list and title. The present parameters are handed to
// SelectChip() only after a first real choice, so the constructor's default does not count as one.
// The list takes m_chip.index, the result, and not the argument.
void TFmGamma::setChip(int index) {
    m_chip = SelectChip(index, m_chipChosen ? &m_chip : nullptr);
    m_chipChosen = true;
    ComboChipSelection->setCurrentIndex(m_chip.index);
    setWindowTitle(Q(texts::kGammaCaptionPrefix + m_chip.name));
}

// Keeps the model and the radio buttons in step. setChecked() does not emit idClicked, so
// RadioGroup1Click() is not entered again. Redrawing is left to the caller.
void TFmGamma::setBitMode(bool tenBit) {
    m_model.tenBit = tenBit;
    (tenBit ? Radio10 : Radio8)->setChecked(true);
}

// Opens the window for the project's chip and starts it afresh; in simulation mode it does not
// open. The chip is set before the enable state is read, since that read uses the chip's
// parameters.
void TFmGamma::ShowGamma() {
    if (m_ctx.simulationMode())
        return;
    // During a transfer the window is just brought forward, since going on would reset the model
    // in the middle of it.
    if (m_model.busy) {
        show();
        raise();
        return;
    }
    setChip(m_ctx.project.QM70xx);
    setBitMode(m_chip.tenBitAtSelection());
    show();
    raise();
    readEnableState();
    m_model.InitGammaForm();
    RGColorSelect->button(kAll)->setChecked(true);
    RadioGroup3->button(kAll)->setChecked(true);
    // setValue() emits valueChanged; without m_filling the bar would run ScrollBar1Change() and
    // apply the equation to the tables.
    m_filling = true;
    ScrollBar1->setValue(100);
    m_filling = false;
    Edit1->setText("1");
    Redrawall();
}

void TFmGamma::readEnableState() {
    // The link is built for each use, so it takes the I2C address that is set at this moment.
    GammaLink link{m_ctx.engine, m_ctx.ring, m_ctx.pump, m_ctx.settings().I2CAddress};
    const auto on = ReadGammaEnable(link, m_chip);
    // No answer is shown as unticked, and the status line tells it apart from a gamma that is off.
    // setChecked() does not emit clicked, so nothing is written to the chip.
    GammaEnable->setChecked(on.value_or(false));
    if (!on)
        status("Gamma enable state not read: no answer from the board on " + portName());
}

void TFmGamma::ComboChipSelectionChange(int index) {
    if (m_model.busy) {
        // The list already shows the new entry when this runs, so a refused choice has to be put
        // back.
        ComboChipSelection->setCurrentIndex(m_chip.index);
        return;
    }
    setChip(index);
    // The choice is kept in the project, from which ShowGamma() takes the chip at the next
    // opening.
    m_ctx.project.QM70xx = m_chip.index;
    m_ctx.state.projectChanged = true;
    // The bit mode is one of the entry's parameters; the tables stay.
    setBitMode(m_chip.tenBitAtSelection());
    Redrawall();
}

void TFmGamma::RadioGroup1Click(int mode) {
    const bool tenBit = mode == 1;
    // The clicked button is already checked by now. If the chip does not allow the mode, or a
    // transfer runs, setBitMode() with the model's unchanged mode moves the mark back.
    if (m_model.busy || !m_chip.allows(tenBit)) {
        setBitMode(m_model.tenBit);
        return;
    }
    setBitMode(tenBit);
    Redrawall();
}

void TFmGamma::GammaEnableClick() {
    if (m_model.busy) {
        // The box has toggled itself before this handler runs, so toggling it once more restores
        // the old state.
        GammaEnable->setChecked(!GammaEnable->isChecked());
        return;
    }
    const bool on = GammaEnable->isChecked();
    status(on ? texts::kEnableGamma : texts::kDisableGamma);
    GammaLink link{m_ctx.engine, m_ctx.ring, m_ctx.pump, m_ctx.settings().I2CAddress};
    if (!SetGammaEnable(link, m_chip, on))
        status(std::string(on ? texts::kEnableGamma : texts::kDisableGamma) +
               ": no answer from the board on " + portName());
}

// Returns true at once for an open port and otherwise tries to open it. On failure the error text
// is fetched before close(), so that it is the one from the failed attempt.
bool TFmGamma::ensurePort() {
    if (m_ctx.port.isOpen() || m_ctx.port.open())
        return true;
    m_ctx.prompts.message(std::string(texts::kComPortConnectionError) + " (" + portName() + ": " +
                          m_ctx.port.errorString() + ")");
    m_ctx.port.close();
    return false;
}

// Starts the write and returns while it runs; the result is handled in writeEnded(). The port is
// opened before busy is set, so a failed opening leaves the window usable.
void TFmGamma::SpdBtnDownLoadToChipClick() {
    if (m_model.busy || m_thread)
        return;
    status(texts::kDownLoadGamma);
    if (!ensurePort())
        return;
    // Busy from the click on, so that no second transfer can start before
    // the thread runs.
    m_model.busy = true;
    // Cleared before the thread starts, or a cancel left from the previous write would end this
    // one at its first check.
    m_cancel = false;
    status(texts::kSendRgbData);
    FmDownLoad->reset();
    FmDownLoad->onCancel = [this] { m_cancel = true; };
    FmDownLoad->show();
    // The command lines are made in full here, from the tables and enable state as they are now,
    // so the thread needs nothing from the model.
    auto steps = WriteSteps(m_chip, m_ctx.settings().I2CAddress, m_model.tables, m_model.tenBit,
                            GammaEnable->isChecked());
    m_thread = new TSendText1(m_ctx.engine, m_ctx.port, std::move(steps), m_cancel, this);
    connect(m_thread, &TSendText1::progress, FmDownLoad, &GammaProgress::setPosition);
    // The queued connection runs writeEnded() on this thread. Run on the write thread, it would
    // wait for itself and then delete its own object.
    connect(m_thread, &TSendText1::done, this, &TFmGamma::writeEnded, Qt::QueuedConnection);
    m_thread->start(QThread::HighestPriority);
}

void TFmGamma::writeEnded() {
    if (!m_thread)
        return;
    // The signal can arrive before the thread has fully ended, and deleting a QThread that still
    // runs is fatal. The result is copied out before the delete.
    m_thread->wait();
    const WriteResult r = m_thread->result();
    delete m_thread;
    m_thread = nullptr;
    FmDownLoad->hide();
    // Cleared only now: a cancelled write has ended before another can start.
    m_model.busy = false;
    switch (r.end) {
    case TransferEnd::Finished:
        status(texts::kFinished);
        break;
    case TransferEnd::Cancelled:
        status("Cancelled: the gamma tables were written in part");
        break;
    case TransferEnd::NoAnswer: {
        std::string line = r.failedLine;
        // The failed line is a command as sent; a carriage return at its end would break up the
        // quoted text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string text = "No answer from the board on " + portName() + " to \"" + line +
                                 "\"; the gamma write stopped.";
        status(text);
        m_ctx.prompts.message(text);
        break;
    }
    }
    // Emitted last, when busy is clear and m_thread is null, so a listener may start the next
    // transfer.
    emit transferEnded();
}

// Reads the chip's tables inside the dialog's exec(), so this method does not go on until the read
// has ended. The model takes the new tables only after a complete read; a cancel or a missing
// answer leaves them as they were.
void TFmGamma::SBtnReadFromQM70Click() {
    if (m_model.busy)
        return;
    m_model.busy = true;
    ReadResult result;
    // Tells whether the reading began at all. If the dialog is cancelled before that, result still
    // holds its defaults, Finished with fresh tables, and would otherwise overwrite the model.
    bool ran = false;
    FmReadGamma->reset();
    // No callback is needed here, because the entry callback below asks cancelled() itself.
    FmReadGamma->onCancel = {};
    FmReadGamma->reading = [&] {
        ran = true;
        GammaLink link{m_ctx.engine, m_ctx.ring, m_ctx.pump, m_ctx.settings().I2CAddress};
        result = ReadGammaTables(link, m_chip, m_model.tenBit, GammaEnable->isChecked(),
                                 m_model.tables, [&](int position) {
                                     FmReadGamma->setPosition(position);
                                     // Lets the bar repaint and a click on Cancel arrive; the next
                                     // line then returns false and stops the read.
                                     m_ctx.pump.processEvents();
                                     return !FmReadGamma->cancelled();
                                 });
    };
    FmReadGamma->exec();
    // The function refers to local variables of this call, so it must not outlive them in the
    // dialog.
    FmReadGamma->reading = {};
    m_model.busy = false;
    if (!ran || result.end == TransferEnd::Cancelled)
        return;
    if (result.end == TransferEnd::NoAnswer) {
        const std::string text = "No answer from the board on " + portName() +
                                 " to the read of register " + Hex2(result.reg) + " (" +
                                 kColourText[result.colour] + ", level " +
                                 std::to_string(result.level) + "); the tables are unchanged.";
        status(text);
        m_ctx.prompts.message(text);
        return;
    }
    m_model.tables = result.tables;
    m_model.tablesReplaced();
    Redrawall();
}

// A file to load: none when the choice is cancelled or left empty.
std::optional<std::string> TFmGamma::chooseInput(const std::string& title,
                                                 const std::string& filter) {
    FileChoice choice;
    choice.title = title;
    choice.directory = m_ctx.state.folder;
    choice.filter = filter;
    auto name = m_ctx.prompts.chooseOpenFile(choice);
    if (name && name->empty())
        return std::nullopt;
    return name;
}

// Asks for a file name and writes the text there. False means either that the choice was
// cancelled, which is silent, or that writing failed, which shows a message.
bool TFmGamma::saveText(const std::string& title, const std::string& ext, const std::string& text) {
    FileChoice choice;
    choice.title = title;
    choice.directory = m_ctx.state.folder;
    choice.filter = texts::kGammaFileFilter;
    choice.defaultExtension = ext;
    const auto name = m_ctx.prompts.chooseSaveFile(choice);
    if (!name || name->empty())
        return false;
    std::string error;
    if (!WriteFileAtomic(*name, text, &error)) {
        m_ctx.prompts.message("Cannot write file [" + *name + "]" +
                              (error.empty() ? "" : ": " + error));
        return false;
    }
    status("Saved " + *name);
    return true;
}

void TFmGamma::SpdBtnMakeWriteCodeClick() {
    if (m_model.busy)
        return;
    // The text is an argument, so it is built before the file dialog opens, from the tables and
    // bit mode at the click.
    saveText("Save as Downloadable Text File", "txt",
             DownloadableText(m_chip, m_model.tables, m_model.tenBit, BuildDate()));
}

void TFmGamma::SBtnSaveClick() {
    if (m_model.busy)
        return;
    saveText("Save as C File", "c",
             CArrayText(m_chip, m_model.tables, m_model.tenBit, BuildDate()));
}

void TFmGamma::SBtnLoadClick() {
    if (m_model.busy)
        return;
    const auto name = chooseInput("Load From *.C File", texts::kGammaLoadFilter);
    if (!name)
        return;
    status(texts::kLoadGammaC);
    std::string text, message;
    if (!ReadWholeFile(*name, text, message)) {
        m_ctx.prompts.message(message);
        return;
    }
    const LoadResult r = LoadCArrays(text, m_model.tenBit, m_model.tables);
    // A message can accompany a successful load too, so it is shown first and r.ok alone decides
    // whether to go on.
    if (!r.message.empty())
        m_ctx.prompts.message(*name + ": " + r.message);
    if (!r.ok)
        return;
    m_model.tablesReplaced();
    Redrawall();
}

void TFmGamma::LoadCalClick() {
    if (m_model.busy)
        return;
    const auto name = chooseInput("Load From *.cal File", texts::kCalLoadFilter);
    if (!name)
        return;
    std::string text, message;
    if (!ReadWholeFile(*name, text, message)) {
        m_ctx.prompts.message(message);
        return;
    }
    // Unlike the load of a C file, this one is not given the bit mode.
    const LoadResult r = LoadCalibration(text, m_model.tables);
    if (!r.ok) {
        m_ctx.prompts.message(*name + ": " + r.message);
        return;
    }
    m_model.tablesReplaced();
    status("Loaded calibration " + *name);
    Redrawall();
}

void TFmGamma::ResetClick() {
    if (m_model.busy)
        return;
    m_model.InitialofData();
    RadioGroup3->button(kAll)->setChecked(true);
    Edit1->setText("1");
    // Keeps setValue() from running ScrollBar1Change(), which would apply the equation again right
    // after the reset.
    m_filling = true;
    ScrollBar1->setValue(100);
    m_filling = false;
    Redrawall();
}

// The light refresh for changes that leave the grid alone. update() merely asks for a paint, so
// several calls within one event end in a single drawing.
void TFmGamma::refreshGraph() {
    refreshLabels();
    Image1->update();
}

void TFmGamma::refreshLabels() {
    Label6->setText(Q(m_model.label6));
    Label7->setText(Q(m_model.label7));
    Label8->setText(Q(m_model.label8));
}

void TFmGamma::Redrawall() {
    WriteStringGridAll();
    refreshGraph();
}

// Writes all 256 x 3 values in the current bit mode. Column 0 holds the level, so colour c is in
// column c + 1. Digits typed but not yet stored are overwritten as well.
void TFmGamma::WriteStringGridAll() {
    m_filling = true;
    for (int i = 0; i < kLevels; ++i)
        for (int c = 0; c < kColours; ++c)
            StringGrid1->item(i, c + 1)->setText(
                QString::number(m_model.tables.value(c, i, m_model.tenBit)));
    m_filling = false;
}

void TFmGamma::ScrollBar1Change(int position) {
    if (m_model.busy || m_model.manual)
        return;
    const std::string text = m_model.setGammaPosition(position);
    // Two fixed decimals while the bar moves, such as "1.50"; RadioGroup3Click() uses the short
    // form, "1.5".
    Edit1->setText(QString::number(m_model.equationGamma(), 'f', 2));
    status(text);
    Redrawall();
}

void TFmGamma::RadioGroup3Click(int choice) {
    if (m_model.busy)
        return;
    // The model returns the bar position that belongs to the chosen colour. It is set under
    // m_filling, so choosing a colour does not change its curve.
    const int position = m_model.setEquationChoice(choice);
    m_filling = true;
    ScrollBar1->setValue(position);
    m_filling = false;
    Edit1->setText(QString::number(m_model.equationGamma(), 'g', 6));
}

void TFmGamma::RGColorSelectClick(int choice) {
    if (m_model.busy)
        return;
    // Changes which curves are drawn and no table value, so the grid needs no refill.
    m_model.setGraphChoice(choice);
    refreshGraph();
}

void TFmGamma::RgControlModeClick(int mode) {
    if (m_model.busy) {
        RgControlMode->button(m_model.manual ? 1 : 0)->setChecked(true);
        return;
    }
    const bool manual = mode == 1;
    // A double click on the graph also comes here, without any radio button clicked, so the button
    // is set explicitly.
    RgControlMode->button(mode)->setChecked(true);
    m_model.setManual(manual);
    // The two modes exclude each other: the equation's bar works outside manual mode, the splitter
    // boxes within it.
    ScrollBar1->setEnabled(!manual);
    CheckX0->setEnabled(manual);
    CheckX1->setEnabled(manual);
    if (manual) {
        Image1->setToolTip("");
        status(texts::kManualModeOn);
    } else {
        Image1->setToolTip(texts::kDoubleClickHint);
    }
    refreshGraph();
}

void TFmGamma::SplitterCheckClick(int which) {
    if (m_model.busy)
        return;
    m_model.setSplitterShown(which, (which == 0 ? CheckX0 : CheckX1)->isChecked());
    refreshGraph();
}

// Handles a key for the current cell and returns true when the table must not see it. Typed
// characters change just the cell's text; the model gets the number on a store from gridKey(), or
// when the cell or the grid is left.
bool TFmGamma::gridKeyPress(int row, int column, QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false; // moving between cells
    default:
        break;
    }
    // Other keys are swallowed even where nothing can be edited; otherwise the table's keyboard
    // search would jump to a matching cell.
    if (m_model.busy || row < 0 || column < 1)
        return true;
    QTableWidgetItem* item = StringGrid1->item(row, column);
    // Stays 0 for keys without a single ASCII character, such as function keys; gridKey() is asked
    // about those too.
    char key = 0;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        key = '\r';
    else if (e->key() == Qt::Key_Backspace)
        key = '\b';
    else if (e->text().size() == 1 && e->text()[0].unicode() < 128)
        key = static_cast<char>(e->text()[0].unicode());
    const GridKeyResult r = m_model.gridKey(item->text().toStdString(), key);
    if (r.passKey) {
        QString t = item->text();
        // The first key in a cell starts a new number. With 200 shown, the keys 1 and 2, if the
        // model passes them, give "1" and then "12", not "20012". A first Backspace empties the
        // cell.
        if (row != m_typingRow || column != m_typingColumn)
            t.clear();
        m_typingRow = row;
        m_typingColumn = column;
        if (key == '\b')
            t.chop(1);
        else if (t.size() < 7)
            t += QChar(key);
        item->setText(t);
        return true;
    }
    if (r.text)
        item->setText(Q(*r.text));
    if (r.store)
        gridCommit(row, column, QString::number(*r.store));
    return true;
}

// Stores the text of one cell in the model. Columns 1 to 3 are colours 0 to 2; calls for other
// cells, or during a transfer, do nothing.
void TFmGamma::gridCommit(int row, int column, const QString& text) {
    if (m_model.busy || row < 0 || row >= kLevels || column < 1 || column > 3)
        return;
    // Cleared first, so that leaving the cell or the grid afterwards does not store it a second
    // time.
    m_typingRow = m_typingColumn = -1;
    const int value = m_model.gridValue(text.toStdString());
    m_model.gridStore(column - 1, row, value);
    m_filling = true;
    // The cell shows the value read back from the table, not the typed text, so it agrees with
    // what was stored.
    StringGrid1->item(row, column)
        ->setText(QString::number(m_model.tables.value(column - 1, row, m_model.tenBit)));
    m_filling = false;
    refreshGraph();
}

bool TFmGamma::eventFilter(QObject* watched, QEvent* e) {
    if (watched == StringGrid1) {
        if (e->type() == QEvent::KeyPress)
            return gridKeyPress(StringGrid1->currentRow(), StringGrid1->currentColumn(),
                                static_cast<QKeyEvent*>(e));
        // A number left unfinished is stored when the grid loses the focus. The test for >= 0
        // matters: without a current cell currentRow() is -1, which equals the cleared typing
        // position, and currentItem() would be null.
        if (e->type() == QEvent::FocusOut && StringGrid1->currentRow() == m_typingRow &&
            StringGrid1->currentColumn() == m_typingColumn && m_typingRow >= 0)
            gridCommit(StringGrid1->currentRow(), StringGrid1->currentColumn(),
                       StringGrid1->currentItem()->text());
    }
    return QMainWindow::eventFilter(watched, e);
}

void TFmGamma::keyPressEvent(QKeyEvent* e) {
    // Keys outside the grid: ESC undoes the last drag in manual mode.
    if (m_model.manual && !m_model.busy) {
        // Qt's code for Escape is not the character code, so it is translated to 27; other keys go
        // on with their Qt codes. In manual mode the base class does not get the key.
        m_model.CancelReviceAll(e->key() == Qt::Key_Escape ? 27 : e->key());
        Redrawall();
        return;
    }
    QMainWindow::keyPressEvent(e);
}

void TFmGamma::closeEvent(QCloseEvent* e) {
    // The window stays open until the transfer has ended and busy is cleared.
    if (m_model.busy) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}

} // namespace zu::gamma
