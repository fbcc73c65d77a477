/*
 * Carries questions and choosers from the core to a DialogPort, converting texts and paths on the
 * way. Each request is wrapped in a lambda and run on the user-interface thread, so callers on a
 * worker block until the user has answered. The port's buttons and strings are then mapped back to
 * Answer values and paths, with an empty path standing for a dismissed chooser.
 */
#include "ui/dialogs/qt_prompter.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "ui/dialogs/qt_dialog_port.h"

namespace quillmap {

namespace {

// folderDialogFilters compares the chooser title with this text exactly; a caller whose title
// differs in one character loses the networks filter.
constexpr const char* kImportFolderTitle = "Folder to Import Networks (*.bn)";

// Runs call on the user-interface thread and returns its result; a worker thread waits.
template <typename Call>
auto onUserInterfaceThread(Call call) -> decltype(call()) {
    // A blocking queued call to one's own thread would deadlock, so a caller already on the
    // application's thread runs the call directly, as does one with no application object. From a
    // worker, the application's thread must be processing events, or the wait does not end.
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() == application->thread()) {
        return call();
    }
    // The result is created first and filled in by the other thread, so call must return a
    // default-constructible, assignable value and not void. Capturing by reference is sound
    // because this frame stays blocked until the lambda has run.
    decltype(call()) result{};
    QMetaObject::invokeMethod(
        application, [&result, &call] { result = call(); }, Qt::BlockingQueuedConnection);
    return result;
}

QMessageBox::Icon iconOf(Severity severity) {
    switch (severity) {
        case Severity::Error:
            return QMessageBox::Critical;
        case Severity::Warning:
            return QMessageBox::Warning;
        case Severity::Information:
            return QMessageBox::Information;
        case Severity::Plain:
            return QMessageBox::NoIcon;
    }
    // Reached for a value outside the enumerators, which the switch does not handle.
    return QMessageBox::NoIcon;
}

}  // namespace

QtPrompter::QtPrompter(QWidget* parent)
    : ownPort_(std::make_unique<QtDialogPort>(parent)), port_(*ownPort_) {}

QtPrompter::QtPrompter(DialogPort& port) : port_(port) {}

QtPrompter::~QtPrompter() = default;

void QtPrompter::message(Severity severity, const std::string& text) {
    onUserInterfaceThread([&] {
        // The pressed button is returned though nobody reads it, because onUserInterfaceThread
        // needs a value to store.
        return port_.messageBox(iconOf(severity), toQString(text), QMessageBox::Ok);
    });
}

Answer QtPrompter::ask(QuestionKind kind, const std::string& text) {
    return onUserInterfaceThread([&] {
        switch (kind) {
            case QuestionKind::YesNo:
                return port_.messageBox(QMessageBox::Question, toQString(text),
                                        QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes
                           ? Answer::Yes
                           : Answer::No;
            case QuestionKind::AbortRetryIgnore: {
                const QMessageBox::StandardButton pressed = port_.messageBox(
                    QMessageBox::Warning, toQString(text),
                    QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
                // Anything but Retry or Ignore counts as Abort, so closing the box stops the
                // operation.
                return pressed == QMessageBox::Retry    ? Answer::Retry
                       : pressed == QMessageBox::Ignore ? Answer::Ignore
                                                        : Answer::Abort;
            }
            case QuestionKind::RetryCancel:
                return port_.messageBox(QMessageBox::Warning, toQString(text),
                                        QMessageBox::Retry | QMessageBox::Cancel) ==
                               QMessageBox::Retry
                           ? Answer::Retry
                           : Answer::Cancel;
        }
        return Answer::Cancel;
    });
}

std::filesystem::path QtPrompter::chooseExistingFile(const std::string& title,
                                                     const std::vector<FileFilter>& filters) {
    return onUserInterfaceThread([&] {
        return toPath(port_.openFileName(toQString(title), fileDialogFilter(filters)));
    });
}

std::filesystem::path QtPrompter::chooseSaveFile(const std::string& title,
                                                 const std::vector<FileFilter>& filters,
                                                 const std::string& suggestedName) {
    return onUserInterfaceThread([&] {
        return toPath(port_.saveFileName(toQString(title), fileDialogFilter(filters),
                                         toQString(suggestedName)));
    });
}

std::filesystem::path QtPrompter::chooseFolder(const std::string& title) {
    return onUserInterfaceThread([&] {
        // The folder dialog gets this prompter for its own messages. Calls it makes on the
        // user-interface thread take the direct path and open nested boxes.
        return toPath(port_.folderName(toQString(title), folderDialogFilters(title), *this));
    });
}

QString fileDialogFilter(const std::vector<FileFilter>& filters) {
    QStringList entries;
    for (const FileFilter& filter : filters) {
        // With pattern "*.bn", the description "Networks" becomes "Networks (*.bn)", while
        // "Networks (*.bn)" is kept as it is, so the pattern is not shown twice.
        const std::string shown = "(" + filter.pattern + ")";
        const bool patternShown = filter.description.size() >= shown.size() &&
                                  filter.description.ends_with(shown);
        entries << toQString(patternShown ? filter.description
                                          : filter.description + " " + shown);
    }
    return entries.join(QStringLiteral(";;"));
}

QStringList folderDialogFilters(const std::string& title) {
    QStringList filters{QStringLiteral("Show Folders Only (.)")};
    // The import title yields three entries, any other title two; "All Files (*.*)" comes last in
    // both cases.
    if (title == kImportFolderTitle) {
        filters << QStringLiteral("Existing networks (*.bn)");
    }
    filters << QStringLiteral("All Files (*.*)");
    return filters;
}

QString toQString(const std::string& text) {
    return QString::fromStdString(text);
}

std::string toStdString(const QString& text) {
    return text.toStdString();
}

std::filesystem::path toPath(const QString& text) {
    // Going through UTF-16 lets the path convert to the platform's native encoding, where a narrow
    // string could be read in a local code page on Windows.
    return text.isEmpty() ? std::filesystem::path() : std::filesystem::path(text.toStdU16String());
}

}  // namespace quillmap
