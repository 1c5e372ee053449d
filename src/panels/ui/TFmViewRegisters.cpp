#include "panels/ui/TFmViewRegisters.h"

#include "panels/PanelTexts.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace zu {

TFmViewRegisters::TFmViewRegisters(QWidget* parent) : QDialog(parent) {
    setObjectName("FmViewRegisters");
    setWindowTitle(panels::kRegistersCaption);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont f("Courier New");
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(9);
    Memo1->setFont(f);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
    // Room for a bit map row: 4 + 16 groups of 9 characters.
    const int width = Memo1->fontMetrics().horizontalAdvance(QString(4 + 16 * 9 + 2, 'M'));
    resize(std::min(width + 40, 1400), 520);
}

void TFmViewRegisters::setLines(const std::vector<std::string>& lines) {
    QString text;
    for (const std::string& l : lines) {
        text += QString::fromStdString(l);
        text += '\n';
    }
    Memo1->setPlainText(text);
}

} // namespace zu
