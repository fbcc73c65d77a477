#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/dialogs/dialog_port.h"

namespace quillmap {

// The real dialogs, modal to parent (which may be null), or to the modal window in front when
// there is one (a progress dialog of long work that asks a question): a box under it could not
// be answered, and keys meant for the box would press the progress dialog's Cancel.
class QtDialogPort : public DialogPort {
  public:
    explicit QtDialogPort(QWidget* parent = nullptr) : parent_(parent) {}

    QMessageBox::StandardButton messageBox(QMessageBox::Icon icon, const QString& text,
                                           QMessageBox::StandardButtons buttons) override;
    QString openFileName(const QString& title, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& filter,
                         const QString& suggestedName) override;
    QString folderName(const QString& title, const QStringList& filters,
                       Prompter& checks) override;

    // The window a box or file dialog is shown over.
    QWidget* dialogParent() const;

  private:
    QPointer<QWidget> parent_;
};

}  // namespace quillmap
