/*
 * Draws nodes, edges and whole networks with a QPainter, and measures node names for the geometry
 * that places them. paintNetwork works back to front: white ground, edges, nodes, then the
 * selection a second time on top. The single-shape methods ask CanvasShapes for rectangles and
 * edge ends, while a full paint measures each node once and passes the rectangles on. The private
 * drawing helpers leave part of the painter's state to their callers, so font, pen and
 * save/restore have to be set up around them.
 */
#include "ui/canvas_painter.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <cmath>

namespace quillmap {

namespace {

const QColor kRed(255, 0, 0);

QRect toQRect(const CanvasRect& r) {
    // The device draws a rectangle's outline one unit past its right and bottom: the shape
    // covers left .. right - 1 and top .. bottom - 1, as the rectangle excludes those edges.
    return QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1);
}

QPoint toQPoint(CanvasPoint p) {
    return {p.x, p.y};
}

}  // namespace

namespace {

// Renamed nodes leave their old names behind; past this many the memory starts afresh.
constexpr std::size_t kKnownTextLimit = 100000;
// The height in device pixels below which names are not drawn.
constexpr double kSmallestName = 4.0;

}  // namespace

// height_ is read from metrics_, so metrics_ has to stay declared before height_ in the class:
// members are initialised in declaration order.
FontTextMeasure::FontTextMeasure(const QFont& font)
    : font_(font), metrics_(font), height_(metrics_.height()) {}

TextExtent FontTextMeasure::extent(std::string_view text) const {
    if (text.empty()) {
        return {0, height_};
    }
    // The transparent hash lets the lookup work on the view itself; a std::string is built only
    // when a new text is stored.
    if (const auto found = known_.find(text); found != known_.end()) {
        return found->second;
    }
    // Clearing drops every remembered extent at once. That is harmless to callers because extents
    // are returned by value, never as references into the map.
    if (known_.size() >= kKnownTextLimit) {
        known_.clear();
    }
    const TextExtent measured{
        metrics_.horizontalAdvance(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))),
        height_};
    known_.emplace(std::string(text), measured);
    return measured;
}

const QFont& canvasFont() {
    // Sized in canvas units (9 points on a 96 dots-per-inch screen), not in points: a point size
    // follows the resolution of the device, so a picture or printer page at three times the
    // screen's resolution, scaled by three, would draw every name nine times as large. Made once:
    // a paint sets it for every node.
    static const QFont font = [] {
        // This runs on the first call only, so the application object must exist by then, and a
        // later change of the application font does not reach the canvas.
        QFont made = QGuiApplication::font();
        made.setPixelSize(12);
        return made;
    }();
    return font;
}

