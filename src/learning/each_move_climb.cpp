#include "learning/each_move_climb.h"

#include "learning/climber.h"
#include "learning/complete_data_shortcut.h"
#include "learning/kept_networks.h"
#include "learning/recent_structures.h"
#include "learning/worker_support.h"

namespace quillmap {

namespace {

// Moves made between two re-estimations at most, even when none of them asks for one.
constexpr int kMovesPerReestimation = 15;

// Whether a re-estimation is due after a move.
class EachMoveCadence {
  public:
    // Due after a move that changed a family with missing values, and after every
    // kMovesPerReestimation-th move since the last one.
    bool dueAfter(ApplyResult result) {
        ++sinceReestimation_;
        if (sinceReestimation_ < kMovesPerReestimation && result == ApplyResult::Applied) {
            return false;
        }
        sinceReestimation_ = 0;
        return true;
    }

  private:
    int sinceReestimation_ = 0;
};

class EachMoveClimb {
  public:
    EachMoveClimb(SearchJob& job, const WorkerEnvironment& environment,
                  std::unique_ptr<BayesNet> net)
        : job_(job),
          stop_(*environment.stop),
          net_(std::move(net)),
          climber_(environment, job.prior, *net_),
          kept_(startingBest(job)),
          shortcut_(scoresNeedNoParameters(*net_)) {}

    bool run() {
        statsNet_ = copyOf(*net_);
        if (!statsNet_) {
            return false;
        }
        trace_.push_back(climber_.score());
        climber_.writeLine(std::nullopt);
        kept_.offer(climber_, true);
        StructureSearch& search = climber_.search();
        search.setImprovingMovesOnly(true);
        search.setLimits(job_.limits);
        search.useStatsNet(*statsNet_);
        // With missing values every re-estimation rebuilds the tables; on complete data the
        // tables follow the moves, since nothing rebuilds them.
        search.setTablesFollowMoves(!shortcut_.active());
        bool climbing = search.evaluateAll(stop_);
        while (climbing) {
            const Move move = climber_.chooseMove();
            if (move.empty()) {
                climbing = confirmEnd();
                continue;
            }
            const ApplyResult result = climber_.apply(move);
            if (result == ApplyResult::Rejected) {
                shortcut_.noteRejected(move);
                continue;
            }
            shortcut_.noteMoved(move);
            if (!cadence_.dueAfter(result)) {
                moveOn(move);
                continue;
            }
            if (shortcut_.active() && result == ApplyResult::Applied) {
                climbing =
                    !stop_.requested() && (takeCompleteDataScore(move) || reestimate(result));
                continue;
            }
            climbing = reestimate(result);
        }
        finish();
        return true;
    }

  private:
    // No move improves. After a shortcut a full evaluation confirms it (true: the climb goes
    // on from there); otherwise the climb ends.
    bool confirmEnd() {
        if (shortcut_.evaluationSkipped()) {
            shortcut_.reset();
            climber_.search().clearMoves();
            return climber_.search().evaluateAll(stop_);
        }
        trace_.push_back(climber_.score());
        return false;
    }

    // A move without a re-estimation: only the families it changed are scored again.
    void moveOn(const Move& move) {
        kept_.offer(climber_, true);
        climber_.search().refreshAfterMove(move);
        trace_.push_back(climber_.score());
    }

    // On complete data: the exact score without EM and the heap brought up to date. False
    // when the exact score cannot be had that way.
    bool takeCompleteDataScore(const Move& move) {
        StructureSearch& search = climber_.search();
        const std::optional<double> exact =
            search.observedNetworkScore(climber_.snapshot(), net_->priorSetting);
        if (!exact) {
            return false;
        }
        net_->scoreCache.clear();
        net_->setScore(*exact);
        climber_.writeLine(ApplyResult::Applied);
        kept_.offer(climber_, true);
        search.refreshAfterMove(move);
        shortcut_.refreshHeap(search);
        trace_.push_back(climber_.score());
        return true;
    }

    // EM on the structure reached and a full evaluation on the new parameters. False when the
    // climb ends: estimation failed or was stopped, or the climb is cycling.
    bool reestimate(ApplyResult result) {
        if (!rebuildAllTables(*net_)) {
            return false;
        }
        net_->invalidateScore();
        // A move that asked for its estimation is finished even under a stop request.
        if (!estimateFor(job_, *net_, result == ApplyResult::Applied ? stop_ : neverCancelled())) {
            return false;
        }
        climber_.writeLine(result);
        kept_.offer(climber_, true);
        if (result != ApplyResult::Applied) {
            if (recent_.returnsTo(*net_)) {
                return false;
            }
            recent_.remember(*net_);
        }
        statsNet_ = copyOf(*net_);
        if (!statsNet_) {
            return false;
        }
        StructureSearch& search = climber_.search();
        search.useStatsNet(*statsNet_);
        search.clearMoves();
        shortcut_.reset();
        if (!search.evaluateAll(stop_)) {
            return false;
        }
        trace_.push_back(climber_.score());
        return true;
    }

    void finish() {
        if (!job_.failure.empty()) {
            return;
        }
        job_.finalStructure = StoredNetwork::fromNetwork(*net_);
        job_.movesApplied = climber_.moves();
        job_.familyScoresComputed = climber_.search().familyScoresComputed();
        job_.stored = kept_.takeNetworks();
        job_.trace = std::move(trace_);
        raiseBest(job_, kept_.best());
    }

    SearchJob& job_;
    const Cancellation& stop_;
    std::unique_ptr<BayesNet> net_;
    std::unique_ptr<BayesNet> statsNet_;
    Climber climber_;
    KeptNetworks kept_;
    CompleteDataShortcut shortcut_;
    EachMoveCadence cadence_;
    RecentStructures recent_;
    std::vector<double> trace_;
};

}  // namespace

bool eachMoveClimb(SearchJob& job, const WorkerEnvironment& environment,
                   std::unique_ptr<BayesNet> net) {
    EachMoveClimb climb(job, environment, std::move(net));
    return climb.run();
}

}  // namespace quillmap
