/*
 * Checks posteriors computed by summing variables out of a Bayesian network, against arithmetic
 * done by hand and against brute-force enumeration. In each test the caller first shapes the
 * result table from the query and the evidence, and the elimination then fills it with normalised
 * values or reports failure. One eliminator is also used for several calls in a row, to show that
 * neither an earlier answer nor an intervention changes a later one.
 */
#include <gtest/gtest.h>

#include "inference/variable_elimination.h"
#include "support/random_network.h"

namespace quillmap {
namespace {

using testing::addParent;
using testing::addStateNode;

// Values go to cells 0, 1, 2 and so on in the order written. The node's own state runs fastest, so
// each row of the list is one distribution for one parent state. The number of values is not
// checked against the table, and the tests link the parents before calling this.
void setCpd(BnNode* node, std::initializer_list<double> values) {
    std::size_t i = 0;
    for (double v : values) {
        node->tables.workingCpd->set(static_cast<std::int64_t>(i++), v);
    }
}

TEST(Elimination, AllQueryNodesObservedGiveOneCell) {
    BayesNet net;
    BnNode* a = addStateNode(net, "A", 2);
    Assignment evidence;
    evidence.set(a->id(), 1);
    const Variable query[] = {a->variable()};
    Potential table;
    // An observed query node takes no dimension in the table, which leaves the single cell of an
    // empty product.
    ASSERT_TRUE(table.build(query, evidence));
    ASSERT_TRUE(eliminationPosterior(net, query, evidence, table));
    ASSERT_EQ(table.cellCount(), 1u);
    // Normalising a single cell gives exactly 1, whatever the prior of A is, so no tolerance is
    // needed.
    EXPECT_EQ(table[0], 1.0);
    // A query without nodes is refused, even though the table passed in has a valid shape.
    EXPECT_FALSE(eliminationPosterior(net, {}, evidence, table));
}

TEST(Elimination, RootPriorAndChainByHand) {
    BayesNet net;
    BnNode* a = addStateNode(net, "A", 2);
    BnNode* b = addStateNode(net, "B", 2);
    BnNode* c = addStateNode(net, "C", 2);
    BnNode* lone = addStateNode(net, "D", 3);  // neither observed nor asked: sums out
    addParent(net, a, b);
    addParent(net, b, c);
    setCpd(a, {0.2, 0.8});
    setCpd(b, {0.9, 0.1, 0.3, 0.7});  // P(B | A=0), P(B | A=1)
    setCpd(c, {0.6, 0.4, 0.25, 0.75});
    (void)lone;

    Potential prior;
    const Variable justA[] = {a->variable()};
    ASSERT_TRUE(prior.build(justA));
    // B, C and D are all summed out. Each contributes a factor of 1, so the prior of A must come
    // back unchanged.
    ASSERT_TRUE(eliminationPosterior(net, justA, {}, prior));
    EXPECT_NEAR(prior[0], 0.2, 1e-12);
    EXPECT_NEAR(prior[1], 0.8, 1e-12);

    Assignment evidence;
    evidence.set(c->id(), 1);
    Potential posterior;
    // C is observed but not asked for, so the table still has the two cells of A.
    ASSERT_TRUE(posterior.build(justA, evidence));
    ASSERT_TRUE(eliminationPosterior(net, justA, evidence, posterior));
    // P(C=1 | A) = sum_b P(b | A) P(C=1 | b)
    const double likelihood0 = 0.9 * 0.4 + 0.1 * 0.75;
    // The likelihoods are 0.36 + 0.075 = 0.435 and 0.12 + 0.525 = 0.645. Weighted by the prior
    // they give 0.087 and 0.516, so the posterior is about 0.144 and 0.856.
    const double likelihood1 = 0.3 * 0.4 + 0.7 * 0.75;
    const double joint0 = 0.2 * likelihood0;
    const double joint1 = 0.8 * likelihood1;
    EXPECT_NEAR(posterior[0], joint0 / (joint0 + joint1), 1e-12);
    EXPECT_NEAR(posterior[1], joint1 / (joint0 + joint1), 1e-12);
}

// Evidence the CPDs give no chance has no posterior: a failure, not a table of NaNs that
// would flow into the counts.
TEST(Elimination, EvidenceWithoutChanceFails) {
    BayesNet net;
    BnNode* a = addStateNode(net, "A", 2);
    BnNode* b = addStateNode(net, "B", 2);
    addParent(net, a, b);
    setCpd(a, {0.5, 0.5});
    setCpd(b, {1.0, 0.0, 1.0, 0.0});  // B is always 0
    Assignment evidence;
    evidence.set(b->id(), 1);
    const Variable justA[] = {a->variable()};
    Potential posterior;
    ASSERT_TRUE(posterior.build(justA, evidence));
    // Both states of A have joint weight 0.5 * 0 = 0, so the sum to divide by is zero.
    EXPECT_FALSE(eliminationPosterior(net, justA, evidence, posterior));
}

TEST(Elimination, MatchesEnumerationOnRandomNetworks) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        const auto net = testing::randomNetwork(rng, 7, 0.4);
        std::vector<const BnNode*> nodes;
        for (const BnNode* node : net->bnNodes()) {
            nodes.push_back(node);
        }
        // A random family-like query and random evidence on other nodes.
        std::shuffle(nodes.begin(), nodes.end(), rng);
        // Query sizes cycle through 1, 2 and 3; after the shuffle the first nodes are a random
        // choice.
        const std::size_t querySize = 1 + seed % 3;
        std::vector<Variable> query;
        std::vector<ElementId> queryIds;
        for (std::size_t i = 0; i < querySize; ++i) {
            query.push_back(nodes[i]->variable());
            queryIds.push_back(nodes[i]->id());
        }
        Assignment evidence;
        std::map<ElementId, std::uint32_t> observed;
        // The range starts at the last query node, so a queried node is sometimes observed too and
        // its dimension drops out of the table.
        for (std::size_t i = querySize - 1; i < nodes.size(); ++i) {
            if (std::bernoulli_distribution(0.4)(rng)) {
                const auto s = std::uniform_int_distribution<std::uint32_t>(
                    0, nodes[i]->stateCount() - 1)(rng);
                evidence.set(nodes[i]->id(), s);
                // The same evidence is kept a second time in the form the enumeration takes.
                observed[nodes[i]->id()] = s;
            }
        }
        Potential table;
        ASSERT_TRUE(table.build(query, evidence));
        Eliminator eliminator;
        ASSERT_TRUE(eliminator.posterior(*net, query, evidence, table)) << seed;
        const auto expected = testing::bruteForcePosterior(*net, queryIds, observed);
        Assignment cell;
        for (std::uint64_t t = 0; t < table.cellCount(); ++t) {
            table.decodeIndex(t, cell);
            std::vector<std::uint32_t> key;
            // The key holds one state per query node in query order, observed ones included, since
            // the enumeration is looked up by the full combination.
            for (ElementId id : queryIds) {
                key.push_back(static_cast<std::uint32_t>(cell.get(id)));
            }
            EXPECT_NEAR(table[t], expected.at(key), 1e-10) << "seed " << seed;
        }
        // Reusing the eliminator gives the same answer.
        Potential again;
        ASSERT_TRUE(again.build(query, evidence));
        ASSERT_TRUE(eliminator.posterior(*net, query, evidence, again));
        for (std::uint64_t t = 0; t < table.cellCount(); ++t) {
            // Exact equality is intended: the same call on the same input must repeat the same
            // arithmetic, with nothing left over from the first run.
            EXPECT_EQ(again[t], table[t]);
        }
    }
}

