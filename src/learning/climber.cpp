/*
 * Carries out one move of a climb and brings the edge mirror, running score, move count and climb
 * file in line with it, in that order.
 */
#include "learning/climber.h"

#include "learning/worker_support.h"

namespace quillmap {

Climber::Climber(const WorkerEnvironment& environment, PriorSetting prior, BayesNet& net)
    : environment_(environment), prior_(prior), net_(net), mirror_(net), search_(net) {}

ApplyResult Climber::apply(const Move& move) {
    const ApplyResult result = search_.applyMove(move);
    for (ElementId changed : {move.toId, move.fromId}) {
        if (const BnNode* node = net_.findBnNode(changed)) {
            mirror_.refreshFamily(*node);
        }
    }
    if (result == ApplyResult::Rejected) {
        return result;
    }
    // Snapshots take the cache's entries along, so scores of the previous structure must not stay
    // in it.
    net_.scoreCache.clear();
    net_.setScore(net_.currentScore + move.delta);
    // Counted first, so the line includes this move.
    ++moves_;
    writeLine(result);
    return result;
}

void Climber::writeLine(std::optional<ApplyResult> result) const {
    climbLine(environment_, prior_, net_, moves_, result);
}

}  // namespace quillmap
