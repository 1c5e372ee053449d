#pragma once
// User messages, questions and file choices. The platform shows real modal
// dialogs; tests answer from a script. Only called on the UI thread.
#include <optional>
#include <string>

namespace zu {

enum class Answer { Yes, No, Cancel, Ok };

enum class Buttons { Ok, YesNo, YesNoCancel, OkCancel };

struct FileChoice {
    std::string title;
    std::string directory;        // starting folder
    std::string fileName;         // proposed file name
    std::string filter;           // "Text Files (*.txt)|*.txt|All Files (*.*)|*.*"
    int filterIndex = 0;          // the filter shown first, counted from 0
    std::string defaultExtension; // without dot, may be empty
};

class IPrompts {
  public:
    virtual ~IPrompts() = default;
    // A modal message box with an OK button.
    virtual void message(const std::string& text, const std::string& caption = {}) = 0;
    virtual Answer question(const std::string& text, const std::string& caption,
                            Buttons buttons = Buttons::YesNoCancel) = 0;
    // Empty when the user cancels.
    virtual std::optional<std::string> chooseOpenFile(const FileChoice& choice) = 0;
    // Asks for a save name; does not ask about overwriting.
    virtual std::optional<std::string> chooseSaveFile(const FileChoice& choice) = 0;
};

} // namespace zu