// Leaves the pen and brush set on the painter, because the Outline mode of the drawing methods
// uses whatever pen is current.
void CanvasPainter::selectFeedbackPen(QPainter& painter) {
    QPen pen(Qt::black, 0, Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
}

void CanvasPainter::drawNode(QPainter& painter, const CanvasNode& node, DrawMode mode) const {
    painter.setFont(canvasFont());
    drawNodeIn(painter, node, shapes_.boundingRect(node), mode);
}

// Expects canvasFont() to be set on the painter already: drawNode does it per call, paintNetwork
// once for all nodes. A node without a name draws nothing at all, not even its ellipse.
void CanvasPainter::drawNodeIn(QPainter& painter, const CanvasNode& node, const CanvasRect& rect,
                               DrawMode mode) const {
    if (node.name.empty()) {
        return;
    }
    painter.save();
    painter.setBrush(mode == DrawMode::Outline ? QBrush(Qt::NoBrush) : QBrush(Qt::white));
    if (mode != DrawMode::Outline) {
        // Width 0 is Qt's cosmetic pen: one device pixel wide at any scaling of the painter.
        painter.setPen(QPen(Qt::black, 0));
    }
    painter.drawEllipse(toQRect(rect));
    if (mode == DrawMode::Selected) {
        painter.setPen(QPen(kRed, 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(toQRect(rect));
    }
    const TextExtent extent = shapes_.measure().extent(node.name);
    // A name fewer than a few pixels high (the whole of a large network fitted into the window)
    // is an unreadable smudge; leaving it out keeps such a paint quick.
    const bool readable = std::abs(painter.worldTransform().m22()) * extent.cy >= kSmallestName;
    if (mode != DrawMode::Outline && readable) {
        // Halving before doubling keeps the box symmetric about the centre: a name 41 wide gets a
        // box 40 wide starting 20 left of node.x. The odd unit lost this way is not cut off the
        // text, thanks to TextDontClip.
        const QRect textRect(node.x - extent.cx / 2, node.y - extent.cy / 2,
                             extent.cx / 2 * 2, extent.cy / 2 * 2);
        painter.setPen(Qt::black);
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextDontClip,
                         QString::fromStdString(node.name));
    }
    painter.restore();
}

void CanvasPainter::drawEdge(QPainter& painter, const GraphEdge& edge, DrawMode mode) const {
    // An outline changes neither pen nor brush, so there is nothing to save for it.
    if (mode != DrawMode::Outline) {
        painter.save();
    }
    if (const auto ends = shapes_.ends(edge)) {
        drawEdgeBetween(painter, edge.thickness(), edge.directed(), *ends, mode);
    }
    if (mode != DrawMode::Outline) {
        painter.restore();
    }
}

void CanvasPainter::drawLink(QPainter& painter, const CanvasNode& from, const CanvasNode& to,
                             double thickness, DrawMode mode) const {
    const auto ends = edgeEnds(shapes_.boundingRect(from), CanvasShapes::centre(from),
                               shapes_.boundingRect(to), CanvasShapes::centre(to));
    if (!ends) {
        return;
    }
    painter.save();
    drawEdgeBetween(painter, thickness, true, *ends, mode);
    painter.restore();
}

// Sets pen and brush without restoring them, and in Selected mode ends with no pen at all. A
// caller that goes on drawing with its own state must save and restore around the call.
void CanvasPainter::drawEdgeBetween(QPainter& painter, double thickness, bool directed,
                                    const EdgeEnds& ends, DrawMode mode) const {
    if (mode != DrawMode::Outline) {
        painter.setPen(QPen(Qt::black, edgePenWidth(thickness)));
        painter.setBrush(Qt::black);
    }
    if (mode == DrawMode::Arc) {
        const ArcGeometry arc = arcGeometry(ends.p1, ends.p2);
        const QRect box(arc.box.left, arc.box.top, arc.box.right - arc.box.left,
                        arc.box.bottom - arc.box.top);
        // drawArc counts in sixteenths of a degree, with positive angles counter-clockwise as in
        // ArcGeometry; a sweep of 90 degrees becomes 1440.
        painter.drawArc(box, static_cast<int>(std::lround(arc.startDegrees * 16)),
                        static_cast<int>(std::lround(arc.sweepDegrees * 16)));
    } else {
        painter.drawLine(toQPoint(ends.p1), toQPoint(ends.p2));
    }
    if (mode == DrawMode::Outline) {
        return;
    }
    if (directed) {
        const Arrowhead head = arrowhead(ends.p1, ends.p2, mode == DrawMode::Arc);
        const QPolygon triangle({toQPoint(ends.p2), toQPoint(head.q1), toQPoint(head.q2)});
        painter.drawPolygon(triangle);
    }
    if (mode == DrawMode::Selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kRed);
        // The handles are 6 units square and centred on the ends: an end at x = 100 is covered
        // from 97 up to 103.
        painter.drawRect(QRect(ends.p1.x - 3, ends.p1.y - 3, 6, 6));
        painter.drawRect(QRect(ends.p2.x - 3, ends.p2.y - 3, 6, 6));
    }
}

// The points are a start followed by groups of three: two control points and the end of that cubic
// piece. Seven points give two pieces, from i = 1 and i = 4; an incomplete last group is left out.
// The route needs at least two points, since the first and the last but one are read
// unconditionally.
void CanvasPainter::drawRoute(QPainter& painter, const EdgeRoute& route, double thickness,
                              DrawMode mode) const {
    painter.save();
    painter.setPen(QPen(Qt::black, edgePenWidth(thickness)));
    QPainterPath path(QPointF(route.points.front().x, route.points.front().y));
    for (std::size_t i = 1; i + 2 < route.points.size(); i += 3) {
        path.cubicTo(QPointF(route.points[i].x, route.points[i].y),
                     QPointF(route.points[i + 1].x, route.points[i + 1].y),
                     QPointF(route.points[i + 2].x, route.points[i + 2].y));
    }
    // strokePath draws only the line. drawPath would also fill the curve with the current brush,
    // which an edge drawn earlier may have left black.
    painter.strokePath(path, painter.pen());
    // The arrowhead points from the end of the curve to the tip the layout left room for, or
    // along the curve's last piece.
    const LayoutPoint& last = route.points.back();
    const LayoutPoint& before = route.points[route.points.size() - 2];
    const LayoutPoint tip = route.tip.value_or(last);
    // Without a tip, the last control point gives the direction, because a cubic arrives at its
    // end along the line from that point.
    const LayoutPoint base = route.tip ? last : before;
    const auto toCanvas = [](const LayoutPoint& p) {
        return CanvasPoint{static_cast<std::int32_t>(std::lround(p.x)),
                           static_cast<std::int32_t>(std::lround(p.y))};
    };
    if (route.tip) {
        painter.drawLine(QPointF(last.x, last.y), QPointF(tip.x, tip.y));
    }
    // Base and tip can round to the same canvas point, which leaves no direction to turn the
    // arrowhead to, so it is omitted.
    if (toCanvas(base) != toCanvas(tip)) {
        const Arrowhead head = arrowhead(toCanvas(base), toCanvas(tip), false);
        painter.setBrush(Qt::black);
        painter.drawPolygon(
            QPolygon({toQPoint(toCanvas(tip)), toQPoint(head.q1), toQPoint(head.q2)}));
    }
    if (mode == DrawMode::Selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kRed);
        for (const CanvasPoint end : {toCanvas(route.points.front()), toCanvas(tip)}) {
            painter.drawRect(QRect(end.x - 3, end.y - 3, 6, 6));
        }
    }
    painter.restore();
}

