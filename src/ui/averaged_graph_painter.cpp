/*
 * Draws an averaged network, finds what lies under a point, and writes the drawing to a picture
 * with an optional legend. shownEdges is the common source for painting and edge hit tests: it
 * applies the threshold and decides which edges bow, so both treat the same edges in the same
 * order. The painter keeps no network of its own; callers pass it in, along with shapes and
 * optional edge routes. Picture export runs the same paint over an area computed from the node
 * bounds, widened for routes and the legend.
 */
#include "ui/averaged_graph_painter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/canvas_bounds.h"
#include "ui/canvas_painter.h"
#include "ui/picture_export.h"

namespace quillmap {

namespace {

// How far from its line or arc an edge still counts as under the mouse.
constexpr double kEdgeReach = 3.0;

// Tests the distance to the circle first, then whether the point's angle falls within the drawn
// part. The centre is the middle of the arc's box and the radius is half its width.
bool arcPassesNear(CanvasPoint p1, CanvasPoint p2, CanvasPoint p) {
    const ArcGeometry arc = arcGeometry(p1, p2);
    const double cx = (arc.box.left + arc.box.right) / 2.0;
    const double cy = (arc.box.top + arc.box.bottom) / 2.0;
    const double radius = (arc.box.right - arc.box.left) / 2.0;
    if (std::abs(std::hypot(p.x - cx, p.y - cy) - radius) > kEdgeReach) {
        return false;
    }
    // Counter-clockwise angle of p from the arc's start, within the sweep.
    double angle = std::atan2(-(p.y - cy), p.x - cx) * 180.0 / std::numbers::pi;
    // Brought into 0 to 360 so that a sweep across 0 degrees works: with a start of 350 and a
    // point at 10, -340 becomes 20, which lies within a sweep of 60. The y difference above is
    // negated because y grows downwards on the canvas.
    double fromStart = angle - arc.startDegrees;
    while (fromStart < 0) {
        fromStart += 360.0;
    }
    while (fromStart >= 360.0) {
        fromStart -= 360.0;
    }
    return fromStart <= arc.sweepDegrees;
}

}  // namespace

// Runs against the position: 0 gives 1.0, 30 gives 0.7 and 100 gives 0.0. Positions outside 0 to
// 100 count as the nearer end.
double thresholdAtPosition(int position) {
    return static_cast<double>(100 - std::clamp(position, 0, 100)) / 100.0;
}

std::vector<ShownEdge> shownEdges(const AveragedNetwork& averaged, double threshold) {
    std::vector<ShownEdge> shown;
    for (const AveragedEdge& edge : averaged.edges()) {
        // Written as a negated comparison so that a NaN confidence is left out as well, in
        // agreement with shownEdgeCount.
        if (!(edge.confidence >= threshold)) {
            continue;
        }
        ShownEdge item;
        item.edge = edge;
        // Taken from the confidence table rather than the edge list, so it does not depend on the
        // reverse edge passing the threshold.
        item.reverseConfidence = averaged.confidence().at(edge.to, edge.from);
        // Of two opposite edges the weaker bows out so that the two do not overlap.
        item.arc = edge.confidence < item.reverseConfidence;
        item.penWidth = edgePenWidth(edge.confidence);
        shown.push_back(item);
    }
    return shown;
}

std::size_t shownEdgeCount(const AveragedNetwork& averaged, double threshold) {
    // Must keep the same condition as shownEdges, or the count would differ from the edges
    // returned there.
    return static_cast<std::size_t>(std::count_if(
        averaged.edges().begin(), averaged.edges().end(),
        [threshold](const AveragedEdge& edge) { return edge.confidence >= threshold; }));
}

// Counts all edges, whatever the threshold, in equal bins over 0 to 1. The early return for zero
// bins also keeps bins - 1 below from wrapping.
std::vector<std::size_t> confidenceHistogram(const AveragedNetwork& averaged, std::size_t bins) {
    std::vector<std::size_t> counts(bins, 0);
    if (bins == 0) {
        return counts;
    }
    for (const AveragedEdge& edge : averaged.edges()) {
        const double scaled = std::clamp(edge.confidence, 0.0, 1.0) * static_cast<double>(bins);
        // A confidence of 1.0 would land one past the end, so it joins the last bin: with 10 bins,
        // 0.37 goes to bin 3 and 1.0 to bin 9 instead of 10.
        const auto bin = std::min(static_cast<std::size_t>(scaled), bins - 1);
        ++counts[bin];
    }
    return counts;
}

// Paints back to front: white ground, edges, nodes, then the selected nodes once more on top. The
// area is in the painter's current coordinates, which for the widget are canvas units.
void AveragedGraphPainter::paint(QPainter& painter, const AveragedNetwork& averaged,
                                 double threshold, const std::vector<ElementId>& selection,
                                 const QRect& area) const {
    painter.fillRect(area, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(canvasFont());
    const CanvasPainter canvas(shapes_, routes_);
    // Only what reaches into area is drawn: on a large network the window shows a small part.
    const auto visible = [&area](const CanvasRect& r) {
        // QRect::right() and bottom() name the last pixel inside, hence the + 1 to get the true
        // edge.
        return r.right >= area.left() && r.left <= area.right() + 1 && r.bottom >= area.top() &&
               r.top <= area.bottom() + 1;
    };
    for (const ShownEdge& shown : shownEdges(averaged, threshold)) {
        const CanvasNode* from = averaged.findNode(shown.edge.from);
        const CanvasNode* to = averaged.findNode(shown.edge.to);
        if (from == nullptr || to == nullptr) {
            continue;
        }
        // An edge with a route follows it and skips the straight line or arc below, even when the
        // route is out of view.
        if (const EdgeRoute* route = routes_ != nullptr
                                         ? routes_->find(shown.edge.from, *from, shown.edge.to, *to)
                                         : nullptr) {
            if (visible(EdgeRoutes::boundsOf(*route))) {
                canvas.drawRoute(painter, *route, shown.edge.confidence, DrawMode::Normal);
            }
            continue;
        }
        const CanvasRect a = shapes_.boundingRect(*from);
        const CanvasRect b = shapes_.boundingRect(*to);
        // An arc bows out by less than a third of the distance between its ends.
        const int bow =
            shown.arc ? static_cast<int>(std::hypot(from->x - to->x, from->y - to->y) / 3) : 0;
        // Covers both nodes, the bow on every side and 12 units to spare. For an arc between nodes
        // 300 apart the bow is 100, so the span reaches 112 past the node rectangles.
        const CanvasRect span{std::min(a.left, b.left) - bow - 12,
                              std::min(a.top, b.top) - bow - 12,
                              std::max(a.right, b.right) + bow + 12,
                              std::max(a.bottom, b.bottom) + bow + 12};
        if (visible(span)) {
            canvas.drawLink(painter, *from, *to, shown.edge.confidence,
                            shown.arc ? DrawMode::Arc : DrawMode::Normal);
        }
    }
    for (const auto& [id, node] : averaged.nodes()) {
        if (visible(shapes_.boundingRect(*node))) {
            canvas.drawNode(painter, *node, DrawMode::Normal);
        }
    }
    for (const ElementId id : selection) {
        // Ids in the selection that the network no longer holds are passed over.
        if (const CanvasNode* node = averaged.findNode(id)) {
            canvas.drawNode(painter, *node, DrawMode::Selected);
        }
    }
}

// Where nodes overlap, the first one in the network's order wins. 0 means that no node contains
// the point.
ElementId AveragedGraphPainter::nodeAt(const AveragedNetwork& averaged, CanvasPoint p) const {
    for (const auto& [id, node] : averaged.nodes()) {
        if (containsExclusive(shapes_.boundingRect(*node), p)) {
            return id;
        }
    }
    return 0;
}

std::optional<ShownEdge> AveragedGraphPainter::edgeAt(const AveragedNetwork& averaged,
                                                      double threshold, CanvasPoint p) const {
    // The search goes on after a hit, so the last match is returned: among crossing edges, the one
    // painted latest and thus on top.
    std::optional<ShownEdge> found;
    for (const ShownEdge& shown : shownEdges(averaged, threshold)) {
        const CanvasNode* from = averaged.findNode(shown.edge.from);
        const CanvasNode* to = averaged.findNode(shown.edge.to);
        if (from == nullptr || to == nullptr) {
            continue;
        }
        // Hit tests use the end points given by the two node rectangles, not the centres; a pair
        // that yields no end points cannot be hit.
        const auto ends = edgeEnds(shapes_.boundingRect(*from), CanvasShapes::centre(*from),
                                   shapes_.boundingRect(*to), CanvasShapes::centre(*to));
        if (!ends) {
            continue;
        }
        const bool near = shown.arc ? arcPassesNear(ends->p1, ends->p2, p)
                                    : edgeContainsPoint(ends->p1, ends->p2, p);
        if (near) {
            found = shown;
        }
    }
    return found;
}

// Covers the nodes alone. Routes that run outside them are added by writeAveragedPicture.
CanvasRect AveragedGraphPainter::drawingBounds(const AveragedNetwork& averaged) const {
    CanvasBounds bounds;
    for (const auto& [id, node] : averaged.nodes()) {
        bounds.include(shapes_.boundingRect(*node));
    }
    return bounds.rect();
}

QRect averagedPictureArea(const AveragedNetwork& averaged) {
    const FontTextMeasure measure(canvasFont());
    const CanvasShapes shapes(measure);
    return pictureAreaAround(AveragedGraphPainter(shapes).drawingBounds(averaged));
}

// Zero and positive settings name an actual prior, such as "5 divided by cpd size" for 5; negative
// ones stand for mixed settings.
std::string priorSettingText(PriorSetting prior) {
    if (prior == 0) {
        return "uniform prior =1";
    }
    if (prior > 0) {
        return std::to_string(prior) + " divided by cpd size";
    }
    return "mixed prior settings";
}

void drawAveragedLegend(QPainter& painter, const AveragedLegend& legend, QPoint at,
                        int legendWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(canvasFont());
    // Width 0 is a cosmetic pen in Qt: one pixel wide at whatever scale the picture is written.
    painter.setPen(QPen(Qt::black, 0));
    painter.drawLine(at.x(), at.y(), at.x() + legendWidth, at.y());
    const QString facts =
        QStringLiteral("Edges with confidence \u2265 %1    Prior: %2    Networks averaged: %3")
            .arg(legend.threshold, 0, 'f', 2)
            .arg(QString::fromStdString(legend.prior))
            .arg(legend.networks);
    painter.drawText(QPoint(at.x(), at.y() + 18), facts);
    // The line widths of the view, one sample per step of confidence.
    painter.drawText(QPoint(at.x(), at.y() + 46), QStringLiteral("Confidence:"));
    // Five samples, 90 apart and 40 long, each with its label 46 after its start. The last label
    // begins at 80 + 4 * 90 + 46 = 486 from the left, which fits the minimum width that
    // writeAveragedPicture sets.
    int x = at.x() + 80;
    for (const double confidence : {0.2, 0.4, 0.6, 0.8, 1.0}) {
        painter.setPen(QPen(Qt::black, edgePenWidth(confidence)));
        painter.drawLine(x, at.y() + 42, x + 40, at.y() + 42);
        painter.setPen(QPen(Qt::black, 0));
        painter.drawText(QPoint(x + 46, at.y() + 46), QString::number(confidence, 'f', 1));
        x += 90;
    }
    painter.restore();
}

bool writeAveragedPicture(const AveragedNetwork& averaged, double threshold,
                          const std::vector<ElementId>& selection,
                          const std::filesystem::path& path, int scale, std::string& reason,
                          const AveragedLegend* legend, const EdgeRoutes* routes) {
    const FontTextMeasure measure(canvasFont());
    const CanvasShapes shapes(measure);
    const AveragedGraphPainter painter(shapes, routes);
    CanvasRect bounds = painter.drawingBounds(averaged);
    if (routes != nullptr) {
        // Routes may swing out past the nodes, and would be cut off at the picture's edge without
        // this.
        bounds = routes->around(bounds, [&averaged](ElementId id) { return averaged.findNode(id); });
    }
    const QRect drawing = pictureAreaAround(bounds);
    // Kept apart from the drawing's own rectangle, whose bottom still places the legend after the
    // area has grown.
    QRect area = drawing;
    if (legend != nullptr) {
        // Wide enough for the legend's line of facts and its scale.
        area.setBottom(drawing.bottom() + kLegendHeight);
        area.setRight(std::max(drawing.right(), drawing.left() + 560));
    }
    return writePictureOf(
        area, path, scale,
        [&](QPainter& target) {
            // Has to come before the legend, because paint fills the whole area with white, the
            // legend's strip included.
            painter.paint(target, averaged, threshold, selection, area);
            if (legend != nullptr) {
                drawAveragedLegend(target, *legend,
                                   QPoint(area.left() + 10, drawing.bottom() + 4),
                                   area.width() - 20);
            }
        },
        reason);
}

}  // namespace quillmap
