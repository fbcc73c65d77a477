#pragma once

#include <cstdint>
#include <optional>

#include "learning/edge_list_mirror.h"
#include "learning/move.h"
#include "learning/structure_search.h"
#include "learning/workers.h"
#include "model/bayes_net.h"

namespace quillmap {

// What every greedy climb does with a move, whichever re-estimation policy it follows: the
// network being climbed, the search over its candidate moves, the mirror of its edge lists
// (for cheap snapshots), the count of moves made and the climb file.
class Climber {
  public:
    // prior: the job's prior setting, whose climb file takes the lines.
    Climber(const WorkerEnvironment& environment, PriorSetting prior, BayesNet& net);

    const BayesNet& net() const { return net_; }
    StructureSearch& search() { return search_; }
    std::uint64_t moves() const { return moves_; }
    double score() const { return net_.currentScore; }

    // The best improving move under the running score; an empty move when none improves.
    Move chooseMove() { return search_.chooseMove(net_.currentScore); }
    // Applies move. The mirror follows the families the move touched, even when it was
    // rejected (it may have put an edge back under another id). Unless rejected, the running
    // score takes the move's delta and the move is counted and written to the climb file.
    ApplyResult apply(const Move& move);
    // A line of the climb file for the network as it stands: the start line without a result.
    void writeLine(std::optional<ApplyResult> result) const;
    // The network's structure with its scores.
    StoredNetwork snapshot() const { return mirror_.snapshot(net_); }

  private:
    const WorkerEnvironment& environment_;
    PriorSetting prior_;
    BayesNet& net_;
    EdgeListMirror mirror_;
    StructureSearch search_;
    std::uint64_t moves_ = 0;
};

}  // namespace quillmap
