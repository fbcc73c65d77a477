#pragma once

#include <vector>

#include "model/bayes_net.h"
#include "model/stored_network.h"

namespace quillmap {

// The edges of a network under search as a stored network lists them (ascending edge id) and
// in sorted order, kept up to date family by family. A climb stores its network after every
// move; taking the two lists from here copies two arrays instead of walking the network's edge
// map and sorting, which at thousands of genes was a quarter of the climb.
class EdgeListMirror {
  public:
    explicit EdgeListMirror(const BayesNet& net);

    // Takes child's in-edges as they are now (after a move changed its parents).
    void refreshFamily(const BnNode& child);
    // What StoredNetwork::fromNetwork(net) gives, for the network this mirror follows.
    StoredNetwork snapshot(const BayesNet& net) const;

  private:
    struct InEdge {
        ElementId edgeId;
        ElementId fromId;
        bool operator==(const InEdge&) const = default;
    };

    std::vector<StoredNetwork::Edge> byEdgeId_;      // (0, 0) where no edge has the id
    std::vector<std::vector<InEdge>> edgesByChild_;  // by node id
    std::vector<StoredNetwork::Edge> sorted_;
    std::size_t count_ = 0;
};

}  // namespace quillmap
