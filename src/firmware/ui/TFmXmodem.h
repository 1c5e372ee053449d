#pragma once
// "Firmware Upload": a tab per way of putting code on the board. The window
// itself only holds the tabs, status panel 0, the two timers and the rate in
// force when it opened, which it restores on closing; everything a tab does
// is in the tab's own class (TabWinbond: the board microcontroller's
// firmware through its boot loader; TabFlash: the SPI flash through the
// dongle's SPI mode, "SPI Direct", or the chip's ISP monitor, "QM70xx
// MCU-ISP").
//
// Created once by the main window and kept; execUpload() shows it modally.
// The window can be closed at any time: closing stops the running tab's flow
// first (a bounded wait that lets events run).
//
// UI thread only.
#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QTabWidget;
class QTimer;

namespace zu {

struct AppContext;
class FirmwareTab;
class TFmHexMerge;
class TabWinbond;

class TFmXmodem : public QDialog {
    Q_OBJECT
  public:
    TFmXmodem(AppContext& context, TFmHexMerge& merge, QWidget* parent = nullptr);
    ~TFmXmodem() override;

    // TBtnXmodemClick's part after the Simulation Mode check: remembers the
    // rate, shows the window modally, and (on closing) restores the rate and
    // flushes the terminal. showUpload() does the same without blocking.
    int execUpload();
    void showUpload();

    // Adds a tab; the window takes it over.
    void addTab(FirmwareTab* tab, const QString& caption, const QString& objectName);
    FirmwareTab* activeTab() const;
    void setActiveTab(FirmwareTab* tab);

    // Status panel 0, which every tab uses.
    void setStatus(const QString& text);
    QString statusText() const;
    // Timer2: seconds since the running flow started.
    void restartElapsed();
    int elapsedSeconds() const { return m_elapsed; }
    // Called by a tab that chose the merged image: the other tabs forget theirs.
    void imageChosenBy(FirmwareTab* tab);
    // Lines that say what a successful run did. The window closes after such
    // a run, and closing flushes the terminal: they go to the main terminal
    // after the flush, where they stay.
    void setResultLines(std::vector<std::string> lines) { m_resultLines = std::move(lines); }
    // A tab's flow started or ended. While one runs, the other tabs cannot
    // be entered: their enter actions change the port's rate, which would
    // garble the transfer under way.
    void runStarted(FirmwareTab* tab);
    void runEnded();

    AppContext& context() const { return m_ctx; }
    TFmHexMerge& mergeWindow() const { return m_merge; }
    TabWinbond* winbond() const { return m_winbond; }
    QTabWidget* PageControl1 = nullptr;
    QTimer* Timer1 = nullptr; // 100 ms, always running: for tabs that count ticks
    QTimer* Timer2 = nullptr; // 1 s, while a flow runs

  signals:
    void tick100ms();

  public slots:
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void prepare();
    void PageControl1Change();
    // "<<<Banking>>> : " + the first enabled bank's file name + " + ...";
    // empty when the project enables no bank with a file.
    QString projectImageName() const;

    AppContext& m_ctx;
    TFmHexMerge& m_merge;
    TabWinbond* m_winbond = nullptr;
    std::vector<FirmwareTab*> m_tabs;
    std::vector<std::string> m_resultLines;
    QLabel* m_status = nullptr;
    int m_savedBaud = -1;
    int m_elapsed = 0;
    bool m_firstShow = true;
    bool m_closing = false;
};

} // namespace zu
