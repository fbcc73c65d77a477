#pragma once

#include <vector>

#include "learning/climber.h"
#include "model/stored_network.h"

namespace quillmap {

// A network a climb kept, and whether its score is exact (estimated on its own structure) or
// a running score that rests on the parameters of an earlier structure.
struct KeptNetwork {
    StoredNetwork network;
    bool exact = false;
};

// The keep rule of a climb. The best score rises with every better network the climb reaches;
// a network goes in while its score lies within the keep window of the best, and a kept one
// that falls out of the window when the best rises is dropped at once: merging the job's
// results would drop it anyway (the run's best is at least the job's), and a long climb would
// otherwise hand back every network it passed.
class KeptNetworks {
  public:
    // best: the best score known for the job's prior when the climb starts.
    explicit KeptNetworks(double best) : best_(best) {}

    // The network as the climber stands on it, with its running score.
    void offer(const Climber& climber, bool exact);
    // Drops every kept network with the structure's edges.
    void drop(const StoredNetwork& structure);

    double best() const { return best_; }
    std::vector<KeptNetwork>& entries() { return kept_; }
    // The kept networks themselves, in the order they were kept.
    std::vector<StoredNetwork> takeNetworks();

  private:
    double best_;
    std::vector<KeptNetwork> kept_;
};

}  // namespace quillmap
