/*
 * Checks the round trip between stored networks and clusters of them. The structure table turns
 * each network into a row of 0 and 1 over the ordered node pairs; a clustering of those rows
 * becomes a .gci file; loadStructureClusters matches its ~bestN names and scores to the store,
 * then writes a folder per cluster and a summary next to the .gci. The number N counts the
 * networks from the lowest score up, so the .gci and the document must hold the same networks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "averaging/averaged_document.h"
#include "cluster_test_files.h"
#include "clusters/read_clusters.h"
#include "clusters/structure_clusters.h"
#include "clusters/structure_table.h"
#include "learned_networks.h"
#include "model/network_edits.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::EdgeList;
using testing::readFile;
using testing::RecordingPrompter;
using testing::TempDir;

// Three stored networks over G1..G3 with scores -10 (1 -> 2), -12 (no edge) and -11 (2 -> 3):
// network 1 scores -12, network 2 -11, network 3 -10.
class StructureClustersTest : public ::testing::Test {
  protected:
    // The push order differs from the score order, so the numbers come out right only if the
    // networks are sorted: ~best1 is the second one pushed. The best score has to be set too, as
    // the summary weighs each network against it.
    void SetUp() override {
        document.setReference(testing::geneNetwork(3, {}, 0, {}));
        document.store().push(testing::storedNetwork({{1, 2}}, -10.0));
        document.store().push(testing::storedNetwork({}, -12.0));
        document.store().push(testing::storedNetwork({{2, 3}}, -11.0));
        document.setBestScore(-10.0);
    }

    std::filesystem::path gci(const std::string& text, const std::string& name = "c.gci") {
        return dir.write(name, text);
    }

    // The layout is the number of clusters with a tab-separated line of gene ids for each, the
    // number of names with an id and name for each, then the number of genes with an id, ~bestN
    // and score for each. Ids start at 0 and network numbers at 1. The counts are fixed, so
    // clusterLines must hold exactly two lines.
    static std::string validGci(const std::string& clusterLines = "0\t2\n1\n") {
        return "2\n" + clusterLines +
               "2\n0\tCLUSTER0\n1\tCLUSTER1\n3\n0\t~best1 -12\n1\t~best2 -11\n2\t~best3 -10\n";
    }

    TempDir dir;
    RecordingPrompter prompter;
    ApplicationState state;
    // Stands after prompter and state, which its constructor takes and which must exist by then.
    AveragedDocument document{prompter, state};
};

TEST_F(StructureClustersTest, PairColumnsFollowAscendingIdsOuterFirst) {
    // Nodes with the ids 2, 5 and 9.
    auto reference = testing::geneNetwork(9, {}, 0, {});
    for (const ElementId id : {1, 3, 4, 6, 7, 8}) {
        ASSERT_TRUE(deleteNetworkNode(*reference, reference->findBnNode(id)));
    }
    // Three nodes give 3 * 2 = 6 ordered pairs. The edge 9 -> 2 falls in the fifth column; 2 -> 5
    // and 5 -> 9 fall in the first and fourth.
    StoredNetwork low({{9, 2}}, {{0, -7.5}}, 0);
    StoredNetwork high({{2, 5}, {5, 9}}, {{0, -3.25}}, 0);
    std::ostringstream out;
    writeStructureTable(out, *reference, {&low, &high});
    EXPECT_EQ(out.str(),
              "GID\tNAME\tG2->G5\tG2->G9\tG5->G2\tG5->G9\tG9->G2\tG9->G5\n"
              "~best1\t~best1 -7.5\t0\t0\t0\t0\t1\t0\n"
              "~best2\t~best2 -3.25\t1\t0\t0\t1\t0\t0\n");
}

TEST_F(StructureClustersTest, GenerateAsksToSaveFirstAndWritesTheChosenFile) {
    bool saved = false;
    prompter.answers.push_back(Answer::Yes);
    prompter.paths.push_back(dir.path() / "cluster.txt");
    ASSERT_TRUE(generateStructureTable(document, [&saved] { saved = true; }));
    EXPECT_TRUE(saved);
    EXPECT_EQ(readFile(dir.path() / "cluster.txt"),
              "GID\tNAME\tG1->G2\tG1->G3\tG2->G1\tG2->G3\tG3->G1\tG3->G2\n"
              "~best1\t~best1 -12\t0\t0\t0\t0\t0\t0\n"
              "~best2\t~best2 -11\t0\t0\t0\t1\t0\t0\n"
              "~best3\t~best3 -10\t1\t0\t0\t0\t0\t0\n");
    // After No the save callback must not run, and without a queued path there is no file to
    // write, so the call returns false.
    prompter.answers.push_back(Answer::No);
    EXPECT_FALSE(generateStructureTable(document, [] { FAIL(); }));  // no file chosen
    prompter.answers.push_back(Answer::No);
    prompter.paths.push_back(dir.path() / "gone" / "cluster.txt");
    EXPECT_FALSE(generateStructureTable(document, [] {}));
    EXPECT_EQ(prompter.texts().back(), "Fail to Save: can not open file" +
                                           (dir.path() / "gone" / "cluster.txt").string() +
                                           " to save");
}

TEST_F(StructureClustersTest, WritesFoldersSortedListsAndSummary) {
    ASSERT_TRUE(loadStructureClusters(document, gci(validGci())));
    EXPECT_TRUE(prompter.messages.empty()) << prompter.texts().front();
    EXPECT_EQ(readFile(dir.path() / "cluster0" / "~sorted.txt"), "-12\t~best1\n-10\t~best3\n");
    EXPECT_EQ(readFile(dir.path() / "cluster1" / "~sorted.txt"), "-11\t~best2\n");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "cluster0" / "~best3.bn"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "cluster1" / "~best2.bn"));

    // Weights exp(score - best): e^-2, e^-1 and 1.
    const double z = std::exp(-2.0) + std::exp(-1.0) + 1.0;
    // With e^-2 = 0.1353 and e^-1 = 0.3679, z is 1.5032. Cluster 0 holds the scores -12 and -10
    // and gets 113.53 / 1.5032 = 75.5 percent; cluster 1 gets the other 24.5.
    const double p0 = 100.0 * (std::exp(-2.0) + 1.0) / z;
    const double p1 = 100.0 * std::exp(-1.0) / z;
    std::istringstream summary(readFile(dir.path() / "summary.txt"));
    std::string line;
    std::getline(summary, line);
    EXPECT_EQ(line,
              "cluster id\tpercentage of probability\taverage probability score\t"
              "number of networks\taverage score");
    std::string name;
    double percent[2];
    double meanProbability[2];
    std::size_t members[2];
    double meanScore[2];
    for (int j = 0; j < 2; ++j) {
        summary >> name >> percent[j] >> meanProbability[j] >> members[j] >> meanScore[j];
        EXPECT_EQ(name, "cluster" + std::to_string(j) + ":");
    }
    EXPECT_NEAR(percent[0], p0, 1e-4);
    EXPECT_NEAR(percent[1], p1, 1e-4);
    EXPECT_NEAR(percent[0] + percent[1], 100.0, 1e-3);
    // The logarithm of the mean probability, not the mean of the logarithms: -10 + ln(1.1353 / 2)
    // = -10.57, against a mean score of -11. Taking the best score out first matters for scores
    // such as -1234, whose exponential would be 0 in a double.
    EXPECT_NEAR(meanProbability[0], -10.0 + std::log((std::exp(-2.0) + 1.0) / 2.0), 1e-4);
    EXPECT_EQ(members[0], 2u);
    EXPECT_DOUBLE_EQ(meanScore[0], -11.0);
    // A cluster of one network: both averages are its score.
    EXPECT_DOUBLE_EQ(meanProbability[1], -11.0);
    EXPECT_DOUBLE_EQ(meanScore[1], -11.0);
}

TEST_F(StructureClustersTest, ASecondLoadRemovesOnlyEarlierResultFolders) {
    ASSERT_TRUE(loadStructureClusters(document, gci(validGci("0\t1\t2\n2\n"))));
    // Name and kind decide what goes: cluster12 is a folder named cluster plus digits, so it is
    // removed with all it holds although no load made it, while clusters_old and the plain file
    // cluster7 stay.
    std::filesystem::create_directories(dir.path() / "clusters_old");
    std::filesystem::create_directories(dir.path() / "cluster12" / "deep");
    dir.write("cluster12/deep/x.txt", "x");
    dir.write("cluster7", "a file, not a folder");
    // Placed in a folder that the next load writes again; it must vanish, so cluster1 has to be
    // cleared and not just overwritten.
    dir.write("cluster1/~extra.txt", "x");
    ASSERT_TRUE(loadStructureClusters(document, gci(validGci())));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "clusters_old"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "cluster7"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cluster12"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cluster1" / "~extra.txt"));
    EXPECT_EQ(readFile(dir.path() / "cluster1" / "~sorted.txt"), "-11\t~best2\n");
}

struct GciCase {
    const char* what;
    std::string text;
    std::string message;
};

// The parameter interface is added beside the fixture, since TestWithParam would bring in a second
// ::testing::Test base.
class GciMessages : public StructureClustersTest, public ::testing::WithParamInterface<GciCase> {};

TEST_P(GciMessages, RefuseWithTheirNumberAndWriteNoFolder) {
    EXPECT_FALSE(loadStructureClusters(document, gci(GetParam().text)));
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{GetParam().message});
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cluster0"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "summary.txt"));
}

// The number set before this text tells which check failed: 1 the ~best word, 2 a network number
// that is no number or lies outside 1 to 3, 3 a score other than the stored one, 4 fewer distinct
// genes than stored networks.
const std::string kMismatch = ". the cluster information file does not match the current "
                              "averaged network";
const std::string kFormat = "File is not in the correct format";
const std::string kNames = "2\n0\tCLUSTER0\n1\tCLUSTER1\n";

// The cases for 1, 2 and 3 announce three entries and give one, yet the mismatch is what gets
// reported: entries are checked one at a time, before the end of the file is reached.
// repeated_gene has three entries for two genes, so it ends as 4 like too_few. counts_differ has
// two clusters but three names.
INSTANTIATE_TEST_SUITE_P(
    Cases, GciMessages,
    ::testing::Values(
        GciCase{"short_word", "2\n0\t2\n1\n" + kNames + "3\n0\t~best -12\n", "1" + kMismatch},
        GciCase{"no_tilde", "2\n0\t2\n1\n" + kNames + "3\n0\tbest12 -12\n", "1" + kMismatch},
        GciCase{"not_a_number", "2\n0\t2\n1\n" + kNames + "3\n0\t~bestx -12\n", "2" + kMismatch},
        GciCase{"zero", "2\n0\t2\n1\n" + kNames + "3\n0\t~best0 -12\n", "2" + kMismatch},
        GciCase{"beyond", "2\n0\t2\n1\n" + kNames + "3\n0\t~best4 -12\n", "2" + kMismatch},
        GciCase{"score", "2\n0\t2\n1\n" + kNames + "3\n0\t~best1 -12.5\n", "3" + kMismatch},
        GciCase{"repeated_gene",
                "2\n0\t2\n1\n" + kNames + "3\n0\t~best1 -12\n0\t~best2 -11\n2\t~best3 -10\n",
                "4" + kMismatch},
        GciCase{"too_few", "2\n0\t2\n1\n" + kNames + "2\n0\t~best1 -12\n1\t~best2 -11\n",
                "4" + kMismatch},
        GciCase{"trailing_tab", "2\n0\t2\t\n1\n" + kNames + "3\n", kFormat},
        GciCase{"bad_token", "2\n0\tx\n1\n" + kNames + "3\n", kFormat},
        GciCase{"counts_differ", "2\n0\t2\n1\n3\n0\tA\n1\tB\n2\tC\n3\n", kFormat},
        GciCase{"truncated", "2\n0\t2\n", kFormat},
        GciCase{"huge_count", "4000000000\n0\n", kFormat},
        GciCase{"entry_cut_short", "2\n0\t2\n1\n" + kNames + "3\n0\t~best1\n", kFormat}),
    [](const ::testing::TestParamInfo<GciCase>& param) { return std::string(param.param.what); });

TEST_F(StructureClustersTest, AScoreMismatchIsTraced) {
    EXPECT_FALSE(loadStructureClusters(
        document, gci("1\n0\n1\n0\tA\n1\n0\t~best2 -11.5\n")));
    // The last line sets the score in the file, -11.5, beside the stored score of network 2, -11.
    EXPECT_EQ(readFile(dir.path() / "trace.txt"), "0 2 2\n3\n-11.5 -11\n");
}

TEST_F(StructureClustersTest, RefusesOtherExtensionsAndUnmappedMembers) {
    // The extension is matched with case, so .GCI is refused.
    EXPECT_FALSE(loadStructureClusters(document, gci(validGci(), "c.GCI")));
    EXPECT_EQ(prompter.texts().back(), ".gci file is required\n");
    // Gene 7 has no network: the first cluster is written, the second fails.
    EXPECT_FALSE(loadStructureClusters(document, gci(validGci("0\t1\t2\n7\n"))));
    EXPECT_EQ(prompter.texts().back(), kFormat);
    // Unlike the faults in GciMessages, this one shows only while the clusters are being written,
    // so what is finished by then stays on disk.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "cluster0" / "~sorted.txt"));
    EXPECT_NE(readFile(dir.path() / "summary.txt").find("cluster0:"), std::string::npos);
}

// The whole road: the table, clustered rows read back through the gene-cluster reader (which
// writes the ".gci" file), then loaded. Scores carry more digits than the table's six.
TEST_F(StructureClustersTest, AGciMadeFromTheTablePasses) {
    document.store().clear();
    document.store().push(testing::storedNetwork({{1, 2}}, -1234.567891));
    document.store().push(testing::storedNetwork({}, -1236.1234567));
    document.setBestScore(-1234.567891);
    std::ostringstream table;
    writeStructureTable(table, *document.reference(), storeAscending(document.store()));
    // What Cluster 3.0 makes of the table's two rows, joined at 0.95.
    std::istringstream rows(table.str());
    std::string header;
    std::string row1;
    std::string row2;
    std::getline(rows, header);
    std::getline(rows, row1);
    std::getline(rows, row2);
    // Returns the second field, the text between the first two tabs: "~best2 -1234.57" for the
    // last row.
    const auto nameOf = [](const std::string& row) {
        const std::size_t tab = row.find('\t');
        return row.substr(tab + 1, row.find('\t', tab + 1) - tab - 1);
    };
    const std::string cdt = "GID\tGID\tNAME\tGWEIGHT\tP1\n" + std::string("GENE1X\t~best2\t") +
                            nameOf(row2) + "\t1\t1\nGENE0X\t~best1\t" + nameOf(row1) +
                            "\t1\t0\n";
    const auto cdtPath = testing::writeTreeFiles(dir, "cluster", cdt,
                                                 "NODE1X\tGENE1X\tGENE0X\t0.95\n");
    CanvasNet genes;
    ASSERT_TRUE(readClusters(genes, cdtPath, "cdt", "0.9", 0.9,
                             [](ClusterTreeReview&) { return true; }, prompter));
    // The gene names carry -1234.57 where the store has -1234.567891. The loader has to accept
    // this rounding to six digits, although it refuses -12.5 for -12.
    ASSERT_TRUE(loadStructureClusters(document, dir.path() / "cluster_0.9.gci"))
        << prompter.texts().back();
    EXPECT_EQ(readFile(dir.path() / "cluster0" / "~sorted.txt"),
              "-1234.57\t~best2\n-1236.12\t~best1\n");
}

// Clustering the table here: the matrix holds each network's edges as 1 in its pair columns,
// and the tree cut at a cutoff gives a ".gci" that "&Load clusters" takes.
TEST_F(StructureClustersTest, TheTableClusteredHereLoadsBack) {
    CdtLabels labels;
    ExpressionMatrix matrix;
    structureTableMatrix(*document.reference(), storeAscending(document.store()), labels, matrix);
    ASSERT_EQ(matrix.rows, 3u);
    ASSERT_EQ(matrix.columns, 6u);
    // Columns G1->G2, G1->G3, G2->G1, G2->G3, G3->G1, G3->G2; rows lowest score first.
    EXPECT_EQ(matrix.values, (std::vector<double>{0, 0, 0, 0, 0, 0,  //
                                                  0, 0, 0, 1, 0, 0,  //
                                                  1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(labels.ids, (std::vector<std::string>{"~best1", "~best2", "~best3"}));
    EXPECT_EQ(labels.names, (std::vector<std::string>{"~best1 -12", "~best2 -11", "~best3 -10"}));
    EXPECT_EQ(labels.columns.front(), "G1->G2");

    const std::string base = clusteringBase(dir.path() / "cluster.txt", Distance::Euclidean,
                                            Linkage::Average);
    EXPECT_EQ(base, (dir.path() / "cluster_euclidean_average").string());
    ASSERT_TRUE(clusterStructureTable(document, base, Distance::Euclidean, Linkage::Average));
    // The empty network is 1/6 from each of the others (one cell of six differs), which are
    // 2/6 apart: the first join's similarity is 5/6, the root's 0.75, so 0.8 cuts one cluster.
    const std::filesystem::path gci = writeTreeClusters(base + ".cdt", "0.8", 0.8);
    EXPECT_EQ(gci, std::filesystem::path(base + "_0.8.gci"));
    // Average linkage puts the root at (1/6 + 2/6) / 2 = 0.25, so the cut takes networks 1 and 2
    // together and leaves 3 in no cluster. The .gci still has to list network 3, or the loader
    // would refuse it as it does too_few.
    ASSERT_TRUE(loadStructureClusters(document, gci)) << prompter.texts().back();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "summary.txt"));
    // Ties go to the lower row: networks 1 and 2 join first.
    EXPECT_EQ(readFile(dir.path() / "cluster0" / "~sorted.txt"), "-12\t~best1\n-11\t~best2\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cluster1"));
}

TEST_F(StructureClustersTest, AStoppedClusteringWritesNothing) {
    Cancellation stop;
    stop.request();
    const std::string base = (dir.path() / "stopped").string();
    // A stop asked for before the work begins is seen at once.
    EXPECT_FALSE(clusterStructureTable(document, base, Distance::Pearson, Linkage::Average, {},
                                       stop));
    // A stopped run returns false and must leave neither half of the file pair behind.
    EXPECT_FALSE(std::filesystem::exists(base + ".cdt"));
    EXPECT_FALSE(std::filesystem::exists(base + ".gtr"));
}

}  // namespace
}  // namespace quillmap
