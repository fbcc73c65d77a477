// Both re-estimation policies of the greedy climb and the local-change job: the scores they
// hand back, the moves they make on complete data, and what structural EM reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "inference/em.h"
#include "learning/workers.h"
#include "support/random_network.h"

namespace quillmap {
namespace {

using testing::KnownNetwork;

WorkerResult runJob(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment = {}) {
    ResultChannel results;
    runWorker(std::move(job), environment, results);
    return *results.waitUntil(std::chrono::steady_clock::now());
}

std::unique_ptr<SearchJob> greedyJob(const BayesNet& net, ReestimationPolicy policy,
                                     std::uint64_t seed, bool randomStart = false) {
    auto job = std::make_unique<SearchJob>();
    job->baseNet = &net;
    job->worker = WorkerKind::Greedy;
    job->prior = 5;
    job->seed = seed;
    job->randomStart = randomStart;
    job->reestimation = policy;
    return job;
}

// EM on the structure alone, from fresh tables: what its score is, whoever reached it.
double freshScore(const BayesNet& base, const StoredNetwork& structure, PriorSetting prior) {
    BayesNet net;
    EXPECT_TRUE(net.workingCopy(base));
    applyStoredNetwork(net, structure);
    for (BnNode* node : net.bnNodes()) {
        node->rebuildTables();
    }
    net.scoreCache.clear();
    net.priorSetting = prior;
    net.invalidateScore();
    EXPECT_TRUE(reestimate(net));
    return net.currentScore;
}

void expectFreshScores(const BayesNet& base, const SearchJob& done, const std::string& what) {
    ASSERT_FALSE(done.stored.empty()) << what;
    for (const StoredNetwork& kept : done.stored) {
        const double stored = kept.scoreFor(done.prior);
        EXPECT_NEAR(stored, freshScore(base, kept, done.prior), 1e-9 * std::fabs(stored)) << what;
    }
}

// Every network a job hands back carries the score EM gives its structure, under both policies,
// from the empty and from a random structure, in greedy and local-change jobs.
TEST(ReestimationPolicies, KeptNetworksCarryTheirFreshEmScore) {
    for (unsigned seed : {1u, 2u, 3u}) {
        KnownNetwork data(seed, 6, 150, 0.12);
        for (ReestimationPolicy policy :
             {ReestimationPolicy::EachMove, ReestimationPolicy::Converged}) {
            const std::string what = "seed " + std::to_string(seed) + " " +
                                     std::string(policyName(policy));
            for (bool randomStart : {false, true}) {
                const WorkerResult greedy =
                    runJob(greedyJob(data.empty, policy, seed, randomStart));
                ASSERT_EQ(greedy.status, WorkerResult::Status::Finished) << what;
                expectFreshScores(data.empty, *greedy.job, what + " greedy");
                ASSERT_TRUE(greedy.job->finalStructure) << what;
                EXPECT_NEAR(greedy.job->trace.back(),
                            freshScore(data.empty, *greedy.job->finalStructure, 5),
                            1e-9 * std::fabs(greedy.job->trace.back()))
                    << what;

                auto change = greedyJob(data.empty, policy, seed);
                change->worker = WorkerKind::LocalChange;
                change->stored.push_back(greedy.job->stored.front());
                change->bestByPrior = {{5, -DBL_MAX}};
                const WorkerResult local = runJob(std::move(change));
                ASSERT_EQ(local.status, WorkerResult::Status::Finished) << what;
                EXPECT_GT(local.job->stored.size(), 1u) << what;
                expectFreshScores(data.empty, *local.job, what + " local change");
            }
        }
    }
}

// On complete data no score rests on parameters: both policies make the same moves.
TEST(ReestimationPolicies, SameMovesOnCompleteData) {
    for (unsigned seed : {4u, 5u}) {
        KnownNetwork data(seed, 8, 400, 0.0);
        for (bool randomStart : {false, true}) {
            const WorkerResult each =
                runJob(greedyJob(data.empty, ReestimationPolicy::EachMove, seed, randomStart));
            const WorkerResult converged =
                runJob(greedyJob(data.empty, ReestimationPolicy::Converged, seed, randomStart));
            ASSERT_EQ(each.status, WorkerResult::Status::Finished);
            ASSERT_EQ(converged.status, WorkerResult::Status::Finished);
            EXPECT_EQ(each.job->movesApplied, converged.job->movesApplied) << seed;
            EXPECT_EQ(each.job->trace, converged.job->trace) << seed;
            EXPECT_TRUE(each.job->finalStructure->sameEdges(*converged.job->finalStructure));
        }
    }
}

// Structural EM re-estimates only where no move improves, so it applies its moves with far
// fewer re-estimations, and it ends no worse than a climb that re-estimates after every move:
// on the median of several data sets within 0.1 % of the score, never below the start.
TEST(ReestimationPolicies, StructuralEmEndsAsHighAsEachMove) {
    std::vector<double> shortfall;
    for (unsigned seed = 10; seed < 15; ++seed) {
        KnownNetwork data(seed, 9, 300, 0.08);
        const WorkerResult each = runJob(greedyJob(data.empty, ReestimationPolicy::EachMove, seed));
        const WorkerResult converged =
            runJob(greedyJob(data.empty, ReestimationPolicy::Converged, seed));
        ASSERT_EQ(each.status, WorkerResult::Status::Finished);
        ASSERT_EQ(converged.status, WorkerResult::Status::Finished);
        const double eachScore = each.job->trace.back();
        const double convergedScore = converged.job->trace.back();
        EXPECT_GT(convergedScore, converged.job->trace.front()) << seed;
        EXPECT_GT(converged.job->movesApplied, 0u) << seed;
        shortfall.push_back((eachScore - convergedScore) / std::fabs(eachScore));
    }
    std::sort(shortfall.begin(), shortfall.end());
    EXPECT_LE(shortfall[shortfall.size() / 2], 0.001);
}

// A local-change job scores the changes of its structure on that structure's own estimated
// parameters, also when the structure arrives with its score, as every climb hands it on (EM
// keeps only parameters that beat the score it starts with: with the score in place the
// changes were scored on the uniform tables of a fresh rebuild).
TEST(ReestimationPolicies, LocalChangesScoredOnTheExploredStructuresParameters) {
    KnownNetwork data(8, 8, 200, 0.1);
    const WorkerResult greedy = runJob(greedyJob(data.empty, ReestimationPolicy::Converged, 8));
    ASSERT_EQ(greedy.status, WorkerResult::Status::Finished);
    const StoredNetwork& scored = greedy.job->stored.front();
    ASSERT_TRUE(isScoreSet(scored.scoreFor(5)));
    const StoredNetwork unscored(scored.edges(), {}, 5);
    const auto explore = [&](const StoredNetwork& structure) {
        auto change = greedyJob(data.empty, ReestimationPolicy::Converged, 8);
        change->worker = WorkerKind::LocalChange;
        change->stored.push_back(structure);
        change->bestByPrior = {{5, -DBL_MAX}};
        return runJob(std::move(change));
    };
    const WorkerResult withScore = explore(scored);
    const WorkerResult withoutScore = explore(unscored);
    ASSERT_EQ(withScore.status, WorkerResult::Status::Finished);
    ASSERT_EQ(withoutScore.status, WorkerResult::Status::Finished);
    // Under structural EM the trace holds every change's running score.
    ASSERT_GT(withScore.job->trace.size(), 10u);
    EXPECT_EQ(withScore.job->trace, withoutScore.job->trace);
}

// Where more changes fall inside the window than a local-change job may estimate, it hands
// back the explored structure and at most kMostExactChanges others, every one exact.
TEST(ReestimationPolicies, LocalChangesEstimatedWithinTheirBudget) {
    // Few cases over many genes: at the climb's optimum many changes cost little.
    KnownNetwork data(7, 16, 30, 0.1);
    const WorkerResult greedy = runJob(greedyJob(data.empty, ReestimationPolicy::Converged, 7));
    ASSERT_EQ(greedy.status, WorkerResult::Status::Finished);
    auto change = greedyJob(data.empty, ReestimationPolicy::Converged, 7);
    change->worker = WorkerKind::LocalChange;
    change->stored.push_back(greedy.job->stored.front());
    change->bestByPrior = {{5, -DBL_MAX}};
    const WorkerResult local = runJob(std::move(change));
    ASSERT_EQ(local.status, WorkerResult::Status::Finished);
    const std::vector<double>& running = local.job->trace;
    const double top = *std::max_element(running.begin(), running.end());
    const auto inside = std::count_if(running.begin(), running.end(),
                                      [&](double score) { return withinKeepWindow(score, top); });
    ASSERT_GT(static_cast<std::size_t>(inside), kMostExactChanges);  // the budget has to bite
    EXPECT_GT(local.job->stored.size(), 1u);
    EXPECT_LE(local.job->stored.size(), kMostExactChanges + 1);
    expectFreshScores(data.empty, *local.job, "budget");
}

// A stop request ends a structural-EM climb at once, and it hands back only networks whose
// score is exact.
TEST(ReestimationPolicies, StopKeepsOnlyEstimatedNetworks) {
    KnownNetwork data(6, 6, 150, 0.12);
    Cancellation stop;
    stop.request();
    WorkerEnvironment stopped;
    stopped.stop = &stop;
    const WorkerResult early =
        runJob(greedyJob(data.empty, ReestimationPolicy::Converged, 6), stopped);
    ASSERT_EQ(early.status, WorkerResult::Status::Finished);
    EXPECT_EQ(early.job->movesApplied, 0u);
    ASSERT_EQ(early.job->stored.size(), 1u);
    expectFreshScores(data.empty, *early.job, "stopped");
}

}  // namespace
}  // namespace quillmap
