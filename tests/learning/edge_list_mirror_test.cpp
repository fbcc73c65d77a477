#include <gtest/gtest.h>

#include <random>

#include "common/random.h"
#include "learning/edge_list_mirror.h"
#include "learning/structure_search.h"
#include "support/random_network.h"

namespace quillmap {
namespace {

// Moves of every kind, applied at random from the heap of a search: after each, the mirror's
// snapshot lists the edges as the network itself does (edge-id order), compares as a set, and
// carries the scores and prior.
TEST(EdgeListMirror, SnapshotsAreWhatTheNetworkGives) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 rng(seed);
        auto net = testing::randomNetwork(rng, 10, 0.4, 3);
        testing::bindSampledCases(rng, *net, 60, 0.0);
        net->setPrior(5);
        auto stats = std::make_unique<BayesNet>();
        ASSERT_TRUE(stats->workingCopy(*net));
        StructureSearch search(*net);
        search.useStatsNet(*stats);
        seedThreadRandom(seed);
        ASSERT_TRUE(search.evaluateAll(neverCancelled()));
        EdgeListMirror mirror(*net);
        for (int step = 0; step < 40 && !search.heap().empty(); ++step) {
            std::vector<Move> live;
            search.heap().forEach([&live](const Move& m) { live.push_back(m); });
            const Move move = live[static_cast<std::size_t>(
                randomInt(0, static_cast<std::int64_t>(live.size()) - 1))];
            const ApplyResult result = search.applyMove(move);
            // Either family first: a reversal's new edge may take the id its old one freed.
            const bool childFirst = seed % 2 == 0;
            for (ElementId id :
                 {childFirst ? move.toId : move.fromId, childFirst ? move.fromId : move.toId}) {
                mirror.refreshFamily(*net->findBnNode(id));
            }
            if (result != ApplyResult::Rejected) {
                search.refreshAfterMove(move);
            }
            net->cacheScore(5, -100.0 - step);
            const StoredNetwork expected = StoredNetwork::fromNetwork(*net);
            const StoredNetwork actual = mirror.snapshot(*net);
            ASSERT_EQ(actual.edges(), expected.edges()) << "seed " << seed << " step " << step;
            EXPECT_TRUE(actual.sameEdges(expected));
            EXPECT_TRUE(expected.sameEdges(actual));
            for (const auto& [from, to] : expected.edges()) {
                EXPECT_TRUE(actual.hasEdge(from, to));
            }
            EXPECT_EQ(actual.scores(), expected.scores());
            EXPECT_EQ(actual.prior(), 5);
        }
    }
}

}  // namespace
}  // namespace quillmap
