#pragma once
// The "Winbond MCU" tab of the Firmware Upload window: replaces the board
// microcontroller's firmware through its boot loader, with the merged image
// of the Hex & Binary Merge window, on the upload thread TFirmwareXmodem.
//
// UI thread only. The thread reads two main-window flags on every step
// (transfer mode, port owned by transfer); Cancel clears them and closes the
// window, and closing waits for the thread within a bounded time.
#include "firmware/ui/FirmwareTab.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace zu {

class TFirmwareXmodem;

class TabWinbond : public FirmwareTab {
    Q_OBJECT
  public:
    explicit TabWinbond(TFmXmodem& window);
    ~TabWinbond() override;

    void enter() override; // TabSheetWinbondEnter
    void resetProgress() override;
    bool busy() const override { return m_thread != nullptr; }
    void stop() override;
    void clearImageName() override;
    void fillImageName(const QString& text) override;

    // Handlers, public so that tests drive them.
    void BtnFindClick();
    void BtnStartClick();
    void BtnCancelClick();

    // The longest the window waits for the thread when it closes. Every wait
    // in the thread ends within about 100 ms of a stop, a port write within
    // its own time-out.
    static constexpr int kStopWaitMs = 5000;

    QLineEdit* EdFilename = nullptr;
    QPushButton* BtnFind = nullptr;
    QCheckBox* CheckBoxSendInitialCommand = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* LabelPercent = nullptr;
    QPushButton* BtnStart = nullptr;
    QPushButton* BtnCancel = nullptr;

  signals:
    // An upload ended, whichever way (for tests).
    void uploadEnded();

  private:
    void build();
    void onProgress(int percent, qint64 bytes, const QString& message);
    void onEnded();
    void setRunning(bool running);
    std::string portName() const;

    TFirmwareXmodem* m_thread = nullptr;
};

} // namespace zu
