#pragma once

#include <cstddef>
#include <deque>

#include "model/bayes_net.h"
#include "model/stored_network.h"

namespace quillmap {

// The cycling check of a climb that re-estimates: the structures it stood on at its last few
// re-estimations after a move that asked for one. A climb that comes back to one of them
// (other than the latest) is going round in a cycle and ends.
class RecentStructures {
  public:
    // Whether net's structure is one of the remembered ones other than the latest.
    bool returnsTo(const BayesNet& net) const;
    // Remembers net's structure as the latest; the oldest is forgotten past the limit.
    void remember(const BayesNet& net);

  private:
    static constexpr std::size_t kRemembered = 4;
    std::deque<StoredNetwork> recent_;  // the latest first
};

}  // namespace quillmap
