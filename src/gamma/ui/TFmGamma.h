#pragma once
// The gamma editor window: the curve model (src/gamma/GammaModel.h) with its
// graph, grid, equation and drawing controls, the bitmap preview, and the
// transfer of the tables to and from the chip and to files.
//
// Created once by the main window and shown non-modally from its "Gamma"
// button (never in Simulation Mode); each ShowGamma() resets it. While a
// transfer runs (the model's busy flag) every command is ignored and the
// window refuses to close. UI thread only; the write thread TSendText1 talks
// to it by queued signals.
#include "gamma/GammaChip.h"
#include "gamma/GammaModel.h"

#include <QImage>
#include <QMainWindow>

#include <atomic>
#include <optional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollBar;
class QTableWidget;
class QToolButton;

namespace zu {
struct AppContext;
}

namespace zu::gamma {

class GammaGraph;
class TFmDownLoad;
class TFmReadGamma;
class TSendText1;

class TFmGamma : public QMainWindow {
    Q_OBJECT
  public:
    explicit TFmGamma(AppContext& context, QWidget* parent = nullptr);
    ~TFmGamma() override;

    GammaModel& model() { return m_model; }
    const ChipParams& chip() const { return m_chip; }

    // The main window's "Gamma" button: chip from the project, enable state
    // from the chip, reset, show.
    void ShowGamma();

    // Handlers, public so that tests drive them.
    void ComboChipSelectionChange(int index);
    void RadioGroup1Click(int mode); // 0 "8bit", 1 "10bit"
    void GammaEnableClick();
    void SpdBtnDownLoadToChipClick();
    void SBtnReadFromQM70Click();
    void SpdBtnMakeWriteCodeClick();
    void SBtnSaveClick();
    void SBtnLoadClick();
    void LoadCalClick();
    void ResetClick();
    void Redrawall();
    void WriteStringGridAll();
    void LoadImageClick();
    void ActionImageClick();
    bool loadImage(const QString& path); // for tests
    void ScrollBar1Change(int position);
    void RadioGroup3Click(int choice);   // equation colour
    void RGColorSelectClick(int choice); // drawing colour
    void RgControlModeClick(int mode);   // 0 equation, 1 manual
    void SplitterCheckClick(int which);

    bool transferRunning() const { return m_thread != nullptr; }
    std::string statusText() const;

    // Controls, for tests.
    QComboBox* ComboChipSelection = nullptr;
    QRadioButton* Radio8 = nullptr;
    QRadioButton* Radio10 = nullptr;
    QCheckBox* GammaEnable = nullptr;
    QToolButton* SpdBtnDownLoadToChip = nullptr;
    QToolButton* SBtnReadFromQM70 = nullptr;
    QToolButton* SpdBtnMakeWriteCode = nullptr;
    QToolButton* SBtnSave = nullptr;
    QToolButton* SBtnLoad = nullptr;
    QToolButton* SBtnLoadTxt = nullptr;
    QToolButton* SBtnLoadCal = nullptr;
    GammaGraph* Image1 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QButtonGroup* RGColorSelect = nullptr;
    QButtonGroup* RgControlMode = nullptr;
    QButtonGroup* RadioGroup3 = nullptr;
    QCheckBox* CheckX0 = nullptr;
    QCheckBox* CheckX1 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QTableWidget* StringGrid1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Image3 = nullptr;
    TFmDownLoad* FmDownLoad = nullptr;
    TFmReadGamma* FmReadGamma = nullptr;

  signals:
    // A write ended (finished, cancelled or failed); for tests.
    void transferEnded();

  protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void buildUi();
    QWidget* buildControls();
    void setChip(int index);
    void setBitMode(bool tenBit);
    void readEnableState();
    void status(const std::string& text);
    void refreshGraph();
    void refreshLabels();
    void writeEnded();
    bool gridKeyPress(int row, int column, QKeyEvent* e);
    void gridCommit(int row, int column, const QString& text);
    std::optional<std::string> chooseInput(const std::string& title, const std::string& filter);
    bool saveText(const std::string& title, const std::string& ext, const std::string& text);
    bool ensurePort();
    std::string portName() const;

    AppContext& m_ctx;
    GammaModel m_model;
    ChipParams m_chip;
    bool m_chipChosen = false;
    std::atomic<bool> m_cancel{false};
    TSendText1* m_thread = nullptr;
    QLabel* m_status = nullptr;
    QImage m_bitmap;
    bool m_filling = false;
    // The cell being typed into; the first digit in another cell replaces its text.
    int m_typingRow = -1, m_typingColumn = -1;
};

} // namespace zu::gamma
