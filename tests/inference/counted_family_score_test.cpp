/*
 * Scores one set of randomly drawn counts through the different ways CountedFamilyScore accepts
 * them and compares each result with familyScore on a full table. Each sparse form is opened by
 * its begin call, then fed cell by cell, then scored, in that order. The same table also serves
 * for the fractional counts, which are added to it and to the score side by side.
 */
#include <gtest/gtest.h>

#include <random>

#include "inference/counted_family_score.h"
#include "inference/family_score.h"

namespace quillmap {
namespace {

// Every form of counting scores the same counts as familyScore: the dense forms with its very
// bits, the forms kept by the cells reached in another order of summing.
TEST(CountedFamilyScore, EveryFormGivesFamilyScoreBits) {
    struct Shape {
        std::uint32_t parentStates;
        std::uint32_t childStates;
        std::size_t cases;
        PriorSetting prior;
    };
    // The third shape has 256 cells for 30 cases, so most cells stay empty; the last has 18 cells
    // for 200 cases, so cells are hit many times.
    const Shape shapes[] = {{1, 2, 5, 0}, {6, 3, 40, 10}, {64, 4, 30, 1}, {9, 2, 200, 0}};
    std::mt19937 rng(11);
    // Shared by all shapes, so counts left over from an earlier family would show up in a later
    // score.
    CountedFamilyScore score;
    for (const Shape& shape : shapes) {
        const Variable parent{1, shape.parentStates};
        const Variable child{2, shape.childStates};
        const Variable family[] = {parent, child};
        FamilyTable table;
        ASSERT_TRUE(table.buildFamily(family, child));
        table.fillZeros();
        const std::uint64_t cells = table.cellCount();
        std::vector<std::uint64_t> caseCells;
        std::vector<std::uint32_t> tally(cells, 0);
        std::uniform_int_distribution<std::uint64_t> anyCell(0, cells - 1);
        for (std::size_t i = 0; i < shape.cases; ++i) {
            caseCells.push_back(anyCell(rng));
            ++tally[caseCells.back()];
        }
        for (std::uint64_t c = 0; c < cells; ++c) {
            table.set(static_cast<std::int64_t>(c), tally[c]);
        }
        const double expected = familyScore(table, shape.prior);
        EXPECT_EQ(score.ofTally(tally, shape.childStates, shape.prior, shape.cases), expected);
        EXPECT_EQ(score.ofCounts(table.values(), shape.childStates, shape.prior, shape.cases),
                  expected);
        score.beginSparseTally(cells, shape.childStates);
        for (std::uint64_t cell : caseCells) {
            score.sparseTally(cell);
        }
        EXPECT_NEAR(score.sparseTallyScore(cells, shape.prior, shape.cases), expected, 1e-9);

        // Fractions: a posterior spread over one block, added after the whole counts.
        score.beginCounts(cells, shape.childStates);
        for (std::uint64_t cell : caseCells) {
            score.tally(cell);
        }
        // Rounds the cell of the first case down to the start of its block of child states: with 3
        // child states, cell 7 gives 6, and the block is cells 6 to 8.
        const std::uint64_t block = (caseCells.front() / shape.childStates) * shape.childStates;
        // The shares add up to one, which makes one further case; the score below is therefore
        // told cases + 1.
        for (std::uint32_t k = 0; k < shape.childStates; ++k) {
            const double share = 1.0 / shape.childStates;
            score.add(block + k, share);
            table.set(static_cast<std::int64_t>(block + k), table[block + k] + share);
        }
        EXPECT_NEAR(score.sparseCountsScore(cells, shape.prior, shape.cases + 1),
                    familyScore(table, shape.prior), 1e-9);
    }
}

}  // namespace
}  // namespace quillmap
