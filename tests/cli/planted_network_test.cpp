/*
 * Plants a known network, samples data from it and runs score, estimate, climb and learn on both.
 * The test builds the network file in two steps: new-network makes the nodes from the data, then
 * the planted edges are added in memory and the result is written as genes.bn. The four commands
 * read that file, and the number of planted edges is the yardstick for their results.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "model/network_file.h"
#include "run_quillmap.h"
#include "support/planted_network.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::runQuillmap;

// Complete data on a planted 100-gene network whose moral graph would need cliques far beyond
// the table cap: scoring, estimating, climbing and learning never eliminate over it.
TEST(PlantedNetworkCommands, CompleteDataOnAHundredGenesNeedNoCliqueTree) {
    testing::TempDir dir;
    // Fixed seeds for the network and the sample keep the input the same from run to run.
    const auto truth = testing::PlantedNetwork::draw(100, 2024);
    const std::size_t plantedEdges = truth.edgeCount();
    // Guards the premise of the test: a sparse draw would not put the commands under the intended
    // load.
    ASSERT_GT(plantedEdges, 150u);
    dir.write("genes.txt", testing::dataFileText(truth, truth.sample(5000, 2025)));

    ASSERT_EQ(runQuillmap({"new-network", "--data", "genes.txt", "-o", "empty.bn"}, dir.path())
                  .exitCode,
              0);
    const auto net = readNetworkFile(dir.path() / "empty.bn");
    ASSERT_EQ(net->nodeCount(), 100u);
    for (std::size_t i = 0; i < truth.size(); ++i) {
        // parents holds indexes into the planted network, while the nodes read from the file are
        // found by name, so both ends go through nodeName.
        for (std::uint32_t p : truth.parents[i]) {
            testing::addParent(*net, net->findByName(testing::PlantedNetwork::nodeName(p)),
                               net->findByName(testing::PlantedNetwork::nodeName(i)));
        }
    }
    {
        // The inner block destroys the stream, which flushes and closes the file before the child
        // process reads it.
        std::ofstream out(dir.path() / "genes.bn");
        writeNetwork(out, *net);
    }

    const auto scored = runQuillmap({"score", "--network", "genes.bn", "--data", "genes.txt"},
                                    dir.path());
    ASSERT_EQ(scored.exitCode, 0) << scored.err;
    // Success alone is not enough here; a warning on standard error would fail the test too.
    EXPECT_EQ(scored.err, "");
    EXPECT_EQ(scored.out.rfind("score\t", 0), 0u) << scored.out;

    const auto estimated = runQuillmap(
        {"estimate", "--network", "genes.bn", "--data", "genes.txt", "-o", "estimated.bn"},
        dir.path());
    ASSERT_EQ(estimated.exitCode, 0) << estimated.err;
    // Estimating fills in tables and must leave the structure as it was.
    EXPECT_EQ(readNetworkFile(dir.path() / "estimated.bn")->edgeCount(), plantedEdges);

    const auto climbed = runQuillmap({"climb", "--network", "genes.bn", "--data", "genes.txt",
                                      "--seed", "1", "-o", "climbed.bn"},
                                     dir.path());
    ASSERT_EQ(climbed.exitCode, 0) << climbed.err;
    const auto result = readNetworkFile(dir.path() / "climbed.bn");
    // The climb is given the planted edges to begin with and is expected to end with at least as
    // many.
    EXPECT_GE(result->edgeCount(), plantedEdges);

    const auto learned =
        runQuillmap({"learn", "--network", "genes.bn", "--data", "genes.txt", "--out", "out",
                     "--jobs-per-prior", "1", "--time-limit", "2s", "--seed", "1", "--threads", "1"},
                    dir.path());
    // These are expectations and not assertions, so a failing exit code still lets the message
    // check below run and report.
    EXPECT_EQ(learned.exitCode, 0) << learned.err;
    EXPECT_EQ(learned.err.find("could not start"), std::string::npos) << learned.err;
}

}  // namespace
}  // namespace quillmap
