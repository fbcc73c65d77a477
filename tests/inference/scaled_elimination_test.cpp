#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "inference/scaled_elimination.h"
#include "support/random_factors.h"
#include "tables/saturated_cells.h"

namespace quillmap {
namespace {

// Random factors over five variables, some summed out: the rest is the normalised marginal of
// the product, and the scale the log of its sum, as enumeration gives them.
TEST(ScaledElimination, MatchesEnumeration) {
    const std::vector<Variable> variables = {{1, 2}, {2, 3}, {3, 2}, {4, 4}, {5, 2}};
    const std::vector<std::vector<std::size_t>> scopes = {{0, 1}, {1, 2, 3}, {3, 4}, {0, 4}, {2}};
    struct Case {
        std::vector<VariableId> sumOut;
        std::vector<Variable> keep;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5}, {}},
        {{3, 2, 4}, {{1, 2}, {5, 2}}},
        {{2}, {{1, 2}, {3, 2}, {4, 4}, {5, 2}}},
    };
    std::mt19937 rng(5);
    testing::RandomFactors random;
    ASSERT_TRUE(random.draw(variables, scopes, rng, 0.01, 3.0));
    const std::vector<const Potential*>& live = random.live;
    const Potential& joint = random.joint;
    for (const Case& c : cases) {
        ScaledElimination elimination;
        ASSERT_EQ(elimination.plan(live, variables, c.sumOut, kUnboundedCells),
                  ScaledElimination::Outcome::Built);
        Potential rest;
        Potential expected;
        ASSERT_TRUE(rest.build(c.keep));
        ASSERT_TRUE(expected.build(c.keep));
        ASSERT_TRUE(elimination.run(live, false));
        ASSERT_TRUE(elimination.multiplyRestInto(live, rest));
        ASSERT_TRUE(joint.marginaliseInto(expected));
        EXPECT_NEAR(elimination.logScale(), std::log(joint.sum()), 1e-12);
        for (std::uint64_t t = 0; t < rest.cellCount(); ++t) {
            EXPECT_NEAR(rest[t], expected[t] / joint.sum(), 1e-12);
        }
    }
    // A clique past the allocation cap stops the plan before any table is made.
    const std::vector<Variable> wide = {{1, 1u << 14}, {2, 1u << 14}};
    Potential pair;
    ScaledElimination elimination;
    const Variable small[] = {{1, 2}, {2, 2}};
    ASSERT_TRUE(pair.build(small));
    const Potential* only[] = {&pair};
    const VariableId first[] = {1};
    EXPECT_EQ(elimination.plan(only, wide, first, kUnboundedCells),
              ScaledElimination::Outcome::CliqueTooLarge);
    EXPECT_EQ(elimination.largestClique(), std::uint64_t{1} << 28);
}

}  // namespace
}  // namespace quillmap
