#include "learning/prior_record.h"

#include <algorithm>

namespace quillmap::networks {

bool containsStructure(const std::vector<StoredNetwork>& list, const StoredNetwork& network) {
    return std::any_of(list.begin(), list.end(),
                       [&](const StoredNetwork& entry) { return entry.sameEdges(network); });
}

void sortByOwnScore(std::vector<StoredNetwork>& list) {
    std::stable_sort(list.begin(), list.end(), [](const StoredNetwork& a, const StoredNetwork& b) {
        return a.score() > b.score();
    });
}

void keepAbove(std::vector<StoredNetwork>& list, PriorSetting prior, double floor) {
    std::erase_if(list,
                  [&](const StoredNetwork& entry) { return !(entry.scoreFor(prior) > floor); });
}

}  // namespace quillmap::networks
