/*
 * Runs the clustering commands in sequence, each reading files that an earlier one wrote into the
 * same temporary directory. One chain clusters genes, cuts the tree at a cutoff and adds the
 * clusters to a network and its data. The other averages saved networks, turns them into a table
 * of edges and loads a clustering of that table. The steps have to run in this order, so a set-up
 * step that fails ends its test at once.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "averaging/learned_networks.h"
#include "run_quillmap.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::examplesDir;
using testing::readFile;
using testing::runQuillmap;
namespace fs = std::filesystem;

// googletest builds a new fixture object for every TEST_F, so each test gets its own directory and
// sees no files from another.
class ClusterCommands : public ::testing::Test {
  protected:
    // Hands back the result unchecked, because some callers expect a failure.
    testing::CommandResult run(const std::vector<std::string>& arguments) {
        return runQuillmap(arguments, dir.path());
    }
    std::string data() const { return (examplesDir() / "expression_sample.txt").string(); }

    testing::TempDir dir;
};

TEST_F(ClusterCommands, ClusterGenesWritesClusterLayout) {
    // The -o value is a stem: "genes" gives genes.cdt and genes.gtr.
    const auto result = run({"cluster-genes", data(), "-o", "genes"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(dir.path() / "genes.cdt"),
              readFile(examplesDir() / "expression_sample.cdt"));
    // rfind with position 0 can match only at the start, so this is a starts-with test. The digits
    // after the given prefix are left open.
    EXPECT_EQ(readFile(dir.path() / "genes.gtr").rfind("NODE1X\tGENE9X\tGENE16X\t0.98279940759", 0),
              0u);
    const auto centroid =
        run({"cluster-genes", data(), "-o", "c", "--linkage", "centroid", "--distance", "euclidean"});
    EXPECT_EQ(centroid.exitCode, 0) << centroid.err;
    EXPECT_NE(run({"cluster-genes", data(), "-o", "x", "--linkage", "ward"}).exitCode, 0);
}

TEST_F(ClusterCommands, GeneClustersAddNodesThatLearningCanUse) {
    ASSERT_EQ(run({"cluster-genes", data(), "-o", "genes"}).exitCode, 0);
    ASSERT_EQ(run({"new-network", "--data", data(), "-o", "net.bn"}).exitCode, 0);
    // Takes the .cdt of the first step and the network of the second, and writes a new network and
    // new data, so the inputs stay as they were.
    const auto result = run({"gene-clusters", "--network", "net.bn", "--cdt", "genes.cdt",
                             "--cutoff", "0.70", "--data", data(), "-o", "with.bn", "--data-out",
                             "with.txt"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The tab after the 5 keeps a count such as 50 from matching.
    EXPECT_NE(result.out.find("clusters\t5\t"), std::string::npos) << result.out;
    // The cutoff text as typed names the files.
    EXPECT_TRUE(fs::exists(dir.path() / "genes_0.70.gci"));
    EXPECT_TRUE(fs::exists(dir.path() / "genes_0.70_cluster.cdt"));
    const std::string with = readFile(dir.path() / "with.txt");
    // The newline in front ties the name to the start of a row below the header.
    EXPECT_NE(with.find("\nCLUSTER4\t"), std::string::npos);
    // Scores the two new files together, which shows that they fit: the nodes added to the network
    // have their rows in the data.
    const auto scored = run({"score", "--network", "with.bn", "--data", "with.txt"});
    EXPECT_EQ(scored.exitCode, 0) << scored.err;
}

TEST_F(ClusterCommands, BadCutoffsAndBrokenTreesWriteNothing) {
    ASSERT_EQ(run({"cluster-genes", data(), "-o", "genes"}).exitCode, 0);
    ASSERT_EQ(run({"new-network", "--data", data(), "-o", "net.bn"}).exitCode, 0);
    // The ends of the range are themselves refused, so a cutoff must lie strictly between 0 and 1.
    for (const char* cutoff : {"0", "1"}) {
        const auto result = run({"gene-clusters", "--network", "net.bn", "--cdt", "genes.cdt",
                                 "--cutoff", cutoff, "-o", "with.bn"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("The cutoff needs to be a number of value between 0 and 1"),
                  std::string::npos);
    }
    // Replaces the tree that belongs to genes.cdt. Each join merges two groups into one, so 30
    // genes need 30 - 1 = 29 joins and this file has 1.
    dir.write("genes.gtr", "NODE1X\tGENE0X\tGENE1X\t0.9\n");
    // 0.5 is a valid cutoff, so only the tree can be the cause. The command is given the .cdt
    // alone and finds the .gtr by its name.
    const auto broken = run({"gene-clusters", "--network", "net.bn", "--cdt", "genes.cdt",
                             "--cutoff", "0.5", "-o", "with.bn"});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.err.find("genes.gtr has 1 joins, 30 genes need 29"), std::string::npos)
        << broken.err;
    // All three refused runs named with.bn as output, so this one check covers them all.
    EXPECT_FALSE(fs::exists(dir.path() / "with.bn"));
    EXPECT_FALSE(fs::exists(dir.path() / "genes_0.5.gci"));
}

TEST_F(ClusterCommands, StructureTableAndLoadingItsClusters) {
    fs::create_directories(dir.path() / "run");
    // The first network has the edge G1->G2 and score -10, the second G2->G3 and score -11. They
    // share no edge, so each row of the table below holds a single 1.
    auto a = testing::geneNetwork(3, {{1, 2}}, 0, {{0, -10.0}});
    auto b = testing::geneNetwork(3, {{2, 3}}, 0, {{0, -11.0}});
    ASSERT_TRUE(testing::writeNetworkFile(dir.path() / "run", "a", *a));
    ASSERT_TRUE(testing::writeNetworkFile(dir.path() / "run", "b", *b));
    ASSERT_EQ(run({"average", "run", "-o", "avg.matrix"}).exitCode, 0);
    const auto table = run({"structure-table", "avg.matrix", "-o", "cluster.txt"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    // Three genes give 3 * 2 = 6 directed pairs, one column each. The lower score comes first, so
    // ~best1 is network b and ~best2 is network a. The NAME column joins name and score with a
    // space, and the cluster files below repeat that text.
    EXPECT_EQ(readFile(dir.path() / "cluster.txt"),
              "GID\tNAME\tG1->G2\tG1->G3\tG2->G1\tG2->G3\tG3->G1\tG3->G2\n"
              "~best1\t~best1 -11\t0\t0\t0\t1\t0\t0\n"
              "~best2\t~best2 -10\t1\t0\t0\t0\t0\t0\n");
    // Puts both networks in one cluster. The entries are numbered 0 and 1 in the order of the
    // table rows.
    dir.write("c.gci", "1\n0\t1\n1\n0\tCLUSTER0\n2\n0\t~best1 -11\n1\t~best2 -10\n");
    const auto load = run({"load-structure-clusters", "avg.matrix", "c.gci"});
    ASSERT_EQ(load.exitCode, 0) << load.err;
    EXPECT_EQ(readFile(dir.path() / "cluster0" / "~sorted.txt"), "-11\t~best1\n-10\t~best2\n");
    EXPECT_NE(readFile(dir.path() / "summary.txt").find("cluster0:\t100\t"), std::string::npos);
    // Differs from c.gci only in the last entry, which repeats number 0 where 1 belongs.
    dir.write("bad.gci", "1\n0\t1\n1\n0\tCLUSTER0\n2\n0\t~best1 -11\n0\t~best2 -10\n");
    const auto bad = run({"load-structure-clusters", "avg.matrix", "bad.gci"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("4. the cluster information file does not match"), std::string::npos);
}

}  // namespace
}  // namespace quillmap
