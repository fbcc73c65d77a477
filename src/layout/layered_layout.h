#pragma once

#include <cstdint>
#include <functional>

#include "model/bayes_net.h"

namespace quillmap {

// The drawn size of a node, in canvas units.
struct LayoutSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

using NodeSizer = std::function<LayoutSize(const BnNode&)>;

// A size for a node's ellipse when no font is at hand: an average character width per letter.
LayoutSize estimatedNodeSize(const BnNode& node);

// Places the nodes of a canvas network in layers along its edges (parents above children), with
// Graphviz's dot layout, so that large networks become readable. Positions start 20 units from
// the canvas origin. With a window shape (width over height) above 0, layers much wider than
// that shape are folded into rows (foldWideLayers). False, with the network unchanged, when the
// layout fails.
bool arrangeLayered(CanvasNet& net, const NodeSizer& sizer = estimatedNodeSize,
                    double windowShape = 0);

}  // namespace quillmap
