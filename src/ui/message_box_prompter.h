/*
 * Declares the prompter through which core code reaches the user without knowing about widgets;
 * one parent window is shared by all its dialogs.
 */
#pragma once

#include "common/prompter.h"

class QWidget;

namespace quillmap {

// Answers the core's questions with message boxes and file dialogs.
class MessageBoxPrompter : public Prompter {
  public:
    // With a null parent the dialogs open as independent top-level windows.
    explicit MessageBoxPrompter(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    void message(Severity severity, const std::string& text) override;
    Answer ask(QuestionKind kind, const std::string& text) override;
    std::filesystem::path chooseExistingFile(const std::string& title,
                                             const std::vector<FileFilter>& filters) override;
    std::filesystem::path chooseSaveFile(const std::string& title,
                                         const std::vector<FileFilter>& filters,
                                         const std::string& suggestedName) override;
    std::filesystem::path chooseFolder(const std::string& title) override;

  private:
    // Not owned. It must stay alive while calls are made, or be replaced through setParent first.
    QWidget* parent_;
};

}  // namespace quillmap
