#pragma once
// IPrompts answered from a script: messages are recorded, questions and file
// choices take the next scripted answer (Cancel / none when the script is
// empty). Also records each file choice's request.
#include "board/Prompts.h"

#include <deque>
#include <string>
#include <vector>

namespace zu {

class ScriptedPrompts : public IPrompts {
  public:
    void message(const std::string& text, const std::string&) override { messages.push_back(text); }
    Answer question(const std::string& text, const std::string& caption, Buttons) override {
        questions.push_back(caption + ": " + text);
        if (answers.empty())
            return Answer::Cancel;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<std::string> chooseOpenFile(const FileChoice& c) override { return next(c); }
    std::optional<std::string> chooseSaveFile(const FileChoice& c) override { return next(c); }

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<std::string> fileTitles;
    std::vector<FileChoice> fileChoices;
    std::deque<Answer> answers;
    std::deque<std::string> files; // "" means the user cancelled

  private:
    std::optional<std::string> next(const FileChoice& c) {
        fileTitles.push_back(c.title);
        fileChoices.push_back(c);
        if (files.empty())
            return std::nullopt;
        std::string f = files.front();
        files.pop_front();
        if (f.empty())
            return std::nullopt;
        return f;
    }
};

} // namespace zu
