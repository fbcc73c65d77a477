/*
 * Shows the first value of the network's output result in a read-only line edit that exists only
 * in mode 2. Document updates drive it: a data file change takes it back to mode 0, score and
 * structure changes are ignored, and other hints read the value again. The edit pointer tells the
 * other methods whether there is anything to fill or resize.
 */
#include "ui/coutput_view.h"

#include <QLineEdit>

#include "ui/cvuko_doc.h"

namespace quillmap {

COutPutView::COutPutView(CVukoDoc& document, QWidget* parent)
    : QWidget(parent), document_(document) {
    setWindowTitle(QStringLiteral("Output / Result"));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    resize(400, 120);
    connect(&document_, &CVukoDoc::updated, this,
            [this](UpdateHint hint) { onDocumentUpdated(hint); });
}

void COutPutView::setDisplayMode(int mode) {
    delete edit_;
    edit_ = nullptr;
    mode_ = mode;
    if (mode_ == 2) {
        edit_ = new QLineEdit(this);
        edit_->setReadOnly(true);
        edit_->setGeometry(rect());
        // A child made after its parent became visible stays hidden until it is shown.
        edit_->show();
    }
    refresh();
}

QString COutPutView::shownText() const {
    return edit_ != nullptr ? edit_->text() : QString();
}

void COutPutView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (edit_ != nullptr) {
        edit_->setGeometry(rect());
    }
}

void COutPutView::onDocumentUpdated(UpdateHint hint) {
    switch (hint) {
    case UpdateHint::ScoreOrData:
    case UpdateHint::StructureOrSelection:
        return;
    case UpdateHint::DataFile:
        setDisplayMode(0);
        update();
        return;
    default:
        refresh();
        update();
    }
}

void COutPutView::refresh() {
    if (edit_ == nullptr) {
        return;
    }
    const CanvasNet* net = document_.network();
    if (net != nullptr && net->outputResult && !net->outputResult->values.empty()) {
        // %g keeps six significant digits: 0.123456789 shows as 0.123457.
        edit_->setText(QString::asprintf("%g", net->outputResult->values.front()));
    } else {
        edit_->clear();
    }
}

}  // namespace quillmap
