#include "main/ui/MainStatusBar.h"

#include <QMouseEvent>

namespace zu {

MainStatusBar::MainStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName("StatusBar1");
    setSizeGripEnabled(true);
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The settings panel grows for long port names (pseudo-terminal
        // paths); the others keep their width.
        if (i == 2)
            m_panels[i]->setMinimumWidth(kWidths[i]);
        else
            m_panels[i]->setFixedWidth(kWidths[i]);
        m_panels[i]->setObjectName(QString("StatusPanel%1").arg(i));
        // Double clicks are handled by the bar, by position.
        m_panels[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
        addWidget(m_panels[i]);
    }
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

int MainStatusBar::panelEnd(int panel) const {
    return m_panels[panel]->geometry().right();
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
