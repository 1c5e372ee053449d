#pragma once
// One tab of the Firmware Upload window (TFmXmodem). The window owns the
// tabs, the status panel, the timers and the rate to restore; each tab owns
// its controls, its flow and anything that flow runs on another thread.
//
// UI thread only.
#include <QWidget>

namespace zu {

class TFmXmodem;

class FirmwareTab : public QWidget {
    Q_OBJECT
  public:
    explicit FirmwareTab(TFmXmodem& window) : QWidget(nullptr), m_window(window) {}

    // The tab's enter action: when it becomes the active tab, and when the
    // window is shown with it active (if enterOnShow()).
    virtual void enter() {}
    virtual bool enterOnShow() const { return true; }
    // FormShow: progress back to 0.
    virtual void resetProgress() {}
    // Whether a flow of this tab is running.
    virtual bool busy() const { return false; }
    // The window is closing: stop the tab's flow and return once it ended
    // (within a bounded wait, letting events run meanwhile).
    virtual void stop() {}
    // FormClose, while this tab is the active one.
    virtual void closingActive() {}
    // Another tab chose the merged image: forget the file name shown here.
    virtual void clearImageName() {}
    // The tab is shown: an empty file box shows what the project's banks
    // would send (text), so that nothing goes out unseen.
    virtual void fillImageName(const QString& text) { (void)text; }

  protected:
    TFmXmodem& window() const { return m_window; }

  private:
    TFmXmodem& m_window;
};

} // namespace zu
