#include "learning/workers.h"

#include <algorithm>
#include <optional>

#include "common/user_error.h"
#include "inference/em.h"
#include "learning/progress_files.h"
#include "learning/structure_search.h"
#include "learning/worker_support.h"

namespace quillmap {

namespace {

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
            progress_files::append(file_, pending_);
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
                        std::vector<char>& exact, double& best, const Cancellation& cancel) {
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
        if (cancel.requested() || !withinKeepWindow(kept[i].scoreFor(prior), best)) {
            continue;
        }
        if (!scratch && !(scratch = copyOf(net))) {
            continue;
        }
        const std::optional<double> score = exactScore(job, *scratch, kept[i], cancel);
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
        if (exact[i] != 0 && withinKeepWindow(kept[i].scoreFor(prior), best)) {
            if (i != out) {
                kept[out] = std::move(kept[i]);
            }
            ++out;
        }
    }
    kept.resize(std::min(out, kept.size()));
    return true;
}

// A local-change job: every single-edge change of one explored structure is scored, and the
// changes within the keep window of the best are handed back with it.
class LocalChangeJob {
  public:
    LocalChangeJob(SearchJob& job, const WorkerEnvironment& environment)
        : job_(job),
          stop_(*environment.stop),
          prior_(job.prior),
          changeFile_(progress_files::changeFile(environment.outputFolder, job.prior)),
          best_(startingBest(job)),
          converged_(job.reestimation == ReestimationPolicy::Converged),
          lines_(changeFile_) {
        for (const auto& [prior, score] : job.bestByPrior) {
            priors_.push_back(prior);
        }
    }

    // False when the job could not start or an estimation failed (the job then says why).
    bool run() {
        if (!start()) {
            return false;
        }
        while (!search_->heap().empty() && !stop_.requested()) {
            const Move move = search_->heap().pop();
            if (std::optional<ScoredChange> change = scoreChange(move)) {
                keep(move, *change);
            }
        }
        lines_.flush();
        if (converged_ && !exactScoresForKept(job_, *net_, kept_, exact_, best_, stop_)) {
            return false;
        }
        if (priors_.size() >= 2) {
            scoreUnderEveryPrior();
        }
        job_.stored = std::move(kept_);
        raiseBest(job_, best_);
        job_.trace = std::move(trace_);
        return true;
    }

  private:
    // A change's score, and its structure when the change had to be made on a copy.
    struct ScoredChange {
        double score = 0.0;
        std::optional<StoredNetwork> structure;
        bool exact = true;
    };

    // The explored structure installed, estimated and scored; every change of it evaluated.
    bool start() {
        if (job_.stored.size() == 1) {
            net_ = copyForJob(job_, 1);
        }
        if (!net_) {
            return false;
        }
        kept_.push_back(job_.stored.front());
        exact_.push_back(1);
        job_.stored.clear();
        // Every change is scored on the explored structure's own parameters, estimated afresh
        // whatever scores the structure arrives with.
        const std::optional<double> score =
            exactScore(job_, *net_, kept_.front(), neverCancelled());
        if (!score) {
            return false;  // the job says why
        }
        start_ = *score;
        best_ = std::max(best_, start_);
        progress_files::append(changeFile_, "bestscore=\t" + progress_files::number(best_) + "\n");
        progress_files::append(changeFile_, "\t" + std::to_string(prior_) + "\t" +
                                                progress_files::number(start_) + "\n");
        // The generator keeps the state a new thread starts with: only the node order of
        // evaluateAll draws from it here.
        statsNet_ = copyOf(*net_);
        search_.emplace(*net_);
        search_->setLimits(job_.limits);
        if (statsNet_) {
            search_->useStatsNet(*statsNet_);
            search_->evaluateAll(stop_);
        }
        return true;
    }

