#pragma once

#include <cstdint>
#include <vector>

#include "model/bayes_net.h"

namespace quillmap {

// The proper ancestors of every node of a network, one bitset per node id, so that a cycle
// test is one bit test instead of a walk over the graph. Kept up to date edge by edge: adding
// an edge ORs one bitset into the rows of the new child's descendants; removing one recomputes
// only those rows, in topological order. Both cost O(n) bitset rows of n bits at most.
class AncestorIndex {
  public:
    // Builds the index from the network's edges; false when they contain a cycle.
    bool rebuild(const BayesNet& net);
    // Built, and (as far as a cheap check tells) for the network's current edges.
    bool fits(const BayesNet& net) const {
        return built_ && edgeCount_ == net.edgeCount() && lastId_ == net.lastNodeId();
    }
    void invalidate() { built_ = false; }

    // ancestor lies on a directed path into node (ancestor != node).
    bool isAncestor(ElementId ancestor, ElementId node) const {
        const std::uint64_t word = bits_[node * words_ + ancestor / 64];
        return (word >> (ancestor % 64)) & 1U;
    }
    // Call after the edge from -> to was added to the network.
    void edgeAdded(const BayesNet& net, ElementId from, ElementId to);
    // Call after the edge from -> to was removed from the network.
    void edgeRemoved(const BayesNet& net, ElementId to);

  private:
    std::uint64_t* row(ElementId id) { return bits_.data() + id * words_; }
    // Recomputes the rows of the given nodes (closed under children) from their parents' rows.
    void recompute(const BayesNet& net, const std::vector<ElementId>& nodes);

    bool built_ = false;
    std::size_t edgeCount_ = 0;
    ElementId lastId_ = 0;
    std::size_t words_ = 0;
    std::vector<std::uint64_t> bits_;  // row of node id at id * words_
    std::vector<ElementId> ids_;       // the network's node ids
    std::vector<std::uint32_t> pending_;
    std::vector<ElementId> ready_;
};

}  // namespace quillmap
