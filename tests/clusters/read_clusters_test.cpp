/*
 * Checks how clusters cut from a gene tree reach a network. loadGeneClusters reads the .cdt and
 * .gtr pair and cuts the tree at the cutoff, a reviewer callback may rename or turn down the
 * result, and only then does readClusters change the CanvasNet and write the .gci and _cluster.cdt
 * files beside the input. identifyClusters wraps this with a file chooser and messages, both
 * played by the RecordingPrompter. The fixture gives each test a fresh net and a four-gene tree in
 * a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cluster_test_files.h"
#include "clusters/identify_clusters.h"
#include "clusters/read_clusters.h"
#include "common/user_error.h"
#include "model/bayes_net.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::kFourGenesCdt;
using testing::kFourGenesGtr;
using testing::RecordingPrompter;
using testing::TempDir;
using testing::writeTreeFiles;

// The reviewer's result decides what happens to the net: true applies the clusters and writes the
// files, false leaves everything as it was.
const ClusterReviewer kConfirm = [](ClusterTreeReview&) { return true; };
const ClusterReviewer kCancel = [](ClusterTreeReview&) { return false; };

struct CutoffCase {
    const char* text;
    bool accepted;
};

class CutoffText : public ::testing::TestWithParam<CutoffCase> {};

TEST_P(CutoffText, MustLieStrictlyBetweenZeroAndOne) {
    RecordingPrompter prompter;
    const std::optional<double> cutoff = checkCutoff(GetParam().text, prompter);
    EXPECT_EQ(cutoff.has_value(), GetParam().accepted);
    if (GetParam().accepted) {
        EXPECT_TRUE(prompter.messages.empty());
    } else {
        EXPECT_EQ(prompter.texts(),
                  std::vector<std::string>{
                      "The cutoff needs to be a number of value between 0 and 1"});
    }
}

// Both limits are refused. A number at the start is enough: 0.85x passes although a letter
// follows, while abc has none.
INSTANTIATE_TEST_SUITE_P(Cases, CutoffText,
                         ::testing::Values(CutoffCase{"0", false}, CutoffCase{"1", false},
                                           CutoffCase{"0.999", true}, CutoffCase{"0.9", true},
                                           CutoffCase{"-0.5", false}, CutoffCase{"abc", false},
                                           CutoffCase{"0.85x", true}));

class ReadClustersTest : public ::testing::Test {
  protected:
    // Has to stand before cdt, whose initializer writes the two files into this folder; members
    // are set up in the order they are declared.
    TempDir dir;
    std::filesystem::path cdt = writeTreeFiles(dir, "genes", kFourGenesCdt, kFourGenesGtr);
    RecordingPrompter prompter;
    CanvasNet net;
};

TEST_F(ReadClustersTest, LoadsNamesProfilesAndTheFileBase) {
    const auto data = loadGeneClusters(cdt, "cdt", "0.85", 0.85);
    ASSERT_TRUE(data);
    using Clusters = std::vector<std::vector<std::uint32_t>>;
    // The position of a cluster gives its default name, so genes 2 and 3 are CLUSTER0 and the
    // order matters here.
    EXPECT_EQ(data->clusters, (Clusters{{2, 3}, {0, 1}}));
    EXPECT_EQ(data->clusterNames.at(0), "CLUSTER0");
    EXPECT_EQ(data->clusterNames.at(1), "CLUSTER1");
    EXPECT_EQ(data->experimentNames.at(1), "E2");
    EXPECT_EQ(data->geneNames.at(3), "GD");
    // A missing value is kept as 0.0 with its flag false, so the flag alone tells it from a
    // measured 0.
    EXPECT_EQ(data->profiles[0], (std::vector<double>{0.5, 0.0}));
    EXPECT_EQ(data->profilePresent[0], (std::vector<bool>{true, false}));
    EXPECT_EQ(data->profiles[1], (std::vector<double>{1.5, -1.5}));
    // The base is the path without .cdt plus an underscore and the cutoff; the .gci and
    // _cluster.cdt names checked in later tests are built the same way.
    EXPECT_EQ(data->clusterFileBase, (dir.path() / "genes").string() + "_0.85");
}

TEST_F(ReadClustersTest, NothingChangesUntilTheReviewIsConfirmed) {
    std::size_t shown = 0;
    const ClusterReviewer cancel = [&shown](ClusterTreeReview& review) {
        shown = review.items().size();
        return false;
    };
    // Cancelling is not a failure, so the call still returns true; only the state of the net and
    // the folder shows that nothing was applied.
    EXPECT_TRUE(readClusters(net, cdt, "cdt", "0.9", 0.9, cancel, prompter));
    EXPECT_EQ(shown, 2u);
    EXPECT_FALSE(net.hasGeneClusters());
    EXPECT_EQ(net.nodeCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "genes_0.9.gci"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "genes_0.9_cluster.cdt"));
}

TEST_F(ReadClustersTest, ConfirmedNamesAreAppliedInUpperCase) {
    const ClusterReviewer rename = [](ClusterTreeReview& review) {
        EXPECT_FALSE(ClusterTreeReview::canEdit(true));
        EXPECT_EQ(review.endEdit(1, "cyclins"), ClusterTreeReview::EditResult::Kept);
        EXPECT_EQ(review.items()[1].text, "cyclins");  // shown as typed until confirmed
        return true;
    };
    ASSERT_TRUE(readClusters(net, cdt, "cdt", "0.9", 0.9, rename, prompter));
    ASSERT_TRUE(net.hasGeneClusters());
    EXPECT_EQ(net.geneClusters->clusterNames.at(1), "CYCLINS");
    EXPECT_NE(net.findByName("CYCLINS"), nullptr);
    EXPECT_NE(net.findByName("CLUSTER0"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "genes_0.9.gci"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "genes_0.9_cluster.cdt"));
}

TEST_F(ReadClustersTest, ReviewRefusesNamesANodeCannotHave) {
    ClusterTreeReview review(nullptr);
    EXPECT_TRUE(review.items().empty());
    const auto data = loadGeneClusters(cdt, "cdt", "0.9", 0.9);
    ClusterTreeReview tree(data.get());
    ASSERT_EQ(tree.items().size(), 2u);
    EXPECT_EQ(tree.items()[0].genes, (std::vector<std::string>{"GC", "GD"}));
    EXPECT_EQ(tree.endEdit(0, "CLUSTER0"), ClusterTreeReview::EditResult::Unchanged);
    EXPECT_EQ(tree.endEdit(0, ""), ClusterTreeReview::EditResult::Refused);
    EXPECT_EQ(tree.endEdit(0, "two words"), ClusterTreeReview::EditResult::Refused);
    EXPECT_EQ(tree.endEdit(2, "X"), ClusterTreeReview::EditResult::Refused);
    // An unchanged name, an empty one, one with a space and an index past the two items all leave
    // the review unmodified.
    EXPECT_FALSE(tree.modified());
    // A name that is too long is cut to the limit and kept, not refused.
    EXPECT_EQ(tree.endEdit(0, std::string(200, 'a')), ClusterTreeReview::EditResult::Kept);
    EXPECT_EQ(tree.editedNames().at(0).size(), ClusterTreeReview::kMaxNameLength);
    EXPECT_TRUE(tree.modified());
}

TEST_F(ReadClustersTest, ACutoffAboveEveryJoinGivesAnEmptyReview) {
    // Starts at a number the review cannot have, so a 0 afterwards proves that the reviewer was
    // called and saw an empty list.
    std::size_t shown = 99;
    const ClusterReviewer look = [&shown](ClusterTreeReview& review) {
        shown = review.items().size();
        return false;
    };
    EXPECT_TRUE(readClusters(net, cdt, "cdt", "0.99", 0.99, look, prompter));
    EXPECT_EQ(shown, 0u);
}

TEST_F(ReadClustersTest, RefusesANetworkThatHasClustersAndAFileWithoutGenes) {
    ASSERT_TRUE(readClusters(net, cdt, "cdt", "0.9", 0.9, kConfirm, prompter));
    const std::size_t nodes = net.nodeCount();
    EXPECT_FALSE(readClusters(net, cdt, "cdt", "0.5", 0.5, kConfirm, prompter));
    EXPECT_EQ(net.nodeCount(), nodes);

    // A second net without clusters, so the refusal below comes from the file, which has a header
    // and no gene rows.
    CanvasNet other;
    const auto empty = writeTreeFiles(dir, "empty", "GID\tNAME\tGWEIGHT\tE1\n", "");
    EXPECT_FALSE(readClusters(other, empty, "cdt", "0.9", 0.9, kConfirm, prompter));
    EXPECT_FALSE(other.hasGeneClusters());
}

TEST_F(ReadClustersTest, ABrokenTreeAddsNothingAndWritesNothing) {
    // NODE2X names NODE3X, which is defined only on the next line; a join may refer only to joins
    // above it.
    const auto broken = writeTreeFiles(dir, "broken", kFourGenesCdt,
                                       "NODE1X\tGENE0X\tGENE1X\t0.95\n"
                                       "NODE2X\tGENE2X\tNODE3X\t0.92\n"
                                       "NODE3X\tNODE1X\tGENE3X\t0.8\n");
    EXPECT_THROW(readClusters(net, broken, "cdt", "0.9", 0.9, kConfirm, prompter), UserError);
    EXPECT_FALSE(net.hasGeneClusters());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "broken_0.9.gci"));
}

TEST_F(ReadClustersTest, RealClusterOutputWithItsWeightRow) {
    // Both copies get the same base name because only the .cdt path is passed on and the .gtr is
    // looked up beside it.
    std::filesystem::copy_file(std::filesystem::path(QUILLMAP_EXAMPLES_DIR) /
                                   "expression_sample.gtr",
                               dir.path() / "sample.gtr");
    std::filesystem::copy_file(std::filesystem::path(QUILLMAP_EXAMPLES_DIR) /
                                   "expression_sample.cdt",
                               dir.path() / "sample.cdt");
    const auto data = loadGeneClusters(dir.path() / "sample.cdt", "cdt", "0.9", 0.9);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->geneNames.size(), 30u);
    // Joins at or above 0.9 in the bundled tree: NODE2X (genes 6, 9, 16) and NODE1X below it.
    ASSERT_FALSE(data->clusters.empty());
    std::size_t genes = 0;
    for (const auto& cluster : data->clusters) {
        genes += cluster.size();
    }
    // The sum may fall short of 30, as genes that join below the cutoff belong to no cluster; more
    // than 30 would mean a gene in two clusters.
    EXPECT_LE(genes, 30u);
    EXPECT_EQ(data->clusters.back(), (std::vector<std::uint32_t>{6, 9, 16}));
}

class IdentifyTest : public ReadClustersTest {};

TEST_F(IdentifyTest, ChecksTheChosenFiles) {
    // Each call takes the next queued path. The three files fail in turn on the extension, on
    // opening the .cdt and on the .gtr missing beside it.
    prompter.paths.push_back(dir.write("genes.txt", "x"));
    EXPECT_EQ(identifyClusters(net, "0.9", kConfirm, prompter), IdentifyOutcome::Stay);
    prompter.paths.push_back(dir.path() / "missing.cdt");
    EXPECT_EQ(identifyClusters(net, "0.9", kConfirm, prompter), IdentifyOutcome::Stay);
    prompter.paths.push_back(dir.write("alone.cdt", kFourGenesCdt));
    EXPECT_EQ(identifyClusters(net, "0.9", kConfirm, prompter), IdentifyOutcome::Stay);
    // With no path left the chooser returns nothing, which counts as cancelled and adds no
    // message.
    EXPECT_EQ(identifyClusters(net, "0.9", kConfirm, prompter), IdentifyOutcome::Cancelled);
    EXPECT_EQ(prompter.texts(),
              (std::vector<std::string>{"Only .cdt file can be selected",
                                        "cdt file can not be open", "gtr file can not be open"}));
    EXPECT_EQ(prompter.chooserTitles.front(), "Use cdt/gtr files");
}

TEST_F(IdentifyTest, ClosesWhenTheClustersAreIn) {
    prompter.paths.push_back(cdt);
    // A review turned down gives Stay and leaves the net without clusters, which is why the next
    // call can still succeed.
    EXPECT_EQ(identifyClusters(net, "0.9", kCancel, prompter), IdentifyOutcome::Stay);
    prompter.paths.push_back(cdt);
    EXPECT_EQ(identifyClusters(net, "0.9", kConfirm, prompter), IdentifyOutcome::Closed);
    prompter.paths.push_back(cdt);
    EXPECT_EQ(identifyClusters(net, "0.9", kConfirm, prompter), IdentifyOutcome::Stay);
    EXPECT_EQ(prompter.texts().back(), "Error: Failure in writing to gci/_cluster.cdt files \n");
}

TEST_F(IdentifyTest, ABrokenFileShowsItsReason) {
    prompter.paths.push_back(
        writeTreeFiles(dir, "short", kFourGenesCdt, "NODE1X\tGENE0X\tGENE1X\t0.95\n"));
    // A tree over n genes has n - 1 joins, so four genes need three. The reason arrives as a
    // message here, where readClusters called directly lets the UserError through.
    EXPECT_EQ(identifyClusters(net, "0.9", kConfirm, prompter), IdentifyOutcome::Stay);
    EXPECT_EQ(prompter.texts(),
              std::vector<std::string>{"short.gtr has 1 joins, 4 genes need 3"});
    EXPECT_FALSE(net.hasGeneClusters());
}

}  // namespace
}  // namespace quillmap
