#pragma once
// "Save Registers": saves the register table's current values as Table,
// Downloadable or Firmware, only the differences, or as a rewritten
// reference script. Opened modally from the register table window. File
// choices go through the context's prompts. The choices are kept for the
// next opening during the program run.
#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QToolButton;
class QPushButton;
class QRadioButton;

namespace zu {

struct AppContext;
struct RegisterValues;

class TFmSaveRegistersNew : public QDialog {
    Q_OBJECT
  public:
    // table: the open register table's values, or null when it is not open.
    TFmSaveRegistersNew(AppContext& context, const RegisterValues* table, QWidget* parent);

    QLineEdit* EdFilename = nullptr;
    QToolButton* SbtnOpen = nullptr;
    QRadioButton* RadioFormat[3] = {};
    QCheckBox* CheckBoxReference = nullptr;
    QLineEdit* EdReference = nullptr;
    QToolButton* SBtnReference = nullptr;
    QCheckBox* CheckDiff = nullptr;
    QPushButton* BtnSave = nullptr;
    QPushButton* BtnClose = nullptr;

  public slots:
    void SbtnOpenClick();
    void SBtnReferenceClick();
    void BtnSaveClick();

  private:
    void updateControls();
    int format() const;
    void remember();

    AppContext& m_context;
    const RegisterValues* m_table;
    QButtonGroup* m_formatGroup = nullptr;
};

} // namespace zu
