#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillmap {

enum class Severity { Error, Warning, Information, Plain };

enum class QuestionKind { YesNo, AbortRetryIgnore, RetryCancel };

enum class Answer { Yes, No, Abort, Retry, Ignore, Cancel };

struct FileFilter {
    std::string description;  // "Text Files(*.txt)"
    std::string pattern;      // "*.txt"
};

// The core never shows a window and never blocks on a person: where the behaviour asks the
// user something or shows a message, it calls the Prompter its caller passed in. The desktop
// application answers with dialogs, the command-line tool with its flags or the terminal,
// tests with a script.
class Prompter {
  public:
    virtual ~Prompter() = default;

    virtual void message(Severity severity, const std::string& text) = 0;
    virtual Answer ask(QuestionKind kind, const std::string& text) = 0;

    // Each chooser returns the chosen path, or an empty path when the user cancelled.
    virtual std::filesystem::path chooseExistingFile(const std::string& title,
                                                     const std::vector<FileFilter>& filters) = 0;
    virtual std::filesystem::path chooseSaveFile(const std::string& title,
                                                 const std::vector<FileFilter>& filters,
                                                 const std::string& suggestedName) = 0;
    virtual std::filesystem::path chooseFolder(const std::string& title) = 0;
};

}  // namespace quillmap
