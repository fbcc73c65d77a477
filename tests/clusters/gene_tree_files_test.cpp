/*
 * Tests the way from Cluster 3.0's files to gene clusters. readCdtText turns the table into genes
 * with values, readGtrText turns the tree file into a list of joins, cutGeneTree splits that tree
 * at a correlation into groups of genes, and computeProfiles averages the table over each group.
 * Tables of broken inputs check that both readers refuse a malformed file with a UserError naming
 * the reason.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "clusters/cdt_file.h"
#include "clusters/cluster_text.h"
#include "clusters/gene_tree_cut.h"
#include "clusters/gtr_file.h"
#include "common/user_error.h"

namespace quillmap {
namespace {

const std::filesystem::path kExamples = QUILLMAP_EXAMPLES_DIR;

// Cluster 3.0's layout: GID, a unique-id column, NAME, GWEIGHT, the experiments; the EWEIGHT
// row, and the AID row when the arrays were clustered too.
constexpr const char* kClusterLayout =
    "GID\tUNIQID\tNAME\tGWEIGHT\tE1\tE2\tE3\n"
    "AID\t\t\t\tARRY1X\tARRY0X\tARRY2X\n"
    "EWEIGHT\t\t\t\t1.000000\t1.000000\t1.000000\n"
    "GENE1X\tB\tBETA\t1.000000\t1.5\t\t-2\n"
    "GENE0X\tA\tALPHA\t1.000000\t0.5\t1\t\n"
    "GENE2X\tC\tGAMMA\t1.000000\t\t\t\n";

TEST(CdtFile, SkipsTheRowsThatAreNotGenes) {
    const GeneTable table = readCdtText(kClusterLayout, "t.cdt");
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.experimentNames, (std::vector<std::string>{"E1", "E2", "E3"}));
    // Rows keep the order of the file, so the gene in row 0 is number 1. rowOfGene is the way
    // back: gene 0 is in row 1, gene 1 in row 0.
    EXPECT_EQ(table.rows[0].number, 1u);
    EXPECT_EQ(table.rows[0].name, "BETA");
    // An empty cell is stored as 0.0, so the presence bit alone tells it from a measured zero.
    EXPECT_EQ(table.rows[0].values, (std::vector<double>{1.5, 0.0, -2.0}));
    EXPECT_EQ(table.rows[0].present, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(table.rows[2].present, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(table.rowOfGene, (std::vector<std::uint32_t>{1, 0, 2}));
}

TEST(CdtFile, ReadsTheBundledClusterOutput) {
    const std::string text =
        readClusterText(kExamples / "expression_sample.cdt", "expression_sample.cdt");
    const GeneTable table = readCdtText(text, "expression_sample.cdt");
    ASSERT_EQ(table.rows.size(), 30u);  // the EWEIGHT row is no gene
    EXPECT_EQ(table.experimentNames.size(), 26u);
    EXPECT_EQ(table.rows[0].number, 4u);
    EXPECT_EQ(table.rows[0].name, "31679_AT");
    EXPECT_DOUBLE_EQ(table.rows[0].values[0], 0.834);
    EXPECT_DOUBLE_EQ(table.rows[0].values[25], 0.403);
    const std::vector<TreeJoin> joins = readGtrText(
        readClusterText(kExamples / "expression_sample.gtr", "g"), 30, "expression_sample.gtr");
    // A binary tree over 30 genes has 29 joins.
    ASSERT_EQ(joins.size(), 29u);
    EXPECT_EQ(joins[0].left, 9);
    EXPECT_EQ(joins[0].right, 16);
    EXPECT_DOUBLE_EQ(joins[0].correlation, 0.9827994075943038);
    // Children that are genes have numbers from 0 up, and negative ones point to earlier joins: -1
    // is the first join, NODE1X.
    EXPECT_EQ(joins[1].right, -1);
}

struct BrokenCase {
    const char* what;
    const char* text;
    const char* reason;  // part of the message
};

// GoogleTest accepts letters, digits and underscores in the name of a case, so the spaces in the
// descriptions are replaced.
std::string caseName(const ::testing::TestParamInfo<BrokenCase>& param) {
    std::string name = param.param.what;
    for (char& c : name) {
        // The cast is needed because std::isalnum is undefined for a negative char.
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

class BrokenCdt : public ::testing::TestWithParam<BrokenCase> {};

// FAIL records the failure and returns without throwing, so the handler below does not catch it.
// Another kind of exception would also fail the test.
TEST_P(BrokenCdt, IsRefusedWithItsReason) {
    try {
        readCdtText(GetParam().text, "x.cdt");
        FAIL() << "accepted";
    } catch (const UserError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().reason), std::string::npos)
            << error.what();
    }
}

// Each text differs from a valid table in one way. In "ragged" the header has five cells and the
// row four; in "beyond rows" two genes may have the numbers 0 and 1, so GENE2X is too high; 1e999
// is a number but too large for a double.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenCdt,
    ::testing::Values(
        BrokenCase{"no GWEIGHT", "GID\tUNIQID\tNAME\tE1\nGENE0X\tA\tA\t1\n", "no GWEIGHT column"},
        BrokenCase{"ragged", "GID\tNAME\tGWEIGHT\tE1\tE2\nGENE0X\tA\t1\t1\n", "line 2: has 4 cells"},
        BrokenCase{"beyond rows", "GID\tNAME\tGWEIGHT\tE1\nGENE0X\tA\t1\t1\nGENE2X\tB\t1\t1\n",
                   "gene number 2 is beyond the 2 gene rows"},
        BrokenCase{"twice", "GID\tNAME\tGWEIGHT\tE1\nGENE0X\tA\t1\t1\nGENE0X\tB\t1\t1\n",
                   "gene number 0 is used twice"},
        BrokenCase{"not a number", "GID\tNAME\tGWEIGHT\tE1\nGENE0X\tA\t1\tup\n",
                   "the value up is not a number"},
        BrokenCase{"infinite", "GID\tNAME\tGWEIGHT\tE1\nGENE0X\tA\t1\t1e999\n", "out of range"},
        BrokenCase{"huge number", "GID\tNAME\tGWEIGHT\tE1\nGENE99999999999X\tA\t1\t1\n",
                   "out of range"},
        BrokenCase{"empty", "", "is empty"}),
    caseName);

TEST(CdtFile, BinaryByteInsideTheTextIsSeen) {
    std::string text("GID\tNAME\tGWEIGHT\tE1\nGENE0X\tA\t1\t1\n");
    // Overwrites the last value, just before the final line break. The string keeps its full
    // length, so the zero byte reaches the reader instead of ending the text there.
    text[text.size() - 2] = '\0';
    EXPECT_THROW(readCdtText(text, "x.cdt"), UserError);
}

class BrokenGtr : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenGtr, IsRefusedWithItsReason) {
    try {
        // The texts are read as trees over four genes, so a complete one has three joins.
        readGtrText(GetParam().text, 4, "x.gtr");
        FAIL() << "accepted";
    } catch (const UserError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().reason), std::string::npos)
            << error.what();
    }
}

// Several texts have a single line and are thus too short as well, but the expected reason is the
// fault in that line. The reader therefore has to report a bad line ahead of a wrong number of
// joins.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenGtr,
    ::testing::Values(
        BrokenCase{"too few lines", "NODE1X\tGENE0X\tGENE1X\t0.9\n", "has 1 joins, 4 genes need 3"},
        BrokenCase{"later node",
                   "NODE1X\tGENE0X\tNODE2X\t0.9\nNODE2X\tGENE1X\tGENE2X\t0.8\n"
                   "NODE3X\tNODE1X\tGENE3X\t0.1\n",
                   "line 1: NODE2X is not defined before it"},
        BrokenCase{"itself", "NODE1X\tNODE1X\tGENE1X\t0.9\n", "NODE1X is not defined before it"},
        BrokenCase{"node twice",
                   "NODE1X\tGENE0X\tGENE1X\t0.9\nNODE2X\tNODE1X\tGENE2X\t0.8\n"
                   "NODE3X\tNODE1X\tGENE3X\t0.1\n",
                   "line 3: NODE1X is used twice"},
        BrokenCase{"gene twice", "NODE1X\tGENE0X\tGENE0X\t0.9\n", "GENE0X is used twice"},
        BrokenCase{"gene beyond", "NODE1X\tGENE0X\tGENE4X\t0.9\n", "beyond the 4 genes read"},
        BrokenCase{"wrong order", "NODE2X\tGENE0X\tGENE1X\t0.9\n", "should define NODE1X"},
        BrokenCase{"short line", "NODE1X\tGENE0X\tGENE1X\n", "needs a node, two children"},
        BrokenCase{"bad correlation", "NODE1X\tGENE0X\tGENE1X\thigh\n", "is not a number"},
        BrokenCase{"nan", "NODE1X\tGENE0X\tGENE1X\tnan\n", "out of range"},
        BrokenCase{"no identifier", "NODE1X\tGENE0X\t17\t0.9\n", "neither a gene nor a tree node"},
        BrokenCase{"binary", "NODE1X\tGENE0X\tGENE1X\t0.9\x02\n", "not a text file"}),
    caseName);

// NODE3X joins NODE1X (0.95) and NODE2X (0.92) at 0.8.
constexpr const char* kThreeJoins =
    "NODE1X\tGENE0X\tGENE1X\t0.95\n"
    "NODE2X\tGENE2X\tGENE3X\t0.92\n"
    "NODE3X\tNODE1X\tNODE2X\t0.8\n";

TEST(GeneTreeCut, WalksFromTheLastJoinUpward) {
    const std::vector<TreeJoin> joins = readGtrText(kThreeJoins, 4, "t.gtr");
    using Clusters = std::vector<std::vector<std::uint32_t>>;
    // The root at 0.8 misses the threshold, so the walk goes on to its children. Both reach 0.9
    // and become clusters, with NODE2X, the later join, coming first.
    EXPECT_EQ(cutGeneTree(joins, 0.9), (Clusters{{2, 3}, {0, 1}}));
    EXPECT_EQ(cutGeneTree(joins, 0.7), (Clusters{{0, 1, 2, 3}}));
    EXPECT_EQ(cutGeneTree(joins, 0.8), (Clusters{{0, 1, 2, 3}}));  // the root reaches it
    // No join reaches 0.96, and a gene on its own does not form a cluster, so the result is empty.
    EXPECT_EQ(cutGeneTree(joins, 0.96), Clusters{});
    EXPECT_EQ(cutGeneTree(joins, 0.93), (Clusters{{0, 1}}));  // gene 2 and 3 in none
}

TEST(GeneTreeCut, DeepTreesNeedNoRecursion) {
    // A caterpillar of 200000 genes: each join adds one gene to the one before.
    std::vector<TreeJoin> joins;
    // The first join has two genes, 0 and 1, because there is no earlier join to build on.
    joins.push_back({0, 1, 0.99});
    for (std::int64_t k = 2; k < 200000; ++k) {
        // Join number k takes the join before it as its left child and gene k as its right one;
        // for k = 2 that is -1 and 2.
        joins.push_back({-(k - 1), k, 0.99});
    }
    // The tree is almost as deep as it has genes, so a function calling itself once per level
    // would risk running out of stack.
    const auto clusters = cutGeneTree(joins, 0.9);
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0].size(), 200000u);
    // The members come out in ascending order, from gene 0 to the last.
    EXPECT_EQ(clusters[0].front(), 0u);
    EXPECT_EQ(clusters[0].back(), 199999u);
}

TEST(GeneTreeCut, ProfilesAverageThePresentValues) {
    const GeneTable table = readCdtText(kClusterLayout, "t.cdt");
    std::vector<std::vector<double>> profiles;
    std::vector<std::vector<bool>> present;
    computeProfiles(table, {{0, 1, 2}, {2}}, profiles, present);
    // In E1 the genes 1 and 0 have 1.5 and 0.5, which average to 1.0. E2 has a value for gene 0
    // alone and E3 for gene 1 alone, so these stand as they are: an absent value does not count in
    // the divisor.
    EXPECT_EQ(profiles[0], (std::vector<double>{1.0, 1.0, -2.0}));
    EXPECT_EQ(present[0], (std::vector<bool>{true, true, true}));
    // A gene without values gives nothing: an empty experiment has 0.0 and no presence bit.
    EXPECT_EQ(profiles[1], (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_EQ(present[1], (std::vector<bool>{false, false, false}));
}

}  // namespace
}  // namespace quillmap
