/*
 * Stands in for the user in dialog tests: each call is recorded first and then answered from a
 * queue, or with a default when the queue is empty. The open, save and folder dialogs share one
 * answer queue, so a test must fill it in the order the dialogs will appear.
 */
#include "fake_dialog_port.h"

namespace quillmap::testing {

QMessageBox::StandardButton FakeDialogPort::messageBox(QMessageBox::Icon icon,
                                                       const QString& text,
                                                       QMessageBox::StandardButtons offered) {
    boxes.push_back({icon, text, offered});
    // A queued button is returned without a check that the box offered it.
    if (!buttons.empty()) {
        const QMessageBox::StandardButton pressed = buttons.front();
        buttons.pop_front();
        return pressed;
    }
    // The order decides when several are offered: Yes, No and Cancel together give No.
    for (const QMessageBox::StandardButton escape :
         {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Abort, QMessageBox::Ok}) {
        if (offered.testFlag(escape)) {
            return escape;
        }
    }
    return QMessageBox::NoButton;
}

QString FakeDialogPort::openFileName(const QString& title, const QString& filter) {
    fileDialogs.push_back({title, filter});
    return nextAnswer();
}

QString FakeDialogPort::saveFileName(const QString& title, const QString& filter,
                                     const QString& /*suggestedName*/) {
    fileDialogs.push_back({title, filter});
    return nextAnswer();
}

QString FakeDialogPort::folderName(const QString& title, const QStringList& filters,
                                   Prompter& /*checks*/) {
    folderDialogs.push_back({title, filters});
    return nextAnswer();
}

QString FakeDialogPort::nextAnswer() {
    if (answers.empty()) {
        return {};
    }
    QString answer = answers.front();
    answers.pop_front();
    return answer;
}

}  // namespace quillmap::testing
