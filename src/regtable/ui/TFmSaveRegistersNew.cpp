/*
 * Collects the options for writing a register table to a file and hands them to SaveRegisters as
 * one request. The constructor fills the controls from s_last and from the project's reference
 * name, and the finished signal copies the controls back to s_last, so the next dialog starts
 * where this one ended. The reference name lives in the project instead: picking a file stores it
 * at once, while typed text is stored only by a save that got far enough to read it. Format and
 * reference check box together decide whether a reference is used, a rule applied both when
 * enabling controls and when building the request.
 */
#include "regtable/ui/TFmSaveRegistersNew.h"

#include "app/AppContext.h"
#include "board/Prompts.h"
#include "project/ProjectFile.h"
#include "project/ProjectPaths.h"
#include "project/ProjectState.h"
#include "regtable/RegTableTexts.h"
#include "regtable/RegisterSave.h"
#include "regtable/ui/SaveDialogParts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zu {

namespace {

// The dialog's choices between openings, as a dialog that lives for the
// whole run would keep them.
struct LastChoices {
    QString fileName;
    int format = int(SaveFormat::Downloadable);
    bool reference = false;
    bool onlyDifference = false;
};
// Shared by every instance in the process and kept in memory only, so the choices start from the
// defaults above on each run.
LastChoices s_last;

} // namespace

TFmSaveRegistersNew::TFmSaveRegistersNew(AppContext& context, const RegisterValues* table,
                                         QWidget* parent)
    : QDialog(parent), m_context(context), m_table(table) {
    setObjectName("FmSaveRegistersNew");
    setWindowTitle(texts::kSaveRegistersCaption);

    auto* layout = new QVBoxLayout(this);
    const FileRow fileRow = AddFileRow(this, layout, s_last.fileName);
    EdFilename = fileRow.edit;
    SbtnOpen = fileRow.browse;

    // The stored number serves as a button id, so it is held within 0 to 2: a 5 would select 2, a
    // -1 would select 0.
    m_formatGroup = AddFormatGroup(this, layout, RadioFormat, std::clamp(s_last.format, 0, 2));

    CheckBoxReference = new QCheckBox("Save as below Reference", this);
    CheckBoxReference->setObjectName("CheckBoxReference");
    CheckBoxReference->setChecked(s_last.reference);
    layout->addWidget(CheckBoxReference);
    auto* refRow = new QHBoxLayout;
    refRow->addWidget(new QLabel("Reference", this));
    EdReference = new QLineEdit(QString::fromStdString(context.project.FormatDownloadable), this);
    EdReference->setObjectName("EdReference");
    refRow->addWidget(EdReference, 1);
    SBtnReference = new QToolButton(this);
    SBtnReference->setObjectName("SBtnReference");
    SBtnReference->setText("...");
    refRow->addWidget(SBtnReference);
    layout->addLayout(refRow);

    CheckDiff = new QCheckBox("Only Difference", this);
    CheckDiff->setObjectName("CheckDiff");
    CheckDiff->setChecked(s_last.onlyDifference);
    layout->addWidget(CheckDiff);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnSave = new QPushButton("Save", this);
    BtnSave->setObjectName("BtnSave");
    BtnClose = new QPushButton("Close", this);
    BtnClose->setObjectName("BtnClose");
    buttons->addWidget(BtnSave);
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);
    BtnSave->setDefault(true);

    connect(SbtnOpen, &QToolButton::clicked, this, &TFmSaveRegistersNew::SbtnOpenClick);
    connect(SBtnReference, &QToolButton::clicked, this, &TFmSaveRegistersNew::SBtnReferenceClick);
    connect(BtnSave, &QPushButton::clicked, this, &TFmSaveRegistersNew::BtnSaveClick);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_formatGroup, &QButtonGroup::idClicked, this, [this] { updateControls(); });
    connect(CheckBoxReference, &QCheckBox::toggled, this, [this] { updateControls(); });
    // finished follows accept() and reject() alike, so the choices are kept after Close as well as
    // after a save.
    connect(this, &QDialog::finished, this, [this] { remember(); });
    // The check states above were set before the signals were connected, so the enabled states
    // have to be worked out once here.
    updateControls();
}

