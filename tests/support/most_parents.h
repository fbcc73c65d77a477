#pragma once

#include <algorithm>
#include <cstddef>
#include <map>

#include "model/stored_network.h"

namespace quillmap::testing {

// The most parents any node has in the structure.
inline std::size_t mostParents(const StoredNetwork& structure) {
    std::map<ElementId, std::size_t> parents;
    std::size_t most = 0;
    for (const auto& [from, to] : structure.edges()) {
        most = std::max(most, ++parents[to]);
    }
    return most;
}

}  // namespace quillmap::testing
