#pragma once
// "Save Registers in Page": a control panel's register save. The dialog
// gathers the choices; Save() writes the panel variant of the format with
// the panel's used map and shows the result through the caller's viewer.
// The choices are kept for the next opening during the program run.
#include "regtable/PanelRegisterSave.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace zu {

struct AppContext;

class TFmSaveRegistersPage : public QDialog {
    Q_OBJECT
  public:
    TFmSaveRegistersPage(AppContext& context, QWidget* parent);

    PanelSaveOptions options() const;

    // Shows the lines read back from the saved file: the main window's Text
    // Viewer with the caption "Text Viewer", its button panel hidden, modal.
    using ShowText = std::function<void(const std::vector<std::string>& lines)>;

    // A panel's "Save Registers" after the Simulation Mode check: the dialog
    // (Cancel ends it), then Save(). usedMap is asked for only when the save
    // goes ahead. table is null when the register table window is not open.
    static bool Run(AppContext& context, const RegisterValues* table,
                    const std::function<PanelUsedMap()>& usedMap, const ShowText& showText,
                    QWidget* parent);
    // The steps after the dialog: the table check, writing, the viewer.
    static bool Save(AppContext& context, const RegisterValues* table, const PanelUsedMap& map,
                     const PanelSaveOptions& options, const ShowText& showText);

    QLabel* LabelFilename = nullptr;
    QLineEdit* EdFilename = nullptr;
    QToolButton* SbtnOpen = nullptr;
    QRadioButton* RadioFormat[3] = {};
    QCheckBox* CheckBoxComment = nullptr;
    QCheckBox* CheckBoxSaveToFile = nullptr;
    QCheckBox* CheckBoxView = nullptr;

  public slots:
    void SbtnOpenClick();

  private:
    void updateControls();

    AppContext& m_context;
    QButtonGroup* m_formatGroup = nullptr;
};

} // namespace zu
