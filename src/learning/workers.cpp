#include "learning/workers.h"

#include <algorithm>
#include <cfloat>
#include <ctime>
#include <deque>

#include "common/random.h"
#include "common/user_error.h"
#include "inference/em.h"
#include "learning/edge_list_mirror.h"
#include "learning/move.h"
#include "learning/progress_files.h"
#include "learning/structural_em_climb.h"
#include "learning/structure_search.h"
#include "learning/worker_support.h"

namespace quillmap {

namespace {

// Constants of the greedy climb.
constexpr int kMovesPerReestimation = 15;
constexpr std::size_t kRecentStructures = 4;

// Lines appended to a progress file in blocks of about 64 KiB.
class ChangeLines {
  public:
    explicit ChangeLines(std::filesystem::path file) : file_(std::move(file)) {}
    void add(const std::string& line) {
        pending_ += line;
        if (pending_.size() >= kBlock) {
            flush();
        }
    }
    void flush() {
        if (!pending_.empty()) {
            progress::append(file_, pending_);
            pending_.clear();
        }
    }

  private:
    static constexpr std::size_t kBlock = 64 * 1024;
    std::filesystem::path file_;
    std::string pending_;
};

// Under structural EM the kept changes wait for their exact score with a running one; only
// the limit best of them by running score stay (ties keep the heap's order, so a seeded job
// keeps the same changes every time). The explored structure (first) and the changes already
// exact always stay.
void keepBestRunningChanges(std::vector<StoredNetwork>& kept, std::vector<char>& exact,
                            PriorSetting prior, std::size_t limit) {
    std::vector<std::size_t> waiting;
    for (std::size_t i = 1; i < kept.size(); ++i) {
        if (exact[i] == 0) {
            waiting.push_back(i);
        }
    }
    if (waiting.size() <= limit) {
        return;
    }
    std::stable_sort(waiting.begin(), waiting.end(), [&](std::size_t a, std::size_t b) {
        return kept[a].scoreFor(prior) > kept[b].scoreFor(prior);
    });
    std::vector<char> stays(kept.size(), 1);
    for (std::size_t k = limit; k < waiting.size(); ++k) {
        stays[waiting[k]] = 0;
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (stays[i] != 0) {
            if (i != out) {
                kept[out] = std::move(kept[i]);
                exact[out] = exact[i];
            }
            ++out;
        }
    }
    kept.resize(out);
    exact.resize(out);
}

// Structural EM in a local-change job: the kept changes whose score rests on the explored
// structure's parameters get their exact score (EM on their own structure) while they are
// still inside the window, best running score first and at most kMostExactChanges of them,
// and the window is applied again on the exact scores; the explored structure (first, exact)
// always stays. After a stop the changes without an exact score are dropped. False when an
// estimation failed (the job keeps the reason).
bool exactScoresForKept(SearchJob& job, const BayesNet& net, std::vector<StoredNetwork>& kept,
                        std::vector<char>& exact, double& best, const StopFlag& stop) {
    const PriorSetting prior = job.prior;
    keepBestRunningChanges(kept, exact, prior, kMostExactChanges);
    std::vector<std::size_t> order;
    for (std::size_t i = 1; i < kept.size(); ++i) {
        if (exact[i] == 0) {
            order.push_back(i);
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return kept[a].scoreFor(prior) > kept[b].scoreFor(prior);
    });
    std::unique_ptr<BayesNet> scratch;
    for (std::size_t i : order) {
        if (stop.reached(kWorkerAbort) || !(kept[i].scoreFor(prior) > best - kKeepWindow)) {
            continue;
        }
        if (!scratch && !(scratch = copyOf(net))) {
            continue;
        }
        const std::optional<double> score = exactScore(job, *scratch, kept[i], stop);
        if (!score) {
            if (!job.failure.empty()) {
                return false;
            }
            continue;
        }
        kept[i].setScoreFor(prior, *score);
        exact[i] = 1;
    }
    best = startingBest(job);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (exact[i] != 0) {
            best = std::max(best, kept[i].scoreFor(prior));
        }
    }
    std::size_t out = 1;
    for (std::size_t i = 1; i < kept.size(); ++i) {
        if (exact[i] != 0 && kept[i].scoreFor(prior) > best - kKeepWindow) {
            if (i != out) {
                kept[out] = std::move(kept[i]);
            }
            ++out;
        }
    }
    kept.resize(std::min(out, kept.size()));
    return true;
}

}  // namespace

