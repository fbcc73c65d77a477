#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include "ui/averaged_graph_painter.h"
#include "ui/canvas_painter.h"

namespace quillmap {

class CMatrixReprentDoc;

// The drawing of the averaged-network view: the nodes at their positions and the averaged
// edges that reach the threshold. Nodes are picked with the left button (Shift keeps the
// picked set) and dragged; a drag marks the document modified. Over an edge, a tip tells its
// confidence and that of the reverse edge.
class AveragedGraphCanvas : public QWidget {
    Q_OBJECT

  public:
    explicit AveragedGraphCanvas(CMatrixReprentDoc& document, QWidget* parent = nullptr);

    double threshold() const { return threshold_; }
    void setThreshold(double threshold);
    // The tip shown over point p; empty where no shown edge passes.
    QString edgeTipAt(QPoint p) const;
    // Lays the nodes out in layers along the shown edges (the stronger of two opposite ones).
    // False when there is nothing to lay out or the layout fails.
    bool arrangeNodes();
    // Grows the widget to the drawing.
    void fitToDrawing();
    const CanvasShapes& shapes() const { return shapes_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    CMatrixReprentDoc& document_;
    FontTextMeasure measure_;
    CanvasShapes shapes_;
    double threshold_ = kDefaultThreshold;
    QPoint last_;
    // The last picture drawn, shown again while a long command owns the document.
    QPixmap picture_;
};

}  // namespace quillmap
