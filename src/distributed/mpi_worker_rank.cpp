/*
 * Serves as the worker side of a run: one loop talks to rank 0, and each job runs on a thread of
 * its own. The loop takes messages, hands jobs to JobThreads, collects what they finished, and
 * sends results and heartbeats. Job threads pass their results through a queue guarded by a mutex,
 * so that sending stays with the loop's thread, as the session's rule against simultaneous calls
 * needs. A stop request, from rank 0 or from a local signal, reaches the jobs through one shared
 * Cancellation and does not itself end the loop.
 */
#include "distributed/mpi_worker_rank.h"

#include <condition_variable>
#include <deque>
#include <iostream>
#include <list>
#include <mutex>
#include <thread>

#include "distributed/job_message.h"
#include "distributed/progress_lines.h"
#include "distributed/wire_bytes.h"
#include "learning/progress_files.h"
#include "learning/workers.h"

namespace quillmap {

namespace {

using Clock = std::chrono::steady_clock;

// Thirty beats fit into the 30 s default of MpiLaunchOptions::silenceLimit, so a few late ones do
// not make rank 0 take this rank as lost.
constexpr auto kHeartbeatInterval = std::chrono::seconds(1);
constexpr auto kShortestPause = std::chrono::microseconds(50);
constexpr auto kLongestPause = std::chrono::microseconds(2000);

// Worker appends go to files under this folder name; the capture turns them into lines.
const std::filesystem::path kCaptureFolder = ".";

struct Finished {
    std::uint64_t id = 0;
    WorkerResult result;
    std::vector<wire::ProgressLine> lines;
};

// Owns the job threads and their results. One thread must do all calls to start and the
// destruction, since slots_ grows and is walked without a lock there; mutex_ guards finished_ and
// the done flags. start sets no limit on running jobs, so the sender has to respect the rank's
// capacity.
class JobThreads {
  public:
    explicit JobThreads(const BayesNet& baseNet) : baseNet_(baseNet) {
        environment_.stop = &stop_;
        environment_.outputFolder = kCaptureFolder;
    }
    ~JobThreads() {
        stop_.request();
        // Joins without holding mutex_, which a running job thread still needs to store its result
        // and to set done.
        for (Slot& slot : slots_) {
            slot.thread.join();
        }
    }
    JobThreads(const JobThreads&) = delete;
    JobThreads& operator=(const JobThreads&) = delete;

    void requestStop() { stop_.request(); }

    void start(std::uint64_t id, std::unique_ptr<SearchJob> job) {
        joinDone();
        job->baseNet = &baseNet_;
        // The thread keeps a reference to its slot, which a list leaves valid while other slots
        // are added and erased.
        Slot& slot = slots_.emplace_back();
        slot.thread = std::thread([this, &slot, id, job = std::move(job)]() mutable {
            run(id, std::move(job));
            std::lock_guard<std::mutex> lock(mutex_);
            slot.done = true;
        });
    }

    // The results finished by now, waiting at most until the deadline for a first one.
    std::deque<Finished> takeFinished(Clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait_until(lock, deadline, [this] { return !finished_.empty(); });
        std::deque<Finished> taken;
        taken.swap(finished_);
        return taken;
    }

  private:
    struct Slot {
        std::thread thread;
        bool done = false;
    };

    void run(std::uint64_t id, std::unique_ptr<SearchJob> job) {
        // Read before the job is moved away. The job's own prior goes in first and is skipped in
        // bestByPrior: a prior listed twice would make progressLines record its appends twice.
        std::vector<PriorSetting> priors{job->prior};
        for (const auto& [prior, best] : job->bestByPrior) {
            if (prior != job->prior) {
                priors.push_back(prior);
            }
        }
        const WorkerKind kind = job->worker;
        Finished finished;
        finished.id = id;
        {
            progress_files::AppendCapture capture;
            ResultChannel own;
            try {
                runWorker(std::move(job), environment_, own);
            } catch (...) {
                // An exception leaves no result: the failed job below goes back instead.
            }
            // The deadline is the present moment, so this takes a result that is already there and
            // does not wait for a later one.
            std::optional<WorkerResult> result = own.waitUntil(Clock::now());
            if (result) {
                finished.result = std::move(*result);
            } else {
                finished.result.kind = kind;
                finished.result.status = WorkerResult::Status::FailedBeforeWork;
            }
            finished.lines = wire::progressLines(capture.take(), priors, kCaptureFolder);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_.push_back(std::move(finished));
        }
        ready_.notify_one();
    }

