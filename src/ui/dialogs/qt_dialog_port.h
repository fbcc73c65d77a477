#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/dialogs/dialog_port.h"

namespace quillmap {

// The real dialogs, modal to parent (which may be null).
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

  private:
    QPointer<QWidget> parent_;
};

}  // namespace quillmap