int TFmSaveRegistersNew::format() const {
    // checkedId() is -1 when no button is checked; max turns that into 0, which keeps the cast to
    // SaveFormat in BtnSaveClick from receiving a negative value.
    return std::max(m_formatGroup->checkedId(), 0);
}

void TFmSaveRegistersNew::updateControls() {
    // Disabled, not hidden: the dialog keeps its size and its buttons their
    // place whichever format is chosen.
    const bool script = format() != int(SaveFormat::Table);
    // Disabling leaves the check mark as it is, so going to Table and back brings the earlier
    // reference choice back.
    CheckBoxReference->setEnabled(script);
    const bool reference = script && CheckBoxReference->isChecked();
    EdReference->setEnabled(reference);
    SBtnReference->setEnabled(reference);
}

void TFmSaveRegistersNew::remember() {
    s_last.fileName = EdFilename->text();
    s_last.format = format();
    s_last.reference = CheckBoxReference->isChecked();
    s_last.onlyDifference = CheckDiff->isChecked();
}

void TFmSaveRegistersNew::SbtnOpenClick() {
    ChooseOutputName(m_context, texts::kSaveRegistersCaption, EdFilename);
}

void TFmSaveRegistersNew::SBtnReferenceClick() {
    FileChoice c;
    c.title = "Reference";
    c.directory = m_context.state.folder;
    c.fileName = EdReference->text().toStdString();
    c.filter = texts::kReferenceFilter;
    auto f = m_context.prompts.chooseOpenFile(c);
    // A cancelled prompt leaves both the box and the project untouched.
    if (!f)
        return;
    const std::string stored = StoredDefinitionPath(*f, m_context.state.folder);
    EdReference->setText(QString::fromStdString(stored));
    // Choosing the file already in use does not mark the project as changed.
    if (m_context.project.FormatDownloadable != stored) {
        m_context.project.FormatDownloadable = stored;
        m_context.state.projectChanged = true;
    }
}

void TFmSaveRegistersNew::BtnSaveClick() {
    SaveRegistersRequest r;
    r.fileName = EdFilename->text().toStdString();
    r.format = SaveFormat(format());
    r.onlyDifference = CheckDiff->isChecked();
    // The format is tested again because a disabled check box can still be checked: with Table
    // selected and the box ticked, this gives false.
    r.useReference = r.format != SaveFormat::Table && CheckBoxReference->isChecked();
    r.referenceFile = EdReference->text().toStdString();
    const SaveRegistersResult result =
        SaveRegisters(m_table, r, m_context.settings(), m_context.state.folder, LocalSaveTime(),
                      m_context.prompts);
    // A reference typed into the box becomes the project's, as a chosen one
    // does, but only once it has opened: a mistyped name is not kept.
    const bool referenceRead =
        result.outcome == SaveOutcome::Saved || result.outcome == SaveOutcome::CannotOpenFile;
    // CannotOpenFile counts as read because there it is the output file that failed, not the
    // reference.
    if (r.useReference && referenceRead &&
        m_context.project.FormatDownloadable != r.referenceFile) {
        m_context.project.FormatDownloadable = r.referenceFile;
        m_context.state.projectChanged = true;
    }
    // Must come before accept(), whose finished signal makes remember() store the text of this
    // box; the name reported by the save is then the one offered next time.
    if (result.outcome != SaveOutcome::NoTable)
        EdFilename->setText(QString::fromStdString(result.fileName));
    // For the other outcomes the dialog stays open with its entries, so the user can change them
    // and press Save again.
    if (result.outcome == SaveOutcome::Saved || result.outcome == SaveOutcome::CannotOpenReference)
        accept();
}

} // namespace zu
