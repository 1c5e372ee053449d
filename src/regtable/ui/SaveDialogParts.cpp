/*
 * Builds the controls for a file name and an output format, and runs the dialog that picks the
 * name. The widgets get Qt parents, which delete them; the returned pointers only give access.
 */
#include "regtable/ui/SaveDialogParts.h"

#include "app/AppContext.h"
#include "board/Prompts.h"
#include "project/ProjectState.h"
#include "regtable/RegTableTexts.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

namespace zu {

FileRow AddFileRow(QWidget* owner, QBoxLayout* layout, const QString& fileName) {
    FileRow row;
    auto* rowLayout = new QHBoxLayout;
    row.label = new QLabel("Filename", owner);
    rowLayout->addWidget(row.label);
    row.edit = new QLineEdit(fileName, owner);
    row.edit->setObjectName("EdFilename");
    row.edit->setMinimumWidth(260);
    // The stretch of 1 gives the edit the spare width; label and button keep theirs.
    rowLayout->addWidget(row.edit, 1);
    row.browse = new QToolButton(owner);
    row.browse->setObjectName("SbtnOpen");
    row.browse->setText("...");
    rowLayout->addWidget(row.browse);
    layout->addLayout(rowLayout);
    return row;
}

void ChooseOutputName(AppContext& context, const char* caption, QLineEdit* edit) {
    FileChoice c;
    c.title = caption;
    c.directory = context.state.folder;
    c.fileName = edit->text().toStdString();
    c.filter = texts::kOutputFilter;
    c.filterIndex = 1; // "All Files"
    // Without a choice the edit keeps its text.
    if (auto f = context.prompts.chooseSaveFile(c))
        edit->setText(QString::fromStdString(*f));
}

QButtonGroup* AddFormatGroup(QWidget* owner, QBoxLayout* layout, QRadioButton* (&radios)[3],
                             int checkedId) {
    auto* formatBox = new QGroupBox("Format", owner);
    formatBox->setObjectName("RadioGroupFormat");
    auto* formatLayout = new QHBoxLayout(formatBox);
    auto* group = new QButtonGroup(owner);
    const char* names[3] = {"Table", "Downloadable", "Firmware"};
    for (int i = 0; i < 3; ++i) {
        radios[i] = new QRadioButton(names[i], formatBox);
        // The button id equals the index in radios, so the group's checkedId() can be read as the
        // format number.
        group->addButton(radios[i], i);
        formatLayout->addWidget(radios[i]);
    }
    // checkedId indexes the array directly, so it must be 0, 1 or 2.
    radios[checkedId]->setChecked(true);
    layout->addWidget(formatBox);
    return group;
}

} // namespace zu