void greedyWorker(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment,
                  ResultChannel& results) {
    job->failure.clear();
    seedFor(*job);
    const StopFlag& stop = *environment.stop;
    double best = startingBest(*job);
    std::unique_ptr<BayesNet> net = copyForJob(*job, 2);
    if (!net || (job->randomStart && !randomizeFor(*job, *net, stop))) {
        post(results, WorkerKind::Greedy, WorkerResult::Status::FailedBeforeWork, std::move(job));
        return;
    }
    if (job->reestimation == ReestimationPolicy::Converged && !scoresNeedNoParameters(*net)) {
        structuralEmClimb(*job, environment, std::move(net));
        // A climb that could not estimate a structure it reached failed, and says why.
        const WorkerResult::Status status = job->failure.empty()
                                                ? WorkerResult::Status::Finished
                                                : WorkerResult::Status::FailedBeforeWork;
        post(results, WorkerKind::Greedy, status, std::move(job));
        return;
    }
    std::unique_ptr<BayesNet> statsNet = copyOf(*net);
    if (!statsNet) {
        post(results, WorkerKind::Greedy, WorkerResult::Status::FailedBeforeWork, std::move(job));
        return;
    }
    std::vector<StoredNetwork> stored;
    std::vector<double> trace{net->currentScore};
    climbLine(environment, job->prior, *net, 0, std::nullopt);
    EdgeListMirror mirror(*net);
    // The keep rule. A kept network that falls more than the window below a later best is
    // dropped at once: merging the job's results would drop it anyway (the run's best is at
    // least the job's), and a long climb would otherwise return every network it passed.
    const auto keep = [&] {
        if (net->currentScore > best) {
            best = net->currentScore;
            std::erase_if(stored, [&](const StoredNetwork& kept) {
                return kept.scoreFor(net->priorSetting) < best - kKeepWindow;
            });
        }
        if (net->currentScore >= best - kKeepWindow) {
            stored.push_back(mirror.snapshot(*net));
        }
    };
    keep();

    StructureSearch search(*net);
    search.setImprovingMovesOnly(true);
    search.setLimits(job->limits);
    search.useStatsNet(*statsNet);
    std::deque<StoredNetwork> recent;
    int sinceReestimation = 0;
    std::uint64_t total = 0;
    // On complete data no score depends on the parameters, and a re-estimation would leave
    // every move's delta as it was: the climb then keeps its heap and its statsNet, brings the
    // heap to what a full evaluation would build (refreshWithoutReestimation), and takes the
    // exact score as the sum of the family scores, which is what EM computes there. A full
    // evaluation still confirms the end, so the climb stops only where no move improves.
    const bool parameterFree = scoresNeedNoParameters(*net);
    search.setTablesFollowMoves(!parameterFree);
    std::vector<ElementId> changedFamilies;
    std::vector<Move> rejectedMoves;
    bool fullEvaluationSkipped = false;
    bool climbing = search.evaluateAll(stop, kWorkerAbort);
    while (climbing) {
        const Move move = search.chooseMove(net->currentScore);
        if (move.empty()) {
            if (fullEvaluationSkipped) {
                fullEvaluationSkipped = false;
                changedFamilies.clear();
                rejectedMoves.clear();
                search.clearMoves();
                if (!search.evaluateAll(stop, kWorkerAbort)) {
                    break;
                }
                continue;
            }
            trace.push_back(net->currentScore);
            break;
        }
        const ApplyResult result = search.applyMove(move);
        // Even a rejected move may have put an edge back under another id.
        for (ElementId changed : {move.toId, move.fromId}) {
            if (const BnNode* node = net->findBnNode(changed)) {
                mirror.refreshFamily(*node);
            }
        }
        if (result == ApplyResult::Rejected) {
            if (parameterFree) {
                rejectedMoves.push_back(move);
            }
            continue;
        }
        net->scoreCache.clear();
        net->setScore(net->currentScore + move.delta);
        ++total;
        ++sinceReestimation;
        climbLine(environment, job->prior, *net, total, result);
        if (parameterFree) {
            changedFamilies.push_back(move.toId);
            if (move.kind == MoveKind::ReverseEdge) {
                changedFamilies.push_back(move.fromId);
            }
        }
        if (sinceReestimation < kMovesPerReestimation && result == ApplyResult::Applied) {
            keep();
            search.refreshAfterMove(move);
            trace.push_back(net->currentScore);
            continue;
        }
        sinceReestimation = 0;
        if (parameterFree && result == ApplyResult::Applied) {
            if (stop.reached(kWorkerAbort)) {
                break;
            }
            const std::optional<double> exact =
                search.observedNetworkScore(mirror.snapshot(*net), net->priorSetting);
            if (exact) {
                net->scoreCache.clear();
                net->setScore(*exact);
                climbLine(environment, job->prior, *net, total, result);
                keep();
                search.refreshAfterMove(move);
                search.refreshWithoutReestimation(changedFamilies, rejectedMoves);
                changedFamilies.clear();
                rejectedMoves.clear();
                fullEvaluationSkipped = true;
                trace.push_back(net->currentScore);
                continue;
            }
        }
        // Re-estimate the parameters: every family's counts may have moved.
        if (!rebuildAllTables(*net)) {
            break;
        }
        net->invalidateScore();
        if (!estimateFor(*job, *net, result == ApplyResult::Applied ? stop : neverStops())) {
            break;
        }
        climbLine(environment, job->prior, *net, total, result);
        keep();
        if (result != ApplyResult::Applied) {
            // A climb that returns to a structure it had at a recent re-estimation is cycling.
            const bool cycling = std::any_of(
                recent.begin() + std::min<std::ptrdiff_t>(1, std::ssize(recent)), recent.end(),
                [&](const StoredNetwork& s) { return sameStructure(*net, s); });
            if (cycling) {
                break;
            }
            recent.push_front(StoredNetwork::fromNetwork(*net));
            if (recent.size() > kRecentStructures) {
                recent.pop_back();
            }
        }
        statsNet = copyOf(*net);
        if (!statsNet) {
            break;
        }
        search.useStatsNet(*statsNet);
        search.clearMoves();
        changedFamilies.clear();
        rejectedMoves.clear();
        fullEvaluationSkipped = false;
        if (!search.evaluateAll(stop, kWorkerAbort)) {
            break;
        }
        trace.push_back(net->currentScore);
    }
    if (!job->failure.empty()) {
        // The climb could not estimate a structure it reached: the job failed, and says why.
        post(results, WorkerKind::Greedy, WorkerResult::Status::FailedBeforeWork, std::move(job));
        return;
    }
    job->finalStructure = StoredNetwork::fromNetwork(*net);
    job->movesApplied = total;
    job->familyScoresComputed = search.familyScoresComputed();
    job->stored = std::move(stored);
    job->trace = std::move(trace);
    raiseBest(*job, best);
    post(results, WorkerKind::Greedy, WorkerResult::Status::Finished, std::move(job));
}

