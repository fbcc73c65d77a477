/*
 * Puts a vector of networks into the same order a NetworkList keeps, ties included.
 */
#include "learning/prior_record.h"

#include <algorithm>

namespace quillmap::networks {

void sortByOwnScore(std::vector<StoredNetwork>& list) {
    std::stable_sort(list.begin(), list.end(), [](const StoredNetwork& a, const StoredNetwork& b) {
        return a.score() > b.score();
    });
}

}  // namespace quillmap::networks
