#pragma once

#include <deque>
#include <string>
#include <vector>

#include "common/prompter.h"

namespace quillmap::testing {

// A Prompter for tests: records every message and question, answers questions and choosers
// from queues the test fills (Cancel / empty path when a queue is empty).
class RecordingPrompter : public Prompter {
  public:
    struct Shown {
        Severity severity;
        std::string text;
    };

    void message(Severity severity, const std::string& text) override;
    Answer ask(QuestionKind kind, const std::string& text) override;
    std::filesystem::path chooseExistingFile(const std::string& title,
                                             const std::vector<FileFilter>& filters) override;
    std::filesystem::path chooseSaveFile(const std::string& title,
                                         const std::vector<FileFilter>& filters,
                                         const std::string& suggestedName) override;
    std::filesystem::path chooseFolder(const std::string& title) override;

    std::vector<Shown> messages;
    std::vector<std::string> questions;
    std::vector<std::string> chooserTitles;
    std::deque<Answer> answers;
    std::deque<std::filesystem::path> paths;

    // Texts of all messages, in order.
    std::vector<std::string> texts() const;
};

}  // namespace quillmap::testing
