#pragma once
#include <functional>
#include <string>
// "SPI Direct Test": one raw SPI flash command through the dongle, the bytes
// that come back shown in the read boxes. Opened modally by the SPI Direct
// tab's "Test" button, so the link is in SPI mode while it is open.
//
// UI thread only.
#include <QDialog>

#include <array>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zu {

class FlashProgrammer;

class TFmSPITest : public QDialog {
    Q_OBJECT
  public:
    // newAction runs before every Execute (the tab clears its cancel flag
    // there); say shows why an Execute got no answer.
    TFmSPITest(FlashProgrammer& spi, QWidget* parent = nullptr,
               std::function<void()> newAction = {},
               std::function<void(const std::string&)> say = {});

    // Handlers, public so that tests drive them.
    void FormShow();
    void RadioGroupCommandClick();
    void UpDownWriteLenClick(bool up);
    void UpDownReadLenClick(bool up);
    void BtnExecuteClick();

    std::array<QLineEdit*, 8> EdWrite{};
    std::array<QLineEdit*, 8> EdRead{};
    QLineEdit* EdWriteLen = nullptr;
    QLineEdit* EdReadLen = nullptr;
    QToolButton* UpDownWriteLenUp = nullptr;
    QToolButton* UpDownWriteLenDown = nullptr;
    QToolButton* UpDownReadLenUp = nullptr;
    QToolButton* UpDownReadLenDown = nullptr;
    std::array<QLineEdit*, 3> EdAddress{};
    QButtonGroup* RadioGroupCommand = nullptr;
    QPushButton* BtnExecute = nullptr;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void showBoxes(std::array<QLineEdit*, 8>& row, int n);
    FlashProgrammer& m_spi;
    std::function<void()> m_newAction;
    std::function<void(const std::string&)> m_say;
};

} // namespace zu
