#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include "common/prompter.h"
#include "ui/dialogs/drive_kinds.h"

namespace quillmap {

// The platform's file dialog reduced to choosing a folder: its file-name label reads
// "Folder:", its accept button "Open", and "Open" takes the folder shown or the one typed into
// the folder box after the checks of acceptFolder, whose messages go to checks. The dialog
// stays open after any of them.
class FolderDialog : public QFileDialog {
  public:
    // checks and drives must outlive the dialog.
    FolderDialog(QWidget* parent, const QString& title, const QStringList& filters,
                 Prompter& checks, const DriveKinds& drives = systemDriveKinds());

    // The accepted folder ending with a separator; "" until accepted.
    const QString& folder() const { return folder_; }
    // The folder the dialog shows, ending with a separator.
    QString currentFolder() const;
    // The text of the folder box.
    QString typedText() const;
    void setTypedText(const QString& text);

    void accept() override;

  private:
    Prompter& checks_;
    const DriveKinds& drives_;
    QString folder_;
};

}  // namespace quillmap