void localChangeWorker(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment,
                       ResultChannel& results) {
    job->failure.clear();
    // The generator keeps the state a new thread starts with: only the node order of
    // evaluateAll draws from it here.
    const StopFlag& stop = *environment.stop;
    std::unique_ptr<BayesNet> net;
    if (job->stored.size() == 1) {
        net = copyForJob(*job, 1);
    }
    if (!net) {
        post(results, WorkerKind::LocalChange, WorkerResult::Status::FailedBeforeWork,
             std::move(job));
        return;
    }
    std::vector<PriorSetting> priors;
    for (const auto& [prior, score] : job->bestByPrior) {
        priors.push_back(prior);
    }
    double best = startingBest(*job);
    const PriorSetting prior = job->prior;
    const std::filesystem::path changeFile = progress::changeFile(environment.outputFolder, prior);

    std::vector<StoredNetwork> kept{job->stored.front()};
    job->stored.clear();
    applyStoredNetwork(*net, kept.front());
    estimateFor(*job, *net, neverStops());
    scoreUnderPrior(*net, prior);
    const double start = net->currentScore;
    best = std::max(best, start);
    progress::append(changeFile, "bestscore=\t" + progress::number(best) + "\n");
    progress::append(changeFile,
                     "\t" + std::to_string(prior) + "\t" + progress::number(start) + "\n");

    std::vector<double> trace;
    std::unique_ptr<BayesNet> statsNet = copyOf(*net);
    StructureSearch search(*net);
    search.setLimits(job->limits);
    if (statsNet) {
        search.useStatsNet(*statsNet);
        search.evaluateAll(stop, kWorkerAbort);
    }
    // Under structural EM a change whose delta rests on the explored structure's parameters
    // keeps that running score until the end, when the kept ones get their exact score.
    const bool converged = job->reestimation == ReestimationPolicy::Converged;
    std::vector<char> exact{1};  // parallel to kept
    // The change file takes its lines in blocks: a job writes one line per candidate change,
    // n^2 of them at thousands of genes.
    ChangeLines lines(changeFile);
    while (!search.heap().empty() && !stop.reached(kWorkerAbort)) {
        const Move move = search.heap().pop();
        // The network itself never changes. A move whose delta is exact needs no copy: its
        // structure follows from the move; the others are applied and re-estimated on a copy.
        ApplyResult result = search.predictApply(move);
        if (result == ApplyResult::Rejected) {
            continue;
        }
        double score = start + move.delta;
        std::optional<StoredNetwork> structure;
        bool scoreIsExact = true;
        if (result != ApplyResult::Applied && converged) {
            scoreIsExact = false;
        } else if (result != ApplyResult::Applied) {
            std::unique_ptr<BayesNet> changed = copyOf(*net);
            if (!changed) {
                continue;
            }
            StructureSearch trial(*changed);
            result = trial.applyMove(move);
            if (result == ApplyResult::Rejected) {
                continue;
            }
            changed->scoreCache.clear();
            if (result != ApplyResult::Applied) {
                // A failed step leaves the unset score, which keeps the candidate out.
                rebuildAllTables(*changed);
                changed->setScore(kUnsetScore);
                try {
                    reestimate(*changed);
                } catch (const UserError&) {
                    // the unset score keeps the candidate out
                }
                score = changed->currentScore;
            }
            structure = StoredNetwork::fromNetwork(*changed);
        }
        trace.push_back(score);
        best = std::max(best, score);
        if (score > best - kKeepWindow) {
            if (!structure) {
                structure = StoredNetwork(search.edgesAfter(move), {}, prior);
            }
            structure->setPrior(prior);
            structure->setScoreFor(prior, score);
            kept.push_back(std::move(*structure));
            exact.push_back(scoreIsExact ? 1 : 0);
            if (converged && kept.size() > 2 * kMostExactChanges + 1) {
                // Thousands of changes of a large network fall inside the window: keep only
                // those that will get an exact score.
                keepBestRunningChanges(kept, exact, prior, kMostExactChanges);
            }
        }
        lines.add("\t" + std::to_string(prior) + "\t" + progress::number(score) + "\n");
    }
    lines.flush();
    if (converged && !exactScoresForKept(*job, *net, kept, exact, best, stop)) {
        post(results, WorkerKind::LocalChange, WorkerResult::Status::FailedBeforeWork,
             std::move(job));
        return;
    }
    if (priors.size() >= 2) {
        for (StoredNetwork& structure : kept) {
            // A stop ends the job now: structures not yet rescored keep their own prior's score.
            if (stop.reached(kWorkerAbort)) {
                break;
            }
            std::string line;
            bool installed = false;
            for (PriorSetting q : priors) {
                double score = structure.scoreFor(q);
                if (score == kUnsetScore) {
                    // On fully observed families EM's score is the sum of the family scores.
                    const std::optional<double> observed =
                        search.observedNetworkScore(structure, q);
                    if (observed) {
                        score = *observed;
                    } else {
                        if (!installed) {
                            applyStoredNetwork(*net, structure);
                            rebuildAllTables(*net);
                            installed = true;
                        }
                        scoreUnderPrior(*net, q);
                        score = net->currentScore;
                    }
                }
                structure.setScoreFor(q, score);
                line += "\t" + std::to_string(q) + "\t" + progress::number(score);
            }
            progress::append(changeFile, line + "\n");
        }
    }
    job->stored = std::move(kept);
    raiseBest(*job, best);
    job->trace = std::move(trace);
    post(results, WorkerKind::LocalChange, WorkerResult::Status::Finished, std::move(job));
}

