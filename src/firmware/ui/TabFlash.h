#pragma once
// The "SPI Direct" and "QM70xx MCU-ISP" tabs of the Firmware Upload window:
// the SPI flash programmed through the dongle's SPI mode or through the
// chip's ISP monitor, with the merged image of the Hex & Binary Merge window.
// One class for both: the controls are twins, only their names, the ISP
// tab's "Reboot after Done" and the SPI tab's "Test" differ. The flows are
// FlashProgrammer's (src/firmware/FlashFlow.h).
//
// UI thread only. A flow runs on the UI thread and lets events run in its
// waits, so Cancel, the timers and closing the window stay live; Cancel and
// closing set the cancel flag, which the flow checks at every wait.
#include "firmware/FlashFlow.h"
#include "firmware/ui/FirmwareTab.h"

#include <memory>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace zu {

class TFmSPITest;

class TabFlash : public FirmwareTab {
    Q_OBJECT
  public:
    TabFlash(TFmXmodem& window, FlashPath path);
    ~TabFlash() override;

    FlashPath path() const { return m_path; }

    // TabSheetSPIEnter (into SPI mode) or TabSheetISPEnter (out of it).
    void enter() override;
    // FormShow runs the enter action of "SPI Direct" but not of the ISP tab.
    bool enterOnShow() const override { return m_path == FlashPath::Spi; }
    void resetProgress() override;
    bool busy() const override { return m_running; }
    void stop() override;
    // FormClose with SPI Direct active: the dongle's port line, errors ignored.
    void closingActive() override;
    void clearImageName() override;
    void fillImageName(const QString& text) override;

    // Handlers, public so that tests drive them.
    void BtnFindClick();
    void RadioGroupEraseClick();
    void BtnEraseClick();
    void BBtnAutoClick();
    void CancelClick(); // BitBtn2 / BitBtn3
    void BtnSPITestClick();

    // What the controls say.
    FlashOptions options() const;

    QLineEdit* EdFilename = nullptr; // EdFilenameSPI, EdFilenameISP
    QPushButton* BtnFind = nullptr;
    QCheckBox* CheckBoxIgnoreID = nullptr;
    QCheckBox* CheckBoxSkipVerify = nullptr;
    QCheckBox* CheckBoxChangedOnly = nullptr; // "Program changed sectors only"
    QCheckBox* CheckBoxReboot = nullptr;      // ISP only
    QGroupBox* RadioGroupErase = nullptr;
    QButtonGroup* EraseButtons = nullptr; // 0 Full Chip, 1 Block, 2 Sector, 3 No
    QGroupBox* RadioGroupBlock = nullptr;
    QButtonGroup* BlockButtons = nullptr; // 0 "32K", 1 "64K"
    QGroupBox* RadioGroupSector = nullptr;
    QButtonGroup* SectorButtons = nullptr; // 0 "4K", 1 "32K"
    QProgressBar* ProgressBar = nullptr;
    QLabel* LabelPercent = nullptr;
    QPushButton* BtnErase = nullptr; // "Chip Erase"
    QPushButton* BBtnAuto = nullptr;
    QPushButton* BtnCancel = nullptr;  // BitBtn2, BitBtn3
    QPushButton* BtnSPITest = nullptr; // SPI only

    // The last run's result (for tests and the status line).
    const FlashResult& lastResult() const { return m_last; }
    FlashProgrammer& programmer() { return *m_programmer; }
    // The SPI Direct Test window of this tab, made on first use.
    TFmSPITest* spiTestWindow();

  signals:
    void runEnded();

  private:
    void build();
    QString objectName(const char* spi, const char* isp) const;
    void runGuarded(const std::function<void()>& run);

    // What the flows show, in this tab, the window and the terminal.
    class View;

    FlashPath m_path;
    std::unique_ptr<MonitorLink> m_link;
    std::unique_ptr<View> m_view;
    std::unique_ptr<FlashProgrammer> m_programmer;
    TFmSPITest* m_test = nullptr;
    bool m_cancel = false;
    bool m_running = false;
    FlashResult m_last;
};

} // namespace zu
