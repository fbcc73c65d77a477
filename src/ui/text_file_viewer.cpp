#include "ui/text_file_viewer.h"

#include <QFile>
#include <QPlainTextEdit>

namespace quillmap {

namespace {

// The data dump of a large data set can be big; beyond this the viewer refuses it.
constexpr qint64 kViewLimit = 64LL * 1024 * 1024;

}  // namespace

bool TextFileViewer::show(const std::filesystem::path& file, std::string& reason) {
    QFile input(QString::fromStdString(file.string()));
    if (!input.open(QIODevice::ReadOnly)) {
        reason = "cannot read " + file.string();
        return false;
    }
    if (input.size() > kViewLimit) {
        reason = "the data cases are too large to show";
        return false;
    }
    auto* view = new QPlainTextEdit;
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setPlainText(QString::fromUtf8(input.readAll()));
    view->setWindowTitle(QString::fromStdString(file.filename().string()));
    view->resize(700, 500);
    view->show();
    return true;
}

}  // namespace quillmap
