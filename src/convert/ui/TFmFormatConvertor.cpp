/*
 * Lets the user convert register files between a text script and C pairs, or turn a Table dump
 * into a script, with one dialog serving both modes. The mode decides the labels, which directions
 * are offered and which remembered pair of file names fills the two boxes. A click on a convert
 * button picks the direction, resolves both names against the project folder, asks before
 * replacing an existing output and hands the paths to ConvertFile. The outcome goes to a message
 * box on failure or to the terminal on success, after which a visible dialog closes.
 */
#include "convert/ui/TFmFormatConvertor.h"

#include "app/AppContext.h"
#include "board/Prompts.h"
#include "board/TerminalModel.h"
#include "convert/ConvertTexts.h"
#include "project/ProjectPaths.h"
#include "project/ProjectState.h"
#include "project/ProjectTexts.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zu {

// Both boxes name an input in one direction and an output in the other, so
// their file dialogs accept new names as well as existing files.
TFmFormatConvertor::TFmFormatConvertor(AppContext& context, QWidget* parent)
    : QDialog(parent), m_ctx(context) {
    setObjectName("FmFormatConvertor");
    // The boxes must exist before setMode, which reads them first. m_mode is set ahead of that
    // call because setMode uses the old mode as an index into m_names.
    build();
    m_mode = ConvertorMode::TextAndC;
    setMode(ConvertorMode::TextAndC);
}

void TFmFormatConvertor::build() {
    setWindowTitle(texts::kConvertorCaption);
    // Both labels stay blank here; setMode gives them their text. The dialog is the Qt parent of
    // these widgets and deletes them with itself.
    LabelDown = new QLabel(this);
    LabelFirmware = new QLabel(this);
    EdDown = new QLineEdit(this);
    EdDown->setObjectName("EdDown");
    EdFirmware = new QLineEdit(this);
    EdFirmware->setObjectName("EdFirmware");
    LabelDown->setBuddy(EdDown);
    LabelFirmware->setBuddy(EdFirmware);
    BtnOpenDown = new QPushButton("...", this);
    BtnOpenDown->setObjectName("BtnOpenDown");
    BtnOpenFirmware = new QPushButton("...", this);
    BtnOpenFirmware->setObjectName("BtnOpenFirmware");
    for (QPushButton* b : {BtnOpenDown, BtnOpenFirmware}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in a name box
        // could open a file dialog or start a conversion. The two convert buttons below are
        // switched off for the same reason.
        b->setAutoDefault(false);
        b->setFixedWidth(32);
    }
    BtnToC = new QPushButton(texts::kConvertTextToC, this);
    BtnToC->setObjectName("BtnToC");
    BtnToC->setToolTip(texts::kConvertTextToC);
    BtnToText = new QPushButton(texts::kConvertCToText, this);
    BtnToText->setObjectName("BtnToText");
    BtnToText->setToolTip(texts::kConvertCToText);
    BtnToC->setAutoDefault(false);
    BtnToText->setAutoDefault(false);

    // The grid and the button row start without a parent; top takes ownership of them through
    // addLayout.
    auto* grid = new QGridLayout;
    grid->addWidget(LabelDown, 0, 0, 1, 2);
    grid->addWidget(EdDown, 1, 0);
    grid->addWidget(BtnOpenDown, 1, 1);
    grid->addWidget(LabelFirmware, 2, 0, 1, 2);
    grid->addWidget(EdFirmware, 3, 0);
    grid->addWidget(BtnOpenFirmware, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnToC);
    buttons->addWidget(BtnToText);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addSpacing(8);
    top->addLayout(buttons);
    setMinimumWidth(460);

    connect(BtnOpenDown, &QPushButton::clicked, this, [this] { BtnOpenDownClick(); });
    connect(BtnOpenFirmware, &QPushButton::clicked, this, [this] { BtnOpenFirmwareClick(); });
    connect(BtnToC, &QPushButton::clicked, this, [this] { BtnToCClick(); });
    connect(BtnToText, &QPushButton::clicked, this, [this] { BtnToTextClick(); });
}

