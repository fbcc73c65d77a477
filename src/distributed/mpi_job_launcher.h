#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "distributed/mpi_handshake.h"
#include "distributed/mpi_link.h"
#include "learning/job_launcher.h"
#include "learning/result_channel.h"

namespace quillmap {

struct MpiLaunchOptions {
    // A worker rank that sent nothing (not even its heartbeat) for this long is lost.
    std::chrono::milliseconds silenceLimit{30'000};
    // Jobs still out this long after the run's stop request are given up, so that the final
    // checkpoint comes before mpirun's kill (one second after it passed on a SIGTERM).
    std::chrono::milliseconds stopGrace{500};
    // A send not taken within this long means its rank is lost.
    std::chrono::milliseconds sendLimit{10'000};
    // Set when no worker rank is left to run jobs, so that the run stops.
    std::atomic<bool>* noWorkersLeft = nullptr;
    // Some rank never greeted rank 0: the workers must not wait for it at the end.
    bool someRankSilent = false;
    // Where rank 0 reports lost and misbehaving ranks.
    std::ostream* log = nullptr;
};

// What crossed the network for the jobs of a run.
struct MpiTraffic {
    std::uint64_t jobsSent = 0;
    std::uint64_t resultsReceived = 0;
    std::uint64_t jobBytes = 0;
    std::uint64_t resultBytes = 0;
    unsigned lostRanks = 0;
};

// The launcher of rank 0: each job goes as a message to the worker rank with the fewest
// running jobs that has room, and its result comes back into the channel, the job's
// progress lines written first into the output folder. One thread of its own does all MPI
// calls while it runs; it decodes results and writes their lines with its lock free, so that
// the run's thread merges one batch of results while the next is decoded. A job whose rank is
// lost runs again on another rank; when none is left the launcher raises noWorkersLeft and,
// once the run is stopping, reports its jobs as failed.
// Its slots are the worker ranks' capacities together. Finding a message's rank and the rank
// for the next job costs no pass over the ranks, so that a result costs rank 0 the same with
// a thousand ranks as with two.
class MpiJobLauncher final : public JobLauncher {
  public:
    MpiJobLauncher(ResultChannel& results, std::vector<mpi::WorkerRank> workers,
                   MpiLaunchOptions options);
    ~MpiJobLauncher() override;
    MpiJobLauncher(const MpiJobLauncher&) = delete;
    MpiJobLauncher& operator=(const MpiJobLauncher&) = delete;

    void launch(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment) override;
    void shutdown() override;
    // Every accepted worker rank's capacity together, lost ranks included: a run keeps that
    // many jobs under way, and a lost rank's share waits for room on the others.
    std::size_t slots() const override { return slots_; }

    // Ends the messaging thread and tells every worker rank left that the run is over.
    void release();

    MpiTraffic traffic() const;
    bool everyWorkerLost() const;

  private:
    using Clock = std::chrono::steady_clock;
    struct Rank {
        mpi::WorkerRank worker;
        std::size_t running = 0;
        bool lost = false;
        Clock::time_point lastHeard;
    };
    struct Work {
        std::unique_ptr<SearchJob> job;
        WorkerEnvironment environment;
    };
    struct Out {
        int rank = 0;
        WorkerKind kind = WorkerKind::Greedy;
        Work work;
    };

    void loop();
    bool stepLocked(Clock::time_point now);
    void receiveLocked(Clock::time_point now, bool& active);
    // Decodes results that arrived, matches them to their jobs under the lock, then writes
    // their lines and hands them to the channel with the lock free.
    void deliver(std::vector<mpi::Incoming>& arrived);
    void dispatchLocked(Clock::time_point now, bool& active);
    void loseLocked(Rank& rank, const char* why);
    void failLocked(Work work, WorkerKind kind);
    Rank* findLocked(int rank);
    bool canDispatchLocked() const;
    // Changes a rank's running count, keeping the index of ranks with room in step.
    void setRunningLocked(Rank& rank, std::size_t running);
    void checkSilenceLocked(Clock::time_point now, bool& active);

    ResultChannel& results_;
    const MpiLaunchOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<Rank> ranks_;
    std::size_t slots_ = 0;
    // Position in ranks_ by MPI rank (npos for ranks that are not workers of the run).
    std::vector<std::size_t> byRank_;
    // The ranks that are not lost and have room, as (running jobs, position in ranks_): the
    // first has the fewest running jobs.
    std::set<std::pair<std::size_t, std::size_t>> withRoom_;
    Clock::time_point nextSilenceCheck_;
    std::deque<Work> queue_;
    std::map<std::uint64_t, Out> out_;
    // Results received in this step, and a rank's leaving that came after its results,
    // delivered in order once the step lets the lock go.
    std::vector<mpi::Incoming> arrived_;
    // Deliveries under way: their results have left out_ but are not in the channel yet.
    int delivering_ = 0;
    std::uint64_t nextId_ = 0;
    const Cancellation* stop_ = nullptr;
    bool stopSent_ = false;
    Clock::time_point stopSeen_;
    bool quit_ = false;
    bool released_ = false;
    bool everyWorkerLost_ = false;
    MpiTraffic traffic_;
    std::thread thread_;
};

}  // namespace quillmap
