#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>

#include "distributed/mpi_link.h"
#include "model/bayes_net.h"

namespace quillmap {

struct WorkerRankOptions {
    // Jobs run at once, each on a thread of its own.
    std::size_t capacity = 1;
    // A signal to this process (mpirun passes SIGTERM, SIGINT and SIGUSR1 to every rank): the
    // running jobs stop, and the rank leaves if rank 0 has not ended the run within quitWait.
    const std::atomic<bool>* localStop = nullptr;
    std::chrono::milliseconds quitWait{10'000};
    // A result rank 0 does not take within this long ends the rank.
    std::chrono::milliseconds sendLimit{60'000};
};

// The loop of a worker rank: runs the jobs rank 0 sends on copies of baseNet (which must be
// the network rank 0's controller works from), sends back each result with the job's progress
// lines and a heartbeat every second, until rank 0 ends the run. True when rank 0 ended it.
// When rank 0 says a rank is gone, or this rank leaves the run, the session is set to leave
// without the final handshake.
bool serveJobs(mpi::Session& session, const BayesNet& baseNet,
               const WorkerRankOptions& options);

}  // namespace quillmap
