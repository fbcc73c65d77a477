#pragma once

#include <cfloat>
#include <vector>

#include "learning/top_scores.h"
#include "model/stored_network.h"

namespace quillmap {

// What a learning run keeps per prior setting. The three network lists stay sorted by each
// network's score under its own prior setting, best first.
struct PriorRecord {
    unsigned searchCount = 0;  // greedy jobs started (randomization: networks requested)
    unsigned changeCount = 0;  // local-change jobs started; its parity picks the next source
    std::vector<StoredNetwork> candidates;  // greedy results waiting to be explored
    std::vector<StoredNetwork> changed;     // local-change results that passed every cutoff
    std::vector<StoredNetwork> tested;      // structures a local-change job has explored
    TopScores top;
    bool converged = false;  // Phase II found nothing left to explore
    double best = -DBL_MAX;
};

// Network list helpers of the run controller.
namespace networks {

// Some network of the list has the structure of network.
bool containsStructure(const std::vector<StoredNetwork>& list, const StoredNetwork& network);

// Best first by each network's score under its own prior; equal scores keep their order.
void sortByOwnScore(std::vector<StoredNetwork>& list);

// Keeps only the networks whose score under prior is above floor.
void keepAbove(std::vector<StoredNetwork>& list, PriorSetting prior, double floor);

}  // namespace networks

}  // namespace quillmap
