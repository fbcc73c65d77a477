#include "ui/averaged_graph_canvas.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "ui/averaged_layout.h"
#include "ui/cmatrix_reprent_doc.h"

namespace quillmap {

namespace {

CanvasPoint canvasPoint(QPoint p) {
    return {p.x(), p.y()};
}

QString confidenceText(double confidence) {
    return QString::number(confidence, 'g', 6);
}

}  // namespace

AveragedGraphCanvas::AveragedGraphCanvas(CMatrixReprentDoc& document, QWidget* parent)
    : QWidget(parent), document_(document), measure_(canvasFont()), shapes_(measure_) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

void AveragedGraphCanvas::setThreshold(double threshold) {
    threshold_ = threshold;
    update();
}

QSize AveragedGraphCanvas::sizeHint() const {
    return {400, 300};
}

void AveragedGraphCanvas::fitToDrawing() {
    if (document_.busy()) {
        return;
    }
    const CanvasRect bounds = AveragedGraphPainter(shapes_).drawingBounds(document_.core().averaged());
    setMinimumSize(std::max(0, bounds.right + 20), std::max(0, bounds.bottom + 20));
    update();
}

void AveragedGraphCanvas::paintEvent(QPaintEvent* event) {
    // Drawn off screen and copied in one block, so the picture never flickers.
    if (!document_.busy()) {
        const qreal ratio = devicePixelRatioF();
        QPixmap picture(size() * ratio);
        picture.setDevicePixelRatio(ratio);
        QPainter painter(&picture);
        painter.setFont(canvasFont());
        AveragedGraphPainter(shapes_).paint(painter, document_.core().averaged(), threshold_,
                                            document_.selection(), rect());
        picture_ = picture;
    }
    QPainter screen(this);
    screen.fillRect(event->rect(), Qt::white);
    screen.drawPixmap(0, 0, picture_);
}

void AveragedGraphCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || document_.busy()) {
        return;
    }
    const QPoint p = event->position().toPoint();
    const ElementId node =
        AveragedGraphPainter(shapes_).nodeAt(document_.core().averaged(), canvasPoint(p));
    std::vector<ElementId>& selection = document_.selection();
    if (node == 0) {
        selection.clear();
    } else if (!(event->modifiers() & Qt::ShiftModifier)) {
        selection.assign(1, node);
        setCursor(Qt::SizeAllCursor);
    }
    last_ = p;
    update();
}

void AveragedGraphCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || document_.busy() ||
        document_.selection().empty()) {
        return;
    }
    const QPoint p = event->position().toPoint();
    const QPoint delta = p - last_;
    for (const ElementId id : document_.selection()) {
        if (CanvasNode* node = document_.core().averaged().findNode(id)) {
            node->x += delta.x();
            node->y += delta.y();
        }
    }
    last_ = p;
    document_.setModified(true);
    update();
}

void AveragedGraphCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    last_ = event->position().toPoint();
    unsetCursor();
    fitToDrawing();
}

bool AveragedGraphCanvas::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = edgeTipAt(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return QWidget::event(event);
}

QString AveragedGraphCanvas::edgeTipAt(QPoint p) const {
    if (document_.busy()) {
        return {};
    }
    const AveragedNetwork& averaged = document_.core().averaged();
    const auto shown = AveragedGraphPainter(shapes_).edgeAt(averaged, threshold_, canvasPoint(p));
    if (!shown) {
        return {};
    }
    const QString from = QString::fromStdString(averaged.findNode(shown->edge.from)->name);
    const QString to = QString::fromStdString(averaged.findNode(shown->edge.to)->name);
    return QStringLiteral("%1 \u2192 %2: %3\n%2 \u2192 %1: %4")
        .arg(from, to, confidenceText(shown->edge.confidence),
             confidenceText(shown->reverseConfidence));
}

bool AveragedGraphCanvas::arrangeNodes() {
    AveragedDocument& core = document_.core();
    const CanvasNet* reference = core.reference();
    AveragedNetwork& averaged = core.averaged();
    if (document_.busy() || reference == nullptr || averaged.nodes().empty()) {
        return false;
    }
    if (!arrangeAveragedNodes(averaged, *reference, threshold_, shapes_)) {
        return false;
    }
    document_.setModified(true);
    fitToDrawing();
    return true;
}

}  // namespace quillmap
