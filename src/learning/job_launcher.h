#pragma once

#include <cstddef>
#include <memory>

#include "learning/search_job.h"
#include "learning/workers.h"

namespace quillmap {

// Where a learning run's controller starts its jobs. Each launched job ends in exactly one
// result on the run's result channel.
class JobLauncher {
  public:
    virtual ~JobLauncher() = default;

    // Starts the job's worker with the environment (copied), now or when it is its turn.
    virtual void launch(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment) = 0;
    // Returns once no job is running; jobs still waiting for their turn are dropped unrun.
    virtual void shutdown() = 0;
    // The controller has handled one result (and launched what it launches in reply). A
    // launcher that runs a bounded number of jobs at once may hold the slot of that result's
    // job until now, so that the next waiting job starts only after the controller's reply:
    // with one slot the jobs then run one after another in a fixed order and each one sees the
    // run as its predecessors left it, the stop request included.
    virtual void resultHandled() {}
    // How many jobs it runs at once: a learning run keeps at least this many under way.
    virtual std::size_t slots() const { return 1; }
};

}  // namespace quillmap
