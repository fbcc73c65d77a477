#include "learning/worker_threads.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace quillmap {

std::size_t machineCores() {
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

namespace {

// Workers yield to the user interface and to other programs: on Linux a thread has a nice value
// of its own, raised here for the calling thread only. Best effort; a refusal changes nothing.
void lowerThisThreadsPriority() {
#ifdef __linux__
    constexpr int kBelowNormal = 5;
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && current < kBelowNormal) {
        setpriority(PRIO_PROCESS, thread, kBelowNormal);
    }
#endif
}

WorkerResult failedBeforeWork(WorkerKind kind, std::unique_ptr<SearchJob> job) {
    WorkerResult result;
    result.kind = kind;
    result.status = WorkerResult::Status::FailedBeforeWork;
    result.job = std::move(job);
    return result;
}

}  // namespace

WorkerThreads::WorkerThreads(ResultChannel& results, std::size_t maxRunning)
    : results_(results), maxRunning_(std::max<std::size_t>(1, maxRunning)) {}

WorkerThreads::~WorkerThreads() {
    shutdown();
}

void WorkerThreads::launch(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment) {
    joinDone();
    std::lock_guard<std::mutex> lock(mutex_);
    // Behind every job already waiting, so that jobs start in launch order.
    waiting_.push_back(Work{std::move(job), environment});
    startWaitingLocked();
}

void WorkerThreads::resultHandled() {
    joinDone();
    std::lock_guard<std::mutex> lock(mutex_);
    if (unhandled_ > 0) {
        --unhandled_;
    }
    startWaitingLocked();
}

void WorkerThreads::startWaitingLocked() {
    while (!shuttingDown_ && !waiting_.empty() && running_ + unhandled_ < maxRunning_) {
        Work next = std::move(waiting_.front());
        waiting_.pop_front();
        startLocked(std::move(next));
    }
}

void WorkerThreads::startLocked(Work work) {
    const WorkerKind kind = work.job->worker;
    Slot& slot = slots_.emplace_back();
    slot.work = std::move(work);
    ++running_;
    try {
        slot.thread = std::thread(&WorkerThreads::run, this, &slot);
    } catch (const std::system_error&) {
        // No thread: the job comes back as one that could not start, and holds its slot
        // until that result is handled like any other.
        std::unique_ptr<SearchJob> job = std::move(slot.work.job);
        slots_.pop_back();
        --running_;
        ++unhandled_;
        results_.push(failedBeforeWork(kind, std::move(job)));
    }
}

void WorkerThreads::run(Slot* slot) {
    lowerThisThreadsPriority();
    Work work;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        work = std::move(slot->work);
    }
    const WorkerKind kind = work.job->worker;
    // The worker posts into a channel of this thread first, so that the slot's accounting is
    // settled before the controller sees the result.
    ResultChannel own;
    try {
        runWorker(std::move(work.job), work.environment, own);
    } catch (...) {
        own.push(failedBeforeWork(kind, nullptr));
    }
    std::optional<WorkerResult> result = own.waitUntil(std::chrono::steady_clock::now());
    if (!result) {
        result = failedBeforeWork(kind, nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
        ++unhandled_;
    }
    results_.push(std::move(*result));
    std::lock_guard<std::mutex> lock(mutex_);
    slot->done = true;
}

void WorkerThreads::joinDone() {
    std::list<Slot> done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = slots_.begin(); it != slots_.end();) {
            const auto next = std::next(it);
            if (it->done) {
                done.splice(done.end(), slots_, it);
            }
            it = next;
        }
    }
    for (Slot& slot : done) {
        slot.thread.join();
    }
}

void WorkerThreads::shutdown() {
    std::deque<Work> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        shuttingDown_ = true;
        dropped.swap(waiting_);
    }
    for (;;) {
        std::list<Slot> all;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            all.splice(all.end(), slots_);
        }
        if (all.empty()) {
            break;
        }
        for (Slot& slot : all) {
            slot.thread.join();
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    shuttingDown_ = false;
}

std::size_t WorkerThreads::running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

std::size_t WorkerThreads::waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_.size();
}

std::size_t WorkerThreads::unhandled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unhandled_;
}

}  // namespace quillmap
