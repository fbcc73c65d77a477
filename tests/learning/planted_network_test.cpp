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
    EXPECT_NEAR(mean, 1.7, 0.1);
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
    const std::size_t row = *data.findRow("G7");
    static const char* const kValues[] = {"", "-2", "0", "2"};
    for (std::size_t c = 0; c < 500; ++c) {
        ASSERT_EQ(data.value(c, row), kValues[cases.byNode[6][c]]);
    }
}

}  // namespace
}  // namespace quillmap::testing
