#include "panels/ui/TFmViewRegisters.h"

#include "panels/PanelTexts.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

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
}

void TFmViewRegisters::setLines(const std::vector<std::string>& lines) {
    QString text;
    int longest = 0;
    const QFontMetrics fm(Memo1->font());
    for (const std::string& l : lines) {
        const QString line = QString::fromStdString(l);
        longest = std::max(longest, fm.horizontalAdvance(line));
        text += line;
        text += '\n';
    }
    Memo1->setPlainText(text);
    fitText(longest);
}

void TFmViewRegisters::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The memo took its text while hidden, when it counts every line as a
    // screen of its own, and so shows both scroll bars, each leaving too
    // little room for the other to go. Count again with the whole area, then
    // let the bars come back only where the text needs them.
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QResizeEvent resized(Memo1->size(), Memo1->size());
    QCoreApplication::sendEvent(Memo1, &resized);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TFmViewRegisters::fitText(int longest) {
    // As large as the text in the memo's font, with a character and a line
    // to spare; no larger than most of the screen, where the memo scrolls.
    // A short list so opens small and whole, and a bit map of many pages
    // stays on the screen.
    const QFontMetrics fm(Memo1->font());
    const int edge = 2 * (Memo1->frameWidth() + qRound(Memo1->document()->documentMargin()));
    int width = longest + fm.averageCharWidth() + Memo1->cursorWidth() + edge;
    // The height the memo lays its lines out in; each line ends in a line
    // break, as in a memo, so an empty line follows them and is the spare.
    qreal textHeight = 0;
    const QAbstractTextDocumentLayout* lines = Memo1->document()->documentLayout();
    for (QTextBlock b = Memo1->document()->begin(); b.isValid(); b = b.next())
        textHeight += lines->blockBoundingRect(b).height();
    int height = qCeil(textHeight) + 1 + edge;
    width = std::max(width, fm.averageCharWidth() * 40 + edge);
    QRect room(0, 0, 1024, 768);
    const QScreen* screen =
        parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen)
        room = screen->availableGeometry();
    // The window's frame and title take some of the screen too.
    const int maxWidth = room.width() * 9 / 10;
    const int maxHeight = room.height() * 9 / 10 - fm.lineSpacing() * 2;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Memo1);
    if (width > maxWidth)
        height += bar;
    if (height > maxHeight)
        width += bar;
    resize(std::min(width, maxWidth), std::min(height, maxHeight));
}

} // namespace zu
