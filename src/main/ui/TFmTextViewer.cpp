/*
 * Builds a modal dialog with an unwrapped monospaced text pane above a row that holds a Cancel
 * button. Callers append lines to the pane and can hide the button row. The pane's events pass
 * through the dialog's event filter first, which is where Ctrl+A is handled.
 */
#include "main/ui/TFmTextViewer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zu {

TFmTextViewer::TFmTextViewer(QWidget* parent) : QDialog(parent) {
    setObjectName("TFmTextViewer");
    setWindowTitle("Text Viewer");
    setModal(true);
    resize(640, 480);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    QFont font("Courier New");
    font.setStyleHint(QFont::Monospace);
    // A size in pixels does not vary with the screen's logical DPI; at 96 DPI, 12 * 96 / 72 = 16.
    font.setPixelSize(16); // Courier New 12 pt
    Memo1->setFont(font);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setUndoRedoEnabled(false);
    Memo1->installEventFilter(this);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    auto* cancel = new QPushButton("Cancel", Panel1);
    cancel->setObjectName("BtnCancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->addStretch();
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
    layout->addWidget(Panel1);
}

void TFmTextViewer::clear() { Memo1->clear(); }

// The first line fills the empty document's one paragraph, so no blank line appears above it.
void TFmTextViewer::addLine(const QString& line) { Memo1->appendPlainText(line); }

void TFmTextViewer::setButtonPanelVisible(bool visible) { Panel1->setVisible(visible); }

bool TFmTextViewer::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+A selects the whole text, also after scrolling.
    if (watched == Memo1 && event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl must still be down when A is released; if Ctrl goes up first, the event passes to
        // the base class.
        if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier)) {
            Memo1->selectAll();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zu
