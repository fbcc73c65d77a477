#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

#include "ui/canvas_geometry.h"

class QScrollArea;

namespace quillmap {

// Zoom of a drawing in a scroll area, shared by the canvas and the averaged view: canvas units
// are multiplied by the zoom on the screen.
inline constexpr double kMinZoom = 0.05;
inline constexpr double kMaxZoom = 8.0;
inline constexpr double kZoomStep = 1.25;

double clampZoom(double zoom);

// The zoom at which a drawing within bounds (canvas units, with a margin) fits into room
// (pixels); never above 1, so that a small drawing is not blown up.
double fitZoom(const CanvasRect& bounds, QSize room);

// The shape (width over height) of a window to lay a drawing out for; 0 for an empty size.
double windowShape(QSize window);

// The canvas area (canvas units) that covers an exposed widget rectangle at the given zoom.
QRect canvasAreaOf(const QRect& exposed, double zoom);

// The canvas point under a position of the scroll area's viewport at the given zoom.
QPointF canvasPointUnder(const QScrollArea& scroll, QPoint viewportPosition, double zoom);

// Scrolls so that the canvas point lies under a position of the viewport at the given zoom
// (as far as the scroll range allows). The drawing widget must already have its new size.
void scrollToKeep(QScrollArea& scroll, QPointF canvasPoint, QPoint viewportPosition, double zoom);

}  // namespace quillmap
