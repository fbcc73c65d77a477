// The whole road without a window: expression data to a learned set of networks to an averaged
// network and its edges.
#include <gtest/gtest.h>

#include <sstream>

#include "run_quillmap.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::examplesDir;
using testing::runQuillmap;

// Each command works on what the one before left in the folder: genes.bn feeds learn, the run
// folder feeds average, and run.matrix feeds both calls of edges. The steps are asserted, because
// a later one has no input when an earlier one fails.
TEST(Pipeline, LearnThenAverageThenEdges) {
    testing::TempDir dir;
    const std::string data = (examplesDir() / "expression_sample.txt").string();
    ASSERT_EQ(runQuillmap({"new-network", "--data", data, "-o", "genes.bn"}, dir.path()).exitCode,
              0);
    const auto learned =
        runQuillmap({"learn", "--network", "genes.bn", "--data", data, "--out", "run",
                     "--jobs-per-prior", "3", "--time-limit", "60s", "--seed", "2", "--yes"},
                    dir.path());
    ASSERT_EQ(learned.exitCode, 0) << learned.err;

    // The tilde reaches the program unchanged, since no shell reads the arguments; the path lies
    // inside the output folder of learn.
    const auto averaged = runQuillmap({"average", "-o", "run.matrix", "run/~prior=5"}, dir.path());
    ASSERT_EQ(averaged.exitCode, 0) << averaged.err;
    EXPECT_EQ(averaged.out.rfind("averaged\trun.matrix\t30 nodes", 0), 0u) << averaged.out;

    const auto edges = runQuillmap({"edges", "run.matrix", "--threshold", "0.5"}, dir.path());
    ASSERT_EQ(edges.exitCode, 0) << edges.err;
    std::istringstream lines(edges.out);
    std::string line;
    // Starts above 1 so that the first line passes the order check.
    double previous = 2.0;
    int count = 0;
    while (std::getline(lines, line)) {
        const std::size_t first = line.find('\t');
        const std::size_t second = line.find('\t', first + 1);
        // Without a second tab, second + 1 would wrap to 0 and the number would be parsed from the
        // start of the line.
        ASSERT_NE(second, std::string::npos) << line;
        const double confidence = std::stod(line.substr(second + 1));
        EXPECT_GE(confidence, 0.5);
        EXPECT_LE(confidence, previous);  // strongest first
        previous = confidence;
        ++count;
    }
    // An empty output would pass the loop without a single check.
    EXPECT_GT(count, 0);

    const auto dot = runQuillmap({"edges", "run.matrix", "--format", "dot"}, dir.path());
    ASSERT_EQ(dot.exitCode, 0);
    EXPECT_EQ(dot.out.rfind("digraph", 0), 0u);
}

}  // namespace
}  // namespace quillmap
