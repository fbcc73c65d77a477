#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/graph_element.h"

namespace quillmap {

// Why a junction tree was refused: one of its cliques would need a table of more cells than
// may be allocated (kMaxAllocatedCells).
struct OversizedClique {
    std::vector<ElementId> nodes;            // the clique's members, ascending ids
    std::vector<std::uint32_t> stateCounts;  // their state counts, in the same order

    // The clique's cell count, when it fits in 64 bits.
    std::optional<std::uint64_t> cells() const;
    // The reason in words for the user. Every number in it is exact: a count too large to
    // write out is given as a bound ("at least 10^40 cells"), a size in MiB that is not whole
    // as "more than" its whole part.
    std::string message() const;
};

}  // namespace quillmap
