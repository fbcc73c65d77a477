/*
 * Runs a background thread that passes search jobs to worker ranks over MPI and feeds their
 * results into a channel. A job moves from queue_ to out_ when it is sent, and leaves out_ when
 * its result is matched, when its rank is lost (back to queue_) or when it is given up after a
 * stop. The thread repeats a step of receiving, checking silence and dispatching under mutex_,
 * then delivers what arrived with the mutex mostly free. Methods ending in Locked expect mutex_ to
 * be held, except in the constructor, where no second thread exists yet. Call shutdown to wait for
 * the jobs still out, then release to end the thread and the ranks.
 */
#include "distributed/mpi_job_launcher.h"

#include <algorithm>
#include <iostream>
#include <set>
#include <string>

#include "distributed/job_message.h"
#include "distributed/progress_lines.h"
#include "distributed/wire_bytes.h"

namespace quillmap {

namespace {

// Messages read per pass, so that a flood of results does not hold back the jobs to send.
constexpr int kReceivesPerPass = 64;
// Idle waits double from the shortest to the longest pause: 50, 100, 200, 400, 800, 1600, then
// 2000 microseconds, as 3200 is capped.
constexpr auto kShortestPause = std::chrono::microseconds(50);
constexpr auto kLongestPause = std::chrono::microseconds(2000);
// How often silent ranks are looked for: a pass over every rank, so not on every step.
constexpr auto kSilenceCheckInterval = std::chrono::milliseconds(100);
constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);

}  // namespace

MpiJobLauncher::MpiJobLauncher(ResultChannel& results, std::vector<mpi::WorkerRank> workers,
                               MpiLaunchOptions options)
    : results_(results), options_(options) {
    // Silence is counted from construction, so a rank that never sends anything is also lost once
    // silenceLimit has passed.
    const Clock::time_point now = Clock::now();
    nextSilenceCheck_ = now;
    for (const mpi::WorkerRank& worker : workers) {
        // Negative ranks and repeats are skipped; a repeat would otherwise count its capacity
        // twice in slots_.
        if (worker.rank < 0 || findLocked(worker.rank) != nullptr) {
            continue;
        }
        if (static_cast<std::size_t>(worker.rank) >= byRank_.size()) {
            byRank_.resize(static_cast<std::size_t>(worker.rank) + 1, kNoPosition);
        }
        // The size before the push_back below is the new entry's position. Workers 1 and 3 give
        // byRank_ = {none, 0, none, 1}.
        byRank_[static_cast<std::size_t>(worker.rank)] = ranks_.size();
        if (worker.capacity > 0) {
            withRoom_.insert({0, ranks_.size()});
        }
        ranks_.push_back({worker, 0, false, now});
        slots_ += worker.capacity;
    }
    everyWorkerLost_ = ranks_.empty();
    // Started last, because the thread reads the members filled above. ranks_ does not grow after
    // this, so positions and Rank pointers stay valid.
    thread_ = std::thread(&MpiJobLauncher::loop, this);
}

MpiJobLauncher::~MpiJobLauncher() {
    release();
}

void MpiJobLauncher::launch(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = environment.stop;
        queue_.push_back({std::move(job), environment});
    }
    wake_.notify_one();
}

void MpiJobLauncher::shutdown() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Jobs not yet sent are dropped here without a result; only those already out are waited for.
    queue_.clear();
    // The run's stop request reaches the ranks, and the stop grace bounds the wait.
    // A result taken from out_ is in the channel once its delivery ends.
    idle_.wait(lock, [this] { return (out_.empty() && delivering_ == 0) || released_; });
    // The messaging thread reads through this pointer on each step, so it is cleared before the
    // caller may end the object's life.
    stop_ = nullptr;
}

