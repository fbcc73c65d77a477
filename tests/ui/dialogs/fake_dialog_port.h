#pragma once

#include <deque>
#include <vector>

#include "ui/dialogs/dialog_port.h"

namespace quillmap::testing {

// A DialogPort that records every box and dialog and answers from queues the test fills.
// An empty queue answers a box with its escape button (No, Cancel, Abort or OK) and a file or
// folder dialog with "" (cancelled).
class FakeDialogPort : public DialogPort {
  public:
    struct Box {
        QMessageBox::Icon icon;
        QString text;
        QMessageBox::StandardButtons buttons;
    };
    struct FileDialog {
        QString title;
        QString filter;
    };
    struct FolderDialog {
        QString title;
        QStringList filters;
    };

    QMessageBox::StandardButton messageBox(QMessageBox::Icon icon, const QString& text,
                                           QMessageBox::StandardButtons buttons) override;
    QString openFileName(const QString& title, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& filter,
                         const QString& suggestedName) override;
    QString folderName(const QString& title, const QStringList& filters,
                       Prompter& checks) override;

    std::vector<Box> boxes;
    std::vector<FileDialog> fileDialogs;
    std::vector<FolderDialog> folderDialogs;
    std::deque<QMessageBox::StandardButton> buttons;
    std::deque<QString> answers;

  private:
    QString nextAnswer();
};

}  // namespace quillmap::testing
