// The limits of the search (parents per node, cells per family table): no structure a job makes
// passes them, and limits above every family change nothing.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <map>

#include "learning/workers.h"
#include "model/network_file.h"
#include "support/most_parents.h"
#include "support/random_network.h"

namespace quillmap {
namespace {

using testing::mostParents;

// The deadline is the present moment, so nothing is really waited for: runWorker must have put its
// result in the channel by the time it returns, because what waitUntil gives back is dereferenced
// unchecked.
WorkerResult runJob(std::unique_ptr<SearchJob> job) {
    ResultChannel results;
    runWorker(std::move(job), WorkerEnvironment{}, results);
    return *results.waitUntil(std::chrono::steady_clock::now());
}

// The cells of the largest family table of the structure over the network's nodes.
std::uint64_t largestFamily(const BayesNet& net, const StoredNetwork& structure) {
    // Starting each node at its own state count lets a node without parents count too; each edge
    // then multiplies the child's entry by the parent's states. A three-state child with two
    // two-state parents comes to 3 * 2 * 2 = 12 cells.
    std::map<ElementId, std::uint64_t> cells;
    for (const BnNode* node : net.bnNodes()) {
        cells[node->id()] = node->stateCount();
    }
    // Both ends of an edge must be nodes of net: the lookup of the parent is dereferenced
    // unchecked, and an unknown child would start from 0 cells and stay there.
    for (const auto& [from, to] : structure.edges()) {
        cells[to] *= net.findBnNode(from)->stateCount();
    }
    std::uint64_t largest = 0;
    for (const auto& [id, count] : cells) {
        largest = std::max(largest, count);
    }
    return largest;
}

// Data sampled from a dense random network, so that unlimited climbs give some genes three or
// more parents.
std::unique_ptr<BayesNet> sampledEmpty(unsigned seed, double missing) {
    // One generator draws the network first and then its cases, so the same seed and missing share
    // give the same data only while this order stands.
    std::mt19937 rng(seed);
    auto truth = testing::randomNetwork(rng, 8, 0.7, 2);
    testing::bindSampledCases(rng, *truth, 400, missing);
    auto empty = std::make_unique<BayesNet>();
    empty->workingCopy(*truth);
    empty->deleteAllEdges();
    // The tables are rebuilt after the edges are gone, so that they fit nodes without parents.
    for (BnNode* node : empty->bnNodes()) {
        node->rebuildTables();
    }
    // The sampled network is destroyed on return, so the empty one takes over the case table and
    // is marked as loaded here.
    empty->caseTable = truth->caseTable;
    empty->dataState = DataState::Loaded;
    return empty;
}

// The job keeps only a pointer to net, which must outlive the run. Prior and seed are fixed, so
// two jobs differ only in the arguments given here.
std::unique_ptr<SearchJob> job(const BayesNet& net, WorkerKind kind, ReestimationPolicy policy,
                               const SearchLimits& limits, bool randomStart) {
    auto made = std::make_unique<SearchJob>();
    made->baseNet = &net;
    made->worker = kind;
    made->prior = 0;
    made->seed = 11;
    made->randomStart = randomStart;
    made->reestimation = policy;
    made->limits = limits;
    return made;
}

// One limit and the size it bounds in a structure.
struct LimitCase {
    const char* name;
    SearchLimits limits;
    // Inclusive: a structure that measures exactly this much passes.
    std::uint64_t bound;
    std::uint64_t (*measure)(const BayesNet&, const StoredNetwork&);
};

// In the limits the parent count comes first and the cell count second. Under four cells a
// two-state child may have one two-state parent (2 * 2 = 4), while a second parent would need at
// least 8.
const LimitCase kLimitCases[] = {
    {"one parent", {1, std::nullopt}, 1,
     [](const BayesNet&, const StoredNetwork& s) -> std::uint64_t { return mostParents(s); }},
    // Nodes of two or three states: four cells leave a node at most one parent, so the data
    // (which give some nodes two or more) must be held back by the cap.
    {"four cells", {std::nullopt, 4}, 4, largestFamily},
};

TEST(SearchLimits, NoJobPassesThem) {
    for (unsigned seed : {1u, 2u}) {
        for (double missing : {0.0, 0.1}) {
            const auto owned = sampledEmpty(seed, missing);
            const BayesNet& data = *owned;
            // A climb with no limits set shows that the data favour two or more parents somewhere;
            // otherwise the limited runs could stay within one parent without the limit doing
            // anything.
            const WorkerResult unlimited = runJob(job(data, WorkerKind::Greedy,
                                                      ReestimationPolicy::Converged, {}, false));
            ASSERT_EQ(unlimited.status, WorkerResult::Status::Finished);
            ASSERT_GE(mostParents(*unlimited.job->finalStructure), 2u) << "the data ask for more";
            for (const LimitCase& limit : kLimitCases) {
                const auto within = [&](const StoredNetwork& structure) {
                    EXPECT_LE(limit.measure(data, structure), limit.bound)
                        << limit.name << ", seed " << seed << ", missing " << missing;
                };
                for (ReestimationPolicy policy :
                     {ReestimationPolicy::EachMove, ReestimationPolicy::Converged}) {
                    for (WorkerKind kind : {WorkerKind::Greedy, WorkerKind::Randomization}) {
                        // A random start has edges before the first move, so the limits must hold
                        // while the start is drawn as well as during the climb.
                        for (bool randomStart : {false, true}) {
                            const WorkerResult limited =
                                runJob(job(data, kind, policy, limit.limits, randomStart));
                            ASSERT_EQ(limited.status, WorkerResult::Status::Finished);
                            for (const StoredNetwork& kept : limited.job->stored) {
                                within(kept);
                            }
                            if (limited.job->finalStructure) {
                                within(*limited.job->finalStructure);
                            }
                        }
                    }
                    auto change = job(data, WorkerKind::LocalChange, policy, limit.limits, false);
                    // The local-change job explores the structure it is given and may hand it
                    // back. The unlimited climb's structure can itself exceed the limits, so its
                    // edges are removed first and what comes back measures the job alone.
                    change->stored.push_back(unlimited.job->stored.front());
                    change->stored.front().setEdges({});
                    // The lowest finite double as the best score so far, so no finite score the
                    // job finds falls below it.
                    change->bestByPrior = {{0, -DBL_MAX}};
                    const WorkerResult changed = runJob(std::move(change));
                    ASSERT_EQ(changed.status, WorkerResult::Status::Finished);
                    for (const StoredNetwork& kept : changed.job->stored) {
                        within(kept);
                    }
                }
            }
        }
    }
}

TEST(SearchLimits, AboveEveryFamilyTheyChangeNothing) {
    // Eight nodes of two or three states: at most seven parents and 3^8 = 6 561 cells.
    const SearchLimits widest{std::nullopt, kMaxNetworkCells};
    // Eight parents is one more than a node here can have, and 6561 is the largest table possible,
    // so neither entry should ever turn a move down.
    const SearchLimits wideLimits[] = {{8, kMaxNetworkCells}, {std::nullopt, 6561}};
    for (double missing : {0.0, 0.1}) {
        const auto owned = sampledEmpty(3, missing);
        const BayesNet& data = *owned;
        for (bool randomStart : {false, true}) {
            const WorkerResult unlimited = runJob(job(data, WorkerKind::Greedy,
                                                      ReestimationPolicy::Converged, widest,
                                                      randomStart));
            ASSERT_EQ(unlimited.status, WorkerResult::Status::Finished);
            for (const SearchLimits& limits : wideLimits) {
                const WorkerResult wide = runJob(job(data, WorkerKind::Greedy,
                                                     ReestimationPolicy::Converged, limits,
                                                     randomStart));
                ASSERT_EQ(wide.status, WorkerResult::Status::Finished);
                // Compared exactly, without a tolerance: with the same seed and data, the same
                // moves give the same scores, and a move refused by a limit would show up as a
                // different trace.
                EXPECT_EQ(unlimited.job->trace, wide.job->trace);
                EXPECT_TRUE(unlimited.job->finalStructure->sameEdges(*wide.job->finalStructure));
                ASSERT_EQ(unlimited.job->stored.size(), wide.job->stored.size());
            }
        }
    }
}

// The rows cover both bounds and the range between: 200 cases are lifted to the minimum, 5000 give
// 2 * 5000 = 10000, and the last two are held at the maximum. Twice UINT64_MAX does not fit in 64
// bits, yet the cap must still come out as the maximum.
TEST(SearchLimits, TheDefaultCapIsTwiceTheCasesWithinItsBounds) {
    const std::pair<std::uint64_t, std::uint64_t> expected[] = {
        {0, kMinDefaultFamilyCells},
        {200, kMinDefaultFamilyCells},
        {5000, 10000},
        {kMaxNetworkCells, kMaxNetworkCells},
        {UINT64_MAX, kMaxNetworkCells},
    };
    for (const auto& [cases, cap] : expected) {
        EXPECT_EQ(defaultMaxFamilyCells(cases), cap) << cases;
        EXPECT_EQ(SearchLimits{}.familyCellCap(cases), cap) << cases;
        // An explicit cap is taken as it is, whatever the number of cases, and is not raised to
        // the default's minimum. The extra parentheses keep the macro from splitting its argument
        // at the comma inside the braces.
        EXPECT_EQ((SearchLimits{std::nullopt, 7}.familyCellCap(cases)), 7u) << cases;
    }
}

}  // namespace
}  // namespace quillmap
