/*
 * Shows a project's merge settings, lets the user change them and runs the merge. The project data
 * holds the settings: loadFromProject() fills the controls, edits go back through
 * storeToProject(), and currentSettings() builds a merge's input from the project, so
 * RunMergeNow() needs no shown window. build() must run before all of these, as they use the
 * widgets it creates. m_loading keeps the signals raised by a load from writing back. A merge
 * leaves its result in m_state and its text in the status line.
 */
#include "merge/ui/TFmHexMerge.h"

#include "app/AppContext.h"
#include "board/Prompts.h"
#include "merge/MergeTexts.h"
#include "project/ProjectFile.h"
#include "project/ProjectPaths.h"
#include "project/ProjectState.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zu {

namespace {

// Reads the bytes as UTF-8, the encoding toStdString() produces on the way back, so valid text
// survives the trip from project to control and back.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A "Hex" / "Bin" pair of radio buttons in a row; ids are kBankHex and kBankBin.
QButtonGroup* TypeRadios(QWidget* parent, QHBoxLayout* into, const QString& name) {
    // The bank rows share one parent widget, and radio buttons exclude each other per parent
    // unless grouped. Without a group for each pair, choosing "Bin" in one row would uncheck the
    // choice in another.
    auto* group = new QButtonGroup(parent);
    group->setObjectName(name);
    auto* hex = new QRadioButton("Hex", parent);
    auto* bin = new QRadioButton("Bin", parent);
    group->addButton(hex, kBankHex);
    group->addButton(bin, kBankBin);
    hex->setChecked(true);
    into->addWidget(hex);
    into->addWidget(bin);
    return group;
}

} // namespace

TFmHexMerge::TFmHexMerge(AppContext& context, QWidget* parent) : QDialog(parent), m_ctx(context) {
    setObjectName("FmHexMerge");
    build();
    loadFromProject();
}

