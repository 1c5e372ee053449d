#pragma once
// Controls both register save dialogs build the same way: the file name row
// with its "..." button, and the Table / Downloadable / Firmware choice.
#include <QString>

class QBoxLayout;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
class QWidget;

namespace zu {

struct AppContext;

struct FileRow {
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;     // "EdFilename"
    QToolButton* browse = nullptr; // "SbtnOpen"
};

// "Filename", the name edit and the "..." button, added to layout.
FileRow AddFileRow(QWidget* owner, QBoxLayout* layout, const QString& fileName);

// The file row's "..." button: a save dialog titled caption in the project
// folder, proposing the edit's name, with the output filter and its "All
// Files" preselected. A chosen name replaces the edit's text.
void ChooseOutputName(AppContext& context, const char* caption, QLineEdit* edit);

// The "Format" group box with its three radio buttons (ids 0..2, the
// SaveFormat order) added to layout; checkedId is checked.
QButtonGroup* AddFormatGroup(QWidget* owner, QBoxLayout* layout, QRadioButton* (&radios)[3],
                             int checkedId);

} // namespace zu