void MpiJobLauncher::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (released_) {
            return;
        }
        // The mutex is given up before the join: the loop needs it to see quit_ and finish.
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    // One deadline covers all the Quit sends, so several unresponsive ranks together cost about
    // one sendLimit rather than one each.
    const Clock::time_point deadline = Clock::now() + options_.sendLimit;
    const std::vector<std::uint8_t> rankGone{
        static_cast<std::uint8_t>(options_.someRankSilent || traffic_.lostRanks != 0 ? 1 : 0)};
    for (Rank& rank : ranks_) {
        if (!rank.lost) {
            mpi::sendWithin(rank.worker.rank, mpi::Tag::Quit, rankGone, deadline);
        }
    }
    // Frees a shutdown still waiting for jobs whose results can no longer arrive.
    idle_.notify_all();
}

MpiTraffic MpiJobLauncher::traffic() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return traffic_;
}

bool MpiJobLauncher::everyWorkerLost() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return everyWorkerLost_;
}

void MpiJobLauncher::loop() {
    auto pause = kShortestPause;
    std::vector<mpi::Incoming> arrived;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        const bool active = stepLocked(Clock::now());
        if (!arrived_.empty()) {
            // Decoding a result and writing its lines are most of rank 0's work for it: they
            // run with the lock free, so that the run's thread can merge the results before
            // and hand over its next jobs meanwhile.
            arrived.swap(arrived_);
            // The results leave out_ during deliver but reach the channel later. This count keeps
            // shutdown waiting in between.
            ++delivering_;
            lock.unlock();
            deliver(arrived);
            arrived.clear();
            lock.lock();
            --delivering_;
            if (out_.empty()) {
                idle_.notify_all();
            }
            // No sleep after a delivery: it may have freed room for queued jobs, and more messages
            // may be waiting.
            pause = kShortestPause;
            continue;
        }
        pause = active ? kShortestPause : std::min(pause * 2, kLongestPause);
        // An arriving MPI message does not signal wake_, so the wait has to time out for the next
        // poll. A launch ends it early only when some rank has room.
        wake_.wait_for(lock, pause, [this] { return quit_ || canDispatchLocked(); });
    }
}

bool MpiJobLauncher::canDispatchLocked() const {
    return !queue_.empty() && !withRoom_.empty();
}

void MpiJobLauncher::setRunningLocked(Rank& rank, std::size_t running) {
    // The position comes from the address, so rank must be an element of ranks_ and not a copy.
    const auto position = static_cast<std::size_t>(&rank - ranks_.data());
    if (!rank.lost && rank.running < rank.worker.capacity) {
        // The running count is part of the set's key, so the old entry goes before the count
        // changes. With capacity 2, going from 1 to 2 removes {1, position} and adds nothing;
        // going back to 1 adds it again.
        withRoom_.erase({rank.running, position});
    }
    rank.running = running;
    if (!rank.lost && rank.running < rank.worker.capacity) {
        withRoom_.insert({rank.running, position});
    }
}

void MpiJobLauncher::checkSilenceLocked(Clock::time_point now, bool& active) {
    if (now < nextSilenceCheck_) {
        return;
    }
    nextSilenceCheck_ = now + kSilenceCheckInterval;
    for (Rank& rank : ranks_) {
        if (!rank.lost && now - rank.lastHeard > options_.silenceLimit) {
            loseLocked(rank, "stopped answering");
            active = true;
        }
    }
}

