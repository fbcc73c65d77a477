#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

namespace quillmap {

class Prompter;

// The platform dialogs behind QtPrompter: message boxes and the file and folder dialogs. The
// application uses QtDialogPort; tests answer through a fake so that no window waits for a
// person.
class DialogPort {
  public:
    virtual ~DialogPort() = default;

    // A message box with the given buttons; returns the button pressed (the escape button
    // when the box is closed).
    virtual QMessageBox::StandardButton messageBox(QMessageBox::Icon icon, const QString& text,
                                                   QMessageBox::StandardButtons buttons) = 0;
    // An open-file dialog; the chosen file or "" when cancelled. filter separates entries
    // with ";;".
    virtual QString openFileName(const QString& title, const QString& filter) = 0;
    virtual QString saveFileName(const QString& title, const QString& filter,
                                 const QString& suggestedName) = 0;
    // The folder dialog; the accepted folder ending with a separator, or "" when cancelled.
    // Its checks speak through checks.
    virtual QString folderName(const QString& title, const QStringList& filters,
                               Prompter& checks) = 0;
};

}  // namespace quillmap
