#include "ui/dialogs/qt_dialog_port.h"

#include <QFileDialog>
#include <QGuiApplication>

#include "ui/dialogs/folder_dialog.h"

namespace quillmap {

QMessageBox::StandardButton QtDialogPort::messageBox(QMessageBox::Icon icon, const QString& text,
                                                     QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, buttons, parent_);
    // Closing a question box gives the answer that changes nothing.
    if (buttons.testFlag(QMessageBox::No)) {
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
    return QFileDialog::getOpenFileName(parent_, title, QString(), filter);
}

QString QtDialogPort::saveFileName(const QString& title, const QString& filter,
                                   const QString& suggestedName) {
    return QFileDialog::getSaveFileName(parent_, title, suggestedName, filter);
}

QString QtDialogPort::folderName(const QString& title, const QStringList& filters,
                                 Prompter& checks) {
    FolderDialog dialog(parent_, title, filters, checks);
    return dialog.exec() == QDialog::Accepted ? dialog.folder() : QString();
}

}  // namespace quillmap