void CanvasPainter::paintNetwork(QPainter& painter, const BayesNet& net,
                                 const std::vector<GraphElement*>& selection,
                                 const QRect& area) const {
    painter.fillRect(area, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Each node's rectangle is measured once per paint; edges reuse them.
    std::vector<CanvasRect> rects(net.lastNodeId() + 1);
    // The table is indexed by node id, hence its size of lastNodeId() + 1; ids without a node keep
    // an empty rectangle that is not read for drawing.
    for (BnNode* node : net.bnNodes()) {
        rects[node->id()] = shapes_.boundingRect(asCanvasNode(*node));
    }
    const auto visible = [&](const CanvasRect& r) {
        // QRect's right() and bottom() name the last unit inside, so 1 is added to get the edge:
        // an area 100 wide from 0 has right() = 99, and a shape starting at 100 still counts as
        // touching it.
        return r.right >= area.left() && r.left <= area.right() + 1 && r.bottom >= area.top() &&
               r.top <= area.bottom() + 1;
    };
    const auto endsOf = [&](const GraphEdge& edge) -> std::optional<EdgeEnds> {
        const CanvasNode& from = asCanvasNode(*edge.from());
        const CanvasNode& to = asCanvasNode(*edge.to());
        // The box of the two centres has no height for a level edge, and the line's width and
        // arrowhead reach beyond it; the 12 units leave room for them.
        const CanvasRect span{std::min(from.x, to.x) - 12, std::min(from.y, to.y) - 12,
                              std::max(from.x, to.x) + 12, std::max(from.y, to.y) + 12};
        if (!visible(span)) {
            return std::nullopt;
        }
        return edgeEnds(rects[from.id()], CanvasShapes::centre(from), rects[to.id()],
                        CanvasShapes::centre(to));
    };
    const auto routeOf = [this](const GraphEdge& edge) -> const EdgeRoute* {
        if (routes_ == nullptr || routes_->empty()) {
            return nullptr;
        }
        return routes_->find(edge.from()->id(), asCanvasNode(*edge.from()), edge.to()->id(),
                             asCanvasNode(*edge.to()));
    };
    painter.setPen(QPen(Qt::black, 0));
    for (CanvasEdge* edge : net.canvasEdges()) {
        // A routed edge outside the area is skipped here and does not fall through to the straight
        // line.
        if (const EdgeRoute* route = routeOf(*edge)) {
            if (visible(EdgeRoutes::boundsOf(*route))) {
                drawRoute(painter, *route, edge->thickness(), DrawMode::Normal);
            }
        } else if (const auto ends = endsOf(*edge)) {
            drawEdgeBetween(painter, edge->thickness(), edge->directed(), *ends, DrawMode::Normal);
        }
    }
    // Set once for all calls of drawNodeIn below, including those for the selection. Nodes come
    // after edges so that their white fill covers lines passing beneath.
    painter.setFont(canvasFont());
    for (BnNode* node : net.bnNodes()) {
        const CanvasRect& r = rects[node->id()];
        if (visible(r)) {
            drawNodeIn(painter, asCanvasNode(*node), r, DrawMode::Normal);
        }
    }
    for (GraphElement* shape : selection) {
        // A shape that is not a node is taken to be an edge, so this test must come before the
        // static casts. Selected nodes must belong to net, as their ids index rects.
        if (const auto* node = dynamic_cast<const CanvasNode*>(shape)) {
            drawNodeIn(painter, *node, rects[node->id()], DrawMode::Selected);
        } else if (const EdgeRoute* route = routeOf(static_cast<const GraphEdge&>(*shape))) {
            drawRoute(painter, *route, static_cast<const GraphEdge&>(*shape).thickness(),
                      DrawMode::Selected);
        } else if (const auto ends = endsOf(static_cast<const GraphEdge&>(*shape))) {
            painter.save();
            const auto& edge = static_cast<const GraphEdge&>(*shape);
            drawEdgeBetween(painter, edge.thickness(), edge.directed(), *ends, DrawMode::Selected);
            painter.restore();
        }
    }
}

}  // namespace quillmap
