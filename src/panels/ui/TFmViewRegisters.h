#pragma once
// "Registers": the register list or bit map of a panel, in a memo filling
// the window, shown modally.
#include <QDialog>

#include <string>
#include <vector>

class QPlainTextEdit;

namespace zu {

class TFmViewRegisters : public QDialog {
    Q_OBJECT
  public:
    explicit TFmViewRegisters(QWidget* parent);
    void setLines(const std::vector<std::string>& lines);
    QPlainTextEdit* memo() const { return Memo1; }

  private:
    QPlainTextEdit* Memo1;
};

} // namespace zu
