/*
 * Collects a panel's save choices in a modal dialog, hands them to SavePanelRegisters and, on
 * request, passes the resulting lines to the caller's viewer. Run shows the dialog, copies its
 * options and calls Save, which can also be called without the dialog. Both paths update one
 * file-local record of the last choices, and the constructor fills the next dialog from it.
 */
#include "regtable/ui/TFmSaveRegistersPage.h"

#include "app/AppContext.h"
#include "board/Prompts.h"
#include "project/ProjectState.h"
#include "regtable/RegTableTexts.h"
#include "regtable/ui/SaveDialogParts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zu {

namespace {

struct LastChoices {
    PanelSaveOptions options; // Table, Save to File and View preset
};
// Shared by every instance and kept only in memory, so it starts from the PanelSaveOptions
// defaults at each program start.
LastChoices s_last;

} // namespace

TFmSaveRegistersPage::TFmSaveRegistersPage(AppContext& context, QWidget* parent)
    : QDialog(parent), m_context(context) {
    setObjectName("FmSaveRegistersPage");
    setWindowTitle(texts::kSaveRegistersPageCaption);
    const PanelSaveOptions& last = s_last.options;

    auto* layout = new QVBoxLayout(this);
    const FileRow fileRow = AddFileRow(this, layout, QString::fromStdString(last.fileName));
    LabelFilename = fileRow.label;
    EdFilename = fileRow.edit;
    SbtnOpen = fileRow.browse;

    m_formatGroup = AddFormatGroup(this, layout, RadioFormat, int(last.format));

    CheckBoxComment = new QCheckBox("Include Comment", this);
    CheckBoxComment->setObjectName("CheckBoxComment");
    CheckBoxComment->setChecked(last.includeComment);
    layout->addWidget(CheckBoxComment);
    CheckBoxSaveToFile = new QCheckBox("Save to File", this);
    CheckBoxSaveToFile->setObjectName("CheckBoxSaveToFile");
    CheckBoxSaveToFile->setChecked(last.saveToFile);
    layout->addWidget(CheckBoxSaveToFile);
    CheckBoxView = new QCheckBox("View", this);
    CheckBoxView->setObjectName("CheckBoxView");
    CheckBoxView->setChecked(last.view);
    layout->addWidget(CheckBoxView);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(SbtnOpen, &QToolButton::clicked, this, &TFmSaveRegistersPage::SbtnOpenClick);
    connect(m_formatGroup, &QButtonGroup::idClicked, this, [this] { updateControls(); });
    connect(CheckBoxSaveToFile, &QCheckBox::toggled, this, [this] { updateControls(); });
    // finished is emitted for Cancel as well as OK, so cancelled choices are remembered too. It
    // fires before exec() returns, which lets Save replace the file name afterwards.
    connect(this, &QDialog::finished, this, [this] { s_last.options = options(); });
    // idClicked reports only user clicks, and the boxes were set before their signals were
    // connected, so the initial enabled states must be set here.
    updateControls();
}

void TFmSaveRegistersPage::updateControls() {
    // Disabled, not hidden, so the dialog keeps its size and OK its place.
    CheckBoxComment->setEnabled(m_formatGroup->checkedId() == int(SaveFormat::Downloadable));
    const bool toFile = CheckBoxSaveToFile->isChecked();
    LabelFilename->setEnabled(toFile);
    EdFilename->setEnabled(toFile);
    SbtnOpen->setEnabled(toFile);
}

PanelSaveOptions TFmSaveRegistersPage::options() const {
    PanelSaveOptions o;
    o.fileName = EdFilename->text().toStdString();
    // checkedId() is -1 when no button is checked; max turns that into 0, the first format,
    // instead of an invalid enum value.
    o.format = SaveFormat(std::max(m_formatGroup->checkedId(), 0));
    // A disabled box keeps its check, so this can be true with a format other than Downloadable.
    o.includeComment = CheckBoxComment->isChecked();
    o.saveToFile = CheckBoxSaveToFile->isChecked();
    o.view = CheckBoxView->isChecked();
    return o;
}

void TFmSaveRegistersPage::SbtnOpenClick() {
    ChooseOutputName(m_context, texts::kSaveRegistersPageCaption, EdFilename);
}

bool TFmSaveRegistersPage::Run(AppContext& context, const RegisterValues* table,
                               const std::function<PanelUsedMap()>& usedMap,
                               const ShowText& showText, QWidget* parent) {
    PanelSaveOptions o;
    {
        // The inner scope destroys the dialog before any later message or viewer appears; only the
        // copied options outlive it.
        TFmSaveRegistersPage dialog(context, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        o = dialog.options();
    }
    if (!table) {
        context.prompts.message(texts::kTryAfterOpen);
        return false;
    }
    // An empty usedMap callback yields a default-constructed map.
    return Save(context, table, usedMap ? usedMap() : PanelUsedMap(), o, showText);
}

bool TFmSaveRegistersPage::Save(AppContext& context, const RegisterValues* table,
                                const PanelUsedMap& map, const PanelSaveOptions& options,
                                const ShowText& showText) {
    const PanelSaveResult r =
        SavePanelRegisters(table, map, options, context.settings(), context.state.folder,
                           LocalSaveTime(), context.prompts);
    // Runs before the result check, so the name is remembered even when the save fails.
    if (options.saveToFile)
        s_last.options.fileName = r.fileName; // ".txt" shows in the box next time
    if (!r.ok)
        return false;
    // A missing viewer is skipped and the save still counts as successful.
    if (options.view && showText)
        showText(r.viewLines);
    return true;
}

} // namespace zu
