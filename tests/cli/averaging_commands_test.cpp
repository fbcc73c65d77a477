/*
 * Drives the command line program from end to end: each test writes network files into a temporary
 * folder, runs a subcommand there and compares exit code, output text and created files. Most
 * tests first build avg.matrix with "average" and hand it to "edges" or "top", so an early step
 * that fails is asserted before the rest goes on. Results go to standard output and complaints to
 * standard error. A failed command must also leave no result file behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "averaging/learned_networks.h"
#include "model/network_file.h"
#include "run_quillmap.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::examplesDir;
using testing::readFile;
using testing::runQuillmap;
namespace fs = std::filesystem;

class AveragingCommands : public ::testing::Test {
  protected:
    // Commands run with the temporary folder as their base, so relative names in the arguments
    // match dir.path() in the checks.
    testing::CommandResult run(const std::vector<std::string>& arguments) {
        return runQuillmap(arguments, dir.path());
    }

    // folder/name.bn over the genes of examples/tiny.txt.
    void writeNet(const std::string& folder, const std::string& name,
                  const testing::EdgeList& edges, PriorSetting prior,
                  const testing::ScoreList& scores,
                  std::vector<std::string> genes = testing::tinyGenes()) const {
        // Creates parent folders too, which nested names such as learn/~prior=0 need.
        fs::create_directories(dir.path() / folder);
        auto net = testing::geneNetwork(genes, edges, prior, scores);
        ASSERT_TRUE(testing::writeNetworkFile(dir.path() / folder, name, *net));
    }

    // Two structures under prior 0 weighing 0.75 and 0.25: TP53->MDM2 in both, CDKN1A->MDM2 in
    // the lighter one.
    void writeRun() const {
        writeNet("run", "a", {{1, 2}}, 0, {{0, -10.0}, {5, -11.0}});
        // Lowering the score by ln 3 divides the weight by 3, so the weights 1 and 1/3 come to
        // 0.75 and 0.25 once they sum to 1.
        writeNet("run", "b", {{1, 2}, {3, 2}}, 0, {{0, -10.0 - std::log(3.0)}, {5, -12.0}});
    }

    std::string data() const { return (examplesDir() / "tiny.txt").string(); }

    testing::TempDir dir;
};

TEST_F(AveragingCommands, EverySubcommandHasHelpAndChecksItsArguments) {
    for (const char* command : {"average", "edges", "top", "both-priors"}) {
        EXPECT_EQ(run({command, "--help"}).exitCode, 0) << command;
        EXPECT_EQ(run({command}).exitCode, 1) << command;
    }
    writeRun();
    // A valid average is needed here so that the errors below come from the arguments and not from
    // a missing matrix.
    ASSERT_EQ(run({"average", "-o", "avg.matrix", "run"}).exitCode, 0);
    const auto result = run({"top", "avg.matrix"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "give one of --save-best, --save-matrix, --sample and --reevaluate\n");
    EXPECT_EQ(run({"edges", "avg.matrix", "--format", "csv"}).exitCode, 1);
    EXPECT_EQ(run({"top", "avg.matrix", "--reevaluate", data()}).exitCode, 1);  // no -o
}

TEST_F(AveragingCommands, AverageThenListTheEdgesStrongestFirst) {
    writeRun();
    auto result = run({"average", "-o", "avg.matrix", "run"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "averaged\tavg.matrix\t6 nodes\t2 stored networks\t2 edges\n");

    result = run({"edges", "avg.matrix"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The edge at 0.25 is missing because the default threshold is higher than that; a threshold
    // of 0.2 brings it in.
    EXPECT_EQ(result.out, "TP53\tMDM2\t1\n");
    EXPECT_EQ(run({"edges", "avg.matrix", "--threshold", "0.2"}).out,
              "TP53\tMDM2\t1\nCDKN1A\tMDM2\t0.25\n");
    // In this format the confidence takes the middle column, between the two genes.
    EXPECT_EQ(run({"edges", "avg.matrix", "--threshold", "0.2", "--format", "sif"}).out,
              "TP53\t1\tMDM2\nCDKN1A\t0.25\tMDM2\n");
    const std::string dot = run({"edges", "avg.matrix", "--format", "dot"}).out;
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(dot.rfind("digraph averaged {\n", 0), 0u);
    EXPECT_NE(dot.find("  \"TP53\" -> \"MDM2\" [confidence=1, label=\"1\"];\n"), std::string::npos);
    // CDK1 has no edge in either network and is still listed as a node.
    EXPECT_NE(dot.find("  \"CDK1\";\n"), std::string::npos);
    const std::string graphml = run({"edges", "avg.matrix", "--format", "graphml"}).out;
    EXPECT_NE(graphml.find("<key id=\"confidence\" for=\"edge\" attr.name=\"confidence\" "
                           "attr.type=\"double\"/>"),
              std::string::npos);
    EXPECT_NE(graphml.find("<edge source=\"TP53\" target=\"MDM2\"><data "
                           "key=\"confidence\">1</data></edge>"),
              std::string::npos);
}

TEST_F(AveragingCommands, AverageFailsWithoutWritingAnything) {
    fs::create_directories(dir.path() / "empty");
    auto result = run({"average", "-o", "avg.matrix", "empty"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "The directory does not have any network files(.bn)\n");
    EXPECT_FALSE(fs::exists(dir.path() / "avg.matrix"));

    writeRun();
    // One unreadable file among good ones: without --yes it stops the whole average, with --yes it
    // is left out and the run succeeds. The choice made is reported on standard error both times,
    // so text there does not by itself mean failure.
    std::ofstream(dir.path() / "run" / "c.bn") << "1\n";
    result = run({"average", "-o", "avg.matrix", "run"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "c.bn : Error in the network file -> abort (pass --yes to go ahead)\n");
    EXPECT_FALSE(fs::exists(dir.path() / "avg.matrix"));

    result = run({"average", "-o", "avg.matrix", "--yes", "run"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "c.bn : Error in the network file -> ignore (--yes)\n");
}

TEST_F(AveragingCommands, UnweightedAndMergedAverages) {
    writeRun();
    auto result = run({"average", "--unweighted", "-o", "plain.matrix", "run"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // CDKN1A -> MDM2 is in one of two networks, so it gets 0.5 here against 0.25 when weighted.
    // Even at threshold 0, pairs without any support are not listed.
    EXPECT_EQ(run({"edges", "plain.matrix", "--threshold", "0"}).out,
              "TP53\tMDM2\t1\nCDKN1A\tMDM2\t0.5\n");
    // Unweighted averaging takes a single folder; naming two is an error.
    EXPECT_EQ(run({"average", "--unweighted", "-o", "x.matrix", "run", "run"}).exitCode, 1);

    writeNet("more", "c", {{4, 5}}, 0, {{0, -10.0}});
    ASSERT_EQ(run({"average", "-o", "more.matrix", "more"}).exitCode, 0);
    // The saved average brings its stored network along: one from more.matrix and two from run
    // make 3, and the edge 4 -> 5 joins the two from run.
    result = run({"average", "-o", "all.matrix", "--matrix", "more.matrix", "run"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "averaged\tall.matrix\t6 nodes\t3 stored networks\t3 edges\n");
}

TEST_F(AveragingCommands, TopNetworksSavedSampledAndRescored) {
    writeRun();
    ASSERT_EQ(run({"average", "-o", "avg.matrix", "run"}).exitCode, 0);

    // The floor is -10.5 and the second network scores about -11.1, so only the one with a single
    // edge is written.
    auto result = run({"top", "avg.matrix", "--save-best", "best", "--range", "0.5"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::exists(dir.path() / "best" / "~best1.bn"));
    EXPECT_FALSE(fs::exists(dir.path() / "best" / "~best2.bn"));
    EXPECT_EQ(readNetworkFile(dir.path() / "best" / "~best1.bn")->edgeCount(), 1u);
    EXPECT_EQ(readFile(dir.path() / "best" / "~sortbest.txt"), "-10\t1\t0\t-10\t5\t-11\t\n");

    // Old network files stay unless --yes allows overwriting them.
    result = run({"top", "avg.matrix", "--save-best", "best"});
    // The default range is wide enough for both networks, but the existing ~best1.bn stops the
    // command before it writes anything, so ~best2.bn does not appear until --yes is given.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(fs::exists(dir.path() / "best" / "~best2.bn"));
    ASSERT_EQ(run({"top", "avg.matrix", "--save-best", "best", "--yes"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(dir.path() / "best" / "~best2.bn"));

    ASSERT_EQ(run({"top", "avg.matrix", "--sample", "2", "sampled", "--seed", "4"}).exitCode, 0);
    // Samples are numbered from 0, so sample1.bn is the second of the two.
    EXPECT_TRUE(fs::exists(dir.path() / "sampled" / "sample1.bn"));
    result = run({"top", "avg.matrix", "--sample", "3", "more"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Exceed maximum size\n");
    // The count is checked against the two stored networks before the target folder is created.
    EXPECT_FALSE(fs::exists(dir.path() / "more"));

    ASSERT_EQ(run({"top", "avg.matrix", "--save-matrix", "top.matrix", "--range", "0.5"}).exitCode,
              0);
    // Only the best network is in range, so its single edge has confidence 1 and CDKN1A -> MDM2 is
    // gone even at threshold 0.
    EXPECT_EQ(run({"edges", "top.matrix", "--threshold", "0"}).out, "TP53\tMDM2\t1\n");

    result = run({"top", "avg.matrix", "--reevaluate", data(), "-o", "re.matrix"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "reevaluated\tre.matrix\t6 nodes\t2 stored networks\t2 edges\n");
    // Missing data must not produce a matrix that still carries the old scores.
    result = run({"top", "avg.matrix", "--reevaluate", "missing.txt", "-o", "bad.matrix"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(fs::exists(dir.path() / "bad.matrix"));
}

TEST_F(AveragingCommands, BothPriorsOverALearningRunFolder) {
    writeNet("learn/~prior=0", "~change0_0", {{1, 2}}, 0, {{0, -100.0}, {5, -102.0}});
    writeNet("learn/~prior=0", "~tested0_0", {{2, 3}}, 0, {{0, -101.0}, {5, -101.5}});
    writeNet("learn/~prior=5", "~change5_0", {{3, 1}}, 5, {{0, -102.0}, {5, -100.0}});
    // The only network without a score under prior 0, which makes it the one that needs --data.
    writeNet("learn/~prior=5", "~tested5_0", {{3, 2}}, 5, {{5, -101.0}});
    auto result = run({"both-priors", "learn", "-o", "out", "--data", data()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "bothgood\tout/~bothgood.txt\n");
    // After the name come the score under prior 5 and then the one under prior 0: ~change0_0 was
    // written with -102 and -100. A 1 marks a kept network, and the bothgood numbers run on across
    // both folders. The network marked 0 gets no number.
    EXPECT_EQ(readFile(dir.path() / "out" / "~bothgood.txt"),
              "~change0_0.bn -102 -100 prior=0 1 bothgood1\n"
              "~tested0_0.bn -101.5 -101 prior=0 1 bothgood2\n"
              "~change5_0.bn -100 -102 prior=5 1 bothgood3\n"
              "~tested5_0.bn deleted deleted prior=5 0\n");
    // The trace goes into the learning folder, not into the output folder.
    EXPECT_TRUE(fs::exists(dir.path() / "learn" / "~trace.txt"));

    // Without data the network that lacks a score cannot be traced.
    result = run({"both-priors", "learn", "-o", "out2"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "RE-locate database file\n");
    EXPECT_FALSE(fs::exists(dir.path() / "out2" / "~bothgood.txt"));

    // With the whole folder gone the message is about missing network files, and giving --data
    // does not help.
    fs::remove_all(dir.path() / "learn" / "~prior=5");
    result = run({"both-priors", "learn", "-o", "out3", "--data", data()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "Directory ~prior=5 does not have network files (.~change*.bn or ~tested*.bn)\n");
}

}  // namespace
}  // namespace quillmap
