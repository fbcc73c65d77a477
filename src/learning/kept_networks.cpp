/*
 * Collects the networks of a climb that score close to its best and hands them over by move.
 */
#include "learning/kept_networks.h"

#include <vector>

namespace quillmap {

void KeptNetworks::offer(const Climber& climber, bool exact) {
    const double score = climber.score();
    const PriorSetting prior = climber.net().priorSetting;
    if (score > best_) {
        best_ = score;
        // best_ is already raised here, so older networks are measured against the new best.
        std::erase_if(kept_, [&](const KeptNetwork& k) {
            return !withinKeepWindow(k.network.scoreFor(prior), best_);
        });
    }
    if (withinKeepWindow(score, best_)) {
        kept_.push_back({climber.snapshot(), exact});
    }
}

void KeptNetworks::drop(const StoredNetwork& structure) {
    std::erase_if(kept_, [&](const KeptNetwork& k) { return k.network.sameEdges(structure); });
}

std::vector<StoredNetwork> KeptNetworks::takeNetworks() {
    std::vector<StoredNetwork> networks;
    networks.reserve(kept_.size());
    for (KeptNetwork& k : kept_) {
        networks.push_back(std::move(k.network));
    }
    // The entries are moved from by now; clearing empties the list, while best_ stays.
    kept_.clear();
    return networks;
}

}  // namespace quillmap
