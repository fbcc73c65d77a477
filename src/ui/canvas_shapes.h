#pragma once

#include <optional>
#include <vector>

#include "model/bayes_net.h"
#include "model/canvas_node.h"
#include "ui/canvas_geometry.h"

namespace quillmap {

// Geometry and hit testing of the shapes of a network on the canvas (nodes and edges), over a
// text-measuring port so that it can be computed without a window.
class CanvasShapes {
  public:
    explicit CanvasShapes(const TextMeasure& measure) : measure_(measure) {}

    const TextMeasure& measure() const { return measure_; }

    static CanvasPoint centre(const CanvasNode& node) { return {node.x, node.y}; }
    CanvasRect boundingRect(const CanvasNode& node) const;
    std::optional<EdgeEnds> ends(const GraphEdge& edge) const;

    bool containsPoint(const GraphElement& shape, CanvasPoint p) const;
    bool liesWithin(const GraphElement& shape, const CanvasRect& area) const;

    // The first node in node order that contains p.
    CanvasNode* nodeAt(const BayesNet& net, CanvasPoint p) const;
    // nodeAt, else the first edge in edge order that contains p.
    GraphElement* objectAt(const BayesNet& net, CanvasPoint p) const;
    // The first selected shape, in selection order, that contains p.
    GraphElement* selectedAt(const std::vector<GraphElement*>& selection, CanvasPoint p) const;

    // The box around every node of the network; empty (all 0) for a network without nodes.
    CanvasRect drawingBounds(const BayesNet& net) const;

  private:
    const TextMeasure& measure_;
};

inline const CanvasNode& asCanvasNode(const GraphNode& node) {
    return static_cast<const CanvasNode&>(node);
}

}  // namespace quillmap
