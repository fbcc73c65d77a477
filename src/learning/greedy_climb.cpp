#include "learning/greedy_climb.h"

#include "inference/em.h"
#include "learning/each_move_climb.h"
#include "learning/structural_em_climb.h"
#include "learning/worker_support.h"

namespace quillmap {

namespace {

bool climbUnderPolicy(SearchJob& job, const WorkerEnvironment& environment,
                      std::unique_ptr<BayesNet> net) {
    if (job.reestimation == ReestimationPolicy::Converged && !scoresNeedNoParameters(*net)) {
        structuralEmClimb(job, environment, std::move(net));
        return true;
    }
    return eachMoveClimb(job, environment, std::move(net));
}

// Climbs from net's structure under kPerCellPrior, installs where that climb ended on net and
// estimates net under the job's prior again. False when the job cannot go on (the job keeps
// the reason when there is one). A stop ends the orienting climb where it stands.
bool orientUnderPerCellPrior(SearchJob& job, const WorkerEnvironment& environment, BayesNet& net,
                             SearchJob& orienting) {
    orienting.baseNet = &net;
    orienting.prior = kPerCellPrior;
    orienting.reestimation = job.reestimation;
    orienting.limits = job.limits;
    // Its lines would mix scores of another prior into the job's climb file.
    const WorkerEnvironment quiet{environment.stop, {}};
    std::unique_ptr<BayesNet> copy = copyForJob(orienting, 2);
    if (!copy || !climbUnderPolicy(orienting, quiet, std::move(copy)) ||
        !orienting.failure.empty() || !orienting.finalStructure) {
        job.failure = orienting.failure;
        return false;
    }
    applyStoredNetwork(net, *orienting.finalStructure);
    net.scoreCache.clear();
    net.invalidateScore();
    EmReport report;
    if (!scoreUnderPrior(net, job.prior, &report)) {
        job.failure = report.failure;
        return false;
    }
    return true;
}

}  // namespace

bool greedyClimb(SearchJob& job, const WorkerEnvironment& environment,
                 std::unique_ptr<BayesNet> net) {
    if (!job.orientFirst || job.prior == kPerCellPrior) {
        return climbUnderPolicy(job, environment, std::move(net));
    }
    SearchJob orienting;
    if (!orientUnderPerCellPrior(job, environment, *net, orienting) ||
        !climbUnderPolicy(job, environment, std::move(net))) {
        return false;
    }
    job.movesApplied += orienting.movesApplied;
    job.familyScoresComputed += orienting.familyScoresComputed;
    return true;
}

}  // namespace quillmap
