#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

#include "common/cancellation.h"
#include "learning/result_channel.h"
#include "learning/search_job.h"

namespace quillmap {

// What all workers of one run share, read-only while they run: the stop request and the
// output folder their progress files go to (empty: no progress files).
struct WorkerEnvironment {
    const Cancellation* stop = &neverCancelled();
    std::filesystem::path outputFolder;
};

// Under structural EM a local-change job gives at most this many changes their exact score
// (EM on each structure), the best by their score on the explored structure's parameters: on
// thousands of genes tens of thousands of changes fall inside the keep window.
inline constexpr std::size_t kMostExactChanges = 48;

// Each worker runs one job on its own copies of the job's network and posts exactly one result.
// Hill climbing with structural EM from the network's structure (or a random one); see
// greedyClimb.
void greedyWorker(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment,
                  ResultChannel& results);
// Scores every single-edge change of the one given structure.
void localChangeWorker(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment,
                       ResultChannel& results);
// Draws one random structure and fits its parameters.
void randomizationWorker(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment,
                         ResultChannel& results);

// Runs the worker the job names.
void runWorker(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment,
               ResultChannel& results);

}  // namespace quillmap
