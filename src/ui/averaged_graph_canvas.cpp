/*
 * Shows the averaged network that the document owns and turns mouse, wheel and tooltip events into
 * selection, node moves, zooming and edge tips. Node positions and the selection live in the
 * document, while the threshold, the zoom and the edge routes belong to the widget. Events arrive
 * in widget pixels and pass through toCanvas before hit tests or moves, and painting scales the
 * other way. While the document is busy, painting falls back to a saved picture and the mouse
 * handlers leave the network alone.
 */
#include "ui/averaged_graph_canvas.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "ui/averaged_layout.h"
#include "ui/canvas_zoom.h"
#include "ui/cmatrix_reprent_doc.h"

namespace quillmap {

namespace {

QString confidenceText(double confidence) {
    return QString::number(confidence, 'g', 6);
}

// Room past the drawing, as on the canvas.
constexpr int kDrawingSlack = 20;

}  // namespace

AveragedGraphCanvas::AveragedGraphCanvas(CMatrixReprentDoc& document, QWidget* parent)
    : QWidget(parent), document_(document), measure_(canvasFont()), shapes_(measure_) {
    // Qt no longer erases the background before a paint, so paintEvent has to cover the exposed
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    connect(&document_, &CMatrixReprentDoc::busyChanged, this,
            [this](bool busy) { onBusyChanged(busy); });
}

void AveragedGraphCanvas::setThreshold(double threshold) {
    threshold_ = threshold;
    update();
}

QSize AveragedGraphCanvas::sizeHint() const {
    return {400, 300};
}

CanvasPoint AveragedGraphCanvas::toCanvas(QPoint widgetPoint) const {
    // Rounds down instead of towards zero, so cells keep the same size left of and above the
    // origin: at zoom 2, x = -1 gives -1, where a plain cast would give 0.
    return {static_cast<std::int32_t>(std::floor(widgetPoint.x() / zoom_)),
            static_cast<std::int32_t>(std::floor(widgetPoint.y() / zoom_))};
}

void AveragedGraphCanvas::fitToDrawing() {
    if (document_.busy()) {
        return;
    }
    const CanvasRect bounds =
        AveragedGraphPainter(shapes_).drawingBounds(document_.core().averaged());
    // The slack is zoomed along with the drawing: a right edge at 480 and zoom 1.5 give (480 + 20)
    // * 1.5 = 750 pixels. A drawing wholly at negative coordinates still gets the slack as its
    // size.
    setMinimumSize(static_cast<int>((std::max(0, bounds.right) + kDrawingSlack) * zoom_),
                   static_cast<int>((std::max(0, bounds.bottom) + kDrawingSlack) * zoom_));
    update();
}

void AveragedGraphCanvas::setZoom(double zoom) {
    zoom_ = clampZoom(zoom);
    fitToDrawing();
}

void AveragedGraphCanvas::zoomAround(double zoom, QPoint viewportPosition) {
    if (scroll_ == nullptr) {
        setZoom(zoom);
        return;
    }
    // Must be read before setZoom, because it needs the zoom at which the pointer's point is
    // currently shown.
    const QPointF anchor = canvasPointUnder(*scroll_, viewportPosition, zoom_);
    setZoom(zoom);
    // Grows the widget to at least its new minimum before scrolling, since the scroll range
    // depends on its size; expandedTo does not shrink it.
    resize(size().expandedTo(minimumSize()));
    scrollToKeep(*scroll_, anchor, viewportPosition, zoom_);
}

void AveragedGraphCanvas::zoomIn() {
    // Without a scroll area the point does not matter, as zoomAround then just sets the zoom.
    const QPoint middle = scroll_ != nullptr ? scroll_->viewport()->rect().center() : QPoint();
    zoomAround(zoom_ * kZoomStep, middle);
}

void AveragedGraphCanvas::zoomOut() {
    const QPoint middle = scroll_ != nullptr ? scroll_->viewport()->rect().center() : QPoint();
    zoomAround(zoom_ / kZoomStep, middle);
}

void AveragedGraphCanvas::fitToWindow() {
    const QSize room = scroll_ != nullptr ? scroll_->viewport()->size() : size();
    setZoom(fitZoom(AveragedGraphPainter(shapes_).drawingBounds(document_.core().averaged()),
                    room));
}

void AveragedGraphCanvas::onBusyChanged(bool busy) {
    if (busy) {
        // Taken before the work reads the document; only the visible part is kept.
        const QRect visible = visibleRegion().boundingRect();
        busyOrigin_ = visible.topLeft();
        busyPicture_ = visible.isEmpty() ? QImage() : grab(visible).toImage();
    } else {
        busyPicture_ = QImage();
        update();
    }
}

void AveragedGraphCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (document_.busy()) {
        // A long command owns the document: show the picture it started from.
        painter.fillRect(event->rect(), Qt::white);
        // The picture holds just the part that was visible, so it goes back to the corner it was
        // grabbed from.
        painter.drawImage(busyOrigin_, busyPicture_);
        return;
    }
    // The painter works in canvas units after the scale below, so the exposed rectangle is
    // converted to them too.
    const QRect area = canvasAreaOf(event->rect(), zoom_);
    painter.scale(zoom_, zoom_);
    AveragedGraphPainter(shapes_, &routes_).paint(painter, document_.core().averaged(), threshold_,
                                        document_.selection(), area);
}

void AveragedGraphCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || document_.busy()) {
        return;
    }
    const CanvasPoint p = toCanvas(event->position().toPoint());
    const ElementId node = AveragedGraphPainter(shapes_).nodeAt(document_.core().averaged(), p);
    std::vector<ElementId>& selection = document_.selection();
    // 0 is nodeAt's answer for no node; a press on empty ground clears the selection even with
    // Shift held.
    if (node == 0) {
        selection.clear();
    } else if (!(event->modifiers() & Qt::ShiftModifier)) {
        selection.assign(1, node);
        setCursor(Qt::SizeAllCursor);
    }
    // The first move of a drag measures its step from here.
    last_ = p;
    update();
}

void AveragedGraphCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || document_.busy() ||
        document_.selection().empty()) {
        return;
    }
    const CanvasPoint p = toCanvas(event->position().toPoint());
    for (const ElementId id : document_.selection()) {
        if (CanvasNode* node = document_.core().averaged().findNode(id)) {
            // Adds the step since the last event. Both ends are whole canvas points, so the steps
            // add up to the full distance without rounding drift: at zoom 2, widget x from 10 to
            // 13 is canvas 5 to 6, a step of 1.
            node->x += p.x - last_.x;
            node->y += p.y - last_.y;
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
    last_ = toCanvas(event->position().toPoint());
    unsetCursor();
    // The widget's size is brought up to date when the button is released; the moves themselves
    // just repaint.
    fitToDrawing();
}

void AveragedGraphCanvas::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        // Left unaccepted, a plain wheel turn passes on to the parent, so the scroll area can
        // scroll.
        event->ignore();
        return;
    }
    // The event's position counts from the canvas's corner, which may be scrolled out of sight,
    // while zoomAround expects a viewport position.
    const QPoint at = scroll_ != nullptr
                          ? mapTo(scroll_->viewport(), event->position().toPoint())
                          : event->position().toPoint();
    if (event->angleDelta().y() > 0) {
        zoomAround(zoom_ * kZoomStep, at);
    } else if (event->angleDelta().y() < 0) {
        zoomAround(zoom_ / kZoomStep, at);
    }
    event->accept();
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
    const auto shown =
        AveragedGraphPainter(shapes_, &routes_).edgeAt(averaged, threshold_, toCanvas(p));
    if (!shown) {
        return {};
    }
    // findNode cannot give null here, because edgeAt skips edges with a missing end.
    const QString from = QString::fromStdString(averaged.findNode(shown->edge.from)->name);
    const QString to = QString::fromStdString(averaged.findNode(shown->edge.to)->name);
    return QStringLiteral("%1 \u2192 %2: %3\n%2 \u2192 %1: %4")
        .arg(from, to, confidenceText(shown->edge.confidence),
             confidenceText(shown->reverseConfidence));
}

bool AveragedGraphCanvas::arrangeNodes(QSize window) {
    AveragedDocument& core = document_.core();
    const CanvasNet* reference = core.reference();
    AveragedNetwork& averaged = core.averaged();
    if (document_.busy() || reference == nullptr || averaged.nodes().empty()) {
        return false;
    }
    const LayoutRun offThisThread = [this](const std::function<bool()>& layout) {
        return document_.runWithoutInterruption(QStringLiteral("Arranging nodes..."), layout);
    };
    std::vector<EdgeRoute> routes;
    if (!arrangeAveragedNodes(averaged, *reference, threshold_, shapes_, window, offThisThread,
                              &routes)) {
        return false;
    }
    // Reached after a successful layout, so a failed one leaves the previous routes in place.
    routes_.take(std::move(routes), [&averaged](ElementId id) { return averaged.findNode(id); });
    document_.setModified(true);
    fitToWindow();
    return true;
}

}  // namespace quillmap
