#pragma once

#include <memory>

#include "learning/search_job.h"
#include "learning/workers.h"
#include "model/bayes_net.h"

namespace quillmap {

// A greedy climb that re-estimates after each move (the EachMove policy), and every climb on
// complete data.
//
// Every family is scored on the expected counts of the parameters estimated last (a statsNet
// copy made then). The best improving move is made; a move that changes a family with missing
// values, or every 15th move, asks for a re-estimation: EM on the structure reached, then
// every candidate is scored again. On complete data the re-estimation is replaced by the exact
// sum of the family scores and an update of the candidates the moves touched. The climb ends
// where no move improves, or when a re-estimation finds it back on a structure it had at one
// of its recent re-estimations (a cycle).
//
// Fills the job's results (stored, trace, finalStructure, movesApplied, familyScoresComputed,
// bestByPrior) and its failure when a re-estimation could not be computed. net is the job's
// copy, its parameters estimated under the job's prior. False when the climb could not start.
bool eachMoveClimb(SearchJob& job, const WorkerEnvironment& environment,
                   std::unique_ptr<BayesNet> net);

}  // namespace quillmap
