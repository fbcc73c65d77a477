#pragma once

#include <cstdint>
#include <vector>

namespace quillmap {

// A node as a layered layout placed it: its centre and drawn size, in canvas units.
struct PlacedNode {
    double x = 0;
    double y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Folds the layers of a layered drawing that is much wider than a window of the given shape
// (width over height) into several rows each, so that a layer of hundreds of nodes does not
// make a strip: the layers keep their order from top to bottom, the nodes of a layer their
// order from left to right, and the rows are as wide as makes the drawing's shape close to
// the window's. A layer is the nodes with the same y. Nothing changes for a shape of 0 or
// below, or when the drawing is not wider than about the window's shape.
bool foldWideLayers(std::vector<PlacedNode>& nodes, double windowShape);

// Folds a layered drawing that is much taller than a window of the given shape (a learned
// network of thousands of genes has chains of hundreds of layers) into columns side by side,
// like a newspaper: runs of consecutive layers, the first run on the left, each run starting at
// the top. Nothing changes for a shape of 0 or below, for a small drawing, or when the drawing
// is not taller than about the window's shape. True when it folded.
bool foldTallDrawing(std::vector<PlacedNode>& nodes, double windowShape);

}  // namespace quillmap
