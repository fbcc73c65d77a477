#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quillmap {

// An undirected graph over the indices 0..n-1, each adjacency list kept ascending.
class UndirectedGraph {
  public:
    explicit UndirectedGraph(std::size_t nodeCount) : adjacent_(nodeCount) {}

    // Joins a and b; false when they already were (or a == b).
    bool connect(std::size_t a, std::size_t b);
    bool adjacent(std::size_t a, std::size_t b) const;
    const std::vector<std::size_t>& neighbours(std::size_t node) const { return adjacent_[node]; }
    std::size_t nodeCount() const { return adjacent_.size(); }
    std::size_t edgeCount() const;
    // Removes the node's edges; the node stays, isolated.
    void isolate(std::size_t node);

  private:
    std::vector<std::vector<std::size_t>> adjacent_;
};

// The moral graph of a network given by each node's parents (as node indices): every node is
// joined to its parents and every two parents of a node are joined.
UndirectedGraph moralGraph(const std::vector<std::vector<std::size_t>>& parentsOf);

struct EliminationCliques {
    // The maximal cliques of the triangulated graph, members ascending, in the order found.
    std::vector<std::vector<std::size_t>> cliques;
    // Edges the triangulation added to the graph.
    std::size_t fillEdges = 0;
    // When not empty the triangulation stopped: every node left would make a clique of more
    // cells than the limit, and these are the members of the smallest such clique.
    std::vector<std::size_t> oversized;
};

// Triangulates by eliminating nodes one at a time, always one whose clique (the node with its
// current neighbours) has the fewest cells, the product of the members' state counts; among
// equal ones the node whose elimination adds the fewest fill edges, then the lowest index.
// Each elimination proposes its clique; one inside an earlier clique is not maximal and is
// dropped. Stops at the first clique of more than cellLimit cells.
EliminationCliques eliminationCliques(UndirectedGraph graph,
                                      std::span<const std::uint32_t> stateCounts,
                                      std::uint64_t cellLimit);

}  // namespace quillmap
