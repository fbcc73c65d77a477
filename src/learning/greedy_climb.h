#pragma once

#include <memory>

#include "learning/search_job.h"
#include "learning/workers.h"
#include "model/bayes_net.h"

namespace quillmap {

// The prior setting whose score puts one pseudo-count in every cell ("uniform prior =1").
inline constexpr PriorSetting kPerCellPrior = 0;

// The climb of a greedy job from net's structure: structural EM when the job says so and a
// score depends on the parameters, otherwise a re-estimation after each move.
//
// With the job's orientFirst, a job under any prior but kPerCellPrior first climbs under
// kPerCellPrior, then under its own prior from where that climb ended. The per-cell score
// gives an edge a different score in each direction (it depends on the states of both ends
// and of their other parents), so the data orient each edge as it is added; under an
// equivalent sample size both directions of a lone edge score alike and a tie-break orients
// it, which later single moves rarely mend. The orienting climb keeps the job's seed stream,
// limits, re-estimation policy and stop request, writes no climb lines (its scores are under
// another prior) and hands back no networks; its moves and family scores count in the job's.
//
// net is the job's copy, its parameters estimated under the job's prior. Fills the job's
// results as eachMoveClimb and structuralEmClimb do. False when the climb could not start.
bool greedyClimb(SearchJob& job, const WorkerEnvironment& environment,
                 std::unique_ptr<BayesNet> net);

}  // namespace quillmap
