/*
 * Drives the quillmap binary as a child process and checks its exit codes, its printed text and
 * the files it writes. Most tests first build tiny.bn from the bundled sample data and hand that
 * file to the command under test, so a failure of new-network stops them at their first assertion.
 * File names are relative because the child runs inside the test's temporary folder; the test
 * reads the same files back there with readNetworkFile. Failure cases compare the error text, and
 * several also check that no output file was left.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/atomic_file.h"
#include "model/network_edits.h"
#include "model/network_file.h"
#include "run_quillmap.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::examplesDir;
using testing::runQuillmap;

// GoogleTest builds a new fixture for each test, so every test has its own folder and can reuse
// names such as tiny.bn without seeing another test's files.
class NetworkCommands : public ::testing::Test {
  protected:
    // The child changes into dir before it starts, so relative names in the arguments resolve
    // there and not in the folder of the test program.
    testing::CommandResult run(const std::vector<std::string>& arguments) {
        return runQuillmap(arguments, dir.path());
    }
    // The path is opened by a child that runs in another folder, so it has to be absolute to be
    // found.
    std::string tiny() const { return (examplesDir() / "tiny.txt").string(); }

    testing::TempDir dir;
};

TEST_F(NetworkCommands, EverySubcommandHasHelp) {
    for (const char* command : {"new-network", "score", "estimate", "check-order"}) {
        const auto result = run({command, "--help"});
        EXPECT_EQ(result.exitCode, 0) << command;
        // Adding 1 to npos wraps it to 0. For new-network, the one name starting with n, the check
        // is therefore just that the help does not begin with "--network"; the other three
        // commands must mention the option somewhere.
        EXPECT_NE(result.out.find("--network"), std::string::npos + (command[0] == 'n')) << command;
    }
    // Calling the program with no command at all counts as a failure, unlike asking for help.
    EXPECT_EQ(run({}).exitCode, 1);
    EXPECT_EQ(run({"score"}).exitCode, 1);  // required options missing
}

TEST_F(NetworkCommands, NewNetworkMakesOneNodePerGene) {
    auto result = run({"new-network", "--data", tiny(), "-o", "tiny.bn"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto net = readNetworkFile(dir.path() / "tiny.bn");
    ASSERT_EQ(net->nodeCount(), 6u);
    // Node ids start at 1, so the six genes have the ids 1 to 6.
    EXPECT_EQ(net->findBnNode(1)->name, "TP53");
    EXPECT_EQ(net->findBnNode(6)->name, "CDK1");
    // No --states was given, so these three are the defaults.
    EXPECT_EQ(net->findBnNode(1)->states, (std::vector<std::string>{"down", "constant", "up"}));
    EXPECT_EQ(net->edgeCount(), 0u);

    // Two states need one limit, the border between them. Both options are given together because
    // the default limits belong to three states.
    result = run(
        {"new-network", "--data", tiny(), "--states", "low,high", "--limits", "0", "-o", "two.bn"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readNetworkFile(dir.path() / "two.bn")->findBnNode(2)->limits,
              std::vector<double>{0.0});

    // The default three states need two limits, so a single one is refused.
    result = run({"new-network", "--data", tiny(), "--limits", "1", "-o", "bad.bn"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "Error: The number of discritization limits should be equal to the number of state "
              "values minus one.\n");
    // The refusal has to come before the output is created, or a later command could pick up a
    // half-made network.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad.bn"));
}

TEST_F(NetworkCommands, ScorePrintsTheScoreAndFamilies) {
    ASSERT_EQ(run({"new-network", "--data", tiny(), "-o", "tiny.bn"}).exitCode, 0);
    // With --families the output has one "family" line per node after the "score" line. The later
    // run with --prior 5 leaves the option out and so prints no family lines.
    const auto zero = run({"score", "--network", "tiny.bn", "--data", tiny(), "--families"});
    ASSERT_EQ(zero.exitCode, 0) << zero.err;
    // rfind with position 0 can match at the start of the text alone, which makes it a test for a
    // prefix.
    ASSERT_EQ(zero.out.rfind("score\t", 0), 0u);
    double total = 0.0;
    double families = 0.0;
    std::istringstream lines(zero.out);
    std::string line;
    int familyLines = 0;
    // The number is whatever follows the last tab, so the same parsing serves both kinds of line;
    // a line without the family prefix is taken as the total.
    while (std::getline(lines, line)) {
        const std::size_t tab = line.rfind('\t');
        const double value = std::stod(line.substr(tab + 1));
        if (line.rfind("family\t", 0) == 0) {
            families += value;
            ++familyLines;
        } else {
            total = value;
        }
    }
    EXPECT_EQ(familyLines, 6);
    EXPECT_NEAR(total, families, 1e-9);  // no edges: the score is the sum of the families
    const auto five = run({"score", "--network", "tiny.bn", "--data", tiny(), "--prior", "5"});
    ASSERT_EQ(five.exitCode, 0);
    // Just the first line of the earlier output, with its line break, is compared. Otherwise the
    // missing family lines would make the two texts differ even if the prior had no effect.
    EXPECT_NE(five.out, zero.out.substr(0, zero.out.find('\n') + 1));
    // A negative prior is refused.
    EXPECT_EQ(run({"score", "--network", "tiny.bn", "--data", tiny(), "--prior", "-1"}).exitCode,
              1);
}

TEST_F(NetworkCommands, BadInputsFailWithTheirMessages) {
    ASSERT_EQ(run({"new-network", "--data", tiny(), "-o", "tiny.bn"}).exitCode, 0);
    dir.write("bad.txt", "node\ta\tb\nG1\t1\t2\t3\n");
    auto result = run({"score", "--network", "tiny.bn", "--data", "bad.txt"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "Bad data format at line 2 :\"G1\t1\t2\t3\"\nFailed on opening database.\n");

    // The shape is right here and TP53 is a node of the network, so the file gets as far as
    // turning values into states, where the word fails.
    dir.write("word.txt", "node\ta\tb\nTP53\t1\tlots\n");
    result = run({"score", "--network", "tiny.bn", "--data", "word.txt"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "New Data can not be loaded because TP53 : data entry can not be discritized\n");

    dir.write("garbled.bn", "1\n2\n10 10\n1 A 0 0 0\n3\nx y\n");
    // The network cannot be read, so estimate must stop before it creates out.bn.
    result = run({"estimate", "--network", "garbled.bn", "--data", tiny(), "-o", "out.bn"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Error in the network file\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.bn"));

    // For a file that does not exist the test asks for some message without fixing its wording.
    result = run({"score", "--network", "missing.bn", "--data", tiny()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.err.empty());
}

TEST_F(NetworkCommands, EstimateWritesTheDataCpdsAsExpertCpds) {
    ASSERT_EQ(run({"new-network", "--data", tiny(), "-o", "tiny.bn"}).exitCode, 0);
    const auto result =
        run({"estimate", "--network", "tiny.bn", "--data", tiny(), "--prior", "5", "-o", "est.bn"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto net = readNetworkFile(dir.path() / "est.bn");
    // TP53 over its 7 cases that are not intervened: down 2, constant 3, up 2, alpha 5/3; the
    // file keeps 6 significant digits.
    const Cpd& tp53 = *net->findBnNode(1)->tables.expertCpd;
    // The prior 5 is spread evenly over three states, which gives 5/3 each, and the divisor 12 is
    // 7 cases plus the prior. Down is 3.6667 / 12 = 0.305556 and constant 4.6667 / 12 = 0.388889;
    // rounding to six digits stays within the tolerance of 1e-6.
    EXPECT_NEAR(tp53[0], (2 + 5.0 / 3) / 12, 1e-6);
    EXPECT_NEAR(tp53[1], (3 + 5.0 / 3) / 12, 1e-6);
    // The prior used for the estimate is stored in the file together with a score for it, so a
    // reader finds both without computing them again.
    EXPECT_EQ(net->priorSetting, 5);
    EXPECT_TRUE(net->scoreCache.find(5).has_value());
}

TEST_F(NetworkCommands, CheckOrderListsPairsAndRefusesConflicts) {
    ASSERT_EQ(run({"new-network", "--data", tiny(), "-o", "tiny.bn"}).exitCode, 0);
    const std::string order = (examplesDir() / "tiny_order.txt").string();
    auto result = run({"check-order", "--network", "tiny.bn", "--order", order});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Each line holds the kind of rule, then the parent, then the child, separated by tabs.
    EXPECT_EQ(result.out,
              "forbidden\tMYC\tTP53\nforbidden\tCCNB1\tTP53\nrequired\tTP53\tMDM2\n"
              "required\tTP53\tCDKN1A\n");

    // A network that already has a required edge conflicts with the order.
    auto net = readNetworkFile(dir.path() / "tiny.bn");
    // The edge runs from TP53 to MDM2, the first pair the order lists as required. It is added in
    // memory because new-network makes networks without edges.
    auto edge = std::make_unique<CanvasEdge>();
    edge->setTo(net->findByName("MDM2"));
    edge->setFrom(net->findByName("TP53"));
    ASSERT_TRUE(addNetworkEdge(*net, std::move(edge)));
    // The changed network has to be on disk before the next run, since the binary sees nothing of
    // this process's memory.
    ASSERT_TRUE(writeFileAtomically(dir.path() / "edge.bn",
                                    [&](std::ostream& out) { writeNetwork(out, *net); }));
    result = run({"check-order", "--network", "edge.bn", "--order", order});
    EXPECT_EQ(result.exitCode, 1);
    // The conflicting pair goes to standard output and the refusal to standard error, so both
    // streams are checked.
    EXPECT_NE(result.out.find("conflict\tTP53\tMDM2\n"), std::string::npos);
    EXPECT_EQ(result.err, "The order file does not match the current network.  Abort loading.\n");

    // An order file that cannot be read gives a different message from one that is readable but
    // conflicts with the network.
    dir.write("short.txt", "1 required 1 TP53 2 MDM2");
    result = run({"check-order", "--network", "tiny.bn", "--order", "short.txt"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Failed on opening order file.\n");
}

}  // namespace
}  // namespace quillmap

namespace quillmap {
namespace {

// Lays out a network fresh from new-network and compares the result with its input by node count
// and names. Positions are not compared, so the test holds for whatever arrangement the command
// chooses.
TEST(LayoutCommand, ArrangesANetworkMadeFromData) {
    testing::TempDir dir;
    const auto tiny = (testing::examplesDir() / "tiny.txt").string();
    ASSERT_EQ(testing::runQuillmap({"new-network", "--data", tiny, "-o", "grid.bn"}, dir.path())
                  .exitCode,
              0);
    const auto result = testing::runQuillmap({"layout", "grid.bn", "-o", "arranged.bn"}, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto before = readNetworkFile(dir.path() / "grid.bn");
    const auto after = readNetworkFile(dir.path() / "arranged.bn");
    // Together with the loop below this shows that no node was dropped, added or renamed; a count
    // alone would miss a changed name.
    ASSERT_EQ(after->nodeCount(), before->nodeCount());
    for (BnNode* node : after->bnNodes()) {
        EXPECT_NE(before->findByName(node->name), nullptr);
    }
    // A file that is not a network fails and writes nothing.
    const auto broken = dir.write("broken.bn", "not a network");
    EXPECT_EQ(testing::runQuillmap({"layout", "broken.bn", "-o", "out.bn"}, dir.path()).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.bn"));
}

}  // namespace
}  // namespace quillmap
