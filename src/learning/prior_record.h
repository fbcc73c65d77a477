#pragma once

#include <cfloat>
#include <vector>

#include "learning/network_list.h"
#include "learning/top_scores.h"
#include "model/stored_network.h"

namespace quillmap {

// What a learning run keeps per prior setting. The three network lists stay sorted by each
// network's score under its own prior setting, best first.
struct PriorRecord {
    unsigned searchCount = 0;  // greedy jobs started (randomization: networks requested)
    unsigned changeCount = 0;  // local-change jobs started; its parity picks the next source
    NetworkList candidates;  // greedy results waiting to be explored
    NetworkList changed;     // local-change results that passed every cutoff
    NetworkList tested;      // structures a local-change job has explored
    TopScores top;
    bool converged = false;  // Phase II found nothing left to explore
    double best = -DBL_MAX;
};

// Network list helper of the checkpoint.
namespace networks {

// Best first by each network's score under its own prior; equal scores keep their order.
void sortByOwnScore(std::vector<StoredNetwork>& list);

}  // namespace networks

}  // namespace quillmap
