/*
 * Checks gene clusters from their files to their nodes in the network. Most tests build clusters
 * in memory with clusterData, and install then hands them to the network, writes their two files
 * and creates one node per cluster. From there the tests look at positions, at the cases filled
 * from the profiles, and at renaming, purging and deleting. Network, case table and files hold the
 * same clusters, so many tests change one and check the others.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>

#include "clusters/cluster_files.h"
#include "clusters/cluster_nodes.h"
#include "clusters/cluster_tree_review.h"
#include "model/canvas_node.h"
#include "model/cluster_lines.h"
#include "model/data_binding.h"
#include "model/network_edits.h"
#include "model/node_states.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::readFile;
using testing::RecordingPrompter;
using testing::TempDir;

// count clusters of one gene each (gene i in cluster i) over the given profile; a NaN in the
// profile is an experiment without value.
std::unique_ptr<GeneClusterData> clusterData(std::size_t count, std::vector<double> profile,
                                             const std::string& base) {
    // Every cluster gets a copy of the same profile, so a test can tell what to expect for any of
    // them. Names follow the numbers: cluster 2 is CLUSTER2 and holds GENE_2, while experiments
    // count from 1.
    auto data = std::make_unique<GeneClusterData>();
    for (std::uint32_t i = 0; i < count; ++i) {
        data->clusters.push_back({i});
        data->clusterNames[i] = "CLUSTER" + std::to_string(i);
        data->geneNames[i] = "GENE_" + std::to_string(i);
        std::vector<double> values = profile;
        std::vector<bool> present;
        for (double& value : values) {
            // The presence bit is taken before the NaN is replaced. In the other order the 0.0
            // would count as a measured value.
            present.push_back(!std::isnan(value));
            if (std::isnan(value)) {
                value = 0.0;
            }
        }
        data->profiles.push_back(values);
        data->profilePresent.push_back(present);
    }
    for (std::uint32_t j = 0; j < profile.size(); ++j) {
        data->experimentNames[j] = "E" + std::to_string(j + 1);
    }
    data->clusterFileBase = base;
    return data;
}

// NaN is not equal to itself, so clusterData has to look for it with std::isnan.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

class ClusterNodesTest : public ::testing::Test {
  protected:
    // Gives the network the clusters and their nodes.
    void install(std::unique_ptr<GeneClusterData> data) {
        // The network takes ownership first, since the files and nodes are both made from
        // net.geneClusters. A failing assertion returns from install but not from the calling
        // test, which then runs on.
        net.geneClusters = std::move(data);
        ASSERT_TRUE(writeClusterFiles(*net.geneClusters));
        ASSERT_TRUE(createClusterNodes(net, prompter));
    }
    // The name contains a dot on purpose: suffixes must be appended to it. Replacing an extension
    // would turn genes_0.9 into genes_0.gci.
    std::string base() const { return (dir.path() / "genes_0.9").string(); }

    TempDir dir;
    RecordingPrompter prompter;
    CanvasNet net;
};

TEST_F(ClusterNodesTest, FilesByteForByte) {
    auto data = clusterData(2, {1.5, kNone, -0.25}, base());
    // Gene 3 stands before gene 1, and the file lists them in that order, so the members are not
    // sorted on writing.
    data->clusters[1] = {3, 1};
    // The first value shows the rounding to six significant digits: 0.1234567 is written as
    // 0.123457.
    data->profiles[1] = {0.1234567, 2, 0};
    data->profilePresent[1] = {true, true, false};  // the last experiment is empty
    // Three names with the numbers 0, 1 and 3: the list in the .gci file covers 0 to 2, so 2 comes
    // out empty and D does not appear.
    data->geneNames = {{0, "A"}, {1, "B"}, {3, "D"}};
    ASSERT_TRUE(writeClusterFiles(*data));
    EXPECT_EQ(readFile(base() + "_cluster.cdt"),
              "GID\tNAME\tGWEIGHT\tE1\tE2\tE3\n"
              "\tCLUSTER0\t\t1.5\t\t-0.25\n"
              "\tCLUSTER1\t\t0.123457\t2\t\n");
    // Gene names are listed by number up to their count; a number without name is empty.
    EXPECT_EQ(readFile(base() + ".gci"),
              "2\n0\n3\t1\n2\n0\tCLUSTER0\n1\tCLUSTER1\n3\n0\tA\n1\tB\n2\t\n");
    // No temporary file stays behind.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2u);
}

TEST_F(ClusterNodesTest, UnwritableFilesFailAndLeaveNothing) {
    // The target folder does not exist. Writing must report failure and must not create the
    // folder.
    auto data = clusterData(1, {1.0}, (dir.path() / "missing" / "genes").string());
    EXPECT_FALSE(writeClusterFiles(*data));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST_F(ClusterNodesTest, TwelveClustersInRowsOfFive) {
    install(clusterData(12, {0.5, -2.0}, base()));
    ASSERT_EQ(net.nodeCount(), 12u);
    // Gives the canvas position of a node; the cast relies on the nodes made for clusters being
    // CanvasNode objects.
    const auto at = [this](const std::string& name) {
        const auto* node = static_cast<const CanvasNode*>(net.findByName(name));
        return std::make_pair(node->x, node->y);
    };
    // The position follows from the cluster number i: x is 300 + 100 * (i % 5) and y is 100 + 100
    // * (i / 5). Cluster 11 is second in the third row, so it lies at 400, 300.
    EXPECT_EQ(at("CLUSTER0"), std::make_pair(300, 100));
    EXPECT_EQ(at("CLUSTER4"), std::make_pair(700, 100));
    EXPECT_EQ(at("CLUSTER5"), std::make_pair(300, 200));
    EXPECT_EQ(at("CLUSTER11"), std::make_pair(400, 300));
    const BnNode* node = net.findByName("CLUSTER3");
    EXPECT_EQ(node->dataType, DataType::kGeneCluster);
    EXPECT_EQ(statesText(*node), "down,constant,up");
    EXPECT_EQ(limitsText(*node), "-1,1");
    EXPECT_TRUE(net.isClusterNode(*node));
    // No data were loaded: one case per experiment holds the profiles.
    ASSERT_TRUE(net.caseTable);
    EXPECT_EQ(net.caseTable->caseCount(), 2u);
    // States are numbered from 1 in the order down, constant, up, and the first argument is the
    // experiment counted from 0.
    EXPECT_EQ(net.caseTable->value(0, node->id()), 2);  // 0.5: constant
    EXPECT_EQ(net.caseTable->value(1, node->id()), 1);  // -2: down
}

// A value equal to a limit belongs to the state above it. With limits -1 and 1, constant covers -1
// up to but not including 1.
TEST_F(ClusterNodesTest, LimitsAndEmptyExperimentsInTheCases) {
    install(clusterData(1, {1.0, -1.0, kNone}, base()));
    const BnNode* node = net.findByName("CLUSTER0");
    EXPECT_EQ(net.caseTable->value(0, node->id()), 3);  // exactly 1: up
    EXPECT_EQ(net.caseTable->value(1, node->id()), 2);  // exactly -1: constant
    EXPECT_EQ(net.caseTable->value(2, node->id()), kMissing);
}

TEST_F(ClusterNodesTest, ProfilesOfAnotherExperimentCountStayOutOfTheData) {
    auto gene = std::make_unique<CanvasNode>(10, 10);
    gene->name = "TP53";
    setStatesText(*gene, "down,constant,up");
    setLimitsText(*gene, "-1,1");
    // The states and limits are set before the discretizer is made from them, and the node is
    // complete before the network takes it.
    ASSERT_TRUE(createDiscretizer(*gene));
    ASSERT_TRUE(addNetworkNode(net, std::move(gene)));
    // Loading comes before the clusters, so the sample file fixes the number of cases and the two
    // experiments of the clusters cannot match it.
    ASSERT_TRUE(loadData(net, std::filesystem::path(QUILLMAP_EXAMPLES_DIR) / "tiny.txt", "txt",
                         prompter));
    install(clusterData(1, {1.0, 2.0}, base()));
    EXPECT_EQ(prompter.texts().back(),
              "The clusters have a different number of experiments comparing to the current "
              "data.\nTherefore the clusters' expression data will not be loaded into the "
              "program.\nBut the clusters will still be loaded as nodes into Baysian network.");
    const BnNode* node = net.findByName("CLUSTER0");
    // The mismatch keeps the profiles out but not the nodes: CLUSTER0 exists and has a missing
    // value in every case.
    ASSERT_NE(node, nullptr);
    for (std::size_t c = 0; c < net.caseTable->caseCount(); ++c) {
        EXPECT_EQ(net.caseTable->value(c, node->id()), kMissing);
    }
}

TEST_F(ClusterNodesTest, ClusterEntriesSurviveAPurgeAndShowInTheDump) {
    auto gene = std::make_unique<CanvasNode>(10, 10);
    gene->name = "TP53";
    setStatesText(*gene, "down,constant,up");
    setLimitsText(*gene, "-1,1");
    ASSERT_TRUE(createDiscretizer(*gene));
    ASSERT_TRUE(addNetworkNode(net, std::move(gene)));
    ASSERT_TRUE(loadData(net, std::filesystem::path(QUILLMAP_EXAMPLES_DIR) / "tiny.txt", "txt",
                         prompter));
    // Eight values, as many as the loaded data have cases, so this time the profiles enter the
    // case table.
    install(clusterData(1, {2, 2, 2, 2, -2, -2, -2, kNone}, base()));
    const ElementId cluster = net.findByName("CLUSTER0")->id();
    const ElementId tp53 = net.findByName("TP53")->id();
    EXPECT_EQ(net.caseTable->value(0, cluster), 3);

    const std::filesystem::path dump = dir.path() / "dump.txt";
    ASSERT_TRUE(dumpData(net, dump, "txt"));
    const std::string text = readFile(dump);
    // The dump shows the measured values and not the state numbers. The eighth experiment has no
    // value, so the row ends in a tab with nothing after it.
    EXPECT_NE(text.find("\nCLUSTER0\t2\t2\t2\t2\t-2\t-2\t-2\t\n"), std::string::npos) << text;

    // A purge drops the entries of ordinary genes such as TP53 and keeps those of clusters, whose
    // values come from the profiles.
    purgeData(net);
    EXPECT_TRUE(net.caseTable->hasEntry(cluster));
    EXPECT_FALSE(net.caseTable->hasEntry(tp53));
    // Case 4 is the fifth experiment with the value -2, still held as state 1, down.
    EXPECT_EQ(net.caseTable->value(4, cluster), 1);
}

TEST_F(ClusterNodesTest, RenamingClusterTwoRewritesBothFiles) {
    install(clusterData(4, {0.5}, base()));
    // One call must change the node, the stored cluster name and both files, or they would
    // disagree about the name.
    ASSERT_TRUE(renameCluster(net, ClusterKey::ClusterIndex, 2, "MYGENES"));
    EXPECT_NE(net.findByName("MYGENES"), nullptr);
    EXPECT_EQ(net.findByName("CLUSTER2"), nullptr);
    EXPECT_EQ(readFile(base() + "_cluster.cdt"),
              "GID\tNAME\tGWEIGHT\tE1\n\tCLUSTER0\t\t0.5\n\tCLUSTER1\t\t0.5\n"
              "\tMYGENES\t\t0.5\n\tCLUSTER3\t\t0.5\n");
    EXPECT_NE(readFile(base() + ".gci").find("\n4\n0\tCLUSTER0\n1\tCLUSTER1\n2\tMYGENES\n"),
              std::string::npos);

    // By node id, as the node property dialog renames.
    const ElementId id = net.findByName("CLUSTER3")->id();
    ASSERT_TRUE(renameCluster(net, ClusterKey::NodeId, id, "LAST"));
    EXPECT_EQ(net.geneClusters->clusterNames.at(3), "LAST");
    // Neither key names a cluster: no node has the id 999, and four clusters have the numbers 0 to
    // 3. Both calls return false.
    EXPECT_FALSE(renameCluster(net, ClusterKey::NodeId, 999, "NONE"));
    EXPECT_FALSE(renameCluster(net, ClusterKey::ClusterIndex, 4, "NONE"));
}

TEST_F(ClusterNodesTest, ARenameThatCannotBeSavedKeepsTheNamesAndSaysSo) {
    install(clusterData(3, {0.5}, base()));
    // The base is moved to a folder that does not exist after install has written its files, so
    // the next attempt to save fails.
    net.geneClusters->clusterFileBase = (dir.path() / "gone" / "genes").string();
    ClusterTreeReview review(net.geneClusters.get());
    // Names are turned to upper case when the edit is kept, so "first" is stored as FIRST. The
    // edits stay in the review until applyClusterReview carries them out.
    ASSERT_EQ(review.endEdit(0, "first"), ClusterTreeReview::EditResult::Kept);
    ASSERT_EQ(review.endEdit(1, "second"), ClusterTreeReview::EditResult::Kept);
    applyClusterReview(net, review, prompter);
    // One message for two edits: the first failure ends the work.
    EXPECT_EQ(prompter.texts(),
              std::vector<std::string>{
                  "Can't open files .gci/_cluster.cdt to write. Changes will not be saved"});
    // The first rename was applied before its files failed; the second was not tried.
    EXPECT_EQ(net.geneClusters->clusterNames.at(0), "FIRST");
    EXPECT_EQ(net.geneClusters->clusterNames.at(1), "CLUSTER1");
}

TEST_F(ClusterNodesTest, ViewingAndRenamingExistingClusters) {
    install(clusterData(3, {0.5}, base()));
    // A reviewer stands in for the dialog: it edits the review it is given, and its return value
    // decides whether the edits are applied.
    const ClusterReviewer rename = [](ClusterTreeReview& review) {
        review.endEdit(2, "late");
        return true;
    };
    EXPECT_TRUE(showClusterTree(net, rename, prompter));
    EXPECT_NE(net.findByName("LATE"), nullptr);
    EXPECT_NE(readFile(base() + ".gci").find("2\tLATE\n"), std::string::npos);
    // Returning false discards the edit made just before it, so no node called NEVER may turn up.
    const ClusterReviewer cancel = [](ClusterTreeReview& review) {
        review.endEdit(0, "never");
        return false;
    };
    EXPECT_FALSE(showClusterTree(net, cancel, prompter));
    EXPECT_EQ(net.findByName("NEVER"), nullptr);
}

TEST_F(ClusterNodesTest, DeletingClustersRemovesTheirNodesAndEdges) {
    // An ordinary gene is added beside the clusters to show that the deletion spares it.
    auto gene = std::make_unique<CanvasNode>(10, 10);
    gene->name = "TP53";
    setStatesText(*gene, "down,constant,up");
    setLimitsText(*gene, "-1,1");
    ASSERT_TRUE(createDiscretizer(*gene));
    ASSERT_TRUE(addNetworkNode(net, std::move(gene)));
    install(clusterData(2, {0.5, 1.5}, base()));
    // The edge joins a cluster node to the gene that stays. It has to go with CLUSTER1, or it
    // would be left with a missing end.
    auto edge = std::make_unique<CanvasEdge>();
    ASSERT_TRUE(edge->setTo(net.findByName("TP53")));
    ASSERT_TRUE(edge->setFrom(net.findByName("CLUSTER1")));
    ASSERT_TRUE(addNetworkEdge(net, std::move(edge)));

    ASSERT_TRUE(deleteGeneClusters(net));
    EXPECT_FALSE(net.hasGeneClusters());
    EXPECT_EQ(net.nodeCount(), 1u);
    EXPECT_EQ(net.edgeCount(), 0u);
    EXPECT_TRUE(std::filesystem::exists(base() + ".gci"));  // the files stay

    std::ostringstream lines;
    // Without clusters a saved network gets no cluster lines at all, not even a count of zero.
    writeClusterLines(lines, net);
    EXPECT_EQ(lines.str(), "");
}

}  // namespace
}  // namespace quillmap
