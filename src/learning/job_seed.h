#pragma once

#include <cstdint>

#include "learning/search_job.h"

namespace quillmap {

// The seed of one job of a seeded run, from the run's seed and the job's identity: its worker,
// its prior setting and how many jobs of that worker and prior setting the run launched before
// it. Neither the thread that runs the job nor the order in which results come back changes
// it. The parts are mixed rather than added, so that runs given neighbouring seeds (a job array
// numbered 1, 2, 3, ...) draw unrelated numbers instead of sharing most of their jobs' streams.
std::uint64_t jobSeed(std::uint64_t runSeed, WorkerKind worker, PriorSetting prior,
                      std::uint64_t ordinal);

}  // namespace quillmap
