#pragma once
// "Send Text File": sends a script to the board line by line, steps through
// it, or in Simulation Mode fills the simulation register image. A thin
// window over SendTextEngine (src/script/SendText.h), which holds the logic.
//
// Created once at start-up and kept; opened modally with exec() from the
// main window's "Send Text File" button and "Send &Text File" menu item (F10)
// and from the register table window's "Send Text File" button. The last
// chosen script name is kept for the program run.
//
// UI thread only. The handlers may be called while a run is in progress
// (the engine lets events run while it waits); the engine refuses what may
// not run then.
#include "script/SendText.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;
class QWidget;

namespace zu {

struct AppContext;

class TFmSendText : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRepeatDelayMs = 600; // first auto-repeat of Write Line
    static constexpr int kRepeatMs = 100;      // then every 100 ms while held

    TFmSendText(AppContext& context, QWidget* parent = nullptr);

    SendTextEngine& engine() { return m_engine; }

    // Handlers, public so that tests and the main window can drive them.
    void SBtnOpenClick();
    void BtnSendClick();
    void BtnCancelClick();
    void BtnWriteLineClick();
    void BtnSkipLineClick();
    void BtnWriteAllClick();
    void Timer1Timer();

    // Controls, for tests.
    QLineEdit* EdFilename = nullptr;
    QToolButton* SBtnOpen = nullptr;
    QCheckBox* CheckBoxCutComment = nullptr;
    QCheckBox* CheckBoxEchoOff = nullptr;
    QCheckBox* CheckBoxIgnoreReturn = nullptr;
    QCheckBox* CheckBoxLineBreak = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QWidget* PanelStep = nullptr;
    QLineEdit* EdLine = nullptr;
    QPushButton* BtnWriteLine = nullptr;
    QPushButton* BtnSkipLine = nullptr;
    QPushButton* BtnWriteAll = nullptr;
    QPushButton* BtnSend = nullptr;
    QPushButton* BtnCancel = nullptr;
    QLabel* StatusSize = nullptr;
    QLabel* StatusSending = nullptr;
    QTimer* Timer1 = nullptr;
    bool m_tickWaiting = false; // a Timer1 tick waits for a watch's exchange

public slots:
    // ESC, the close box and Cancel all come here.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void handle(SendTextOutcome outcome);
    void setSteppingButtons(bool enabled);
    void syncOptions();
    void showProgress(std::int64_t position, std::int64_t size);

    AppContext& m_ctx;
    SendTextEngine m_engine;
    std::string m_lastScript;
};

} // namespace zu
