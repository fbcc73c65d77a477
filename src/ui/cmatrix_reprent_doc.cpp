#include "ui/cmatrix_reprent_doc.h"

#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

namespace quillmap {

CMatrixReprentDoc::CMatrixReprentDoc(Prompter& prompter, ApplicationState& state, QObject* parent)
    : QObject(parent), document_(prompter, state) {}

QString CMatrixReprentDoc::title() const {
    return pathName_.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(pathName_).fileName();
}

void CMatrixReprentDoc::newDocument() {
    pathName_.clear();
    document_.newDocument();
    Q_EMIT changed();
}

bool CMatrixReprentDoc::openDocument(const QString& path) {
    if (!document_.open(path.toStdString())) {
        return false;
    }
    pathName_ = QFileInfo(path).absoluteFilePath();
    Q_EMIT changed();
    return true;
}

bool CMatrixReprentDoc::saveDocument(const QString& path) {
    if (!document_.save(path.toStdString())) {
        return false;
    }
    pathName_ = QFileInfo(path).absoluteFilePath();
    Q_EMIT changed();
    return true;
}

CMatrixReprentView::CMatrixReprentView(CMatrixReprentDoc& document, QWidget* parent)
    : QWidget(parent), document_(document), text_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Canvas"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    connect(&document_, &CMatrixReprentDoc::changed, this, [this] { refresh(); });
    refresh();
    resize(480, 320);
}

void CMatrixReprentView::refresh() {
    text_->setText(QStringLiteral("Averaged network %1: %2 stored networks")
                       .arg(document_.title())
                       .arg(document_.core().store().size()));
}

}  // namespace quillmap
