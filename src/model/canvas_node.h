#pragma once

#include <cstdint>

#include "model/bn_node.h"

namespace quillmap {

// A node with a place on the canvas (its centre, in canvas coordinates). Drawing and hit
// testing belong to the desktop application.
class CanvasNode : public BnNode {
  public:
    CanvasNode() = default;
    CanvasNode(std::int32_t atX, std::int32_t atY) : x(atX), y(atY) {}

    std::int32_t x = 0;
    std::int32_t y = 0;
};

}  // namespace quillmap
