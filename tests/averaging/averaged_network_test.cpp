/*
 * Checks how stored networks are merged into one averaged network, whose matrix cell (from, to)
 * holds the confidence in that edge. The fixture owns the stored networks and a three-node
 * reference; a test fills the list, passes a best score to build and looks at the optional result,
 * which is empty when averaging is refused. Scores act as logarithms: a network weighs exp(score -
 * best) divided by the sum of these weights, and an edge gets the sum over the networks that hold
 * it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "averaging/averaged_network.h"
#include "learned_networks.h"

namespace quillmap {
namespace {

using testing::geneNetwork;
using testing::storedNetwork;

class BuildAveragedNetwork : public ::testing::Test {
  protected:
    // The best score is passed apart from the entries, so a test can give one that does not fit
    // them.
    std::optional<AveragedNetwork> build(double best) {
        std::vector<const StoredNetwork*> list;
        for (const auto& entry : entries) {
            list.push_back(entry.get());
        }
        return buildAveragedNetwork(list, best, reference.get());
    }

    std::unique_ptr<CanvasNet> reference = geneNetwork(3, {}, 0, {});
    std::vector<std::unique_ptr<StoredNetwork>> entries;
};

TEST_F(BuildAveragedNetwork, OneStructureGivesItsEdgesFullConfidence) {
    entries.push_back(storedNetwork({{2, 1}, {1, 3}}, -50.0));
    const std::optional<AveragedNetwork> averaged = build(-50.0);
    ASSERT_TRUE(averaged);
    const ConfidenceMatrix& m = averaged->confidence();
    // Ids index the matrix directly, so ids 1 to 3 need dimension 4, and row and column 0 stay
    // zero.
    ASSERT_EQ(m.dimension(), 4u);
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t column = 0; column < 4; ++column) {
            const bool edge = (row == 2 && column == 1) || (row == 1 && column == 3);
            EXPECT_EQ(m.at(row, column), edge ? 1.0 : 0.0) << row << "," << column;
        }
    }
    // Edges are numbered in matrix order.
    ASSERT_EQ(averaged->edges().size(), 2u);
    // Row 1 comes before row 2, so 1 -> 3 is number 1 although the structure lists 2 -> 1 first.
    EXPECT_EQ(averaged->edges()[0].number, 1u);
    EXPECT_EQ(averaged->edges()[0].from, 1u);
    EXPECT_EQ(averaged->edges()[0].to, 3u);
    EXPECT_EQ(averaged->edges()[1].from, 2u);
    EXPECT_EQ(averaged->nodes().size(), 3u);
}

TEST_F(BuildAveragedNetwork, WeightsArePosteriorProbabilities) {
    // With best -20 the weights are exp(-log 3) = 1/3 and exp(0) = 1, normalised to 0.25 and 0.75.
    // Only the second network holds 2 -> 3.
    entries.push_back(storedNetwork({{1, 2}}, -20.0 - std::log(3.0)));
    entries.push_back(storedNetwork({{1, 2}, {2, 3}}, -20.0));
    const std::optional<AveragedNetwork> averaged = build(-20.0);
    ASSERT_TRUE(averaged);
    EXPECT_NEAR(averaged->confidence().at(2, 3), 0.75, 1e-12);
    EXPECT_NEAR(averaged->confidence().at(1, 2), 1.0, 1e-12);
}

TEST_F(BuildAveragedNetwork, MixedPriorsGiveThePlainFraction) {
    // Three of four networks hold 3 -> 1. Weighting by the scores 0, -10, -20 and -30 would give
    // almost 1 instead of 0.75.
    for (int i = 0; i < 4; ++i) {
        entries.push_back(storedNetwork(i < 3 ? testing::EdgeList{{3, 1}} : testing::EdgeList{},
                                        -10.0 * i, kPriorUnset));
    }
    const std::optional<AveragedNetwork> averaged = build(kUnsetScore);
    ASSERT_TRUE(averaged);
    EXPECT_DOUBLE_EQ(averaged->confidence().at(3, 1), 0.75);
}

TEST_F(BuildAveragedNetwork, SumsBeyondToleranceFailAndRoundingIsClipped) {
    // Nine equal weights of 1/9 add up to 1 + 2^-52: clipped.
    for (int i = 0; i < 9; ++i) {
        // The second edge makes each structure different; it ends at id 0, which is no reference
        // node.
        entries.push_back(storedNetwork({{1, 2}, {static_cast<ElementId>(i), 0}}, -3.0));
    }
    std::optional<AveragedNetwork> averaged = build(-3.0);
    ASSERT_TRUE(averaged);
    EXPECT_EQ(averaged->confidence().at(1, 2), 1.0);

    // A structure that lists an edge twice puts 2 into its cell.
    entries.clear();
    entries.push_back(storedNetwork({{1, 2}, {1, 2}}, -3.0));
    EXPECT_FALSE(build(-3.0));
}

TEST_F(BuildAveragedNetwork, FailsWithoutStructuresReferenceOrForABestAboveZero) {
    EXPECT_FALSE(build(-1.0));
    entries.push_back(storedNetwork({{1, 2}}, 0.5));
    EXPECT_FALSE(build(0.5));
    entries.front() = storedNetwork({{1, 2}}, 0.0);
    EXPECT_TRUE(build(0.0));
    reference.reset();
    // This score is acceptable, so only the missing reference can cause the failure.
    entries.front() = storedNetwork({{1, 2}}, -0.5);
    EXPECT_FALSE(build(-0.5));
}

TEST_F(BuildAveragedNetwork, AScoreAboveTheBestFailsInsteadOfGivingNonsense) {
    entries.push_back(storedNetwork({{1, 2}}, -1.0));
    entries.push_back(storedNetwork({{2, 3}}, -1e6));
    EXPECT_FALSE(build(-1e6));  // exp(1e6 - 1) overflows: not a weight
    // The weights are exp(1) and exp(-999998) = 0, which have a finite, positive sum.
    EXPECT_TRUE(build(-2.0));   // normalising still gives weights
}

TEST_F(BuildAveragedNetwork, EdgesOutsideTheReferenceNodesAreLeftOut) {
    // Id 0 is no node and id 7 lies beyond the matrix; the network still counts with 3 -> 2.
    entries.push_back(storedNetwork({{0, 1}, {1, 7}, {3, 2}}, -1.0));
    const std::optional<AveragedNetwork> averaged = build(-1.0);
    ASSERT_TRUE(averaged);
    EXPECT_EQ(averaged->confidence().at(0, 1), 0.0);
    ASSERT_EQ(averaged->edges().size(), 1u);
    EXPECT_EQ(averaged->edges()[0].from, 3u);
}

TEST(AveragedNodes, CopyTheNodeDefinitionAndPositionButNoEdges) {
    auto net = geneNetwork(2, {{1, 2}}, 0, {});
    // The copy keeps six significant digits, so this limit becomes -1.23457.
    net->findBnNode(1)->limits = {-1.23456789, 1.0};
    net->findBnNode(2)->setNoChildren(true);
    net->findBnNode(2)->linearParent = true;
    const AveragedNetwork::NodeTable nodes = averagedNodesOf(*net);
    ASSERT_EQ(nodes.size(), 2u);
    const CanvasNode& first = *nodes.at(1);
    EXPECT_EQ(first.name, "G1");
    EXPECT_EQ(first.x, 40);
    EXPECT_EQ(first.y, 45);
    EXPECT_EQ(first.limits, (std::vector<double>{-1.23457, 1.0}));
    EXPECT_EQ(first.states, net->findBnNode(1)->states);
    EXPECT_TRUE(first.inList().empty() && first.outList().empty());
    EXPECT_FALSE(first.hasExpertCpd());
    EXPECT_TRUE(nodes.at(2)->noChildren());
    EXPECT_TRUE(nodes.at(2)->linearParent);
}

TEST(AveragedEdges, AtLeastAThresholdStrongestFirst) {
    ConfidenceMatrix m(4);
    m.set(1, 2, 0.5);
    m.set(3, 1, 0.9);
    m.set(2, 3, 0.5);
    m.set(1, 3, 0.2);
    m.set(9, 9, 1.0);  // outside: ignored
    auto net = geneNetwork(3, {}, 0, {});
    const AveragedNetwork averaged(averagedNodesOf(*net), std::move(m));
    // A confidence equal to the threshold counts, so only 0.2 falls out.
    const std::vector<AveragedEdge> strong = averaged.edgesAtLeast(0.5);
    ASSERT_EQ(strong.size(), 3u);
    EXPECT_EQ(strong[0].from, 3u);
    EXPECT_EQ(strong[1].number, 1u);  // (1,2) comes before (2,3) in matrix order
    EXPECT_EQ(strong[2].from, 2u);
    EXPECT_EQ(averaged.edgesAtLeast(0.95).size(), 0u);
}

}  // namespace
}  // namespace quillmap