void randomizationWorker(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment,
                         ResultChannel& results) {
    job->failure.clear();
    std::unique_ptr<BayesNet> net = copyForJob(*job, 2);
    if (!net) {
        post(results, WorkerKind::Randomization, WorkerResult::Status::FailedBeforeWork,
             std::move(job));
        return;
    }
    seedFor(*job);
    if (!randomizeFor(*job, *net, *environment.stop)) {
        // A structure that cannot be estimated is a failure, not an unlucky draw. (The status
        // is read before the job moves: argument order is not defined.)
        const WorkerResult::Status status = job->failure.empty()
                                                ? WorkerResult::Status::AttemptFailed
                                                : WorkerResult::Status::FailedBeforeWork;
        post(results, WorkerKind::Randomization, status, std::move(job));
        return;
    }
    job->stored.push_back(StoredNetwork::fromNetwork(*net));
    post(results, WorkerKind::Randomization, WorkerResult::Status::Finished, std::move(job));
}

void runWorker(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment,
               ResultChannel& results) {
    switch (job->worker) {
        case WorkerKind::Greedy:
            greedyWorker(std::move(job), environment, results);
            return;
        case WorkerKind::LocalChange:
            localChangeWorker(std::move(job), environment, results);
            return;
        case WorkerKind::Randomization:
            randomizationWorker(std::move(job), environment, results);
            return;
    }
}

}  // namespace quillmap
