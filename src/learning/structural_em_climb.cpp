#include "learning/structural_em_climb.h"

#include <algorithm>
#include <cmath>

#include "learning/climber.h"
#include "learning/kept_networks.h"
#include "learning/worker_support.h"

namespace quillmap {

namespace {

// A re-estimation that raises the exact score by no more than this (log units, a tenth of
// the keep window) ends the climb: late rounds of structural EM move a few edges for a few log
// units each, and each round costs an estimation and a full evaluation. A share of the score
// would stop a 2 000-gene climb some 20 log units short, where a local change still finds
// improving moves.
constexpr double kLeastRise = kKeepWindow / 10.0;

class StructuralEmClimb {
  public:
    StructuralEmClimb(SearchJob& job, const WorkerEnvironment& environment,
                      std::unique_ptr<BayesNet> net)
        : job_(job),
          stop_(*environment.stop),
          net_(std::move(net)),
          startingBest_(startingBest(job)),
          climber_(environment, job.prior, *net_),
          search_(climber_.search()),
          kept_(startingBest_) {}

    void run() {
        climber_.writeLine(std::nullopt);
        trace_.push_back(net_->currentScore);
        kept_.offer(climber_, true);
        estimated_ = {climber_.snapshot(), net_->currentScore};
        search_.setImprovingMovesOnly(true);
        search_.setLimits(job_.limits);
        // The climb reads its scores from the statsNet's cases and parameters and rebuilds
        // every table before it estimates: the tables of passing structures are never read.
        search_.setTablesFollowMoves(false);
        bool climbing = useNewParameters() && search_.evaluateAll(stop_);
        std::uint64_t sinceReestimation = 0;
        while (climbing && !stop_.requested()) {
            const Move move = climber_.chooseMove();
            if (move.empty()) {
                // No move improves under these parameters: estimate the structure reached.
                climbing = sinceReestimation > 0 && reestimate();
                sinceReestimation = 0;
                continue;
            }
            if (climber_.apply(move) == ApplyResult::Rejected) {
                continue;
            }
            ++sinceReestimation;
            kept_.offer(climber_, false);
            search_.refreshAfterMove(move);
        }
        finish();
    }

  private:
    // A new statsNet from the network's current parameters; the heap is emptied.
    bool useNewParameters() {
        statsNet_ = copyOf(*net_);
        if (!statsNet_) {
            return false;
        }
        search_.useStatsNet(*statsNet_);
        search_.clearMoves();
        return true;
    }

    // Estimates the structure reached; true when the climb goes on from it.
    bool reestimate() {
        const StoredNetwork reached = climber_.snapshot();
        rebuildAllTables(*net_);
        net_->scoreCache.clear();
        net_->invalidateScore();
        if (!estimateFor(job_, *net_, stop_)) {
            return false;
        }
        climber_.writeLine(ApplyResult::NeedsReestimation);
        trace_.push_back(net_->currentScore);
        // The running score of the structure gives way to its exact one.
        kept_.drop(reached);
        kept_.offer(climber_, true);
        const double rise = net_->currentScore - estimated_.score;
        if (rise > 0.0) {
            estimated_ = {reached, net_->currentScore};
        }
        if (!(rise > kLeastRise)) {
            return false;  // the exact score stopped rising
        }
        return useNewParameters() && search_.evaluateAll(stop_);
    }

    // Exact scores for the kept networks still inside the window, the window again on them,
    // and the job's results.
    void finish() {
        if (!job_.failure.empty()) {
            return;
        }
        std::vector<KeptNetwork>& kept = kept_.entries();
        if (stop_.requested()) {
            std::erase_if(kept, [](const KeptNetwork& k) { return !k.exact; });
        }
        std::unique_ptr<BayesNet> scratch;
        for (KeptNetwork& k : kept) {
            if (k.exact || !withinKeepWindow(k.network.scoreFor(job_.prior), kept_.best())) {
                continue;
            }
            if (!scratch && !(scratch = copyOf(*net_))) {
                k.network.setScoreFor(job_.prior, kUnsetScore);
                continue;
            }
            const std::optional<double> exact = exactScore(job_, *scratch, k.network, stop_);
            if (!exact) {
                if (!job_.failure.empty()) {
                    return;
                }
                k.network.setScoreFor(job_.prior, kUnsetScore);  // stopped: handed back nowhere
                continue;
            }
            k.network.setScoreFor(job_.prior, *exact);
            k.exact = true;
            trace_.push_back(*exact);
        }
        // Without duplicates, every one exact; the window on the exact scores.
        std::vector<StoredNetwork> stored;
        double best = startingBest_;
        for (KeptNetwork& k : kept) {
            const bool repeated = std::any_of(stored.begin(), stored.end(), [&](const StoredNetwork& s) {
                return s.sameEdges(k.network);
            });
            if (!k.exact || repeated) {
                continue;
            }
            best = std::max(best, k.network.scoreFor(job_.prior));
            stored.push_back(std::move(k.network));
        }
        std::erase_if(stored, [&](const StoredNetwork& s) {
            return !withinKeepWindow(s.scoreFor(job_.prior), best);
        });
        trace_.push_back(estimated_.score);
        job_.finalStructure = estimated_.structure;
        job_.finalStructure->setPrior(job_.prior);
        job_.finalStructure->setScoreFor(job_.prior, estimated_.score);
        job_.movesApplied = climber_.moves();
        job_.familyScoresComputed = search_.familyScoresComputed();
        job_.stored = std::move(stored);
        job_.trace = std::move(trace_);
        raiseBest(job_, best);
    }

    struct Estimated {
        StoredNetwork structure;
        double score = 0.0;
    };

    SearchJob& job_;
    const Cancellation& stop_;
    std::unique_ptr<BayesNet> net_;
    std::unique_ptr<BayesNet> statsNet_;
    double startingBest_;
    Climber climber_;
    StructureSearch& search_;
    KeptNetworks kept_;  // on running scores while climbing
    std::vector<double> trace_;
    Estimated estimated_;  // the best structure estimated so far and its exact score
};

}  // namespace

void structuralEmClimb(SearchJob& job, const WorkerEnvironment& environment,
                       std::unique_ptr<BayesNet> net) {
    StructuralEmClimb climb(job, environment, std::move(net));
    climb.run();
}

}  // namespace quillmap
