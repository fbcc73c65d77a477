#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace quillmap {

// How the cliques of a triangulated graph are joined into a junction forest.
struct CliqueForest {
    // Tree edges (i, j), i < j, in the order they were accepted.
    std::vector<std::pair<std::size_t, std::size_t>> edges;
    // Per clique: its tree, numbered in the order of each tree's first clique.
    std::vector<std::size_t> componentOf;
    std::size_t componentCount = 0;
};

// Maximum-weight spanning forest over the cliques (members ascending, indices below
// nodeCount), an edge's weight being the number of members the two cliques share; among equal
// weights the pair (i, j) with the smaller j first, then the larger i. Cliques that share
// nothing are never joined, so every connected part of the graph gets a tree of its own.
CliqueForest spanningForest(const std::vector<std::vector<std::size_t>>& cliques,
                            std::size_t nodeCount);

// For every family (members ascending), the first clique that holds all of it; nothing when a
// family lies in no clique (the cliques do not come from a triangulation of the families).
std::optional<std::vector<std::size_t>> familyHomes(
    const std::vector<std::vector<std::size_t>>& cliques,
    const std::vector<std::vector<std::size_t>>& families, std::size_t nodeCount);

}  // namespace quillmap
