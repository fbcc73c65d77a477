/*
 * Runs the program's new-network and climb commands in a temporary directory and checks what they
 * leave behind. Each test first makes its own network file from a data file, as climb needs one to
 * start from, then climbs and reads the saved network back. The printed text and the saved file
 * must agree: the score on standard output is parsed and compared with the score stored in the
 * network. Refused runs must fail with a message and leave no output file.
 */
#include <gtest/gtest.h>

#include "model/network_file.h"
#include "run_quillmap.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::examplesDir;
using testing::runQuillmap;

TEST(ClimbCommand, ClimbsSavesAndReportsTheClimb) {
    testing::TempDir dir;
    const std::string data = (examplesDir() / "expression_sample.txt").string();
    // An ASSERT, not an EXPECT: without genes.bn the climb below would fail for a reason this test
    // is not about.
    ASSERT_EQ(runQuillmap({"new-network", "--data", data, "-o", "genes.bn"}, dir.path()).exitCode,
              0);
    const auto result = runQuillmap(
        {"climb", "--network", "genes.bn", "--data", data, "--seed", "3", "-o", "climbed.bn"},
        dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The tab belongs to each name, so "score\t" is not satisfied by the "family_scores\t" line,
    // where an s stands before the tab.
    for (const char* field : {"score\t", "moves\t", "edges\t", "family_scores\t", "seconds\t"}) {
        EXPECT_NE(result.out.find(field), std::string::npos) << field;
    }
    const auto climbed = readNetworkFile(dir.path() / "climbed.bn");
    EXPECT_GT(climbed->edgeCount(), 0u);
    // The command line gives no --prior, so 0 is the default that gets saved.
    EXPECT_EQ(climbed->priorSetting, 0);
    // The score has to be the first line. "score\t" takes up characters 0 to 5, so the number
    // starts at 6 and ends before the first newline: in "score\t-12.5\n" the newline is at 11, and
    // 11 - 6 = 5 characters give "-12.5".
    const std::string score = result.out.substr(6, result.out.find('\n') - 6);
    EXPECT_NEAR(climbed->currentScore, std::stod(score), 1e-6);

    // The same seed climbs the same way; an order file keeps its forbidden pairs out.
    const auto again = runQuillmap(
        {"climb", "--network", "genes.bn", "--data", data, "--seed", "3", "-o", "again.bn"},
        dir.path());
    // The elapsed time differs between runs, so both texts are cut where "seconds" begins and
    // everything before it must match exactly.
    EXPECT_EQ(again.out.substr(0, again.out.find("seconds")),
              result.out.substr(0, result.out.find("seconds")));
}

// The example misses some values: structural EM climbs, says so, and saves the network with
// the score it reports; a policy the tool does not know is refused before anything runs.
TEST(ClimbCommand, ReestimationPolicies) {
    testing::TempDir dir;
    const std::string data = (examplesDir() / "expression_sample.txt").string();
    ASSERT_EQ(runQuillmap({"new-network", "--data", data, "-o", "genes.bn"}, dir.path()).exitCode,
              0);
    // Both passes write climbed.bn, so the file has to be read back inside the loop, before the
    // next policy replaces it.
    for (const char* policy : {"each-move", "converged"}) {
        const auto result = runQuillmap({"climb", "--network", "genes.bn", "--data", data, "--seed",
                                         "3", "--reestimate", policy, "-o", "climbed.bn"},
                                        dir.path());
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // The newline closes the match, so the policy has to be the whole value of the line.
        EXPECT_NE(result.out.find(std::string("reestimate\t") + policy + "\n"), std::string::npos)
            << result.out;
        const std::string score = result.out.substr(6, result.out.find('\n') - 6);
        EXPECT_NEAR(readNetworkFile(dir.path() / "climbed.bn")->currentScore, std::stod(score),
                    1e-6);
    }
    // The output name is one the loop above did not use; otherwise a file left by an accepted run
    // would hide whether this one wrote anything.
    const auto refused = runQuillmap({"climb", "--network", "genes.bn", "--data", data,
                                      "--reestimate", "sometimes", "-o", "never.bn"},
                                     dir.path());
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("--reestimate"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "never.bn"));
}

// A prior-5 climb that orients under prior 0 first saves a prior-5 network with the score it
// reports.
TEST(ClimbCommand, OrientFirst) {
    testing::TempDir dir;
    const std::string data = (examplesDir() / "expression_sample.txt").string();
    ASSERT_EQ(runQuillmap({"new-network", "--data", data, "-o", "genes.bn"}, dir.path()).exitCode,
              0);
    const auto result =
        runQuillmap({"climb", "--network", "genes.bn", "--data", data, "--prior", "5", "--seed",
                     "3", "--orient-first", "-o", "climbed.bn"},
                    dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto climbed = readNetworkFile(dir.path() / "climbed.bn");
    // The orienting step works under prior 0, but the file must carry the setting asked for with
    // --prior.
    EXPECT_EQ(climbed->priorSetting, 5);
    const std::string score = result.out.substr(6, result.out.find('\n') - 6);
    EXPECT_NEAR(climbed->currentScore, std::stod(score), 1e-6);
}

// Covers a climb in which no edge is allowed and one whose data file does not exist.
TEST(ClimbCommand, OrderAndBadInput) {
    testing::TempDir dir;
    const std::string data = (examplesDir() / "tiny.txt").string();
    ASSERT_EQ(runQuillmap({"new-network", "--data", data, "-o", "tiny.bn"}, dir.path()).exitCode,
              0);
    // Two lists of names, each led by its count of 6. Both hold all six genes, so every pair of
    // genes runs from one list to the other in either direction.
    dir.write("order.txt",
              "1 voilation 6 TP53 MDM2 CDKN1A MYC CCNB1 CDK1 6 TP53 MDM2 CDKN1A MYC CCNB1 CDK1");
    // A random start makes the check stricter: an edge placed by the start and kept to the end
    // would show up in the count too.
    auto result = runQuillmap({"climb", "--network", "tiny.bn", "--data", data, "--order",
                               "order.txt", "--random-start", "-o", "out.bn"},
                              dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readNetworkFile(dir.path() / "out.bn")->edgeCount(), 0u);  // every edge forbidden

    // The network file is the good one from above, so only the missing data can cause the failure.
    result = runQuillmap({"climb", "--network", "tiny.bn", "--data", "missing.txt", "-o", "x.bn"},
                         dir.path());
    EXPECT_EQ(result.exitCode, 1);
    // Compares all of standard error, so an extra line of output fails the test as well.
    EXPECT_EQ(result.err, "Failed on opening database.\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.bn"));
}

}  // namespace
}  // namespace quillmap
