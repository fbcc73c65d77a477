/*
 * Converts between canvas units and screen pixels for a zoomed drawing in a scroll area. To zoom
 * about a fixed position, take canvasPointUnder with the old zoom, resize the drawing, then call
 * scrollToKeep with the new zoom.
 */
#include "ui/canvas_zoom.h"

#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace quillmap {

namespace {

// Room around a fitted drawing.
constexpr int kFitMargin = 20;

}  // namespace

double clampZoom(double zoom) {
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

double fitZoom(const CanvasRect& bounds, QSize room) {
    // The drawing is measured from the canvas origin, not from bounds.left: right = 780 gives 800,
    // which in a room 400 wide means 0.5. The margin also keeps the divisors above zero.
    const double width = std::max(bounds.right, 0) + kFitMargin;
    const double height = std::max(bounds.bottom, 0) + kFitMargin;
    return clampZoom(std::min({room.width() / width, room.height() / height, 1.0}));
}

double windowShape(QSize window) {
    return window.isEmpty() ? 0.0 : window.width() / static_cast<double>(window.height());
}

QRect canvasAreaOf(const QRect& exposed, double zoom) {
    // Rounding outwards keeps partly exposed units: pixels 10 to 19 at zoom 4 give 2 to 5.
    return {QPoint(static_cast<int>(std::floor(exposed.left() / zoom)),
                   static_cast<int>(std::floor(exposed.top() / zoom))),
            QPoint(static_cast<int>(std::ceil((exposed.right() + 1) / zoom)),
                   static_cast<int>(std::ceil((exposed.bottom() + 1) / zoom)))};
}

QPointF canvasPointUnder(const QScrollArea& scroll, QPoint viewportPosition, double zoom) {
    const double x = scroll.horizontalScrollBar()->value() + viewportPosition.x();
    const double y = scroll.verticalScrollBar()->value() + viewportPosition.y();
    return {x / zoom, y / zoom};
}

void scrollToKeep(QScrollArea& scroll, QPointF canvasPoint, QPoint viewportPosition, double zoom) {
    scroll.horizontalScrollBar()->setValue(static_cast<int>(std::lround(canvasPoint.x() * zoom)) -
                                           viewportPosition.x());
    scroll.verticalScrollBar()->setValue(static_cast<int>(std::lround(canvasPoint.y() * zoom)) -
                                         viewportPosition.y());
}

}  // namespace quillmap
