#pragma once
// "Register Watch": a list of watched registers with their current value,
// minimum, maximum, changes and missed samples; the interval, Start, Stop
// and Clear; the live plot; Save CSV and Save Picture. A thin window over
// WatchSampler and WatchLog (core) and WatchPoller.
//
// Created once by the main window and kept. Items come from the box at the
// top, from the register table's and the panels' "Watch" entries and from
// the project. Changing the items starts a fresh log (the CSV has one column
// per item from its first row to its last).
//
// UI thread only.
#include "watch/WatchItem.h"
#include "watch/WatchSampler.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace zu {

namespace panels {
class PanelEngine;
}
struct AppContext;
class WatchPlot;
class WatchPoller;

class TFmWatch : public QWidget {
    Q_OBJECT
  public:
    // The plot's time windows, in seconds.
    static constexpr int kWindows[] = {10, 30, 60, 300, 600, 1800, 3600};

    explicit TFmWatch(AppContext& context, QWidget* parent = nullptr);
    ~TFmWatch() override;

    // Adds an item; false with a message in the status line when it cannot
    // be watched (a bad text, a duplicate).
    bool addItemText(const std::string& text);
    bool addItem(const WatchItem& item);
    void removeItem(int row);
    std::vector<std::string> itemTexts() const;
    const std::vector<WatchItem>& items() const { return m_sampler->items(); }
    // The project's items and interval. A panel component comes back once
    // its panel is open (panelOpened); until then it waits, the status line
    // says so, and the project keeps it.
    void loadFromProject();
    // A panel window was opened: the project's components of that panel
    // are watched again, or the status line says why not.
    void panelOpened(const std::string& configPath, const panels::PanelEngine& panel);
    // Components of the project waiting for their panel, in the project's form.
    const std::vector<std::string>& waitingForPanel() const { return m_waiting; }
    // Puts the items and interval into the project; a difference marks the
    // project changed. Every change the user makes calls it.
    void storeInProject();

    void BtnStartClick();
    void BtnStopClick();
    void BtnClearClick();
    void BtnSaveCsvClick();
    void BtnSavePictureClick();
    void setIntervalMs(int ms);
    void setWindowSeconds(int seconds);

    WatchPoller& poller() { return *m_poller; }
    WatchPlot* plot() const { return m_plot; }
    // Redraws the list and the plot now (normally a few times a second).
    void refresh();
    // The save dialogs' common steps: ask for a path, write it atomically,
    // say where it went or why not.
    std::optional<std::string> chooseSaveFile(const std::string& title, const std::string& fileName,
                                              const std::string& filter,
                                              const std::string& extension);
    void saveFile(const std::string& path, std::string_view bytes);

    // Controls, for tests.
    QLineEdit* EdItem = nullptr;
    QTableWidget* GridItems = nullptr;
    QSpinBox* SpinInterval = nullptr;
    QComboBox* ComboWindow = nullptr;
    QPushButton* BtnStart = nullptr;
    QPushButton* BtnStop = nullptr;
    QPushButton* BtnClear = nullptr;
    QPushButton* BtnFollow = nullptr;
    QLabel* LabelStatus = nullptr;

  private:
    void setItems(std::vector<WatchItem> items);
    void updateButtons();
    void showStatus(const QString& text);

    AppContext& m_context;
    std::unique_ptr<WatchSampler> m_sampler;
    WatchPoller* m_poller = nullptr;
    WatchPlot* m_plot = nullptr;
    QTimer* m_render = nullptr;
    bool m_dirty = false;
    bool m_loading = false;
    std::vector<std::string> m_waiting; // the project's components whose panel is not open
};

} // namespace zu
