/*
 * Collects the rejected moves and changed families between two heap refreshes, hands them to the
 * search and then starts afresh.
 */
#include "learning/complete_data_shortcut.h"

namespace quillmap {

void CompleteDataShortcut::noteRejected(const Move& move) {
    if (active_) {
        rejectedMoves_.push_back(move);
    }
}

void CompleteDataShortcut::noteMoved(const Move& move) {
    if (!active_) {
        return;
    }
    changedFamilies_.push_back(move.toId);
    // A reversal gives the old parent a new parent, so both ends' families change; otherwise only
    // the child's does.
    if (move.kind == MoveKind::ReverseEdge) {
        changedFamilies_.push_back(move.fromId);
    }
}

void CompleteDataShortcut::refreshHeap(StructureSearch& search) {
    search.refreshWithoutReestimation(changedFamilies_, rejectedMoves_);
    changedFamilies_.clear();
    rejectedMoves_.clear();
    evaluationSkipped_ = true;
}

void CompleteDataShortcut::reset() {
    changedFamilies_.clear();
    rejectedMoves_.clear();
    evaluationSkipped_ = false;
}

}  // namespace quillmap
