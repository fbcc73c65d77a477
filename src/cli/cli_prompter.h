#pragma once

#include <iosfwd>

#include "common/prompter.h"

namespace quillmap {

// The command-line tool's Prompter: messages go to standard error exactly as worded; questions
// are answered by --yes, by the person at the terminal when standard input is one, and
// otherwise by the safe answer, which is said on standard error. Nothing is chosen
// interactively: paths come from the command line.
class CliPrompter : public Prompter {
  public:
    explicit CliPrompter(std::ostream& err);

    void setAssumeYes(bool yes) { assumeYes_ = yes; }

    void message(Severity severity, const std::string& text) override;
    Answer ask(QuestionKind kind, const std::string& text) override;
    std::filesystem::path chooseExistingFile(const std::string& title,
                                             const std::vector<FileFilter>& filters) override;
    std::filesystem::path chooseSaveFile(const std::string& title,
                                         const std::vector<FileFilter>& filters,
                                         const std::string& suggestedName) override;
    std::filesystem::path chooseFolder(const std::string& title) override;

  private:
    std::ostream& err_;
    bool assumeYes_ = false;
};

}  // namespace quillmap
