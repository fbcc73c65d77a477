#pragma once

#include <cstddef>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include "learning/job_launcher.h"
#include "learning/result_channel.h"

namespace quillmap {

// Runs each job on a thread of its own (so every worker starts from a new thread's random
// state), at most maxRunning at once; further jobs wait their turn in launch order. A job holds
// its slot until the reader of the channel has handled its result (resultHandled): only then
// does the next waiting job start, so that with one slot a seeded run does the same work in
// the same order every time. The channel must outlive this object. Threads are joined by later
// launches and by shutdown.
// The cores of this machine (at least one): how many threads a run uses unless told.
std::size_t machineCores();

class WorkerThreads final : public JobLauncher {
  public:
    WorkerThreads(ResultChannel& results, std::size_t maxRunning);
    ~WorkerThreads() override;
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    void launch(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment) override;
    void shutdown() override;
    void resultHandled() override;
    std::size_t slots() const override { return maxRunning_; }

    // Jobs whose thread runs.
    std::size_t running() const;
    // Jobs launched and not yet started.
    std::size_t waiting() const;
    // Results pushed whose slot is held until they are handled.
    std::size_t unhandled() const;

  private:
    struct Work {
        std::unique_ptr<SearchJob> job;
        WorkerEnvironment environment;
    };
    struct Slot {
        std::thread thread;
        Work work;
        bool done = false;
    };

    void startLocked(Work work);
    void startWaitingLocked();
    void run(Slot* slot);
    void joinDone();

    ResultChannel& results_;
    const std::size_t maxRunning_;
    mutable std::mutex mutex_;
    std::size_t running_ = 0;
    std::size_t unhandled_ = 0;
    bool shuttingDown_ = false;
    std::deque<Work> waiting_;
    std::list<Slot> slots_;
};

}  // namespace quillmap
