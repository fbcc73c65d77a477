#pragma once

#include <memory>

#include "learning/search_job.h"
#include "learning/workers.h"
#include "model/bayes_net.h"

namespace quillmap {

// A greedy climb by structural EM on a network with missing values (the Converged policy).
//
// Between two re-estimations every family is scored on the expected counts of the parameters
// estimated last (a statsNet copy made then), so the climb moves as it does on complete data:
// it keeps its heap and rescores only the families a move changes. When no move improves any
// more it estimates the parameters of the structure it reached (EM from fresh tables, the
// network's exact score), evaluates every candidate again and climbs on. It ends when a
// re-estimation leaves no improving move or raises the exact score by no more than a tenth of
// the keep window (0.5 log units); it then stands on the best structure it estimated.
//
// Networks are kept on the climb's running score, which between re-estimations rests on stale
// parameters. When the climb ends, each kept network still inside the keep window gets its
// exact score by EM on its own structure, and the window is applied again on the exact scores,
// so every network handed back carries the score a fresh estimation of it gives. After a stop
// request only the networks already estimated are handed back.
//
// Fills the job's results (stored, trace, finalStructure, movesApplied, familyScoresComputed,
// bestByPrior) and its failure when a re-estimation could not be computed. net is the job's
// copy, its parameters estimated under the job's prior.
void structuralEmClimb(SearchJob& job, const WorkerEnvironment& environment,
                       std::unique_ptr<BayesNet> net);

}  // namespace quillmap
