#pragma once
// The two progress windows of the gamma transfer: `TFmDownLoad` (the write,
// shown non-modally while the write thread runs) and `TFmReadGamma` (the
// read, shown modally; the reading runs once, when it is first painted).
// Both count 0 to 768 and have "Cancel". UI thread only.
#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zu::gamma {

class GammaProgress : public QDialog {
    Q_OBJECT
  public:
    GammaProgress(const char* caption, const char* text, QWidget* parent);
    void setPosition(int position);
    bool cancelled() const { return m_cancelled; }
    void reset();

    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* BtnCancel = nullptr;
    // Runs when Cancel is pressed (or the window is closed by its close box).
    std::function<void()> onCancel;

  public slots:
    void reject() override;

  private:
    bool m_cancelled = false;
};

class TFmDownLoad : public GammaProgress {
    Q_OBJECT
  public:
    explicit TFmDownLoad(QWidget* parent);
};

class TFmReadGamma : public GammaProgress {
    Q_OBJECT
  public:
    explicit TFmReadGamma(QWidget* parent);
    // The reading; runs once per exec(), after the window is first painted.
    std::function<void()> reading;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    bool m_started = false;
};

} // namespace zu::gamma
