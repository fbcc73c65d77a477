#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include "ui/averaged_graph_painter.h"
#include "ui/canvas_painter.h"
#include "ui/edge_routes.h"

namespace quillmap {

class CMatrixReprentDoc;

// The drawing of the averaged-network view: the nodes at their positions and the averaged
// edges that reach the threshold, zoomed like the canvas (Ctrl+wheel around the pointer, Fit to
// window) inside the view's scroll area; a paint draws only the exposed part. Nodes are picked
// with the left button (Shift keeps the picked set) and dragged; a drag marks the document
// modified. Over an edge, a tip tells its confidence and that of the reverse edge.
class AveragedGraphCanvas : public QWidget {
    Q_OBJECT

  public:
    explicit AveragedGraphCanvas(CMatrixReprentDoc& document, QWidget* parent = nullptr);

    double threshold() const { return threshold_; }
    void setThreshold(double threshold);
    // The tip shown over point p (widget coordinates); empty where no shown edge passes.
    QString edgeTipAt(QPoint p) const;
    // Lays the nodes out in layers along the shown edges (the stronger of two opposite ones),
    // for a window of the given shape (pixels; empty: any shape), then fits the drawing into
    // the window. False when there is nothing to lay out or the layout fails.
    bool arrangeNodes(QSize window = {});
    // Sizes the widget to the drawing at the current zoom.
    void fitToDrawing();
    const CanvasShapes& shapes() const { return shapes_; }
    // The edge routes of the last Arrange Nodes.
    const EdgeRoutes& routes() const { return routes_; }

    // The scroll area the canvas lives in; zooming keeps points under the pointer through it.
    void setScrollArea(QScrollArea* scroll) { scroll_ = scroll; }
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    void zoomAround(double zoom, QPoint viewportPosition);
    void zoomIn();
    void zoomOut();
    void fitToWindow();
    // Widget position -> canvas coordinates at the current zoom.
    CanvasPoint toCanvas(QPoint widgetPoint) const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void onBusyChanged(bool busy);

    CMatrixReprentDoc& document_;
    FontTextMeasure measure_;
    CanvasShapes shapes_;
    EdgeRoutes routes_;
    double threshold_ = kDefaultThreshold;
    double zoom_ = 1.0;
    QPointer<QScrollArea> scroll_;
    CanvasPoint last_{0, 0};
    // What the canvas showed when a long command took the document; shown until it ends.
    QImage busyPicture_;
    QPoint busyOrigin_;
};

}  // namespace quillmap
