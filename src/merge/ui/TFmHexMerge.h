#pragma once
// "Hex & Binary Merge": up to eight banks (file, type, start, enable), the
// output choice, and the merge itself (src/merge/HexMerge.h). Created once by
// the main window and kept for the whole run, since the firmware flows read
// its merge state right after they ask it to merge.
//
// The settings live in the project: every change goes straight into the
// project data (and marks the project changed), and each showing fills the
// controls from it, so a project loaded meanwhile is what the window shows
// and what RunMergeNow() merges.
//
// UI thread only.
#include "merge/HexMerge.h"

#include <QDialog>

#include <array>
#include <string>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace zu {

struct AppContext;

class TFmHexMerge : public QDialog {
    Q_OBJECT
  public:
    explicit TFmHexMerge(AppContext& context, QWidget* parent = nullptr);

    // The merge with the project's current settings, messages as boxes and
    // the outcome in the status line. Writes the output when "Save" is on.
    // The state stays valid until the next merge.
    bool RunMergeNow();
    const MergeState& mergeState() const { return m_state; }
    // The settings a merge uses now, file names resolved against the project.
    MergeSettings currentSettings() const;
    QString statusText() const;

    // Handlers, public so that tests drive them.
    void BitBtn1Click(); // "OK": merge, then close
    void ButtonClick(int bank);
    void ButtonOutputClick();
    void FormDblClick(); // shows or hides "Special for FPGA"

    std::array<QCheckBox*, kMergeBanks> CheckBox{};
    std::array<QLineEdit*, kMergeBanks> EdOffset{};
    std::array<QButtonGroup*, kMergeBanks> RadioGroupType{};
    std::array<QLineEdit*, kMergeBanks> EdFilename{};
    std::array<QPushButton*, kMergeBanks> Button{};
    QCheckBox* CheckBoxSave = nullptr;
    QWidget* PanelSave = nullptr;
    QButtonGroup* RadioGroupOutputType = nullptr;
    QLineEdit* EdOutput = nullptr;
    QPushButton* ButtonOutput = nullptr;
    QCheckBox* CheckBoxSpecial = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

  protected:
    void showEvent(QShowEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

  private:
    void build();
    QWidget* buildBankRow(int k);
    // Controls from the project, without counting as a change.
    void loadFromProject();
    // One control's value into the project.
    void storeToProject();
    void setRowEnabled(int k);
    void setStatus(const QString& text);
    std::string resolve(const QString& name) const;

    AppContext& m_ctx;
    MergeState m_state;
    QLabel* m_status = nullptr;
    bool m_loading = false;
    std::string m_lastBank0; // the last bank 0 file chosen since the start
};

} // namespace zu
