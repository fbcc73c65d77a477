/*
 * Puts the checks of acceptFolder between Qt's own file dialog and its closing. accept passes on
 * the typed text and the folder shown; a refusal leaves the dialog running, an accepted folder is
 * stored before the dialog ends. The folder box is found by its Qt object name, and without it the
 * typed text counts as empty.
 */
#include "ui/dialogs/folder_dialog.h"

#include <QDir>
#include <QLineEdit>

#include "ui/dialogs/folder_acceptance.h"
#include "ui/dialogs/qt_prompter.h"

namespace quillmap {

namespace {

QString withSeparator(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace

FolderDialog::FolderDialog(QWidget* parent, const QString& title, const QStringList& filters,
                           Prompter& checks, const DriveKinds& drives)
    : QFileDialog(parent, title), checks_(checks), drives_(drives) {
    // The checks need the typed text, which only Qt's own dialog exposes.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::Directory);
    setAcceptMode(QFileDialog::AcceptOpen);
    setNameFilters(filters);
    setLabelText(QFileDialog::FileName, QStringLiteral("Folder:"));
    setLabelText(QFileDialog::Accept, QStringLiteral("Open"));
    setDirectory(QDir::currentPath());
}

QString FolderDialog::currentFolder() const {
    return withSeparator(directory().absolutePath());
}

QString FolderDialog::typedText() const {
    const auto* box = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QString text = box != nullptr ? box->text() : QString();
    // Picking entries in the list shows them quoted; the first one is the folder meant.
    if (text.startsWith(QLatin1Char('"'))) {
        // The text "a" "b", quotes included, gives a. The search starts behind the opening quote,
        // so a missing closing quote yields -1 and the rest of the text is taken.
        const qsizetype end = text.indexOf(QLatin1Char('"'), 1);
        text = end > 0 ? text.mid(1, end - 1) : text.mid(1);
    }
    return text;
}

void FolderDialog::setTypedText(const QString& text) {
    if (auto* box = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        box->setText(text);
    }
}

void FolderDialog::accept() {
    const std::optional<std::filesystem::path> accepted = acceptFolder(
        toStdString(typedText()), toPath(currentFolder()), checks_, drives_);
    if (!accepted) {
        return;
    }
    folder_ = withSeparator(QString::fromStdU16String(accepted->u16string()));
    // Skips QFileDialog::accept, which would judge the text by Qt's own rules. folder_ is set
    // first because this call emits the signals whose receivers may read it.
    QDialog::accept();
}

}  // namespace quillmap
