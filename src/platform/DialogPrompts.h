#pragma once
// IPrompts with real modal dialogs.
#include "board/Prompts.h"

#include <QString>

class QFileDialog;
class QWidget;

namespace zu {

class DialogPrompts : public IPrompts {
  public:
    explicit DialogPrompts(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    void message(const std::string& text, const std::string& caption = {}) override;
    Answer question(const std::string& text, const std::string& caption,
                    Buttons buttons = Buttons::YesNoCancel) override;
    std::optional<std::string> chooseOpenFile(const FileChoice& choice) override;
    std::optional<std::string> chooseSaveFile(const FileChoice& choice) override;

  private:
    QWidget* m_parent;
};

// A file dialog set up as choice asks, not yet shown (tests look at it).
QFileDialog* MakeFileDialog(QWidget* parent, const FileChoice& choice);

} // namespace zu
