#include <gtest/gtest.h>

#include "learning/top_scores.h"

namespace quillmap {
namespace {

TEST(TopScores, KeepsTheBestScoresAndCountsTheOthers) {
    TopScores top(4);
    struct Step {
        std::vector<double> trace;
        double fraction;
        std::vector<double> kept;
        std::uint64_t dropped;
    };
    for (const Step& step : std::vector<Step>{
             {{1, 3, 2}, 0.5, {3, 2, 1}, 0},
             {{5, 0}, 0.5, {5, 3, 2, 1}, 1},  // over the capacity: the lowest falls out
             // Full: only scores above the last kept one enter, the others are dropped.
             {{4, 0.5, 6}, 0.5, {6, 5, 4, 3}, 4},
             // The cutoff rank (8 x 0.9) lies beyond the list: the trace is ignored.
             {{7, 8}, 0.9, {6, 5, 4, 3}, 4},
         }) {
        top.mergeTrace(step.trace, step.fraction);
        EXPECT_EQ(top.scores(), step.kept);
        EXPECT_EQ(top.dropped(), step.dropped);
    }
    EXPECT_EQ(top.total(), 8u);
}

TEST(TopScores, RanksAreFractionsOfAllScoresSeenWithinTheList) {
    TopScores top(4);
    top.mergeTrace({1, 2, 3, 4, 5, 6, 7, 8}, 0.1);  // 4 kept, 4 dropped
    struct Case {
        double fraction;
        std::size_t rank;
    };
    for (const Case& c : std::vector<Case>{{0.1, 0}, {0.25, 2}, {0.49, 3}, {0.5, 3}}) {
        EXPECT_EQ(top.rank(c.fraction), c.rank) << c.fraction;
    }
    EXPECT_EQ(top.cutoff(0.25), 6.0);
    EXPECT_EQ(top.levelRank(10), 0u);
    EXPECT_EQ(top.levelRank(30), 2u);
    EXPECT_EQ(top.levelRank(49), 3u);

    const TopScores empty;
    EXPECT_FALSE(empty.rank(0.1).has_value());
    EXPECT_FALSE(empty.levelRank(10).has_value());
    EXPECT_FALSE(empty.cutoff(0.1).has_value());
}

}  // namespace
}  // namespace quillmap
