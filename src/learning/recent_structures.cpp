/*
 * Keeps a short queue of network structures, newest at the front, and compares a network with the
 * ones behind the front.
 */
#include "learning/recent_structures.h"

#include <algorithm>

#include "learning/structure_search.h"

namespace quillmap {

bool RecentStructures::returnsTo(const BayesNet& net) const {
    // Skips the front entry; the min keeps the iterator at end() when nothing is remembered yet.
    const auto older = recent_.begin() + std::min<std::ptrdiff_t>(1, std::ssize(recent_));
    return std::any_of(older, recent_.end(),
                       [&](const StoredNetwork& s) { return sameStructure(net, s); });
}

void RecentStructures::remember(const BayesNet& net) {
    recent_.push_front(StoredNetwork::fromNetwork(net));
    if (recent_.size() > kRemembered) {
        recent_.pop_back();
    }
}

}  // namespace quillmap