// Stores the boxes under the old mode before loading those of the new one, so each mode keeps its
// own names. The second index is 0 for EdDown and 1 for EdFirmware. Calling it with the current
// mode writes and reads the same slots, leaving the names unchanged.
void TFmFormatConvertor::setMode(ConvertorMode mode) {
    m_names[int(m_mode)][0] = EdDown->text();
    m_names[int(m_mode)][1] = EdFirmware->text();
    m_mode = mode;
    EdDown->setText(m_names[int(mode)][0]);
    EdFirmware->setText(m_names[int(mode)][1]);
    const bool table = mode == ConvertorMode::Table;
    LabelDown->setText(table ? texts::kTableFileName : texts::kTextFormatFileName);
    LabelFirmware->setText(table ? texts::kDownloadableFileName : texts::kCFormatFileName);
    const char* toC = table ? texts::kConvertTableToText : texts::kConvertTextToC;
    BtnToC->setText(toC);
    BtnToC->setToolTip(toC);
    // A table converts in one direction only, through BtnToC.
    BtnToText->setEnabled(!table);
}

int TFmFormatConvertor::execFor(ConvertorMode mode) {
    setMode(mode);
    return exec();
}

std::string TFmFormatConvertor::resolve(const QString& name) const {
    return ResolveAgainst(m_ctx.state.folder, name.trimmed().toStdString());
}

// An output name for edit: a save dialog in the folder of its current name
// (the project folder when it names none), proposing that name.
void TFmFormatConvertor::chooseOutput(QLineEdit* edit, const char* title, int filterIndex) {
    FileChoice choice;
    choice.title = title;
    choice.filter = texts::kConvertFilter;
    // Counts from 0 in kConvertFilter: 0 is the text filter, 1 the C filter.
    choice.filterIndex = filterIndex;
    choice.directory = FolderOf(resolve(edit->text()));
    if (choice.directory.empty())
        choice.directory = m_ctx.state.folder;
    choice.fileName = FileNameOf(edit->text().toStdString());
    // A cancelled dialog gives no file, and the box keeps its name.
    if (const auto file = m_ctx.prompts.chooseSaveFile(choice))
        edit->setText(QString::fromStdString(*file));
}

void TFmFormatConvertor::BtnOpenDownClick() {
    chooseOutput(EdDown, texts::kEnterDownloadableFilename, 0);
}

void TFmFormatConvertor::BtnOpenFirmwareClick() {
    // The C filter first when converting to C, else the text filter.
    chooseOutput(EdFirmware, texts::kEnterFirmwareFilename,
                 m_mode == ConvertorMode::TextAndC ? 1 : 0);
}

bool TFmFormatConvertor::mayWrite(const QString& out) {
    const std::string path = resolve(out);
    // No question is needed for a new file. An empty name also passes, so that the conversion
    // itself deals with it.
    if (out.trimmed().isEmpty() || !QFileInfo::exists(QString::fromStdString(path)))
        return true;
    return m_ctx.prompts.question(std::string(kOverwriteQuestion), FileExistsCaption(path),
                                  Buttons::YesNo) == Answer::Yes;
}

void TFmFormatConvertor::convert(ConvertKind kind, const QString& in, const QString& out) {
    // A declined overwrite is no conversion: the window stays for another
    // name. An input that cannot be read is reported by the conversion, and
    // leaves the output alone, without the question first.
    if (QFileInfo(QString::fromStdString(resolve(in))).isFile() && !mayWrite(out))
        return;
    // ConvertFile reads the whole input before it writes, so both boxes may name the same file.
    const ConvertResult r = ConvertFile(kind, resolve(in), resolve(out));
    if (r != ConvertResult::Ok) {
        m_ctx.prompts.message(ConvertMessage(kind, r));
    } else {
        m_ctx.terminal.appendLine(texts::ConvertedLine(resolve(in), resolve(out)));
        // appendLine changes only the model; the pane has to be told to show it.
        m_ctx.renderTerminal();
    }
    // Closes after any conversion, successful or not.
    if (isVisible())
        accept();
}

void TFmFormatConvertor::BtnToCClick() {
    if (m_mode == ConvertorMode::Table)
        convert(ConvertKind::TableToText, EdDown->text(), EdFirmware->text());
    else
        convert(ConvertKind::TextToC, EdDown->text(), EdFirmware->text());
}

void TFmFormatConvertor::BtnToTextClick() {
    // Holds even if the slot is called while the button is disabled.
    if (m_mode != ConvertorMode::TextAndC)
        return;
    // The reverse direction: the lower box is the input and the upper one the output.
    convert(ConvertKind::CToText, EdFirmware->text(), EdDown->text());
}

} // namespace zu
