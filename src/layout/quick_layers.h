#pragma once

#include <vector>

#include "layout/rank_folding.h"
#include "model/bayes_net.h"

namespace quillmap {

// A layered drawing that takes moments on thousands of genes, where Graphviz's dot takes
// minutes (every edge that spans layers becomes a chain of dummy nodes there): each node one
// layer below its lowest parent, the nodes of a layer ordered by a few sweeps of the mean
// position of their parents and children, then packed side by side. Returns the centres and
// sizes of nodes (a network's nodes, parents and children all among them), in their order, with
// y growing downwards; sizes gives their drawn sizes in the same order.
std::vector<PlacedNode> quickLayers(const std::vector<BnNode*>& nodes,
                                    const std::vector<PlacedNode>& sizes);

}  // namespace quillmap
