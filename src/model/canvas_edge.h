#pragma once

#include "model/graph_element.h"

namespace quillmap {

// Every edge of a network. Its weight is read and written with the network file and used for
// nothing else; its thickness sets the drawn pen width (the averaged view stores confidences
// there). Detached edges are free-standing display edges that no node lists.
class CanvasEdge : public GraphEdge {
  public:
    explicit CanvasEdge(float weight = 0.0f, double thickness = 0.1, bool attached = true)
        : GraphEdge(true, weight, thickness, attached) {}
};

}  // namespace quillmap