void TFmHexMerge::build() {
    setWindowTitle(Q(texts::kMergeCaption));
    auto* top = new QVBoxLayout(this);
    auto* heading = new QLabel("Banking Selection", this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    top->addWidget(heading);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    for (int k = 0; k < kMergeBanks; ++k) {
        const auto ku = static_cast<std::size_t>(k);
        CheckBox[ku] = new QCheckBox(QString("Bank %1").arg(k), this);
        // Object names count check boxes and type groups from 1 but edits and buttons from 0: the
        // first row holds CheckBox1, EdOffset0, RadioGroupType1, EdFilename0 and Button0. A lookup
        // by name has to follow this.
        CheckBox[ku]->setObjectName(QString("CheckBox%1").arg(k + 1));
        EdOffset[ku] = new QLineEdit(this);
        EdOffset[ku]->setObjectName(QString("EdOffset%1").arg(k));
        // Ten characters are read; room for them and a margin.
        EdOffset[ku]->setMinimumWidth(EdOffset[ku]->fontMetrics().horizontalAdvance("0000000000") +
                                      12);
        EdOffset[ku]->setMaximumWidth(EdOffset[ku]->minimumWidth() + 20);
        auto* types = new QHBoxLayout;
        RadioGroupType[ku] = TypeRadios(this, types, QString("RadioGroupType%1").arg(k + 1));
        EdFilename[ku] = new QLineEdit(this);
        EdFilename[ku]->setObjectName(QString("EdFilename%1").arg(k));
        EdFilename[ku]->setMinimumWidth(EdFilename[ku]->fontMetrics().averageCharWidth() * 48);
        Button[ku] = new QPushButton("...", this);
        Button[ku]->setObjectName(QString("Button%1").arg(k));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter in an edit
        // field would press one. With it off here and on "Close", Enter is left to "OK".
        Button[ku]->setAutoDefault(false);
        Button[ku]->setFixedWidth(Button[ku]->fontMetrics().horizontalAdvance("...") + 20);
        grid->addWidget(CheckBox[ku], k, 0);
        grid->addWidget(EdOffset[ku], k, 1);
        grid->addLayout(types, k, 2);
        grid->addWidget(EdFilename[ku], k, 3);
        grid->addWidget(Button[ku], k, 4);

        connect(CheckBox[ku], &QCheckBox::toggled, this, [this, k] {
            setRowEnabled(k);
            storeToProject();
        });
        // textEdited and idClicked report user input only, not setText() or setChecked(). Code
        // that fills these controls must call storeToProject() itself; toggled, used for the check
        // boxes, fires in both cases.
        connect(EdOffset[ku], &QLineEdit::textEdited, this, [this] { storeToProject(); });
        connect(EdFilename[ku], &QLineEdit::textEdited, this, [this] { storeToProject(); });
        connect(RadioGroupType[ku], &QButtonGroup::idClicked, this, [this] { storeToProject(); });
        connect(Button[ku], &QPushButton::clicked, this, [this, k] { ButtonClick(k); });
    }
    grid->setColumnStretch(3, 1);
    top->addLayout(grid);

    CheckBoxSave = new QCheckBox("Save", this);
    CheckBoxSave->setObjectName("CheckBoxSave");
    top->addWidget(CheckBoxSave);
    PanelSave = new QWidget(this);
    PanelSave->setObjectName("PanelSave");
    auto* save = new QHBoxLayout(PanelSave);
    save->setContentsMargins(0, 0, 0, 0);
    auto* outType = new QGroupBox("Output  Type ", PanelSave);
    outType->setObjectName("RadioGroupOutputType");
    auto* outRadios = new QHBoxLayout(outType);
    RadioGroupOutputType = TypeRadios(outType, outRadios, "RadioGroupOutputTypeButtons");
    save->addWidget(outType);
    EdOutput = new QLineEdit(PanelSave);
    EdOutput->setObjectName("EdOutput");
    save->addWidget(EdOutput, 1);
    ButtonOutput = new QPushButton("...", PanelSave);
    ButtonOutput->setObjectName("ButtonOutput");
    ButtonOutput->setAutoDefault(false);
    // Takes its width from the first bank row, so the rows must be built before this panel.
    ButtonOutput->setFixedWidth(Button[0]->width());
    save->addWidget(ButtonOutput);
    top->addWidget(PanelSave);
    connect(CheckBoxSave, &QCheckBox::toggled, this, [this](bool on) {
        PanelSave->setVisible(on);
        storeToProject();
    });
    connect(RadioGroupOutputType, &QButtonGroup::idClicked, this, [this] { storeToProject(); });
    connect(EdOutput, &QLineEdit::textEdited, this, [this] { storeToProject(); });
    connect(ButtonOutput, &QPushButton::clicked, this, [this] { ButtonOutputClick(); });

    CheckBoxSpecial = new QCheckBox("Special for FPGA", this);
    CheckBoxSpecial->setObjectName("CheckBoxSpecial");
    CheckBoxSpecial->hide();
    top->addWidget(CheckBoxSpecial);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtn1 = new QPushButton("OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn2 = new QPushButton("&Close", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setAutoDefault(false);
    for (QPushButton* b : {BitBtn1, BitBtn2})
        b->setMinimumWidth(std::max(75, b->fontMetrics().horizontalAdvance("&Close") + 24));
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    top->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });

    m_status = new QLabel(this);
    m_status->setObjectName("StatusBar1");
    m_status->setFrameShape(QFrame::StyledPanel);
    m_status->setFrameShadow(QFrame::Sunken);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setWordWrap(true);
    top->addWidget(m_status);
}

// Copies the project into the controls; it can be repeated at any time, since edits are stored as
// they happen.
void TFmHexMerge::loadFromProject() {
    const ProjectData& p = m_ctx.project;
    // setChecked() runs the toggled handlers at once. Without this flag, checking the first bank's
    // box would store the whole form while its offset and file name still show old text,
    // overwriting the project's values before they are read.
    m_loading = true;
    for (std::size_t k = 0; k < static_cast<std::size_t>(kMergeBanks); ++k) {
        CheckBox[k]->setChecked(p.BankEn[k] != 0);
        EdOffset[k]->setText(Q(p.BankStart[k]));
        // Any type other than kBankBin counts as hex, so button() is asked only for ids the group
        // has; for an unknown id it returns null.
        RadioGroupType[k]
            ->button(p.BankType[k] == kBankBin ? kBankBin : kBankHex)
            ->setChecked(true);
        EdFilename[k]->setText(Q(p.BankFileName[k]));
        // Needed besides the toggled handler, which stays silent when the check state does not
        // change, as with an unchecked bank on the first load. The same holds for PanelSave below.
        setRowEnabled(static_cast<int>(k));
    }
    CheckBoxSave->setChecked(p.BankSaveEn != 0);
    PanelSave->setVisible(p.BankSaveEn != 0);
    RadioGroupOutputType->button(p.BankSaveType == kBankBin ? kBankBin : kBankHex)
        ->setChecked(true);
    EdOutput->setText(Q(p.BankOutputFileName));
    m_loading = false;
}