bool MpiJobLauncher::stepLocked(Clock::time_point now) {
    bool active = false;
    const bool stopping = stop_ != nullptr && stop_->requested();
    if (stopping && !stopSent_) {
        stopSent_ = true;
        stopSeen_ = now;
        for (Rank& rank : ranks_) {
            if (!rank.lost &&
                !mpi::sendWithin(rank.worker.rank, mpi::Tag::Stop, {}, now + options_.sendLimit)) {
                loseLocked(rank, "did not take the stop request");
            }
        }
        active = true;
    }
    receiveLocked(now, active);
    checkSilenceLocked(now, active);
    if (stopSent_ && now - stopSeen_ > options_.stopGrace && !out_.empty() && arrived_.empty()) {
        // Jobs that do not stop in time are given up: the final checkpoint goes first. Results
        // that arrived in this step are delivered before that, as they came in time.
        for (auto& [id, out] : out_) {
            // The slot counts as free although the rank may still be computing. A late result
            // finds no entry in out_ and is dropped by deliver.
            if (Rank* rank = findLocked(out.rank); rank != nullptr && rank->running > 0) {
                setRunningLocked(*rank, rank->running - 1);
            }
            failLocked(std::move(out.work), out.kind);
        }
        out_.clear();
        active = true;
    }
    if (everyWorkerLost_) {
        if (options_.noWorkersLeft != nullptr) {
            options_.noWorkersLeft->store(true);
        }
        // Without workers, queued jobs stay queued until the run is stopping; then each is
        // answered with a failed result.
        if (stopping) {
            while (!queue_.empty()) {
                Work work = std::move(queue_.front());
                queue_.pop_front();
                const WorkerKind kind = work.job->worker;
                failLocked(std::move(work), kind);
            }
        }
    } else {
        dispatchLocked(now, active);
    }
    if (out_.empty()) {
        idle_.notify_all();
    }
    return active;
}

void MpiJobLauncher::receiveLocked(Clock::time_point now, bool& active) {
    for (int i = 0; i < kReceivesPerPass; ++i) {
        std::optional<mpi::Incoming> message = mpi::poll();
        if (!message) {
            return;
        }
        active = true;
        Rank* rank = findLocked(message->source);
        if (rank == nullptr || rank->lost) {
            continue;
        }
        // Any message counts as a sign of life, not just a heartbeat.
        rank->lastHeard = now;
        if (message->tag == mpi::Tag::Result ||
            (message->tag == mpi::Tag::Leaving && !arrived_.empty())) {
            // A rank that leaves after sending results leaves once they are delivered.
            arrived_.push_back(std::move(*message));
        } else if (message->tag == mpi::Tag::Leaving) {
            loseLocked(*rank, "left the run");
        }
    }
}

void MpiJobLauncher::deliver(std::vector<mpi::Incoming>& arrived) {
    struct Delivery {
        Out out;
        wire::ResultMessage message;
    };
    // Both vectors run parallel to arrived; the entry of a Leaving message stays empty.
    std::vector<wire::ResultMessage> decoded(arrived.size());
    std::vector<std::string> malformed(arrived.size());
    for (std::size_t i = 0; i < arrived.size(); ++i) {
        if (arrived[i].tag != mpi::Tag::Result) {
            continue;
        }
        try {
            decoded[i] = wire::decodeResult(arrived[i].bytes);
        } catch (const wire::MalformedMessage& error) {
            malformed[i] = error.what();
        }
    }
    std::vector<Delivery> deliveries;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < arrived.size(); ++i) {
            Rank* rank = findLocked(arrived[i].source);
            if (rank == nullptr || rank->lost) {
                continue;  // lost while its result was decoded: its jobs run elsewhere
            }
            if (arrived[i].tag == mpi::Tag::Leaving) {
                loseLocked(*rank, "left the run");
                continue;
            }
            if (!malformed[i].empty()) {
                // Losing the rank also requeues the job whose result could not be read, as its
                // entry is still in out_.
                loseLocked(*rank, ("sent a malformed result (" + malformed[i] + ")").c_str());
                continue;
            }
            const auto it = out_.find(decoded[i].id);
            // The id must belong to the rank that answered, so a result cannot complete another
            // rank's job.
            if (it == out_.end() || it->second.rank != rank->worker.rank) {
                continue;  // a job already given up
            }
            deliveries.push_back({std::move(it->second), std::move(decoded[i])});
            out_.erase(it);
            if (rank->running > 0) {
                setRunningLocked(*rank, rank->running - 1);
            }
            ++traffic_.resultsReceived;
            traffic_.resultBytes += arrived[i].bytes.size();
        }
    }
    // The deliveries now own their jobs, so losing a rank can no longer requeue them and no lock
    // is needed.
    for (Delivery& delivery : deliveries) {
        SearchJob& job = *delivery.out.work.job;
        // Lines go only to the files of the run's prior settings.
        std::set<PriorSetting> priors{job.prior};
        for (const auto& [prior, best] : job.bestByPrior) {
            priors.insert(prior);
        }
        wire::appendProgressLines(delivery.out.work.environment.outputFolder, priors,
                                  delivery.message.lines);
        WorkerResult result;
        result.kind = delivery.out.kind;
        result.status = delivery.message.status;
        if (delivery.message.job) {
            wire::takeOutputs(job, *delivery.message.job);
            // The controller's own block goes back, filled with the decoded outputs. Without a
            // decoded job, result.job stays null.
            result.job = std::move(delivery.out.work.job);
        }
        results_.push(std::move(result));
    }
}

