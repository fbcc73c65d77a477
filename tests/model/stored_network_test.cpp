/*
 * Checks a stored network, which keeps edges as id pairs, one score per prior setting and the
 * prior in force, and how it is taken from and applied to a live network. fromNetwork captures the
 * state, and applyStoredNetwork replaces edges, prior and scores with the entry's own. Applying
 * also rebuilds node tables and skips edges the network refuses, so the result can hold fewer
 * edges than the entry.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/stored_network.h"
#include "network_fixture.h"

namespace quillmap {
namespace {

using testing::addTestEdge;
using testing::addTestNode;
using Edges = std::vector<StoredNetwork::Edge>;

TEST(StoredNetworkScores, ScoreForAndSetScoreFor) {
    // The entry takes its edges, its pairs of prior setting and score, and the prior in force.
    // With prior 0, score() is the -10.0 listed for setting 0.
    StoredNetwork entry({}, {{0, -10.0}, {5, -12.0}}, 0);
    EXPECT_EQ(entry.scoreFor(0), -10.0);
    EXPECT_EQ(entry.scoreFor(5), -12.0);
    EXPECT_EQ(entry.scoreFor(3), kUnsetScore);
    EXPECT_EQ(entry.scoreFor(kPriorUnset), kUnsetScore);
    EXPECT_EQ(entry.score(), -10.0);

    entry.setScoreFor(5, -11.0);  // replaces, keeping one pair per setting
    entry.setScoreFor(2, -9.0);   // appends
    // Ignored, as the list below shows: a score cannot be filed under the unset prior.
    entry.setScoreFor(kPriorUnset, -1.0);
    EXPECT_EQ(entry.scores(), (std::vector<ScoreCache::Entry>{{0, -10.0}, {5, -11.0}, {2, -9.0}}));

    // score() follows the prior, so without one there is no current score, although the list still
    // holds three.
    entry.setPrior(kPriorUnset);
    EXPECT_EQ(entry.score(), kUnsetScore);
}

TEST(StoredNetworkEdges, SameEdgesComparesSetsOfPairs) {
    struct Case {
        const char* what;
        Edges a;
        Edges b;
        bool same;
    };
    // In "one more edge" the first set lies wholly within the second, so the difference in count
    // alone makes the answer false.
    const Case cases[] = {
        {"same pairs in another order", {{1, 2}, {3, 4}, {2, 3}}, {{2, 3}, {1, 2}, {3, 4}}, true},
        {"no edges", {}, {}, true},
        {"reversed edge", {{1, 2}}, {{2, 1}}, false},
        {"one more edge", {{1, 2}}, {{1, 2}, {2, 3}}, false},
        {"same count, one pair differs", {{1, 2}, {2, 3}}, {{1, 2}, {2, 4}}, false},
        // Every pair of the first occurs in the second: a membership test.
        {"repeated pair", {{1, 2}, {1, 2}}, {{1, 2}, {3, 4}}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StoredNetwork(c.a, {}, 0).sameEdges(StoredNetwork(c.b, {}, 0)), c.same) << c.what;
    }
}

TEST(StoredNetworkEdges, HasEdgeAfterSetEdges) {
    StoredNetwork entry;
    // The pairs are deliberately unsorted: lookup must find them all the same, and the reverse
    // 1->4 must not match.
    entry.setEdges({{4, 1}, {2, 3}});
    EXPECT_TRUE(entry.hasEdge(4, 1));
    EXPECT_TRUE(entry.hasEdge(2, 3));
    EXPECT_FALSE(entry.hasEdge(1, 4));
    EXPECT_EQ(entry.edges(), (Edges{{4, 1}, {2, 3}}));  // the given order is kept
}

// Gives each test a fresh network with the nodes A to D. Their ids are 1 to 4 in that order, so
// the pair {1, 2} in the tests means A->B. The network owns the nodes, and the vector merely
// points at them.
class ApplyStoredNetwork : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"A", "B", "C", "D"}) {
            nodes.push_back(addTestNode(net, name));
        }
    }

    std::vector<std::pair<ElementId, ElementId>> edgesOf(const BayesNet& network) const {
        return StoredNetwork::fromNetwork(network).edges();
    }

    CanvasNet net;
    std::vector<BnNode*> nodes;
};

TEST_F(ApplyStoredNetwork, FromNetworkTakesEdgesInEdgeOrderScoresAndPrior) {
    addTestEdge(net, nodes[2], nodes[0]);
    addTestEdge(net, nodes[0], nodes[1]);
    // The prior is 5 and the score for 0 is cached last, so the expected -20.0 shows that the
    // prior selects the score, not the latest entry.
    net.priorSetting = 5;
    net.cacheScore(5, -20.0);
    net.cacheScore(0, -18.0);

    const StoredNetwork stored = StoredNetwork::fromNetwork(net);
    EXPECT_EQ(stored.edges(), (Edges{{3, 1}, {1, 2}}));
    EXPECT_EQ(stored.prior(), 5);
    EXPECT_EQ(stored.scores(), net.scoreCache.entries());
    EXPECT_EQ(stored.score(), -20.0);

    // A node's out-edges added out of order still compare as a set.
    addTestEdge(net, nodes[0], nodes[3]);
    addTestEdge(net, nodes[0], nodes[2]);
    const StoredNetwork more = StoredNetwork::fromNetwork(net);
    EXPECT_TRUE(more.sameEdges(StoredNetwork({{1, 2}, {1, 3}, {1, 4}, {3, 1}}, {}, 5)));
    EXPECT_TRUE(more.hasEdge(1, 4));
    EXPECT_FALSE(more.hasEdge(4, 1));
}

TEST_F(ApplyStoredNetwork, RoundTripGivesBackEdgesPriorAndScores) {
    addTestEdge(net, nodes[3], nodes[2]);  // replaced by the stored structure
    const StoredNetwork stored({{1, 2}, {2, 3}, {1, 4}}, {{0, -30.5}, {5, -31.25}}, 5);

    applyStoredNetwork(net, stored);

    const StoredNetwork back = StoredNetwork::fromNetwork(net);
    EXPECT_TRUE(back.sameEdges(stored));
    // Stricter than the set comparison above: the order of the edges has to survive as well.
    EXPECT_EQ(back.edges(), stored.edges());
    EXPECT_EQ(back.prior(), 5);
    EXPECT_EQ(back.scores(), stored.scores());
    // Every node's tables fit its new family.
    for (const BnNode* node : net.bnNodes()) {
        ASSERT_TRUE(node->tables.expertCpd) << node->name;
        // A table needs the node's own states times those of each parent. B gains the parent A
        // here, so its table must grow from 3 cells to 9; one left from before would fail.
        std::uint64_t cells = node->stateCount();
        for (const BnNode* parent : node->parentNodes()) {
            cells *= parent->stateCount();
        }
        EXPECT_EQ(node->tables.expertCpd->cellCount(), cells) << node->name;
    }
}

TEST_F(ApplyStoredNetwork, CurrentScoreIsTheEntrysUnderItsOwnPrior) {
    // The network holds scores of another structure; none of them may survive as the current
    // score, also when the entry has no edges to add.
    net.priorSetting = 0;
    net.cacheScore(0, -1.0);
    net.cacheScore(5, -2.0);
    struct Case {
        const char* what;
        StoredNetwork entry;
        double current;
    };
    // The third entry has a score for setting 0 but prior 5, so the current score must be unset
    // rather than borrowed from another setting.
    const Case cases[] = {
        {"other prior, no edges", StoredNetwork({}, {{5, -40.0}}, 5), -40.0},
        {"other prior, with edges", StoredNetwork({{1, 2}}, {{5, -41.0}, {0, -39.0}}, 5), -41.0},
        {"prior without a score", StoredNetwork({}, {{0, -42.0}}, 5), kUnsetScore},
        {"mixed priors", StoredNetwork({{2, 3}}, {{0, -43.0}}, kPriorUnset), kUnsetScore},
    };
    // The cases share one network, so each entry must also displace the scores left by the one
    // before it.
    for (const Case& c : cases) {
        applyStoredNetwork(net, c.entry);
        EXPECT_EQ(net.priorSetting, c.entry.prior()) << c.what;
        EXPECT_EQ(net.currentScore, c.current) << c.what;
        EXPECT_EQ(net.scoreCache.entries(), c.entry.scores()) << c.what;
    }
}

TEST_F(ApplyStoredNetwork, RefusedEdgesAreSkipped) {
    net.forbiddenEdges.push_back({"C", "D"});
    nodes[1]->setNoParents(true);  // B takes no parents
    // Edges are tried in the given order, which decides the cycle: 1->3 is already in when 3->1
    // arrives, so the latter is refused. The valid 2->4 comes last to show that a refusal does not
    // end the loop.
    const StoredNetwork stored(
        {
            {1, 3},  // kept
            {3, 1},  // closes a cycle
            {1, 2},  // into a root node
            {3, 4},  // forbidden
            {1, 9},  // no such node
            {0, 1},  // no such node
            {2, 4},  // kept
        },
        {}, 0);

    applyStoredNetwork(net, stored);

    // An exact comparison, so the two kept edges must also stand in the order of the entry.
    EXPECT_EQ(edgesOf(net), (Edges{{1, 3}, {2, 4}}));
    EXPECT_TRUE(nodes[1]->inList().empty());
}

}  // namespace
}  // namespace quillmap
