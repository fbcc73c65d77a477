/*
 * Drives one learning run from start to close on the controller's side: it launches jobs, merges
 * what they return and decides what runs next. Control enters through start, then through onResult
 * once per finished job; the handlers there update the per-prior records and launch a replacement,
 * draw the run to its end, or close it. The launches share one path that numbers, seeds and counts
 * the job, and the counters it raises decide when slots are refilled and when the run may close. A
 * stop request only stops refilling: the run closes after the jobs under way have reported.
 */
#include "learning/learning_run.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <set>

#include "inference/em.h"
#include "common/number_format.h"
#include "common/random.h"
#include "learning/checkpoint.h"
#include "learning/folder_choosers.h"
#include "learning/job_seed.h"
#include "learning/previous_work.h"

namespace quillmap {

namespace {

constexpr const char* kInvalidInput = "Input is not valid";

// The number at the start of the text as atoi reads it (0 without digits); nothing when it
// does not fit an int.
std::optional<int> typedInteger(const std::string& text) {
    // Reads leading white space, one optional sign, then digits, and ignores what follows: "
    // 12abc" gives 12, "abc" gives 0. Callers refuse the 0 by their own range tests.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so value is at most INT_MAX before the next multiplication and
        // the long long cannot overflow, however many digits were typed.
        if (value > INT_MAX) {
            return std::nullopt;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

}  // namespace

// Members initialise in the order of their declaration, not the order written here. The seed and
// the policy are read from the parameter settings, which is moved into settings_ further down the
// list, so take care when reordering the declarations.
LearningRun::LearningRun(const CanvasNet& network, RunMode mode, Prompter& prompter,
                         JobLauncher& launcher, LearningSettings settings)
    : mode_(mode),
      runSeed_(settings.seed ? *settings.seed : drawRunSeed()),
      reestimation_(settings.reestimation.value_or(defaultReestimationPolicy(network.nodeCount()))),
      prompter_(prompter),
      launcher_(launcher),
      settings_(std::move(settings)),
      baseNet_(std::make_unique<CanvasNet>()),
      slots_(std::max<std::size_t>(1, launcher.slots())) {
    if (!baseNet_->canvasCopy(network)) {
        // Jobs on an empty network fail at once and stop the run.
        baseNet_ = std::make_unique<CanvasNet>();
    }
    for (PriorSetting prior : priors_) {
        scoreUnderPrior(*baseNet_, prior);
        // Creates the prior's entry even though nothing is stored in it yet. The const methods
        // look priors up with records_.at, which throws for a missing key.
        records_[prior];
    }
    // The environment points at this object's own stop flag, and copies of it go out with the
    // jobs, so the flag must outlive them; the destructor sees to that.
    environment_.stop = &stop_;
}

RunPhase LearningRun::phase() const {
    // Closed is tested first because started_ and phaseTwo_ keep their values after the run has
    // closed.
    if (closed()) {
        return RunPhase::Closed;
    }
    if (!started_) {
        return RunPhase::Waiting;
    }
    return phaseTwo_ ? RunPhase::PhaseTwo : RunPhase::PhaseOne;
}

LearningRun::~LearningRun() {
    // The stop is requested before the wait, so that running jobs can end early. The wait must
    // finish inside this body: jobs hold pointers to stop_ and baseNet_, which are destroyed right
    // after it.
    stop_.request();
    launcher_.shutdown();
}

std::map<PriorSetting, double> LearningRun::bestByPrior() const {
    // A snapshot by value: a job gets the bests as they stand when it is prepared, and a later
    // rise does not reach a job already under way.
    std::map<PriorSetting, double> best;
    for (const auto& [prior, record] : records_) {
        best[prior] = record.best;
    }
    return best;
}

std::unique_ptr<SearchJob> LearningRun::newJob(WorkerKind kind, PriorSetting prior) const {
    // Sets the job's identity and a borrowed pointer to the run's network, which stays owned here.
    // Seed, limits and policy are filled in by launch, so a job is not ready to run before it
    // passes through there.
    auto job = std::make_unique<SearchJob>();
    job->baseNet = baseNet_.get();
    job->worker = kind;
    job->prior = prior;
    job->randomStart = kind == WorkerKind::Randomization;
    return job;
}

bool LearningRun::localChangesUnderWay() const {
    // Both tests are needed: a run that imported changed networks can start local changes straight
    // from start, without phaseTwo_ being set.
    return phaseTwo_ || anyChangeStarted();
}

std::size_t LearningRun::jobTargetWith(bool localChanges) const {
    // One job per prior, or two once local changes run, but never fewer than the launcher's slots.
    // With 3 priors and 2 slots the target is 3, then 6 with local changes; with 8 slots it is 8
    // in both cases.
    return std::max(slots_, (localChanges ? 2 : 1) * priors_.size());
}

std::size_t LearningRun::jobTarget() const {
    return jobTargetWith(mode_ == RunMode::GreedyLearning && localChangesUnderWay());
}

std::size_t LearningRun::localChangeTarget() const {
    if (mode_ != RunMode::GreedyLearning || !localChangesUnderWay()) {
        return 0;
    }
    // Half of the jobs go to local changes, and at least one per prior. With 3 priors and 8 slots
    // that is max(3, 8 / 2) = 4; with 2 slots it is max(3, 6 / 2) = 3.
    return std::max(priors_.size(), jobTargetWith(true) / 2);
}

void LearningRun::launch(std::unique_ptr<SearchJob> job) {
    // Numbered per worker and prior setting, the seed does not depend on the order in which
    // the results of other prior settings came back.
    std::uint64_t& ordinal = launchesByIdentity_[{job->worker, job->prior}];
    // Worker and prior must be final before this point, since the seed and the counters below
    // depend on them. The ordinal is used before it is raised, so the first job of an identity
    // gets 0, and a job object launched again gets a new ordinal and thus a new seed input.
    job->seed = jobSeed(runSeed_, job->worker, job->prior, ordinal);
    job->reestimation = reestimation_;
    job->limits = settings_.limits;
    job->orientFirst = settings_.orientFirst;
    ++ordinal;
    ++jobsLaunched_;
    ++running_;
    if (job->worker == WorkerKind::Greedy) {
        ++greedyRunning_;
    } else if (job->worker == WorkerKind::LocalChange) {
        ++localRunning_;
    }
    // The job is given away here, so whatever is read from it has to be read above.
    launcher_.launch(std::move(job), environment_);
}

bool LearningRun::anyChangeStarted() const {
    return std::any_of(records_.begin(), records_.end(),
                       [](const auto& entry) { return entry.second.changeCount != 0; });
}

// ---------------------------------------------------------------------------------- Start

bool LearningRun::importPrevious(const StartRequest& request, bool& ended) {
    // Two different negatives: a plain false means start goes on without old networks, while ended
    // means the user cancelled the folder or the import failed. In the second case start returns
    // NotStarted without closing, so it can be called again.
    ended = false;
    const bool continuing =
        request.continuePreviousWork
            ? *request.continuePreviousWork
            : prompter_.ask(QuestionKind::YesNo,
                            "Do you want to continue with the previous work") == Answer::Yes;
    if (!continuing) {
        return false;
    }
    const std::filesystem::path folder =
        request.importFolder ? *request.importFolder : chooseImportFolder(prompter_);
    if (folder.empty()) {
        ended = true;
        return false;
    }
    std::string error;
    std::optional<PreviousWork> work = importPreviousWork(folder, *baseNet_, priors_, error);
    if (!work) {
        prompter_.message(Severity::Error, error);
        ended = true;
        return false;
    }
    for (PriorSetting prior : priors_) {
        PriorRecord& record = records_[prior];
        PreviousWork::Lists& lists = work->byPrior[prior];
        const auto take = [](NetworkList& into, std::vector<StoredNetwork>& from) {
            for (StoredNetwork& network : from) {
                into.add(std::move(network));
            }
        };
        take(record.candidates, lists.candidates);
        take(record.changed, lists.changed);
        take(record.tested, lists.tested);
        // The imported best can only raise the record, never lower it.
        if (const auto best = work->best.find(prior);
            best != work->best.end() && best->second > record.best) {
            record.best = best->second;
        }
    }
    return work->networkCount > 0;
}

StartOutcome LearningRun::start(const StartRequest& request) {
    if (closed()) {
        return StartOutcome::Closed;
    }
    if (started_) {
        return StartOutcome::NotStarted;
    }
    // A stop that came before the start. Nothing has been launched yet, so cancel closes the run
    // at once instead of waiting for results.
    if (stop_.requested()) {
        cancel();
        return closed() ? StartOutcome::Closed : StartOutcome::NotStarted;
    }
    bool imported = false;
    if (mode_ == RunMode::GreedyLearning) {
        bool ended = false;
        imported = importPrevious(request, ended);
        if (ended) {
            return StartOutcome::NotStarted;
        }
    }
    const std::optional<int> typed = typedInteger(request.typedNumber);
    if (mode_ == RunMode::Randomization) {
        if (!typed || *typed <= 0) {
            prompter_.message(Severity::Error, kInvalidInput);
            close(CloseReason::Cancel);
            return StartOutcome::Closed;
        }
        // The number of networks to draw for each prior, not for the run as a whole.
        jobLimit_ = static_cast<unsigned>(*typed);
    } else {
        if (!typed || *typed < 1 || *typed > 49) {
            prompter_.message(Severity::Error, kInvalidInput);
            close(CloseReason::Cancel);
            return StartOutcome::Closed;
        }
        percentage_ = *typed;
        // The typed percentage as a fraction: 5 becomes 0.05. It sets how the cut-offs of the top
        // scores are taken when traces are merged.
        fraction_ = *typed * 0.01;
        jobLimit_ = settings_.greedyJobLimit;
    }
    const std::filesystem::path folder =
        request.outputFolder ? *request.outputFolder : chooseOutputFolder(prompter_, false);
    if (folder.empty()) {
        close(CloseReason::Cancel);
        return StartOutcome::Closed;
    }
    // Must be set before the first launch, because each job receives a copy of the environment as
    // it is at that moment.
    environment_.outputFolder = folder;
    runfiles::prepareOutputFolder(folder, mode_, priors_, percentage_, prompter_);
    runfiles::writeRunSettings(folder, runSeed_, policyName(reestimation_), settings_.limits,
                               baseNet_->caseTable ? baseNet_->caseTable->caseCount() : 0,
                               settings_.orientFirst);
    if (imported) {
        // The prior folders may just have been emptied: put the imported networks back on
        // disk now rather than at the first checkpoint.
        writePriorFolders({outputFolder(), *baseNet_, priors_, records_, percentage_});
    }

    started_ = true;
    checkpointTimerActive_ = mode_ == RunMode::GreedyLearning;
    const std::size_t n = priors_.size();
    if (mode_ == RunMode::Randomization) {
        for (PriorSetting prior : priors_) {
            // Counts the network being drawn, so the first result is recorded under number 1. One
            // job per prior is launched, and onRandomResult sends the same job out again for the
            // next network.
            records_[prior].searchCount += 1;
            std::unique_ptr<SearchJob> job = newJob(WorkerKind::Randomization, prior);
            job->bestByPrior = bestByPrior();
            launch(std::move(job));
        }
        stop_.reset();
        return StartOutcome::Started;
    }
    // Local changes begin at once only if no prior lacks a changed network; otherwise they wait
    // for Phase II.
    const bool changesAtStart = std::all_of(priors_.begin(), priors_.end(), [&](PriorSetting prior) {
        return !records_[prior].changed.empty();
    });
    // The first climb of each prior starts from the network's structure, the climbs of further
    // slots from random ones; with local changes from the start, their slots are kept for them.
    const std::size_t greedyJobs = changesAtStart ? jobTargetWith(true) - n : jobTargetWith(false);
    // With 3 priors and 8 slots this starts 8 climbs, 3 from the network's structure and 5 from
    // random ones. With local changes from the start it is 8 - 3 = 5 climbs, and the 3 change jobs
    // below fill the rest.
    for (std::size_t i = 0; i < greedyJobs; ++i) {
        if (i < n) {
            startGreedyJob(newJob(WorkerKind::Greedy, priors_[i]), priors_[i], false);
        } else {
            // The 0 is a placeholder: startGreedyJob overwrites the prior with the one chosen
            // here. The choice is made anew on each pass, since each start raises a prior's count
            // and so spreads the extra climbs.
            startGreedyJob(newJob(WorkerKind::Greedy, 0), priorWithFewestGreedyJobs(), true);
        }
    }
    if (changesAtStart) {
        for (PriorSetting prior : priors_) {
            startChangeJob(prior, records_[prior].changed.takeFront());
        }
    }
    stop_.reset();
    return StartOutcome::Started;
}

void LearningRun::startGreedyJob(std::unique_ptr<SearchJob> job, PriorSetting prior,
                                 bool randomStart) {
    // Takes new jobs as well as ones that just reported, so the fields that a previous role may
    // have left (worker, prior, start, networks, bests) are set again here.
    PriorRecord& record = records_[prior];
    record.searchCount += 1;
    job->worker = WorkerKind::Greedy;
    job->prior = prior;
    job->randomStart = randomStart;
    job->stored.clear();
    job->bestByPrior = bestByPrior();
    if (randomStart) {
        // The start's first climb of a prior follows the header the folder was made with.
        runfiles::appendSearchHeader(outputFolder(), prior, record.searchCount);
    }
    launch(std::move(job));
}

void LearningRun::startChangeJob(PriorSetting prior, StoredNetwork structure) {
    PriorRecord& record = records_[prior];
    // Raised before the header is written, so that the header carries the number of this job.
    record.changeCount += 1;
    runfiles::appendChangeHeader(outputFolder(), prior, record.changeCount);
    std::unique_ptr<SearchJob> job = newJob(WorkerKind::LocalChange, prior);
    // The structure to explore travels as the first stored network, and mergeLocalChange reads the
    // first returned one as the structure that was explored.
    job->stored.push_back(std::move(structure));
    job->bestByPrior = bestByPrior();
    launch(std::move(job));
}

// ------------------------------------------------------------------------- Cancel, timer

void LearningRun::cancel() {
    if (closed()) {
        return;
    }
    const bool jobsStarted = std::any_of(records_.begin(), records_.end(), [](const auto& entry) {
        return entry.second.searchCount != 0 || entry.second.changeCount != 0;
    });
    // With no job launched no result will come back to close the run, so it closes here. Otherwise
    // the request is enough: onResult closes once the remaining jobs have reported.
    if (!jobsStarted) {
        close(CloseReason::Cancel);
        return;
    }
    stop_.request();
}

void LearningRun::onCheckpointTimer() {
    if (!checkpointTimerActive_ || stop_.requested()) {
        return;
    }
    writeCheckpointNow();
}

void LearningRun::writeCheckpointNow() {
    // Before the start there is no output folder or percentage to write with.
    if (mode_ != RunMode::GreedyLearning || !started_) {
        return;
    }
    writeCheckpoint({outputFolder(), *baseNet_, priors_, records_, percentage_});
}

void LearningRun::close(CloseReason reason) {
    closeReason_ = reason;
    checkpointTimerActive_ = false;
    // Cancel writes nothing; Ok leaves a last checkpoint for a greedy run that had started.
    if (reason == CloseReason::Ok) {
        stop_.reset();
        // Every file current at the end, stopped or finished.
        writeCheckpointNow();
    }
}

// -------------------------------------------------------------------------------- Results

bool LearningRun::expectedJobsReported(WorkerKind kind) const {
    if (kind == WorkerKind::Randomization) {
        // Here finished_ counts priors whose series of draws has ended, so a prior must add to it
        // exactly once. With 3 priors the run ends at 3.
        return finished_ == static_cast<unsigned>(priors_.size());
    }
    // A greedy learning run ends once it is stopping and every job under way has reported.
    return stop_.requested() && running_ == 0;
}

void LearningRun::onResult(WorkerResult result) {
    if (closed()) {
        return;
    }
    // The counters fall before the result is handled, because the handlers compare running_ with
    // the job target and with zero. Counted later, the reported job would still hold its slot and
    // the run could not close.
    if (running_ > 0) {
        --running_;
    }
    if (result.kind == WorkerKind::Greedy && greedyRunning_ > 0) {
        --greedyRunning_;
    } else if (result.kind == WorkerKind::LocalChange && localRunning_ > 0) {
        --localRunning_;
    }
    if (result.status == WorkerResult::Status::FailedBeforeWork || !result.job) {
        onFailedJob(result);
    } else if (result.kind == WorkerKind::Randomization) {
        onRandomResult(result);
    } else {
        onSearchResult(result);
    }
    if (!closed()) {
        // A job waiting for a worker starts only now, into the run as this result left it.
        launcher_.resultHandled();
    }
}

void LearningRun::onFailedJob(WorkerResult& result) {
    // Three outcomes are told apart: the job sent without a structure fails as expected and ends
    // the run normally; a climb that failed with a reason is absorbed, up to a limit; any other
    // failure stops the run.
    const bool emptyChangeJob = expectingEmptyJob_ && result.kind == WorkerKind::LocalChange;
    const bool searchFailedWithReason =
        !emptyChangeJob && result.job && !result.job->failure.empty() && !stop_.requested() &&
        (result.kind == WorkerKind::Greedy || result.kind == WorkerKind::LocalChange);
    // The increment is reached only for a search that failed with a reason, so other failures do
    // not count towards the limit. The failure that reaches the limit falls through and stops the
    // run. onSearchResult sets the count back to 0 when a finished job brings a network or a final
    // structure.
    if (searchFailedWithReason && ++failuresInARow_ < kFailuresInARowThatStop) {
        // One climb met a structure it cannot estimate (a component past the allocation cap,
        // say): the others may not, so the slot takes its next job with nothing kept from this.
        ++failedJobs_;
        if (jobFailure_.empty()) {
            jobFailure_ = result.job->failure;
        }
        result.job->failure.clear();
        result.job->stored.clear();
        result.job->trace.clear();
        // Passed on as a finished search that found nothing. With the stored list empty,
        // mergeLocalChange returns at once, so a structure whose job failed is not entered among
        // the tested ones.
        result.status = WorkerResult::Status::Finished;
        onSearchResult(result);
        return;
    }
    if (!stop_.requested() && !emptyChangeJob) {
        stoppedByFailure_ = true;
    }
    if (emptyChangeJob) {
        expectingEmptyJob_ = false;
    } else if (!stop_.requested()) {
        ++failedJobs_;
        if (jobFailure_.empty() && result.job) {
            jobFailure_ = result.job->failure;
        }
    }
    finished_ += 1;
    // Raised before the test below, which for a greedy run needs both the stop and no job under
    // way. If others still run, their results bring the run to its close.
    stop_.request();
    if (expectedJobsReported(mode_ == RunMode::Randomization ? WorkerKind::Randomization
                                                             : WorkerKind::Greedy)) {
        close(CloseReason::Ok);
    }
}

void LearningRun::onRandomResult(WorkerResult& result) {
    std::unique_ptr<SearchJob> job = std::move(result.job);
    const PriorSetting prior = job->prior;
    PriorRecord& record = records_[prior];
    // A network that arrives after the stop is dropped unrecorded; the prior just counts as ended.
    if (stop_.requested()) {
        finished_ += 1;
        if (expectedJobsReported(WorkerKind::Randomization)) {
            close(CloseReason::Ok);
        }
        return;
    }
    if (result.status == WorkerResult::Status::AttemptFailed || job->stored.empty()) {
        // The attempt drew nothing: try again, a bounded number of times in a row.
        unsigned& failures = failedAttempts_[prior];
        // With a limit of 3, the first two failures in a row launch the job again and the third
        // gives this prior up, while the others go on. searchCount stays as it is, so a retry
        // draws for the same network number, but launch gives it a new ordinal.
        if (++failures < settings_.attemptRetryLimit) {
            job->stored.clear();
            launch(std::move(job));
            return;
        }
        failures = 0;
        finished_ += 1;
        if (expectedJobsReported(WorkerKind::Randomization)) {
            close(CloseReason::Ok);
        }
        return;
    }
    failedAttempts_[prior] = 0;
    StoredNetwork network = std::move(job->stored.back());
    job->stored.clear();
    runfiles::recordRandomNetwork(outputFolder(), *baseNet_, prior, record.searchCount, network);
    // With a limit of 2, network 1 is recorded and 1 < 2 launches again; network 2 is recorded and
    // the prior is finished.
    if (record.searchCount < jobLimit_) {
        launch(std::move(job));
    } else {
        finished_ += 1;
    }
    if (expectedJobsReported(WorkerKind::Randomization)) {
        close(CloseReason::Ok);
    } else {
        // Moves on to the next network's number only now, because the recording and the limit test
        // above need the number of the one just received.
        record.searchCount += 1;
    }
}

void LearningRun::onSearchResult(WorkerResult& result) {
    if (result.status == WorkerResult::Status::Finished && result.job &&
        (!result.job->stored.empty() || result.job->finalStructure)) {
        failuresInARow_ = 0;
    }
    std::unique_ptr<SearchJob> job = std::move(result.job);
    const WorkerKind kind = result.kind;
    const PriorSetting prior = job->prior;
    // Merged before the networks, so that the cut-offs mergeLocalChange tests against already take
    // in this job's own scores. Results are merged even when the run is stopping, so work done up
    // to the stop is kept.
    mergeTrace(prior, job->trace);
    job->trace.clear();
    if (kind == WorkerKind::Greedy) {
        mergeGreedy(prior, job->stored);
    } else {
        mergeLocalChange(prior, job->stored);
    }
    job->stored.clear();
    if (stop_.requested()) {
        finished_ += 1;
    }
    if (expectedJobsReported(kind)) {
        close(CloseReason::Ok);
    } else if (!stop_.requested()) {
        // Not reached while stopping with other jobs still running: the slot then stays empty and
        // the run drains.
        refillSlot(std::move(job), kind);
    }
}

void LearningRun::refillSlot(std::unique_ptr<SearchJob> job, WorkerKind finished) {
    if (running_ >= jobTarget()) {
        return;  // more jobs under way than the run keeps, as when Phase II has just begun
    }
    if (localRunning_ < localChangeTarget()) {
        // The job is taken by reference and moved from only on success, so after a false it can
        // still be used below.
        if (scheduleLocalChange(job)) {
            return;
        }
        // With 3 priors and a target of 4, a change job that ends with 3 others still running
        // gives its slot to a greedy climb, which may find new candidates. Only when fewer than 3
        // are left is the run brought to its end.
        if (finished == WorkerKind::LocalChange && localRunning_ < priors_.size()) {
            // Nothing left anywhere and the local-change jobs are down to one per prior: a job
            // without a structure fails at once, which stops the run.
            launchEmptyChangeJob(std::move(job));
            return;
        }
    }
    restartGreedy(std::move(job));
}

void LearningRun::mergeTrace(PriorSetting prior, const std::vector<double>& trace) {
    PriorRecord& record = records_[prior];
    // A prior with nothing left to explore keeps its cut-off as it is, until scheduleLocalChange
    // finds it a structure again.
    if (!record.converged) {
        record.top.mergeTrace(trace, fraction_);
    }
}

void LearningRun::mergeGreedy(PriorSetting prior, std::vector<StoredNetwork>& returned) {
    PriorRecord& record = records_[prior];
    bool improved = false;
    for (StoredNetwork& network : returned) {
        const double score = network.scoreFor(prior);
        if (!withinKeepWindow(score, record.best)) {
            continue;  // neither kept nor a new best: no need to look for it in the lists
        }
        const std::uint64_t fingerprint = structureFingerprint(network);
        if (record.candidates.contains(network, fingerprint) ||
            record.changed.contains(network, fingerprint) ||
            record.tested.contains(network, fingerprint)) {
            continue;
        }
        if (score > record.best) {
            record.best = score;
            improved = true;
        }
        record.candidates.add(std::move(network));
    }
    // Networks accepted earlier in the loop, or by earlier jobs, were measured against a lower
    // best, so the window is applied again once the best has risen.
    if (improved) {
        record.candidates.keepWithinWindow(prior, record.best);
        record.candidates.setPriorOfAll(prior);
    }
}

bool LearningRun::passesEveryCutoff(const StoredNetwork& network) const {
    return std::all_of(priors_.begin(), priors_.end(), [&](PriorSetting q) {
        // A prior that has no cut-off yet refuses nothing, and a score equal to the cut-off
        // passes.
        const std::optional<double> cut = records_.at(q).top.cutoff(fraction_);
        return !cut || network.scoreFor(q) >= *cut;
    });
}

void LearningRun::mergeLocalChange(PriorSetting prior, std::vector<StoredNetwork>& returned) {
    if (returned.empty()) {
        return;
    }
    PriorRecord& record = records_[prior];
    // The first network is the explored structure and the rest are the changes found from it.
    // Entering it first makes known() reject a change that leads back to it. It is moved from
    // here, which is why the loops below start at 1.
    if (!record.tested.contains(returned.front())) {
        record.tested.add(std::move(returned.front()));
    }
    // The candidates are not looked at: a network may sit there and among the changed ones, and
    // nextToExplore drops the second copy.
    const auto known = [&record](const StoredNetwork& network, std::uint64_t fingerprint) {
        return record.changed.contains(network, fingerprint) ||
               record.tested.contains(network, fingerprint);
    };
    // The best new change stays when it raises the prior's best, even if another prior's
    // cut-off refuses it: the best a run reports is a network it keeps, explores and saves.
    std::vector<std::uint64_t> fingerprints(returned.size(), 0);
    // 0 stands for no new change, which is free to use because index 0 is the explored structure.
    std::size_t top = 0;
    for (std::size_t i = 1; i < returned.size(); ++i) {
        fingerprints[i] = structureFingerprint(returned[i]);
        if (!known(returned[i], fingerprints[i]) &&
            (top == 0 || returned[i].scoreFor(prior) > returned[top].scoreFor(prior))) {
            top = i;
        }
    }
    // Decided before the loop below, which raises record.best. With a best of -100 and new changes
    // at -99, -97 and -98, top is the -97 one and is kept whatever the cut-offs say; the other two
    // must pass them.
    const bool topRaisesTheBest = top != 0 && returned[top].scoreFor(prior) > record.best;
    bool improved = false;
    for (std::size_t i = 1; i < returned.size(); ++i) {
        StoredNetwork& network = returned[i];
        if (known(network, fingerprints[i])) {
            continue;
        }
        const double score = network.scoreFor(prior);
        if (score > record.best) {
            record.best = score;
            improved = true;
        }
        if ((i == top && topRaisesTheBest) || passesEveryCutoff(network)) {
            record.changed.add(std::move(network));
        }
    }
    if (improved) {
        record.changed.keepWithinWindow(prior, record.best);
    }
}

PriorSetting LearningRun::priorWithFewestGreedyJobs() const {
    // Ties go to the later prior.
    PriorSetting next = priors_.front();
    for (PriorSetting prior : priors_) {
        // With counts 2, 1, 1 the third prior is chosen.
        if (records_.at(prior).searchCount <= records_.at(next).searchCount) {
            next = prior;
        }
    }
    return next;
}

void LearningRun::restartGreedy(std::unique_ptr<SearchJob> job) {
    startGreedyJob(std::move(job), priorWithFewestGreedyJobs(), true);
    // Checked after the start because that start has just raised a searchCount, which may be the
    // last one Phase II was waiting for.
    beginPhaseTwoIfDue();
}

void LearningRun::beginPhaseTwoIfDue() {
    const auto n = static_cast<unsigned>(priors_.size());
    const bool phaseTwoBegins =
        finished_ % n == 0 && std::all_of(priors_.begin(), priors_.end(), [&](PriorSetting q) {
            const PriorRecord& r = records_[q];
            // searchCount counts climbs launched, not finished: with a limit of 10 a prior
            // qualifies when its 11th starts. The test for no change jobs makes this a single
            // event, since the loop below raises changeCount for each prior.
            return r.searchCount > jobLimit_ && !r.candidates.empty() && r.changeCount == 0;
        });
    if (!phaseTwoBegins) {
        return;
    }
    finished_ = 0;
    for (PriorSetting prior : priors_) {
        // These jobs come on top of those under way. With 3 priors and 8 slots, 8 running become
        // 11, and refillSlot leaves the next three results unreplaced until fewer than 8 run.
        startChangeJob(prior, records_[prior].candidates.takeFront());
    }
    phaseTwo_ = true;
}

std::optional<StoredNetwork> LearningRun::nextToExplore(PriorSetting prior) {
    PriorRecord& record = records_[prior];
    for (;;) {
        NetworkList* source = nullptr;
        if (!record.candidates.empty() && !record.changed.empty()) {
            // Alternates between the lists by the number of change jobs so far: after an odd count
            // it takes a candidate, after an even one a changed network.
            source = record.changeCount % 2 == 1 ? &record.candidates : &record.changed;
        } else if (!record.candidates.empty()) {
            source = &record.candidates;
        } else if (!record.changed.empty()) {
            source = &record.changed;
        } else {
            return std::nullopt;
        }
        StoredNetwork taken = source->takeFront();
        const std::uint64_t fingerprint = structureFingerprint(taken);
        // A network that is still waiting among the changed ones, or was explored before, is
        // dropped and the search goes on. Each pass removes one network from a list, so the loop
        // ends.
        if (!record.changed.contains(taken, fingerprint) &&
            !record.tested.contains(taken, fingerprint)) {
            return taken;
        }
    }
}

bool LearningRun::scheduleLocalChange(std::unique_ptr<SearchJob>& job) {
    std::set<PriorSetting> tried;
    // Each pass either launches or adds one prior to tried, so no prior is asked twice. With
    // change counts 4, 3, 3 the order is third, second, first.
    while (tried.size() < priors_.size()) {
        // The untried prior with the fewest local-change jobs; ties go to the later one.
        std::optional<PriorSetting> next;
        for (PriorSetting prior : priors_) {
            if (tried.count(prior) == 0 &&
                (!next || records_[prior].changeCount <= records_[*next].changeCount)) {
                next = prior;
            }
        }
        PriorRecord& record = records_[*next];
        runfiles::appendDebugLine(outputFolder(), *next, record.candidates.size(),
                                  record.changed.size());
        if (std::optional<StoredNetwork> structure = nextToExplore(*next)) {
            record.converged = false;
            // Raised after nextToExplore, whose choice of list rests on the count before this job.
            record.changeCount += 1;
            runfiles::appendChangeHeader(outputFolder(), *next, record.changeCount);
            job->worker = WorkerKind::LocalChange;
            job->randomStart = false;
            job->prior = *next;
            job->stored.clear();
            job->stored.push_back(std::move(*structure));
            job->bestByPrior = bestByPrior();
            launch(std::move(job));
            return true;
        }
        record.converged = true;
        tried.insert(*next);
        // Remembered for launchEmptyChangeJob, which needs some prior to put on its job.
        lastTried_ = *next;
    }
    return false;
}

void LearningRun::launchEmptyChangeJob(std::unique_ptr<SearchJob> job) {
    job->worker = WorkerKind::LocalChange;
    job->prior = lastTried_;
    job->stored.clear();
    job->bestByPrior = bestByPrior();
    // Tells onFailedJob that the coming failure is the planned end of the run, so it is not
    // counted as a failed job. changeCount and the change headers are left alone, as nothing is
    // explored.
    expectingEmptyJob_ = true;
    launch(std::move(job));
}

// ---------------------------------------------------------------------------- Progress line

namespace {

const char* phaseName(const LearningRun& run) {
    // The order matters: closed hides stopping, and stopping hides the phase.
    if (run.closed()) {
        return "closed";
    }
    if (run.stopping()) {
        return "stopping";
    }
    if (run.mode() == RunMode::Randomization) {
        return "randomization";
    }
    return run.phaseTwo() ? "Phase II" : "Phase I";
}

}  // namespace

// Builds one line such as "[75s] Phase I, 3 jobs under way | prior 0: 4 greedy, 0 local-change,
// best none yet". In a greedy run the counts per prior are jobs launched, so they include those
// still running.
std::string progressLine(const LearningRun& run, std::chrono::seconds elapsed) {
    std::string line = "[" + std::to_string(elapsed.count()) + "s] " + phaseName(run) + ", " +
                       std::to_string(run.jobsRunning()) + " jobs under way";
    for (PriorSetting prior : run.priors()) {
        const PriorRecord& record = run.record(prior);
        line += " | prior " + std::to_string(prior) + ": " + std::to_string(record.searchCount) +
                (run.mode() == RunMode::Randomization ? " random" : " greedy");
        if (run.mode() == RunMode::GreedyLearning) {
            line += ", " + std::to_string(record.changeCount) + " local-change";
        }
        line += ", best " + (isScoreSet(record.best) ? formatGeneral(record.best, 10) : "none yet");
    }
    return line;
}

}  // namespace quillmap
