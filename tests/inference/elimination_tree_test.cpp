#include <gtest/gtest.h>

#include <random>

#include "inference/elimination_tree.h"
#include "support/random_factors.h"
#include "tables/saturated_cells.h"

namespace quillmap {
namespace {

// A chain 1-2-...-7 with a loop (2-5) and a branch (3-8), and apart from it 9-10: every pair
// and every triple of variables against the normalised marginal of the enumerated product.
// Most pairs share no clique, and pairs across the two parts share no tree, so the posterior
// is carried along paths and across roots, and sets whose cliques lie on several branches
// join their branches in. Every set up to three is answered; four on branches that share
// cliques may be refused (the caller then eliminates).
TEST(EliminationTree, EveryPairAndTripleMatchesEnumeration) {
    const std::vector<Variable> variables = {{1, 2}, {2, 3}, {3, 2}, {4, 2},  {5, 3},
                                             {6, 2}, {7, 2}, {8, 3}, {9, 2}, {10, 3}};
    const std::vector<std::vector<std::size_t>> scopes = {
        {0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {1, 4}, {2, 7}, {0}, {8, 9}, {9}};
    std::mt19937 rng(11);
    testing::RandomFactors random;
    ASSERT_TRUE(random.draw(variables, scopes, rng, 0.05, 2.0));
    const Potential& joint = random.joint;
    EliminationTree tree;
    ASSERT_EQ(tree.build(random.live, variables, kUnboundedCells), EliminationTree::Outcome::Built);

    std::size_t foursAnswered = 0;
    const auto expectMatches = [&](const std::vector<Variable>& keep) {
        std::vector<VariableId> ids;
        for (const Variable& v : keep) {
            ids.push_back(v.id);
        }
        Potential got;
        Potential expected;
        if (!tree.marginal(ids, got)) {
            EXPECT_EQ(keep.size(), 4u);
            return;
        }
        foursAnswered += keep.size() == 4 ? 1 : 0;
        ASSERT_TRUE(expected.build(keep));
        ASSERT_TRUE(joint.marginaliseInto(expected));
        ASSERT_EQ(got.cellCount(), expected.cellCount());
        for (std::uint64_t t = 0; t < got.cellCount(); ++t) {
            EXPECT_NEAR(got[t], expected[t] / joint.sum(), 1e-12)
                    << keep.front().id << "-" << keep[keep.size() / 2].id << "-" << keep.back().id;
        }
    };
    for (std::size_t a = 0; a < variables.size(); ++a) {
        expectMatches({variables[a]});
        for (std::size_t b = a + 1; b < variables.size(); ++b) {
            expectMatches({variables[a], variables[b]});
            for (std::size_t c = b + 1; c < variables.size(); ++c) {
                expectMatches({variables[a], variables[b], variables[c]});
                for (std::size_t d = c + 1; d < variables.size(); ++d) {
                    expectMatches({variables[a], variables[b], variables[c], variables[d]});
                }
            }
        }
    }
    EXPECT_GT(foursAnswered, 150u);
    // A carried table past the budget is refused, so that the caller eliminates instead.
    const VariableId ends[] = {1, 7};
    Potential refused;
    EXPECT_FALSE(tree.marginal(ends, refused, 4));
}

}  // namespace
}  // namespace quillmap
