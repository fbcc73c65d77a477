#pragma once

#include <memory>

#include <QString>
#include <QStringList>
#include <QWidget>

#include "common/prompter.h"
#include "ui/dialogs/dialog_port.h"

namespace quillmap {

// The desktop application's Prompter: message boxes with the exact texts, questions with the
// buttons of their kind, and the file and folder dialogs. It may be called from a worker
// thread: the dialog then opens on the user-interface thread and the worker waits for the
// answer.
class QtPrompter : public Prompter {
  public:
    // Real dialogs, modal to parent.
    explicit QtPrompter(QWidget* parent = nullptr);
    // Dialogs through port (tests); port must outlive the prompter.
    explicit QtPrompter(DialogPort& port);
    ~QtPrompter() override;

    void message(Severity severity, const std::string& text) override;
    Answer ask(QuestionKind kind, const std::string& text) override;
    std::filesystem::path chooseExistingFile(const std::string& title,
                                             const std::vector<FileFilter>& filters) override;
    std::filesystem::path chooseSaveFile(const std::string& title,
                                         const std::vector<FileFilter>& filters,
                                         const std::string& suggestedName) override;
    // The folder dialog with the filters that go with the title; the folder ends with a
    // separator.
    std::filesystem::path chooseFolder(const std::string& title) override;

  private:
    std::unique_ptr<DialogPort> ownPort_;
    DialogPort& port_;
};

// The filter list of a file dialog: entries joined with ";;", each its description followed by
// its pattern in parentheses unless the description already ends so.
QString fileDialogFilter(const std::vector<FileFilter>& filters);

// The entries of the folder dialog's filter list for a chooser title: "Show Folders Only"
// first, then the caller's filter, "All Files (*.*)" when there is none.
QStringList folderDialogFilters(const std::string& title);

// Paths and texts between the core (UTF-8 std::string, std::filesystem::path) and Qt.
QString toQString(const std::string& text);
std::string toStdString(const QString& text);
std::filesystem::path toPath(const QString& text);

}  // namespace quillmap