// Writes the whole form, not just the control that fired. CheckBoxSpecial is left out: its state
// lives in the control alone and does not mark the project changed.
void TFmHexMerge::storeToProject() {
    if (m_loading)
        return;
    ProjectData& p = m_ctx.project;
    bool changed = false;
    // Assigns only on a difference, so a call that finds the form equal to the project leaves the
    // changed flag alone.
    auto set = [&changed](auto& field, const auto& value) {
        if (field != value) {
            field = value;
            changed = true;
        }
    };
    for (std::size_t k = 0; k < static_cast<std::size_t>(kMergeBanks); ++k) {
        set(p.BankEn[k], CheckBox[k]->isChecked() ? 1 : 0);
        set(p.BankStart[k], EdOffset[k]->text().toStdString());
        set(p.BankType[k], RadioGroupType[k]->checkedId() == kBankBin ? kBankBin : kBankHex);
        set(p.BankFileName[k], EdFilename[k]->text().toStdString());
    }
    set(p.BankSaveEn, CheckBoxSave->isChecked() ? 1 : 0);
    set(p.BankSaveType, RadioGroupOutputType->checkedId() == kBankBin ? kBankBin : kBankHex);
    set(p.BankOutputFileName, EdOutput->text().toStdString());
    // The flag is only raised here. Clearing it when nothing differs would lose changes made
    // elsewhere.
    if (changed)
        m_ctx.state.projectChanged = true;
}

// Only the offset and file name follow the check box; the type choice and the "..." button stay
// usable in an unchecked row.
void TFmHexMerge::setRowEnabled(int k) {
    const auto ku = static_cast<std::size_t>(k);
    const bool on = CheckBox[ku]->isChecked();
    EdOffset[ku]->setEnabled(on);
    EdFilename[ku]->setEnabled(on);
}

// Loads before the base class handles the event, so the window comes up with the project's present
// values.
void TFmHexMerge::showEvent(QShowEvent* e) {
    loadFromProject();
    QDialog::showEvent(e);
}

void TFmHexMerge::mouseDoubleClickEvent(QMouseEvent* e) {
    FormDblClick();
    QDialog::mouseDoubleClickEvent(e);
}

void TFmHexMerge::FormDblClick() {
    // isHidden() tells whether the box itself was hidden, whereas isVisible() would also be false
    // whenever the dialog is not shown.
    CheckBoxSpecial->setVisible(CheckBoxSpecial->isHidden());
}

std::string TFmHexMerge::resolve(const QString& name) const {
    return ResolveAgainst(m_ctx.state.folder, name.trimmed().toStdString());
}

// Reads the project rather than the edit fields. Fields not set here keep what
// DefaultMergeSettings() gave them.
MergeSettings TFmHexMerge::currentSettings() const {
    const ProjectData& p = m_ctx.project;
    MergeSettings s = DefaultMergeSettings();
    for (std::size_t k = 0; k < static_cast<std::size_t>(kMergeBanks); ++k) {
        MergeBank& b = s.banks[k];
        b.enable = p.BankEn[k] != 0;
        b.start = p.BankStart[k];
        b.type = p.BankType[k] == kBankBin ? kBankBin : kBankHex;
        // Names are resolved only in this copy; the project keeps them as entered, so relative
        // names stay relative there.
        b.fileName = resolve(Q(p.BankFileName[k]));
    }
    s.save = p.BankSaveEn != 0;
    s.outputType = p.BankSaveType == kBankBin ? kBankBin : kBankHex;
    s.outputFile = resolve(Q(p.BankOutputFileName));
    // Takes effect only while shown (a double click on the window shows it).
    s.fpgaDump = !CheckBoxSpecial->isHidden() && CheckBoxSpecial->isChecked();
    return s;
}