void MpiJobLauncher::dispatchLocked(Clock::time_point now, bool& active) {
    while (!queue_.empty() && !withRoom_.empty()) {
        // The set's order puts the fewest running jobs first, ties going to the lower position: of
        // {0, 2} and {1, 0}, position 2 is chosen.
        Rank* chosen = &ranks_[withRoom_.begin()->second];
        active = true;
        Work work = std::move(queue_.front());
        queue_.pop_front();
        // Each send attempt takes a new id, so a requeued job never shares one with its earlier
        // attempt.
        const std::uint64_t id = nextId_++;
        const std::vector<std::uint8_t> bytes = wire::encodeJob(id, *work.job);
        if (!mpi::sendWithin(chosen->worker.rank, mpi::Tag::Job, bytes, now + options_.sendLimit)) {
            // Encoding only read the job, so it is intact and keeps its place at the head of the
            // queue for the next rank.
            queue_.push_front(std::move(work));
            loseLocked(*chosen, "did not take a job");
            if (everyWorkerLost_) {
                return;
            }
            continue;
        }
        ++traffic_.jobsSent;
        traffic_.jobBytes += bytes.size();
        setRunningLocked(*chosen, chosen->running + 1);
        const WorkerKind kind = work.job->worker;
        out_.emplace(id, Out{chosen->worker.rank, kind, std::move(work)});
    }
}

void MpiJobLauncher::loseLocked(Rank& rank, const char* why) {
    if (rank.lost) {
        return;
    }
    setRunningLocked(rank, 0);
    // The call above leaves {0, position} in the index if the rank has any capacity, and this
    // removes it. Both come before lost is set, since setRunningLocked leaves the index alone for
    // a lost rank.
    withRoom_.erase({0, static_cast<std::size_t>(&rank - ranks_.data())});
    rank.lost = true;
    ++traffic_.lostRanks;
    std::size_t requeued = 0;
    for (auto it = out_.begin(); it != out_.end();) {
        if (it->second.rank == rank.worker.rank) {
            // Requeued jobs go ahead of waiting ones, the highest id first: with ids 3 and 5 out,
            // the job of 5 ends up in front.
            queue_.push_front(std::move(it->second.work));
            it = out_.erase(it);
            ++requeued;
        } else {
            ++it;
        }
    }
    everyWorkerLost_ =
        std::all_of(ranks_.begin(), ranks_.end(), [](const Rank& r) { return r.lost; });
    if (options_.log != nullptr) {
        *options_.log << "rank " << rank.worker.rank << " " << why << "; "
                      << (everyWorkerLost_
                              ? "no worker rank is left, the run stops"
                              : std::to_string(requeued) + " job(s) of it go to other ranks")
                      << std::endl;
    }
}

void MpiJobLauncher::failLocked(Work work, WorkerKind kind) {
    WorkerResult result;
    result.kind = kind;
    result.status = WorkerResult::Status::FailedBeforeWork;
    result.job = std::move(work.job);
    results_.push(std::move(result));
}

MpiJobLauncher::Rank* MpiJobLauncher::findLocked(int rank) {
    if (rank < 0 || static_cast<std::size_t>(rank) >= byRank_.size() ||
        byRank_[static_cast<std::size_t>(rank)] == kNoPosition) {
        return nullptr;
    }
    return &ranks_[byRank_[static_cast<std::size_t>(rank)]];
}

}  // namespace quillmap
