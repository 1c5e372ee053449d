#include "main/ui/MainStatusBar.h"

#include <QEvent>
#include <QMouseEvent>

#include <algorithm>

namespace zu {

MainStatusBar::MainStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName("StatusBar1");
    setSizeGripEnabled(true);
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_panels[i]->setObjectName(QString("StatusPanel%1").arg(i));
        // Double clicks are handled by the bar, by position.
        m_panels[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
        addWidget(m_panels[i]);
        fitPanel(i);
    }
    m_portNote = new QLabel(this);
    m_portNote->setObjectName("StatusPortNote");
    m_portNote->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A long message never makes the window wider: what does not fit is
    // shortened in its middle, so the port at its start and the reason at
    // its end stay in sight; the tool tip holds it whole.
    m_portNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_portNote->installEventFilter(this);
    addWidget(m_portNote, 1);
}

bool MainStatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_portNote &&
        (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        showPortNote();
    return QStatusBar::eventFilter(watched, event);
}

void MainStatusBar::showPortNote() {
    const int room = m_portNote->contentsRect().width() - 2 * m_portNote->margin();
    const QString shown =
        m_portNote->fontMetrics().elidedText(m_portNoteText, Qt::ElideMiddle, std::max(room, 0));
    if (m_portNote->text() != shown)
        m_portNote->setText(shown);
}

void MainStatusBar::setPanelText(int panel, const QString& text) {
    if (panel >= 0 && panel < 4) {
        m_panels[panel]->setText(text);
        m_panels[panel]->setToolTip(text);
    }
}

QString MainStatusBar::panelText(int panel) const {
    return panel >= 0 && panel < 4 ? m_panels[panel]->text() : QString();
}

void MainStatusBar::setPanelTexts(int panel, const QStringList& texts) {
    if (panel < 0 || panel >= 4)
        return;
    m_texts[panel] = texts;
    fitPanel(panel);
}

void MainStatusBar::setPortNote(const QString& text) {
    m_portNoteText = text;
    m_portNote->setToolTip(text);
    showPortNote();
}

QString MainStatusBar::portNote() const {
    return m_portNoteText;
}

void MainStatusBar::fitPanel(int panel) {
    QLabel* label = m_panels[panel];
    const QFontMetrics fm(label->font());
    int text = 0;
    for (const QString& t : m_texts[panel])
        text = std::max(text, fm.horizontalAdvance(t));
    // The frame on both sides and a little air, as the panels had.
    const int width =
        std::max(kWidths[panel], text + 2 * label->frameWidth() + 2 * label->margin() + 8);
    // The settings panel grows for long port names (pseudo-terminal paths);
    // the others keep their width.
    if (panel == 2) {
        label->setMinimumWidth(width);
    } else {
        label->setFixedWidth(width);
    }
}

int MainStatusBar::panelEnd(int panel) const {
    return m_panels[panel]->geometry().right();
}

void MainStatusBar::changeEvent(QEvent* event) {
    QStatusBar::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        for (int i = 0; i < 4; ++i)
            fitPanel(i);
    }
}

void MainStatusBar::mousePressEvent(QMouseEvent* event) {
    m_pressX = event->position().toPoint().x();
    QStatusBar::mousePressEvent(event);
}

void MainStatusBar::mouseDoubleClickEvent(QMouseEvent* event) {
    emit panelDoubleClicked(m_pressX);
    event->accept();
}

} // namespace zu
