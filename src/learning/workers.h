#pragma once

#include <filesystem>
#include <memory>

#include "common/stop_flag.h"
#include "learning/result_channel.h"
#include "learning/search_job.h"

namespace quillmap {

// What all workers of one run share, read-only while they run: the stop request and the
// output folder their progress files go to (empty: no progress files).
struct WorkerEnvironment {
    const StopFlag* stop = &neverStops();
    std::filesystem::path outputFolder;
};

// Each worker runs one job on its own copies of the job's network and posts exactly one result.
// Hill climbing with structural EM from the network's structure (or a random one).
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
