#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "common/cancellation.h"
#include "learning/move.h"
#include "learning/result_channel.h"
#include "learning/search_job.h"
#include "learning/workers.h"
#include "model/bayes_net.h"
#include "model/stored_network.h"

namespace quillmap {

// Steps the search workers share.

// Seeds the thread's generator with the job's seed (or the time).
void seedFor(const SearchJob& job);
// The best score known for the job's prior when it starts, -DBL_MAX without one.
double startingBest(const SearchJob& job);
// Raises the job's best for its prior to best.
void raiseBest(SearchJob& job, double best);
// Re-estimates net; a failure with a reason is kept in the job. False when stopped or failed.
bool estimateFor(SearchJob& job, BayesNet& net, const Cancellation& cancel);
// A copy of the job's network with data, under the job's prior; null when it cannot work.
std::unique_ptr<BayesNet> copyForJob(SearchJob& job, std::size_t minimumNodes);
// randomizeStructure for a job: a failure with a reason is kept in the job.
bool randomizeFor(SearchJob& job, BayesNet& net, const Cancellation& cancel);
std::unique_ptr<BayesNet> copyOf(const BayesNet& net);
// No family score depends on the parameters: every node observed in every case, and no
// linear parent (whose touch asks for a re-estimation of its own).
bool scoresNeedNoParameters(const BayesNet& net);
bool rebuildAllTables(BayesNet& net);
void post(ResultChannel& results, WorkerKind kind, WorkerResult::Status status,
          std::unique_ptr<SearchJob> job);
// Appends a line of the climb file: the network's score, its edge count, the moves applied
// and the result of the last one (none on the start line).
void climbLine(const WorkerEnvironment& environment, PriorSetting prior, const BayesNet& net,
               std::uint64_t moves, std::optional<ApplyResult> result);

// The exact score of a structure under the job's prior: the structure installed on scratch
// (a copy of the network), every table fresh, EM to convergence, scratch left with the
// structure's own parameters; the same as a re-estimation of a climb that reached it. Nothing
// when stopped or when the parameters cannot be estimated (the job then keeps the reason).
std::optional<double> exactScore(SearchJob& job, BayesNet& scratch, const StoredNetwork& structure,
                                 const Cancellation& cancel);

}  // namespace quillmap
