#pragma once

#include <vector>

#include "learning/move.h"
#include "learning/structure_search.h"
#include "model/bayes_net.h"

namespace quillmap {

// The each-move climb on complete data. No family score depends on the parameters there, and a
// re-estimation would leave every move's delta as it was: at a re-estimation point the climb
// keeps its heap and its statsNet, takes the exact score as the sum of the family scores (what
// EM computes there), and brings the heap to what a full evaluation would build from the
// families that moved and the moves rejected since. A full evaluation still confirms the end,
// so the climb stops only where no move improves.
class CompleteDataShortcut {
  public:
    explicit CompleteDataShortcut(bool active) : active_(active) {}

    // On when the network's scores need no parameters.
    bool active() const { return active_; }
    void noteRejected(const Move& move);
    // The families a made move changed.
    void noteMoved(const Move& move);
    // Brings the search's heap up to date without a re-estimation or a full evaluation.
    void refreshHeap(StructureSearch& search);
    // Whether the last refresh stood in for a full evaluation that has not run since.
    bool evaluationSkipped() const { return evaluationSkipped_; }
    // A full evaluation ran (or is about to): nothing is pending.
    void reset();

  private:
    bool active_;
    bool evaluationSkipped_ = false;
    std::vector<ElementId> changedFamilies_;
    std::vector<Move> rejectedMoves_;
};

}  // namespace quillmap
