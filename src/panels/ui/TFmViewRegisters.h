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

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // Sizes the window to the memo's text, whose longest line is `longest`
    // pixels wide in the memo's font.
    void fitText(int longest);

    QPlainTextEdit* Memo1;
};

} // namespace zu
