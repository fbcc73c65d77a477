#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/cancellation.h"
#include "common/prompter.h"
#include "learning/job_launcher.h"
#include "learning/prior_record.h"
#include "learning/reestimation_policy.h"
#include "learning/run_files.h"
#include "learning/search_job.h"
#include "model/bayes_net.h"

namespace quillmap {

struct LearningSettings {
    // Timer 1 re-enables Cancel; timer 2 writes the checkpoint of a greedy run.
    std::chrono::milliseconds cancelInterval{10'000};
    std::chrono::milliseconds checkpointInterval{600'000};
    // Greedy jobs per prior setting before Phase II may begin.
    unsigned greedyJobLimit = 100;
    // When set, every job is seeded from it and from the job's identity (its worker, its prior
    // setting and the jobs of that worker and prior launched before it; see jobSeed), so that a
    // run whose jobs run one at a time does the same work every time.
    std::optional<std::uint64_t> seed;
    // Consecutive failed randomization attempts of one prior setting after which it counts as
    // finished.
    unsigned attemptRetryLimit = 20;
    // When greedy and local-change jobs with missing values estimate their parameters again;
    // unset: each move up to kEachMoveNodeLimit nodes, structural EM above.
    std::optional<ReestimationPolicy> reestimation;
    // The parent limit and family cell cap of every structure the run makes.
    SearchLimits limits;
    // Greedy jobs under a prior other than the per-cell one climb under the per-cell prior
    // first (see greedyClimb). Off: the run as designed.
    bool orientFirst = false;
};

// What the person pressing "Start" gives. An unset answer or folder is asked through the
// Prompter.
struct StartRequest {
    std::string typedNumber;  // the threshold percentage, or the random networks per prior
    std::optional<bool> continuePreviousWork;
    std::optional<std::filesystem::path> importFolder;
    std::optional<std::filesystem::path> outputFolder;
};

enum class StartOutcome {
    Started,
    NotStarted,  // nothing happened; Start may be pressed again
    Closed,      // the run closed (cancelled)
};

enum class CloseReason { None, Ok, Cancel };

// Where a run is: waiting for Start, climbing (Phase I; a randomization run stays here),
// exploring local changes alongside the climbs (Phase II), or closed. A stop request is
// orthogonal: see LearningRun::stopping().
enum class RunPhase { Waiting, PhaseOne, PhaseTwo, Closed };

// The scheduler of a greedy learning run or a randomization run, without its window. It owns
// a canvas copy of the network, the stop request, the jobs while they are not running, and per
// prior setting the lists of high-scoring networks and the statistics of the cutoff. It runs
// on one thread only: the caller's, which hands it the workers' results and the checkpoint
// timer's ticks (see learning/run_driver.h). Jobs start through the launcher; each comes back
// as one result. What a window shows of the run (caption, status, buttons) is RunControls'.
//
// A greedy learning run keeps as many jobs under way as the launcher has slots, and never
// fewer than one greedy job per prior setting, and in Phase II also one local-change job per
// prior setting (so that one or two slots run the four jobs of the original layout). When a
// result comes back, its slot gets the next job: in Phase II a local-change job while fewer
// than half the jobs explore local changes and something is left to explore, otherwise a
// greedy restart; a slot beyond the number of jobs the run keeps is left empty.
class LearningRun {
  public:
    // network must have its ids compacted (learning works on copies that share its data).
    LearningRun(const CanvasNet& network, RunMode mode, Prompter& prompter, JobLauncher& launcher,
                LearningSettings settings = {});
    // Requests a stop and waits for every running job.
    ~LearningRun();
    LearningRun(const LearningRun&) = delete;
    LearningRun& operator=(const LearningRun&) = delete;

    StartOutcome start(const StartRequest& request);
    // Before any job started the run closes at once; afterwards a stop is requested and the
    // run closes when every running job has reported.
    void cancel();
    void onResult(WorkerResult result);
    void onCheckpointTimer();

    RunMode mode() const { return mode_; }
    bool started() const { return started_; }
    bool phaseTwo() const { return phaseTwo_; }
    RunPhase phase() const;
    bool stopping() const { return started_ && !closed() && stop_.requested(); }
    bool closed() const { return closeReason_ != CloseReason::None; }
    CloseReason closeReason() const { return closeReason_; }
    bool checkpointTimerActive() const { return checkpointTimerActive_; }

    const LearningSettings& settings() const { return settings_; }
    // The seed every job's seed derives from: the settings' seed, or one drawn from the
    // system's random source when the run was given none.
    std::uint64_t runSeed() const { return runSeed_; }
    ReestimationPolicy reestimation() const { return reestimation_; }
    // Chooses the policy of the run's jobs; only before Start.
    void setReestimation(ReestimationPolicy policy) {
        if (!started_) {
            reestimation_ = policy;
        }
    }
    // Chooses the parent limit and family cell cap of the run's jobs; only before Start.
    void setLimits(const SearchLimits& limits) {
        if (!started_) {
            settings_.limits = limits;
        }
    }
    // Chooses whether greedy jobs climb under the per-cell prior first; only before Start.
    void setOrientFirst(bool orientFirst) {
        if (!started_) {
            settings_.orientFirst = orientFirst;
        }
    }
    const CanvasNet& baseNet() const { return *baseNet_; }
    const Cancellation& cancellation() const { return stop_; }
    const std::vector<PriorSetting>& priors() const { return priors_; }
    const PriorRecord& record(PriorSetting prior) const { return records_.at(prior); }
    const std::filesystem::path& outputFolder() const { return environment_.outputFolder; }
    int percentage() const { return percentage_; }
    double fraction() const { return fraction_; }
    unsigned jobLimit() const { return jobLimit_; }
    unsigned finished() const { return finished_; }
    // Jobs started and not yet reported: the jobs under way.
    unsigned jobsRunning() const { return running_; }
    unsigned greedyJobsRunning() const { return greedyRunning_; }
    unsigned localChangeJobsRunning() const { return localRunning_; }
    // The launcher's slots: how many jobs run at once.
    std::size_t slots() const { return slots_; }
    // How many jobs the run keeps under way, and how many of them may explore local changes.
    std::size_t jobTarget() const;
    std::size_t localChangeTarget() const;
    // Jobs launched since Start, restarts and retried attempts included.
    std::uint64_t jobsLaunched() const { return jobsLaunched_; }
    // Jobs that failed before their work while no stop was pending (each stops the run); the
    // job Phase II starts with nothing left to explore is not counted.
    // Jobs that failed. A climb or local-change job that fails with a reason (jobFailure) is
    // skipped and the run goes on, unless kFailuresInARowThatStop fail one after another;
    // any other failure stops the run.
    unsigned failedJobs() const { return failedJobs_; }
    // The run stopped because a job failed (rather than ending, or going on without it).
    bool stoppedByFailure() const { return stoppedByFailure_; }
    // Why the first failed job failed, as it said; empty when none said why.
    const std::string& jobFailure() const { return jobFailure_; }

    // Writes the checkpoint now (greedy learning, after Start).
    void writeCheckpointNow();

  private:
    std::map<PriorSetting, double> bestByPrior() const;
    std::unique_ptr<SearchJob> newJob(WorkerKind kind, PriorSetting prior) const;
    void launch(std::unique_ptr<SearchJob> job);
    bool localChangesUnderWay() const;
    std::size_t jobTargetWith(bool localChanges) const;
    void close(CloseReason reason);
    bool expectedJobsReported(WorkerKind kind) const;
    bool anyChangeStarted() const;

    bool importPrevious(const StartRequest& request, bool& ended);
    void startGreedyJob(std::unique_ptr<SearchJob> job, PriorSetting prior, bool randomStart);
    void startChangeJob(PriorSetting prior, StoredNetwork structure);

    void onFailedJob(WorkerResult& result);
    void onRandomResult(WorkerResult& result);
    void onSearchResult(WorkerResult& result);
    void mergeTrace(PriorSetting prior, const std::vector<double>& trace);
    void mergeGreedy(PriorSetting prior, std::vector<StoredNetwork>& returned);
    void mergeLocalChange(PriorSetting prior, std::vector<StoredNetwork>& returned);
    bool passesEveryCutoff(const StoredNetwork& network) const;
    void refillSlot(std::unique_ptr<SearchJob> job, WorkerKind finished);
    PriorSetting priorWithFewestGreedyJobs() const;
    void restartGreedy(std::unique_ptr<SearchJob> job);
    void beginPhaseTwoIfDue();
    bool scheduleLocalChange(std::unique_ptr<SearchJob>& job);
    void launchEmptyChangeJob(std::unique_ptr<SearchJob> job);
    std::optional<StoredNetwork> nextToExplore(PriorSetting prior);

    RunMode mode_;
    std::uint64_t runSeed_;
    ReestimationPolicy reestimation_;
    Prompter& prompter_;
    JobLauncher& launcher_;
    LearningSettings settings_;
    std::unique_ptr<CanvasNet> baseNet_;
    Cancellation stop_;
    WorkerEnvironment environment_;

    std::vector<PriorSetting> priors_{0, 5};
    std::size_t slots_ = 1;
    std::map<PriorSetting, PriorRecord> records_;
    std::map<PriorSetting, unsigned> failedAttempts_;

    unsigned finished_ = 0;
    unsigned jobLimit_ = 0;
    int percentage_ = 0;
    double fraction_ = 0.0;
    unsigned running_ = 0;
    unsigned greedyRunning_ = 0;
    unsigned localRunning_ = 0;
    static constexpr unsigned kFailuresInARowThatStop = 3;
    unsigned failedJobs_ = 0;
    unsigned failuresInARow_ = 0;
    bool stoppedByFailure_ = false;
    std::string jobFailure_;
    std::uint64_t jobsLaunched_ = 0;
    // The prior the last failed search for a structure to explore tried last.
    PriorSetting lastTried_ = 0;
    // Jobs launched per worker and prior setting: the ordinal of the next one's seed.
    std::map<std::pair<WorkerKind, PriorSetting>, std::uint64_t> launchesByIdentity_;
    bool expectingEmptyJob_ = false;

    bool started_ = false;
    bool phaseTwo_ = false;
    CloseReason closeReason_ = CloseReason::None;
    bool checkpointTimerActive_ = false;
};

// The one-line state of a run for a progress display: the elapsed time, the phase, the jobs
// under way, and per prior setting the jobs started and the best score, "none yet" before the
// prior has a result.
std::string progressLine(const LearningRun& run, std::chrono::seconds elapsed);

}  // namespace quillmap
