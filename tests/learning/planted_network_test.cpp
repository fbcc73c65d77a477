/*
 * Checks the generator of known networks that other tests learn from: the shape of the drawn
 * graph, the sizes of its tables, the sampled cases and the data file written from them. Each test
 * draws with a fixed seed, so the statistical tolerances are met or missed the same way on every
 * run. State codes start at 1 and 0 marks a missing value, while table and value indexes start at
 * 0, which is why the checks shift by one.
 */
#include "support/planted_network.h"

#include <gtest/gtest.h>

#include <sstream>
#include "data/data_set.h"

#include "support/silent_prompter.h"
#include "support/temp_dir.h"

namespace quillmap::testing {
namespace {

TEST(PlantedNetwork, HasTheRealisticDensityAndAcyclicParents) {
    const PlantedNetwork truth = PlantedNetwork::draw(2000, 5);
    ASSERT_EQ(truth.size(), 2000u);
    for (std::size_t i = 0; i < truth.size(); ++i) {
        EXPECT_LE(truth.parents[i].size(), 3u);
        for (std::uint32_t p : truth.parents[i]) {
            EXPECT_LT(p, i);  // topological order, so no cycle
        }
    }
    const double mean = static_cast<double>(truth.edgeCount()) / 2000.0;
    // For 2000 nodes this allows about 3200 to 3600 edges.
    EXPECT_NEAR(mean, 1.7, 0.1);
}

TEST(PlantedNetwork, MixedStatesSizeEveryTableAndValueByTheNodesOwnCount) {
    const PlantedNetwork truth = PlantedNetwork::drawMixedStates(300, 7, 2, 4);
    std::vector<std::size_t> seen(5, 0);
    for (std::size_t i = 0; i < truth.size(); ++i) {
        const std::uint32_t k = truth.states[i];
        ASSERT_GE(k, 2u);
        ASSERT_LE(k, 4u);
        ++seen[k];
        // One row per combination of parent states, and a single row without parents. Parents with
        // 2 and 4 states give 8 rows, so a node with 3 states needs 24 entries.
        std::size_t rows = 1;
        for (std::uint32_t p : truth.parents[i]) {
            rows *= truth.states[p];
        }
        ASSERT_EQ(truth.cpds[i].size(), rows * k) << i;
        // Each value lies between the limits that bound its state.
        const std::vector<double> limits = truth.stateLimits(i);
        ASSERT_EQ(limits.size(), k - 1);
        for (std::uint32_t s = 0; s < k; ++s) {
            const double value = truth.stateValue(i, s);
            // The lowest state has no lower limit and the highest no upper one. Testing s first
            // also keeps s - 1 from wrapping around at 0.
            EXPECT_TRUE(s == 0 || value > limits[s - 1]) << i << " " << s;
            EXPECT_TRUE(s + 1 == k || value < limits[s]) << i << " " << s;
        }
    }
    EXPECT_GT(seen[2], 50u);
    EXPECT_GT(seen[3], 50u);
    EXPECT_GT(seen[4], 50u);
    const PlantedCases cases = truth.sample(200, 8);
    for (std::size_t i = 0; i < truth.size(); ++i) {
        for (StateCode code : cases.byNode[i]) {
            // No missing share is passed to sample, so a 0 would be an error here.
            ASSERT_GE(code, 1);
            ASSERT_LE(static_cast<std::uint32_t>(code), truth.states[i]);
        }
    }
}

TEST(PlantedNetwork, SampledFrequenciesFollowTheCpd) {
    const PlantedNetwork truth = PlantedNetwork::draw(4, 11);
    const PlantedCases cases = truth.sample(40000, 3);
    // Node 0 has no parents: its state frequencies estimate its single CPD row.
    std::vector<double> frequency(PlantedNetwork::kStates, 0.0);
    for (StateCode code : cases.byNode[0]) {
        ASSERT_GE(code, 1);
        frequency[static_cast<std::size_t>(code - 1)] += 1.0 / 40000.0;
    }
    for (std::uint32_t s = 0; s < PlantedNetwork::kStates; ++s) {
        // With 40000 cases the standard error of a frequency is at most 0.0025, so the tolerance
        // is at least four of them.
        EXPECT_NEAR(frequency[s], truth.cpds[0][s], 0.01);
    }
}

TEST(PlantedNetwork, MissingFractionAndDataFileRoundTrip) {
    const PlantedNetwork truth = PlantedNetwork::draw(30, 2);
    const PlantedCases cases = truth.sample(500, 9, 0.2);
    std::size_t missing = 0;
    for (const auto& column : cases.byNode) {
        missing += static_cast<std::size_t>(std::count(column.begin(), column.end(), 0));
    }
    // Of 15000 cells, between 2700 and 3300 may be missing.
    EXPECT_NEAR(static_cast<double>(missing) / (30.0 * 500.0), 0.2, 0.02);

    TempDir dir;
    const auto path = dir.path() / "planted.txt";
    writeDataFile(truth, cases, path);
    std::istringstream in(readFile(path));
    SilentPrompter prompter;
    DataSet data;
    ASSERT_TRUE(data.readTable(in, prompter));
    ASSERT_EQ(data.columnCount(), 500u);
    ASSERT_EQ(data.rowCount(), 30u);
    // Row names count from 1, so G7 is the node at index 6. Rows are nodes and columns are cases.
    const std::size_t row = *data.findRow("G7");
    // Indexed by state code: a missing value is written as an empty cell, and codes 1 to 3 as -2,
    // 0 and 2.
    static const char* const kValues[] = {"", "-2", "0", "2"};
    for (std::size_t c = 0; c < 500; ++c) {
        ASSERT_EQ(data.value(c, row), kValues[cases.byNode[6][c]]);
    }
}

}  // namespace
}  // namespace quillmap::testing