void TFmHexMerge::setStatus(const QString& text) {
    m_status->setText(text);
    // The merge then blocks the UI thread, so an ordinary update would wait until it is over.
    // Painting at once makes the wait text visible.
    m_status->repaint();
}

QString TFmHexMerge::statusText() const {
    return m_status->text();
}

// Fills m_state, replacing the previous merge's result, and may show message boxes while it runs.
// The final text is the status followed by the notes, two spaces apart; when both are empty the
// wait text is simply cleared.
bool TFmHexMerge::RunMergeNow() {
    setStatus(Q(texts::kMergeWait));
    const bool ok = RunMerge(currentSettings(), m_state,
                             [this](const std::string& m) { m_ctx.prompts.message(m); });
    QStringList parts;
    if (!m_state.status.empty())
        parts << Q(m_state.status);
    for (const std::string& note : m_state.notes)
        parts << Q(note);
    setStatus(parts.join("  "));
    return ok;
}

void TFmHexMerge::BitBtn1Click() {
    RunMergeNow();
    // accept() runs whatever the merge returned. It is left out when the handler is called without
    // a shown window, as there is nothing to close.
    if (isVisible())
        accept();
}

// Offers a start folder and name, then stores the choice. The folder comes from the resolved edit
// text, or from the project's folder when that yields none.
void TFmHexMerge::ButtonClick(int k) {
    const auto ku = static_cast<std::size_t>(k);
    FileChoice c;
    c.title = texts::kOpenDownloadFile;
    c.filter = texts::kBankFilter;
    c.filterIndex = RadioGroupType[ku]->checkedId() == kBankBin ? 1 : 0;
    const std::string current = resolve(EdFilename[ku]->text());
    c.directory = FolderOf(current);
    if (c.directory.empty())
        c.directory = m_ctx.state.folder;
    c.fileName = FileNameOf(EdFilename[ku]->text().toStdString());
    // Bank 0 starts from its last chosen file of this run, whatever the edit field holds now.
    if (k == 0 && !m_lastBank0.empty()) {
        c.directory = FolderOf(m_lastBank0);
        c.fileName = FileNameOf(m_lastBank0);
    }
    const auto file = m_ctx.prompts.chooseOpenFile(c);
    if (!file)
        return;
    EdFilename[ku]->setText(Q(*file));
    if (k == 0) {
        m_lastBank0 = *file;
        // "fw.H00": its siblings fw.H01 ... fill the next banks while they exist.
        const std::string ext = file->size() >= 4 ? file->substr(file->size() - 4) : "";
        if (ext == ".H00" || ext == ".h00") {
            // found[0] belongs to bank 1. If fw.H01 and fw.H02 are found, banks 1 and 2 are filled
            // and checked, bank 3 is cleared and unchecked, and the loop stops there, leaving the
            // later banks as they were.
            const std::vector<std::string> found = SiblingBankFiles(*file);
            for (std::size_t b = 1; b < static_cast<std::size_t>(kMergeBanks); ++b) {
                if (b - 1 < found.size()) {
                    EdFilename[b]->setText(Q(found[b - 1]));
                    CheckBox[b]->setChecked(true);
                    continue;
                }
                EdFilename[b]->clear();
                CheckBox[b]->setChecked(false);
                break;
            }
        }
    }
    // setText() raises no textEdited, so the chosen names reach the project only through this
    // call.
    storeToProject();
}

// Works like ButtonClick() but keeps no memory of the last choice: the dialog starts from the edit
// text each time. A cancelled choice changes nothing.
void TFmHexMerge::ButtonOutputClick() {
    FileChoice c;
    c.title = texts::kOpenDownloadFile;
    c.filter = texts::kBankFilter;
    c.filterIndex = RadioGroupOutputType->checkedId() == kBankBin ? 1 : 0;
    c.directory = FolderOf(resolve(EdOutput->text()));
    if (c.directory.empty())
        c.directory = m_ctx.state.folder;
    c.fileName = FileNameOf(EdOutput->text().toStdString());
    // The output need not exist yet.
    if (const auto file = m_ctx.prompts.chooseSaveFile(c)) {
        EdOutput->setText(Q(*file));
        storeToProject();
    }
}

} // namespace zu
