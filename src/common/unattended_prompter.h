#pragma once

#include <ostream>

#include "common/prompter.h"

namespace quillmap {

// A Prompter with nobody to answer it: every question gets the same answer, no file is chosen,
// and messages go to a stream when one is given (else they are dropped).
class UnattendedPrompter : public Prompter {
  public:
    explicit UnattendedPrompter(Answer answer = Answer::Cancel, std::ostream* messages = nullptr)
        : answer_(answer), messages_(messages) {}

    void message(Severity /*severity*/, const std::string& text) override {
        if (messages_ != nullptr) {
            *messages_ << text << '\n';
        }
    }
    Answer ask(QuestionKind /*kind*/, const std::string& /*text*/) override { return answer_; }
    std::filesystem::path chooseExistingFile(const std::string& /*title*/,
                                             const std::vector<FileFilter>& /*filters*/) override {
        return {};
    }
    std::filesystem::path chooseSaveFile(const std::string& /*title*/,
                                         const std::vector<FileFilter>& /*filters*/,
                                         const std::string& /*suggestedName*/) override {
        return {};
    }
    std::filesystem::path chooseFolder(const std::string& /*title*/) override { return {}; }

  private:
    Answer answer_;
    std::ostream* messages_;
};

}  // namespace quillmap
