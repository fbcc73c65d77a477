#include <gtest/gtest.h>

#include <fstream>

#include "model/network_file.h"
#include "run_quillmap.h"
#include "support/planted_network.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::runQuillmap;

// Complete data on a planted 100-gene network whose junction tree would need cliques far
// beyond the table cap: scoring, estimating and climbing need no tree at all.
TEST(PlantedNetworkCommands, CompleteDataOnAHundredGenesNeedNoJunctionTree) {
    testing::TempDir dir;
    std::mt19937 rng(2024);
    const auto planted = testing::plantedNetwork(rng, 100);
    ASSERT_EQ(planted->edgeCount(), 174u);
    testing::bindSampledCases(rng, *planted, 5000);
    dir.write("genes.txt", testing::expressionFile(*planted));

    ASSERT_EQ(runQuillmap({"new-network", "--data", "genes.txt", "-o", "empty.bn"}, dir.path())
                  .exitCode,
              0);
    const auto net = readNetworkFile(dir.path() / "empty.bn");
    ASSERT_EQ(net->nodeCount(), 100u);
    for (const BnNode* node : planted->bnNodes()) {
        for (const BnNode* parent : node->parentNodes()) {
            testing::addParent(*net, net->findBnNode(parent->id()), net->findBnNode(node->id()));
        }
    }
    {
        std::ofstream out(dir.path() / "genes.bn");
        writeNetwork(out, *net);
    }

    const auto scored = runQuillmap({"score", "--network", "genes.bn", "--data", "genes.txt"},
                                    dir.path());
    ASSERT_EQ(scored.exitCode, 0) << scored.err;
    EXPECT_EQ(scored.err, "");
    EXPECT_EQ(scored.out.rfind("score\t", 0), 0u) << scored.out;

    const auto estimated = runQuillmap(
        {"estimate", "--network", "genes.bn", "--data", "genes.txt", "-o", "estimated.bn"},
        dir.path());
    ASSERT_EQ(estimated.exitCode, 0) << estimated.err;
    EXPECT_EQ(readNetworkFile(dir.path() / "estimated.bn")->edgeCount(), 174u);

    const auto climbed = runQuillmap({"climb", "--network", "genes.bn", "--data", "genes.txt",
                                      "--seed", "1", "-o", "climbed.bn"},
                                     dir.path());
    ASSERT_EQ(climbed.exitCode, 0) << climbed.err;
    const auto result = readNetworkFile(dir.path() / "climbed.bn");
    EXPECT_GE(result->edgeCount(), 174u);
}

}  // namespace
}  // namespace quillmap
