#pragma once
// "Xmodem Receive": takes a file from the board by XMODEM (the receiver of
// src/firmware/Xmodem.h) and saves it. Start sends the start command, turns
// transfer mode on for the run and keeps the port from every other sender;
// the loop runs on the UI thread and lets events run between steps, so the
// receive path, Timer1 and Cancel keep working.
//
// Every run ends: at the board's EOT, a CAN, an error, a lost port, no sender
// after 60 s of start requests (the seconds and requests are shown while it
// waits), or Cancel. Only a run that ended with an
// acknowledged EOT writes the file (every received block, padding included,
// through a temporary file), and what happened is said in the status line,
// failures also in a message box naming the port.
//
// UI thread only. Created once by the main window; shown modally from
// Transfer > "File Receive (Xmodem)".
#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace zu {

struct AppContext;
class XmodemReceiver;

class TFmXmodemReceive : public QDialog {
    Q_OBJECT
  public:
    explicit TFmXmodemReceive(AppContext& context, QWidget* parent = nullptr);
    ~TFmXmodemReceive() override;

    // Handlers, public so that tests drive them. BBtnAutoClick returns when
    // the run has ended.
    void BBtnAutoClick();
    void BitBtn2Click();
    void BtnFindSPIClick();

    bool receiving() const { return m_receiving; }
    QString statusText() const;
    // 'C' requests before a run without a sender gives up (every 100 ms).
    static constexpr int kStartRequests = 600;
    int startRequestLimit = kStartRequests;
    // The last run saved its file: the Cancel button reads "Close" and
    // closes without a word, since nothing is thrown away.
    bool saved() const { return m_saved; }

    QLineEdit* EdFilename = nullptr;
    QPushButton* BtnFindSPI = nullptr;
    QLineEdit* EdStart = nullptr;
    QLineEdit* EdPackets = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* BBtnAuto = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QTimer* Timer1 = nullptr;

  signals:
    // A run ended, whichever way (for tests).
    void receiveEnded();

  public slots:
    void done(int result) override;

  private:
    void build();
    void showCounters(const XmodemReceiver& r);
    void setStatus(const QString& text);
    void setSaved(bool saved);
    // The end of a run: file, messages.
    void finish(int result, const XmodemReceiver& r, bool portLost);

    AppContext& m_ctx;
    XmodemReceiver* m_receiver = nullptr; // while a run is on
    QLabel* m_status = nullptr;
    bool m_cancel = false;
    bool m_receiving = false;
    bool m_saved = false;
};

} // namespace zu