TEST(Eliminator, InterventionCutsTheNodeFromItsParents) {
    BayesNet net;
    BnNode* a = addStateNode(net, "A", 2);
    BnNode* b = addStateNode(net, "B", 2);
    BnNode* c = addStateNode(net, "C", 2);
    addParent(net, a, b);
    addParent(net, b, c);
    setCpd(a, {0.2, 0.8});
    setCpd(b, {0.9, 0.1, 0.3, 0.7});
    setCpd(c, {0.6, 0.4, 0.25, 0.75});
    Eliminator eliminator;
    // Only the ids of the nodes that are set are listed; the state each is set to comes from the
    // evidence.
    const ElementId setB[] = {b->id()};

    // With B set to state 1, A keeps its prior whatever C shows.
    Assignment evidence;
    evidence.set(b->id(), 1);
    evidence.set(c->id(), 0);
    const Variable justA[] = {a->variable()};
    Potential posterior;
    ASSERT_TRUE(posterior.build(justA, evidence));
    ASSERT_TRUE(eliminator.posterior(net, justA, evidence, setB, posterior));
    // Merely observing B = 1 would weigh A by 0.2 * 0.1 = 0.02 against 0.8 * 0.7 = 0.56 and give
    // about 0.034. With the arc from A cut, B says nothing about A, and C = 0 adds the same factor
    // 0.25 to both states.
    EXPECT_NEAR(posterior[0], 0.2, 1e-12);
    // C follows B's set state.
    Assignment onlyB;
    onlyB.set(b->id(), 1);
    const Variable justC[] = {c->variable()};
    ASSERT_TRUE(posterior.build(justC, onlyB));
    ASSERT_TRUE(eliminator.posterior(net, justC, onlyB, setB, posterior));
    // The first entry of C's row for B = 1.
    EXPECT_NEAR(posterior[0], 0.25, 1e-12);
    // A set state out of range fails.
    Assignment outOfRange;
    // B has states 0 and 1 only. The table can be built with the earlier evidence because its
    // shape depends on A alone.
    outOfRange.set(b->id(), 2);
    ASSERT_TRUE(posterior.build(justA, onlyB));
    EXPECT_FALSE(eliminator.posterior(net, justA, outOfRange, setB, posterior));

    // A later case without intervention sees B's own table again.
    Assignment later;
    later.set(c->id(), 0);
    Potential again;
    ASSERT_TRUE(again.build(justA, later));
    ASSERT_TRUE(eliminator.posterior(net, justA, later, again));
    const auto expected = testing::bruteForcePosterior(net, {a->id()}, {{c->id(), 0}});
    // The joint weights are 0.2 * 0.565 = 0.113 and 0.8 * 0.355 = 0.284, so about 0.285 is
    // expected. If B were still cut off, by the interventions or by the failed call, the answer
    // would be the prior 0.2.
    EXPECT_NEAR(again[0], expected.at({0}), 1e-12);
}

}  // namespace
}  // namespace quillmap
