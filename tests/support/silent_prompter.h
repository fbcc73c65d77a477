#pragma once

#include "common/prompter.h"

namespace quillmap::testing {

// A Prompter for benchmarks and fuzzing: drops every message, answers every question the same
// way and chooses nothing.
class SilentPrompter : public Prompter {
  public:
    explicit SilentPrompter(Answer answer = Answer::Cancel) : answer_(answer) {}

    void message(Severity /*severity*/, const std::string& /*text*/) override {}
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
};

}  // namespace quillmap::testing
