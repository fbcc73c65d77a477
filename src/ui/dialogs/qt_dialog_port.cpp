/*
 * Turns requests for message boxes, files and folders into modal Qt dialogs, each of which runs
 * until the user answers. The window to sit on is worked out afresh for each dialog, and a
 * dismissed file or folder dialog comes back as an empty string.
 */
#include "ui/dialogs/qt_dialog_port.h"

#include <QFileDialog>
#include <QApplication>
#include <QGuiApplication>

#include "ui/dialogs/folder_dialog.h"

namespace quillmap {

QWidget* QtDialogPort::dialogParent() const {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    // Null when no parent was given or that window has since been destroyed, as the QPointer
    // clears itself; the dialog then has no owner.
    return parent_;
}

QMessageBox::StandardButton QtDialogPort::messageBox(QMessageBox::Icon icon, const QString& text,
                                                     QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, buttons, dialogParent());
    // Closing a question box gives the answer that changes nothing.
    if (buttons.testFlag(QMessageBox::No)) {
        // No is tested before Cancel, so a box offering both closes as No. An Ok-only box matches
        // no branch, and Qt makes its single button the escape button.
        box.setEscapeButton(QMessageBox::No);
    } else if (buttons.testFlag(QMessageBox::Cancel)) {
        box.setEscapeButton(QMessageBox::Cancel);
    } else if (buttons.testFlag(QMessageBox::Abort)) {
        box.setEscapeButton(QMessageBox::Abort);
    }
    const int pressed = box.exec();
    return static_cast<QMessageBox::StandardButton>(pressed);
}

QString QtDialogPort::openFileName(const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(dialogParent(), title, QString(), filter);
}

QString QtDialogPort::saveFileName(const QString& title, const QString& filter,
                                   const QString& suggestedName) {
    return QFileDialog::getSaveFileName(dialogParent(), title, suggestedName, filter);
}

QString QtDialogPort::folderName(const QString& title, const QStringList& filters,
                                 Prompter& checks) {
    FolderDialog dialog(dialogParent(), title, filters, checks);
    return dialog.exec() == QDialog::Accepted ? dialog.folder() : QString();
}

}  // namespace quillmap
