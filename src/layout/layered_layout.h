#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/bayes_net.h"

namespace quillmap {

// The drawn size of a node, in canvas units.
struct LayoutSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

using NodeSizer = std::function<LayoutSize(const BnNode&)>;

// A point of a layout, in canvas units.
struct LayoutPoint {
    double x = 0;
    double y = 0;
};

// The way a layout drew an edge around the nodes in its path: a chain of cubic Bézier pieces
// (the start, then three points per piece) and, when the layout left room for an arrowhead
// after the chain, the point of its tip.
struct EdgeRoute {
    ElementId from = 0;
    ElementId to = 0;
    std::vector<LayoutPoint> points;
    std::optional<LayoutPoint> tip;
};

// A size for a node's ellipse when no font is at hand: an average character width per letter.
LayoutSize estimatedNodeSize(const BnNode& node);

// Places the nodes of a canvas network in layers along its edges (parents above children), with
// Graphviz's dot layout, so that large networks become readable. Positions start 20 units from
// the canvas origin. With a window shape (width over height) above 0, layers much wider than
// that shape are folded into rows (foldWideLayers). False, with the network unchanged, when the
// layout fails. With routes given, it receives the routes of the edges as Graphviz drew them,
// when the nodes stand where Graphviz put them (not for folded or quickly layered drawings).
bool arrangeLayered(CanvasNet& net, const NodeSizer& sizer = estimatedNodeSize,
                    double windowShape = 0, std::vector<EdgeRoute>* routes = nullptr);

}  // namespace quillmap
