#include "learning/worker_support.h"

#include <cfloat>

#include "common/random.h"
#include "common/user_error.h"
#include "inference/em.h"
#include "learning/progress_files.h"
#include "learning/structure_search.h"

namespace quillmap {

void seedFor(const SearchJob& job) {
    seedThreadRandom(job.seed ? *job.seed : drawRunSeed());
}

double startingBest(const SearchJob& job) {
    if (job.prior != kPriorUnset) {
        if (const auto it = job.bestByPrior.find(job.prior); it != job.bestByPrior.end()) {
            return it->second;
        }
    }
    return -DBL_MAX;
}

void raiseBest(SearchJob& job, double best) {
    if (job.prior == kPriorUnset) {
        return;
    }
    const auto it = job.bestByPrior.find(job.prior);
    if (it == job.bestByPrior.end() || it->second < best) {
        job.bestByPrior[job.prior] = best;
    }
}

// Re-estimates net for job; a failure with a reason is kept in the job. False when stopped or
// failed.
bool estimateFor(SearchJob& job, BayesNet& net, const Cancellation& cancel) {
    try {
        return reestimate(net, {}, cancel);
    } catch (const UserError& error) {
        job.failure = error.what();
        return false;
    }
}

// A copy of the job's network with data, under the job's prior; null when it cannot work.
std::unique_ptr<BayesNet> copyForJob(SearchJob& job, std::size_t minimumNodes) {
    if (job.baseNet == nullptr) {
        return nullptr;
    }
    auto net = std::make_unique<BayesNet>();
    if (!net->workingCopy(*job.baseNet) || net->nodeCount() < minimumNodes ||
        net->dataState != DataState::Loaded || !net->caseTable) {
        return nullptr;
    }
    EmReport report;
    if (!scoreUnderPrior(*net, job.prior, &report)) {
        job.failure = report.failure;
        return nullptr;
    }
    return net;
}

// randomizeStructure for a job: a failure with a reason is kept in the job.
bool randomizeFor(SearchJob& job, BayesNet& net, const Cancellation& cancel) {
    try {
        return randomizeStructure(net, cancel, job.limits);
    } catch (const UserError& error) {
        job.failure = error.what();
        return false;
    }
}

std::unique_ptr<BayesNet> copyOf(const BayesNet& net) {
    auto copy = std::make_unique<BayesNet>();
    return copy->workingCopy(net) ? std::move(copy) : nullptr;
}

// No family score depends on the parameters: every node observed in every case, and no
// linear parent (whose touch asks for a re-estimation of its own).
bool scoresNeedNoParameters(const BayesNet& net) {
    if (!net.caseTable) {
        return false;
    }
    for (const BnNode* node : net.bnNodes()) {
        if (node->linearParent || net.caseTable->hasMissing(node->id())) {
            return false;
        }
    }
    return true;
}

bool rebuildAllTables(BayesNet& net) {
    for (BnNode* node : net.bnNodes()) {
        if (!node->rebuildTables()) {
            return false;
        }
    }
    return true;
}

void post(ResultChannel& results, WorkerKind kind, WorkerResult::Status status,
          std::unique_ptr<SearchJob> job) {
    WorkerResult result;
    result.kind = kind;
    result.status = status;
    result.job = std::move(job);
    results.push(std::move(result));
}

void climbLine(const WorkerEnvironment& environment, PriorSetting prior, const BayesNet& net,
               std::uint64_t moves, std::optional<ApplyResult> result) {
    std::string line = "\t" + progress_files::number(net.currentScore) + "\t" +
                       std::to_string(net.edgeCount()) + "\t" + std::to_string(moves);
    if (result) {
        line += "\t" + std::to_string(static_cast<int>(*result));
    }
    progress_files::append(progress_files::climbFile(environment.outputFolder, prior), line + "\n");
}

std::optional<double> exactScore(SearchJob& job, BayesNet& scratch, const StoredNetwork& structure,
                                 const Cancellation& cancel) {
    applyStoredNetwork(scratch, structure);
    // No stored score may stand: EM keeps only parameters that beat the score it starts with.
    scratch.setPrior(job.prior);
    scratch.invalidateAllScores();
    if (!estimateFor(job, scratch, cancel)) {
        return std::nullopt;
    }
    return scratch.currentScore;
}

}  // namespace quillmap