    void joinDone() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = slots_.begin(); it != slots_.end();) {
            // done is set under mutex_ as the thread's last step, so the join only waits for the
            // thread to exit and cannot deadlock on the lock held here.
            if (it->done) {
                it->thread.join();
                it = slots_.erase(it);
            } else {
                ++it;
            }
        }
    }

    const BayesNet& baseNet_;
    Cancellation stop_;
    WorkerEnvironment environment_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Finished> finished_;
    std::list<Slot> slots_;
};

}  // namespace

bool serveJobs(mpi::Session& session, const BayesNet& baseNet,
               const WorkerRankOptions& options) {
    JobThreads jobs(baseNet);
    Clock::time_point nextHeartbeat = Clock::now();
    std::optional<Clock::time_point> signalled;
    auto pause = kShortestPause;
    // A rank that leaves the run does not wait for the others in the final handshake: rank 0
    // counts it as lost and ends the job by its abort.
    const auto leave = [&](const char* why) {
        std::cerr << "rank " << session.rank() << ": " << why << std::endl;
        mpi::sendWithin(0, mpi::Tag::Leaving, {}, Clock::now() + std::chrono::seconds(1));
        session.leaveWithoutHandshake();
        // The loop returns this value at once, which destroys jobs: the running jobs are told to
        // stop and are joined, so the rank may stay until they do.
        return false;
    };
    for (;;) {
        bool active = false;
        while (std::optional<mpi::Incoming> message = mpi::poll(0)) {
            active = true;
            if (message->tag == mpi::Tag::Quit) {
                if (!message->bytes.empty() && message->bytes.front() != 0) {
                    session.leaveWithoutHandshake();
                }
                return true;
            }
            if (message->tag == mpi::Tag::Stop) {
                jobs.requestStop();
            } else if (message->tag == mpi::Tag::Job) {
                wire::JobMessage job;
                try {
                    job = wire::decodeJob(message->bytes);
                } catch (const wire::MalformedMessage& error) {
                    return leave(
                        (std::string("a malformed job from rank 0: ") + error.what()).c_str());
                }
                jobs.start(job.id, std::move(job.job));
            }
        }
        if (options.localStop != nullptr && options.localStop->load() && !signalled) {
            // Set once, so quitWait counts from the moment the loop first saw the signal.
            signalled = Clock::now();
            jobs.requestStop();
        }
        if (signalled && Clock::now() - *signalled > options.quitWait) {
            return leave("stopped by a signal; rank 0 did not end the run in time");
        }
        // This wait is also the loop's sleep. A finished job ends it early; a message from rank 0
        // is noticed only after it, at most about 2 ms later.
        for (Finished& finished : jobs.takeFinished(Clock::now() + pause)) {
            active = true;
            const std::vector<std::uint8_t> bytes =
                wire::encodeResult(finished.id, finished.result, finished.lines);
            if (!mpi::sendWithin(0, mpi::Tag::Result, bytes, Clock::now() + options.sendLimit)) {
                return leave("rank 0 did not take a result");
            }
        }
        const Clock::time_point now = Clock::now();
        if (now >= nextHeartbeat) {
            if (!mpi::sendWithin(0, mpi::Tag::Heartbeat, {}, now + options.sendLimit)) {
                return leave("rank 0 did not take a heartbeat");
            }
            nextHeartbeat = now + kHeartbeatInterval;
        }
        // Idle passes double the pause: 50, 100, 200 and so on to 1600, then 2000 microseconds. A
        // message or a result sets it back to 50.
        pause = active ? kShortestPause : std::min(pause * 2, kLongestPause);
    }
}

}  // namespace quillmap
