// The parent limit of the search: no structure a job makes passes it, and a limit above every
// family changes nothing.
#include <gtest/gtest.h>

#include <cfloat>
#include <map>

#include "learning/workers.h"
#include "support/random_network.h"

namespace quillmap {
namespace {

// The worker runs on the calling thread and the wait has a deadline of now, so this only collects
// a result that is already in the channel. The result is dereferenced unchecked, so a worker that
// posted nothing would break the test here.
WorkerResult runJob(std::unique_ptr<SearchJob> job) {
    ResultChannel results;
    runWorker(std::move(job), WorkerEnvironment{}, results);
    return *results.waitUntil(std::chrono::steady_clock::now());
}

// Counts incoming edges per child and keeps the highest count reached. Edges 1-3, 2-3 and 1-2 give
// node 3 two parents and node 2 one, so the answer is 2; no edges give 0.
std::size_t mostParents(const StoredNetwork& structure) {
    std::map<ElementId, std::size_t> parents;
    std::size_t most = 0;
    for (const auto& [from, to] : structure.edges()) {
        most = std::max(most, ++parents[to]);
    }
    return most;
}

// Data sampled from a dense random network, so that unlimited climbs give some genes three or
// more parents.
std::unique_ptr<BayesNet> sampledEmpty(unsigned seed, double missing) {
    // One generator draws the network and then its cases, so changing the order or number of draws
    // changes the data for every seed.
    std::mt19937 rng(seed);
    auto truth = testing::randomNetwork(rng, 8, 0.7, 2);
    testing::bindSampledCases(rng, *truth, 400, missing);
    auto empty = std::make_unique<BayesNet>();
    empty->workingCopy(*truth);
    empty->deleteAllEdges();
    // The tables were laid out for the parents that have just been removed, so each node needs new
    // ones for its empty parent set.
    for (BnNode* node : empty->bnNodes()) {
        node->rebuildTables();
    }
    // The copy gets the sampled cases and the loaded state by hand, since no data file is read
    // here.
    empty->caseTable = truth->caseTable;
    empty->dataState = DataState::Loaded;
    return empty;
}

// Keeps only the address of net, so the network must outlive the job. Prior and seed are fixed, so
// two jobs differ only by the arguments, and an empty limit means no limit.
std::unique_ptr<SearchJob> job(const BayesNet& net, WorkerKind kind, ReestimationPolicy policy,
                               std::optional<std::uint32_t> limit, bool randomStart) {
    auto made = std::make_unique<SearchJob>();
    made->baseNet = &net;
    made->worker = kind;
    made->prior = 0;
    made->seed = 11;
    made->randomStart = randomStart;
    made->reestimation = policy;
    made->maxParents = limit;
    return made;
}

// Each of the eight combinations of seed, missing share and policy runs four limited climbs and
// one local change, 40 limited jobs in all. Every network they keep is checked, not just the final
// one, because a structure over the limit could be stored on the way.
TEST(ParentLimit, NoJobPassesIt) {
    for (unsigned seed : {1u, 2u}) {
        for (double missing : {0.0, 0.1}) {
            const auto owned = sampledEmpty(seed, missing);
            const BayesNet& data = *owned;
            const WorkerResult unlimited = runJob(job(data, WorkerKind::Greedy,
                                                      ReestimationPolicy::Converged, {}, false));
            ASSERT_EQ(unlimited.status, WorkerResult::Status::Finished);
            // Without this the limit of 1 might never bind, and the checks below would pass on
            // data that needs no second parent.
            ASSERT_GE(mostParents(*unlimited.job->finalStructure), 2u) << "the data ask for more";
            for (ReestimationPolicy policy :
                 {ReestimationPolicy::EachMove, ReestimationPolicy::Converged}) {
                for (WorkerKind kind : {WorkerKind::Greedy, WorkerKind::Randomization}) {
                    for (bool randomStart : {false, true}) {
                        const WorkerResult limited = runJob(job(data, kind, policy, 1, randomStart));
                        ASSERT_EQ(limited.status, WorkerResult::Status::Finished);
                        for (const StoredNetwork& kept : limited.job->stored) {
                            EXPECT_LE(mostParents(kept), 1u) << seed << " " << missing;
                        }
                        // The final structure is optional, so it is checked only when the job left
                        // one.
                        if (limited.job->finalStructure) {
                            EXPECT_LE(mostParents(*limited.job->finalStructure), 1u);
                        }
                    }
                }
                // A local change job starts from a stored network. It borrows one from the
                // unlimited run and clears its edges, so the start has no parents and any excess
                // must come from the job itself.
                auto change = job(data, WorkerKind::LocalChange, policy, 1, false);
                change->stored.push_back(unlimited.job->stored.front());
                change->stored.front().setEdges({});
                // The lowest double as the best so far means that any ordinary score counts as an
                // improvement.
                change->bestByPrior = {{0, -DBL_MAX}};
                const WorkerResult changed = runJob(std::move(change));
                ASSERT_EQ(changed.status, WorkerResult::Status::Finished);
                for (const StoredNetwork& kept : changed.job->stored) {
                    EXPECT_LE(mostParents(kept), 1u);
                }
            }
        }
    }
}

// Equal traces are stricter than equal end structures: a wide limit may not alter any step on the
// way. The random start is included because the limit must not shift the random draws either.
TEST(ParentLimit, AboveEveryFamilyItChangesNothing) {
    for (double missing : {0.0, 0.1}) {
        const auto owned = sampledEmpty(3, missing);
        const BayesNet& data = *owned;
        for (bool randomStart : {false, true}) {
            const WorkerResult unlimited = runJob(
                job(data, WorkerKind::Greedy, ReestimationPolicy::Converged, {}, randomStart));
            const WorkerResult wide = runJob(
                job(data, WorkerKind::Greedy, ReestimationPolicy::Converged, 8, randomStart));
            ASSERT_EQ(unlimited.status, WorkerResult::Status::Finished);
            ASSERT_EQ(wide.status, WorkerResult::Status::Finished);
            EXPECT_EQ(unlimited.job->trace, wide.job->trace);
            EXPECT_TRUE(unlimited.job->finalStructure->sameEdges(*wide.job->finalStructure));
            ASSERT_EQ(unlimited.job->stored.size(), wide.job->stored.size());
        }
    }
}

}  // namespace
}  // namespace quillmap
