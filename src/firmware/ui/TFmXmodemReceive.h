#pragma once
// "Xmodem Receive": takes a file from the board by XMODEM and saves it. The
// run is firmware/Receive.h's, on the UI thread (events run between its
// steps, so the receive path, Timer1 and Cancel keep working); this window
// settles the file first, opens the port, shows the counters and the wait
// for a sender (the seconds and requests, and when it gives up), and says
// how the run ended.
//
// Only a run that ended with an acknowledged EOT writes the file (every
// received block, padding included, through a temporary file), and what
// happened is said in the status line, failures also in a message box naming
// the port.
//
// UI thread only. Created once by the main window; shown modally from
// Transfer > "File Receive (Xmodem)".
#include "firmware/Receive.h"

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace zu {

struct AppContext;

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
    int startRequestLimit = kReceiveStartRequests;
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
    class View;
    void build();
    void showCounters(const ReceiveProgress& p);
    void setStatus(const QString& text);
    void setSaved(bool saved);
    // The end of a run: file, messages.
    void finish(const ReceiveResult& r, const ReceiveOptions& options);

    AppContext& m_ctx;
    QLabel* m_status = nullptr;
    bool m_cancel = false;
    bool m_receiving = false;
    bool m_saved = false;
};

} // namespace zu
