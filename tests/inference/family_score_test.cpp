/*
 * Checks the Bayesian score of count tables against closed forms worked out by hand. A table is
 * scored block by block, one block per parent configuration; the blocks add up to the family
 * score, and the families to the network score. The prior setting decides the pseudo-count in each
 * cell and must be set on a network before its nodes can be scored.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "inference/family_counter.h"
#include "inference/family_score.h"
#include "support/random_network.h"

namespace quillmap {
namespace {

// Counts of a node without parents: a single block with one cell per state, filled in state order.
FamilyTable rootCounts(std::initializer_list<double> counts) {
    FamilyTable table;
    const Variable self{1, static_cast<std::uint32_t>(counts.size())};
    const Variable family[] = {self};
    EXPECT_TRUE(table.buildFamily(family, self));
    std::size_t i = 0;
    for (double c : counts) {
        table.set(static_cast<std::int64_t>(i++), c);
    }
    return table;
}

// Setting 0 gives one pseudo-count whatever the table size, a positive setting is shared out over
// the cells, and -1 is passed through.
TEST(FamilyScore, CellPriorPerSetting) {
    EXPECT_EQ(cellPrior(0, 18), 1.0);
    EXPECT_EQ(cellPrior(-1, 18), -1.0);
    EXPECT_EQ(cellPrior(5, 20), 0.25);
}

TEST(FamilyScore, HandComputedExamples) {
    const FamilyTable counts = rootCounts({3, 1});
    // One pseudo-count per cell: 3! * 1! * 1! / 5! = 6 / 120.
    EXPECT_NEAR(familyScore(counts, 0), std::log(6.0 / 120.0), 1e-9);
    EXPECT_NEAR(familyScore(counts, 0), -2.995732, 1e-6);
    // Setting 4 over two cells puts 2 in each, so the score is ln(G(4) G(5) G(3) / (G(8) G(2)
    // G(2))), with G the gamma function.
    EXPECT_NEAR(familyScore(counts, 4), std::log(6.0 * 24.0 * 2.0 / 5040.0), 1e-9);
    EXPECT_NEAR(familyScore(counts, 4), -2.862201, 1e-6);
    const FamilyTable zeros = rootCounts({0, 0, 0});
    EXPECT_NEAR(familyScore(zeros, 0), 0.0, 1e-9);
    EXPECT_NEAR(familyScore(zeros, 5), 0.0, 1e-9);
}

TEST(FamilyScore, ConfigScoreOnlyOnBlockStarts) {
    FamilyTable table;
    const Variable a{1, 2};
    const Variable c{2, 3};
    const Variable family[] = {a, c};
    ASSERT_TRUE(table.buildFamily(family, c));
    // Blocks are three cells long. Index 1 lies inside the first block and 6 is past the end, so
    // neither starts one.
    EXPECT_EQ(configScore(table, 1, 0), 1.0);
    EXPECT_EQ(configScore(table, 6, 0), 1.0);
    EXPECT_NE(configScore(table, 3, 0), 1.0);
    EXPECT_NEAR(configScore(table, 0, 0) + configScore(table, 3, 0), familyScore(table, 0), 1e-12);
    // A table with evidence is never scored: each of its blocks counts 1.0.
    Assignment evidence;
    evidence.set(1, 0);
    FamilyTable observed;
    ASSERT_TRUE(observed.buildFamilyWithEvidence(family, c, evidence));
    EXPECT_EQ(configScore(observed, 0, 0), 1.0);
    EXPECT_EQ(familyScore(observed, 0), 2.0);
}

TEST(FamilyScore, NodeAndNetworkScores) {
    BayesNet net;
    BnNode* a = testing::addStateNode(net, "A", 2);
    BnNode* b = testing::addStateNode(net, "B", 2);
    a->tables.expectedCounts->set(0, 3);
    a->tables.expectedCounts->set(1, 1);
    b->tables.expectedCounts->fillZeros();
    // No prior has been set yet.
    EXPECT_EQ(nodeFamilyScore(net, *a, CountsKind::Expected), kUnsetScore);
    net.setPrior(0);
    EXPECT_NEAR(nodeFamilyScore(net, *a, CountsKind::Expected), std::log(6.0 / 120.0), 1e-9);
    networkScore(net);
    // B's zero counts score ln 1 = 0, so the sum is A's score alone.
    EXPECT_NEAR(net.scoreSum, std::log(6.0 / 120.0), 1e-9);
}

// Under "divided by cpd size" the score cannot tell Markov-equivalent structures apart.
TEST(FamilyScore, EquivalentStructuresScoreAlikeUnderTheSampleSizePrior) {
    std::mt19937 rng(11);
    BayesNet forward;
    BnNode* a = testing::addStateNode(forward, "A", 3);
    BnNode* b = testing::addStateNode(forward, "B", 2);
    testing::addParent(forward, a, b);
    testing::bindRandomCases(rng, forward, 200, 0.0, 0.0);
    const auto score = [&](ElementId child, std::vector<Variable> family) {
        FamilyTable table;
        EXPECT_TRUE(table.buildFamily(family, family.back()));
        EXPECT_TRUE(countFamily(forward, child, table));
        return familyScore(table, 5);
    };
    // The priors agree across tables: A alone gets 5/3 per state, which equals the two joint cells
    // of 5/6 it is summed from.
    const double aToB =
        score(a->id(), {a->variable()}) + score(b->id(), {a->variable(), b->variable()});
    const double bToA =
        score(b->id(), {b->variable()}) + score(a->id(), {b->variable(), a->variable()});
    EXPECT_NEAR(aToB, bToA, 1e-8);
}

}  // namespace
}  // namespace quillmap
