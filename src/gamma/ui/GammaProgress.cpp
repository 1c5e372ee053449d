/*
 * Builds the progress dialogs and turns a cancel into a flag and a callback. The dialog does not
 * stop the transfer itself: the running work has to look at the flag, or be told through onCancel.
 * The read dialog also starts its work, from its own event loop.
 */
#include "gamma/ui/GammaProgress.h"

#include "gamma/GammaTexts.h"
#include "gamma/GammaTransfer.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zu::gamma {

GammaProgress::GammaProgress(const char* caption, const char* text, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(text, this));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, kProgressMax);
    ProgressBar1->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    layout->addWidget(ProgressBar1);
    BtnCancel = new QPushButton("Cancel", this);
    layout->addWidget(BtnCancel, 0, Qt::AlignHCenter);
    connect(BtnCancel, &QPushButton::clicked, this, &GammaProgress::reject);
}

void GammaProgress::setPosition(int position) {
    ProgressBar1->setValue(position);
}

void GammaProgress::reset() {
    m_cancelled = false;
    ProgressBar1->setValue(0);
}

// Cancel, Escape and the close box all arrive here. The flag is set first, so that onCancel
// already sees cancelled() as true.
void GammaProgress::reject() {
    m_cancelled = true;
    if (onCancel)
        onCancel();
    QDialog::reject();
}

TFmDownLoad::TFmDownLoad(QWidget* parent)
    : GammaProgress(texts::kDownloadCaption, texts::kDownloadingText, parent) {
    setModal(false);
}

TFmReadGamma::TFmReadGamma(QWidget* parent)
    : GammaProgress(texts::kReadCaption, texts::kReadingText, parent) {
    setModal(true);
}

void TFmReadGamma::showEvent(QShowEvent* e) {
    GammaProgress::showEvent(e);
    if (m_started)
        return;
    m_started = true;
    // After the first paint, from the dialog's own event loop.
    QTimer::singleShot(0, this, [this] {
        if (reading)
            reading();
        m_started = false;
        // After a cancel the dialog is already hidden, and accepting it would replace its rejected
        // result.
        if (isVisible())
            accept();
    });
}

} // namespace zu::gamma
