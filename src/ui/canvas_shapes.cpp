/*
 * Turns nodes and edges into canvas geometry and answers which shape lies under a point or inside
 * an area. Everything rests on boundingRect, computed afresh from the node's position and the
 * measured name, so moving or renaming a node needs no update here. Edge ends are derived from the
 * rectangles of both nodes.
 */
#include "ui/canvas_shapes.h"

#include <algorithm>

#include "ui/canvas_bounds.h"

namespace quillmap {

CanvasRect CanvasShapes::boundingRect(const CanvasNode& node) const {
    return nodeRect(centre(node), measure_.extent(node.name));
}

// Gives nothing for an edge that lacks a node at either end, and also when the two nodes overlap;
// such an edge then fails both containsPoint and liesWithin.
std::optional<EdgeEnds> CanvasShapes::ends(const GraphEdge& edge) const {
    if (edge.from() == nullptr || edge.to() == nullptr) {
        return std::nullopt;
    }
    const CanvasNode& from = asCanvasNode(*edge.from());
    const CanvasNode& to = asCanvasNode(*edge.to());
    return edgeEnds(boundingRect(from), centre(from), boundingRect(to), centre(to));
}

// A node is hit anywhere in its bounding rectangle, corners outside the ellipse included. Any
// shape that is not a node is cast to an edge unchecked.
bool CanvasShapes::containsPoint(const GraphElement& shape, CanvasPoint p) const {
    if (const auto* node = dynamic_cast<const CanvasNode*>(&shape)) {
        return containsExclusive(boundingRect(*node), p);
    }
    const auto ends = this->ends(static_cast<const GraphEdge&>(shape));
    return ends && edgeContainsPoint(ends->p1, ends->p2, p);
}

bool CanvasShapes::liesWithin(const GraphElement& shape, const CanvasRect& area) const {
    if (const auto* node = dynamic_cast<const CanvasNode*>(&shape)) {
        return nodeLiesWithin(boundingRect(*node), area);
    }
    const auto ends = this->ends(static_cast<const GraphEdge&>(shape));
    return ends && edgeLiesWithin(ends->p1, ends->p2, area);
}

CanvasNode* CanvasShapes::nodeAt(const BayesNet& net, CanvasPoint p) const {
    for (BnNode* node : net.bnNodes()) {
        auto* canvasNode = static_cast<CanvasNode*>(node);
        if (containsExclusive(boundingRect(*canvasNode), p)) {
            return canvasNode;
        }
    }
    return nullptr;
}

GraphElement* CanvasShapes::objectAt(const BayesNet& net, CanvasPoint p) const {
    if (CanvasNode* node = nodeAt(net, p)) {
        return node;
    }
    for (CanvasEdge* edge : net.canvasEdges()) {
        // Cheap rejection first: the point must be near the box of the edge's centres.
        const CanvasNode& from = asCanvasNode(*edge->from());
        const CanvasNode& to = asCanvasNode(*edge->to());
        // With centres at x = 10 and x = 50, points from 9 to 51 pass. This spares measuring both
        // names for edges that are far away.
        if (p.x < std::min(from.x, to.x) - 1 || p.x > std::max(from.x, to.x) + 1 ||
            p.y < std::min(from.y, to.y) - 1 || p.y > std::max(from.y, to.y) + 1) {
            continue;
        }
        if (containsPoint(*edge, p)) {
            return edge;
        }
    }
    return nullptr;
}

GraphElement* CanvasShapes::selectedAt(const std::vector<GraphElement*>& selection,
                                       CanvasPoint p) const {
    for (GraphElement* shape : selection) {
        if (containsPoint(*shape, p)) {
            return shape;
        }
    }
    return nullptr;
}

// Only node rectangles count; a routed edge that swings outside them does not enlarge the box.
CanvasRect CanvasShapes::drawingBounds(const BayesNet& net) const {
    CanvasBounds bounds;
    for (BnNode* node : net.bnNodes()) {
        bounds.include(boundingRect(asCanvasNode(*node)));
    }
    return bounds.rect();
}

}  // namespace quillmap