    // The score of the explored structure with move made. The network itself never changes: a
    // move whose delta is exact needs no copy, its structure follows from the move; the others
    // are made and re-estimated on a copy, except under structural EM, where the delta on the
    // explored structure's parameters stands as a running score until the end. Nothing for a
    // change that cannot be made.
    std::optional<ScoredChange> scoreChange(const Move& move) {
        ApplyResult result = search_->predictApply(move);
        if (result == ApplyResult::Rejected) {
            return std::nullopt;
        }
        ScoredChange change{start_ + move.delta, std::nullopt, true};
        if (result == ApplyResult::Applied) {
            return change;
        }
        if (converged_) {
            change.exact = false;
            return change;
        }
        std::unique_ptr<BayesNet> changed = copyOf(*net_);
        if (!changed) {
            return std::nullopt;
        }
        StructureSearch trial(*changed);
        result = trial.applyMove(move);
        if (result == ApplyResult::Rejected) {
            return std::nullopt;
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
            change.score = changed->currentScore;
        }
        change.structure = StoredNetwork::fromNetwork(*changed);
        return change;
    }

    // The keep rule, and the change's line in the change file.
    void keep(const Move& move, ScoredChange& change) {
        const double score = change.score;
        trace_.push_back(score);
        best_ = std::max(best_, score);
        if (withinKeepWindow(score, best_)) {
            StoredNetwork structure = change.structure
                                          ? std::move(*change.structure)
                                          : StoredNetwork(search_->edgesAfter(move), {}, prior_);
            structure.setPrior(prior_);
            structure.setScoreFor(prior_, score);
            kept_.push_back(std::move(structure));
            exact_.push_back(change.exact ? 1 : 0);
            if (converged_ && kept_.size() > 2 * kMostExactChanges + 1) {
                // Thousands of changes of a large network fall inside the window: keep only
                // those that will get an exact score.
                keepBestRunningChanges(kept_, exact_, prior_, kMostExactChanges);
            }
        }
        lines_.add("\t" + std::to_string(prior_) + "\t" + progress_files::number(score) + "\n");
    }

    // Every kept structure's score under each prior of the run, and its line in the change
    // file. A stop ends this now: structures not yet rescored keep their own prior's score.
    void scoreUnderEveryPrior() {
        for (StoredNetwork& structure : kept_) {
            if (stop_.requested()) {
                break;
            }
            std::string line;
            bool installed = false;
            for (PriorSetting q : priors_) {
                double score = structure.scoreFor(q);
                if (score == kUnsetScore) {
                    // On fully observed families EM's score is the sum of the family scores.
                    const std::optional<double> observed =
                        search_->observedNetworkScore(structure, q);
                    if (observed) {
                        score = *observed;
                    } else {
                        if (!installed) {
                            applyStoredNetwork(*net_, structure);
                            rebuildAllTables(*net_);
                            installed = true;
                        }
                        scoreUnderPrior(*net_, q);
                        score = net_->currentScore;
                    }
                }
                structure.setScoreFor(q, score);
                line += "\t" + std::to_string(q) + "\t" + progress_files::number(score);
            }
            progress_files::append(changeFile_, line + "\n");
        }
    }

    SearchJob& job_;
    const Cancellation& stop_;
    const PriorSetting prior_;
    const std::filesystem::path changeFile_;
    std::vector<PriorSetting> priors_;
    double best_;
    double start_ = 0.0;
    const bool converged_;
    std::unique_ptr<BayesNet> net_;
    std::unique_ptr<BayesNet> statsNet_;
    std::optional<StructureSearch> search_;
    std::vector<StoredNetwork> kept_;  // the explored structure first
    std::vector<char> exact_;          // parallel to kept_
    std::vector<double> trace_;
    // The change file takes its lines in blocks: a job writes one line per candidate change,
    // n^2 of them at thousands of genes.
    ChangeLines lines_;
};

}  // namespace

void localChangeWorker(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment,
                       ResultChannel& results) {
    job->failure.clear();
    const bool finished = LocalChangeJob(*job, environment).run();
    post(results, WorkerKind::LocalChange,
         finished ? WorkerResult::Status::Finished : WorkerResult::Status::FailedBeforeWork,
         std::move(job));
}

}  // namespace quillmap
