// Greedy jobs that orient first: a climb under the per-cell prior, then one under the job's own
// prior from its end.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

#include "learning/greedy_climb.h"
#include "learning/workers.h"
#include "support/most_parents.h"
#include "support/planted_network.h"

namespace quillmap {
namespace {

using testing::mostParents;

using testing::PlantedCases;
using testing::PlantedNetwork;

WorkerResult runJob(std::unique_ptr<SearchJob> job, const Cancellation& stop = neverCancelled()) {
    ResultChannel results;
    WorkerEnvironment environment;
    environment.stop = &stop;
    runWorker(std::move(job), environment, results);
    return *results.waitUntil(std::chrono::steady_clock::now());
}

std::unique_ptr<SearchJob> greedyJob(const BayesNet& net, PriorSetting prior, bool orientFirst,
                                     ReestimationPolicy policy, SearchLimits limits = {}) {
    auto job = std::make_unique<SearchJob>();
    job->baseNet = &net;
    job->worker = WorkerKind::Greedy;
    job->prior = prior;
    job->seed = 5;
    job->reestimation = policy;
    job->limits = limits;
    job->orientFirst = orientFirst;
    return job;
}

// Node pairs whose edge is missing, extra or reversed against the planted network (node i has
// id i + 1).
std::size_t structuralHammingDistance(const PlantedNetwork& truth, const StoredNetwork& learned) {
    std::set<std::pair<ElementId, ElementId>> planted;
    for (std::size_t i = 0; i < truth.size(); ++i) {
        for (std::uint32_t p : truth.parents[i]) {
            planted.insert({static_cast<ElementId>(p + 1), static_cast<ElementId>(i + 1)});
        }
    }
    std::size_t distance = 0;
    std::size_t found = 0;
    for (const auto& [from, to] : learned.edges()) {
        if (planted.count({from, to}) != 0) {
            ++found;
        } else {
            ++distance;  // extra or reversed
            found += planted.count({to, from});
        }
    }
    return distance + (planted.size() - found);
}

struct DataCase {
    const char* name;
    double missing;
    ReestimationPolicy policy;
};

const DataCase kDataCases[] = {
    {"complete", 0.0, ReestimationPolicy::EachMove},
    {"5 % missing, structural EM", 0.05, ReestimationPolicy::Converged},
};

// On planted data the prior-5 job that orients first ends nearer the planted network, at a
// structure from which a prior-5 climb finds no move; the same seed gives the same climb, and
// a parent limit holds through both climbs.
TEST(OrientFirst, APriorFiveJobEndsNearerThePlantedNetworkAtOneOfItsOptima) {
    const PlantedNetwork truth = PlantedNetwork::drawMixedStates(30, 2, 2, 4);
    for (const DataCase& data : kDataCases) {
        SCOPED_TRACE(data.name);
        const PlantedCases cases = truth.sample(3000, 12, data.missing);
        const auto empty = truth.emptyNetwork(cases);
        const WorkerResult plain = runJob(greedyJob(*empty, 5, false, data.policy));
        const WorkerResult oriented = runJob(greedyJob(*empty, 5, true, data.policy));
        ASSERT_EQ(plain.status, WorkerResult::Status::Finished);
        ASSERT_EQ(oriented.status, WorkerResult::Status::Finished);
        const StoredNetwork& end = *oriented.job->finalStructure;
        EXPECT_LT(structuralHammingDistance(truth, end),
                  structuralHammingDistance(truth, *plain.job->finalStructure));
        // Every network it hands back is scored under its own prior.
        for (const StoredNetwork& kept : oriented.job->stored) {
            EXPECT_NE(kept.scoreFor(5), kUnsetScore);
        }

        const WorkerResult again = runJob(greedyJob(*empty, 5, true, data.policy));
        EXPECT_EQ(again.job->trace, oriented.job->trace);
        EXPECT_TRUE(again.job->finalStructure->sameEdges(end));

        if (data.missing == 0.0) {
            auto atEnd = truth.emptyNetwork(cases);
            applyStoredNetwork(*atEnd, end);
            const WorkerResult onward = runJob(greedyJob(*atEnd, 5, false, data.policy));
            EXPECT_EQ(onward.job->movesApplied, 0u) << "a local optimum of prior 5";
        }

        const WorkerResult limited =
            runJob(greedyJob(*empty, 5, true, data.policy, {1, std::nullopt}));
        ASSERT_EQ(limited.status, WorkerResult::Status::Finished);
        EXPECT_LE(mostParents(*limited.job->finalStructure), 1u);
        for (const StoredNetwork& kept : limited.job->stored) {
            EXPECT_LE(mostParents(kept), 1u);
        }
    }
}

// A prior-0 job climbs as it always did, and a job stopped before it starts ends where it
// started, with or without the orienting climb.
TEST(OrientFirst, ChangesNothingUnderThePerCellPriorOrWhenStopped) {
    const PlantedNetwork truth = PlantedNetwork::drawMixedStates(12, 3, 2, 4);
    const PlantedCases cases = truth.sample(500, 4);
    const auto empty = truth.emptyNetwork(cases);
    const WorkerResult plain =
        runJob(greedyJob(*empty, kPerCellPrior, false, ReestimationPolicy::EachMove));
    const WorkerResult oriented =
        runJob(greedyJob(*empty, kPerCellPrior, true, ReestimationPolicy::EachMove));
    EXPECT_EQ(oriented.job->trace, plain.job->trace);
    EXPECT_TRUE(oriented.job->finalStructure->sameEdges(*plain.job->finalStructure));
    EXPECT_EQ(oriented.job->movesApplied, plain.job->movesApplied);

    Cancellation stopped;
    stopped.request();
    const WorkerResult halted =
        runJob(greedyJob(*empty, 5, true, ReestimationPolicy::EachMove), stopped);
    ASSERT_EQ(halted.status, WorkerResult::Status::Finished);
    EXPECT_TRUE(halted.job->finalStructure->edges().empty());
    EXPECT_EQ(halted.job->movesApplied, 0u);
}

}  // namespace
}  // namespace quillmap
