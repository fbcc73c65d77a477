/*
 * Carries out the core's messages, questions and file choices with modal Qt dialogs. Each call
 * blocks until the user has finished, passes its text to Qt as a QString and translates the result
 * back into the core's own types. Dismissing a question counts as No, Abort or Cancel, depending
 * on its kind, and a cancelled file dialog gives an empty path.
 */
#include "ui/message_box_prompter.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace quillmap {

namespace {

const QString kTitle = QStringLiteral("Quillmap v1.0");

// Joins the filters into Qt's single string: "Networks" with "*.bn" followed by "Text
// Files(*.txt)" becomes "Networks (*.bn);;Text Files(*.txt)".
QString filterText(const std::vector<FileFilter>& filters) {
    QStringList parts;
    for (const FileFilter& filter : filters) {
        QString description = QString::fromStdString(filter.description);
        // "Text Files(*.txt)" already names its pattern; Qt reads the pattern from the brackets.
        if (!description.contains(QLatin1Char('('))) {
            description += QStringLiteral(" (%1)").arg(QString::fromStdString(filter.pattern));
        }
        parts << description;
    }
    return parts.join(QStringLiteral(";;"));
}

// Qt returns an empty string for a cancelled dialog, which becomes the empty path that callers
// must check for.
std::filesystem::path toPath(const QString& path) {
    return std::filesystem::path(path.toStdString());
}

}  // namespace

void MessageBoxPrompter::message(Severity severity, const std::string& text) {
    const QString shown = QString::fromStdString(text);
    switch (severity) {
    case Severity::Error:
        QMessageBox::critical(parent_, kTitle, shown);
        break;
    case Severity::Warning:
        QMessageBox::warning(parent_, kTitle, shown);
        break;
    case Severity::Information:
        QMessageBox::information(parent_, kTitle, shown);
        break;
    case Severity::Plain: {
        // Qt's static helpers each bring their own icon, so a box without one is put together by
        // hand.
        QMessageBox box(QMessageBox::NoIcon, kTitle, shown, QMessageBox::Ok, parent_);
        box.exec();
        break;
    }
    }
}

Answer MessageBoxPrompter::ask(QuestionKind kind, const std::string& text) {
    const QString shown = QString::fromStdString(text);
    switch (kind) {
    case QuestionKind::YesNo:
        // Anything but an explicit Yes becomes No, including Escape.
        return QMessageBox::question(parent_, kTitle, shown, QMessageBox::Yes | QMessageBox::No) ==
                       QMessageBox::Yes
                   ? Answer::Yes
                   : Answer::No;
    case QuestionKind::AbortRetryIgnore: {
        const auto answer =
            QMessageBox::warning(parent_, kTitle, shown,
                                 QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
        // Retry and Ignore must be chosen explicitly; whatever else comes back is taken as Abort.
        return answer == QMessageBox::Retry    ? Answer::Retry
               : answer == QMessageBox::Ignore ? Answer::Ignore
                                               : Answer::Abort;
    }
    case QuestionKind::RetryCancel:
        return QMessageBox::warning(parent_, kTitle, shown,
                                    QMessageBox::Retry | QMessageBox::Cancel) == QMessageBox::Retry
                   ? Answer::Retry
                   : Answer::Cancel;
    }
    // Reached only for a kind that no case handles; the cases above all return.
    return Answer::Cancel;
}

std::filesystem::path MessageBoxPrompter::chooseExistingFile(
    const std::string& title, const std::vector<FileFilter>& filters) {
    // The empty start directory leaves it to Qt where the dialog opens.
    return toPath(QFileDialog::getOpenFileName(parent_, QString::fromStdString(title), QString(),
                                               filterText(filters)));
}

std::filesystem::path MessageBoxPrompter::chooseSaveFile(const std::string& title,
                                                         const std::vector<FileFilter>& filters,
                                                         const std::string& suggestedName) {
    // The suggested name is passed as the start path, from which Qt preselects the file name. By
    // default Qt itself asks before an existing file is accepted.
    return toPath(QFileDialog::getSaveFileName(parent_, QString::fromStdString(title),
                                               QString::fromStdString(suggestedName),
                                               filterText(filters)));
}

std::filesystem::path MessageBoxPrompter::chooseFolder(const std::string& title) {
    return toPath(
        QFileDialog::getExistingDirectory(parent_, QString::fromStdString(title), QString()));
}

}  // namespace quillmap
