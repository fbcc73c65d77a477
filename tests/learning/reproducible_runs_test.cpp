// Seeded runs on one worker thread, driven to the end they reach by themselves: the same seed
// leaves the same folder, file for file and byte for byte; another seed leaves another.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "learning/learning_run.h"
#include "learning/run_driver.h"
#include "learning/worker_threads.h"
#include "run_fixtures.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

namespace fs = std::filesystem;

struct RunCase {
    const char* name;
    RunMode mode;
    const char* typed;  // the threshold, or the random networks per prior
};

class ReproducibleRuns : public ::testing::TestWithParam<RunCase> {};

// Every file below folder with its content, by relative path.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).generic_string()] =
                testing::readFile(entry.path());
        }
    }
    return files;
}

std::size_t networkFileCount(const std::map<std::string, std::string>& files) {
    std::size_t count = 0;
    for (const auto& [name, content] : files) {
        count += fs::path(name).extension() == ".bn" ? 1 : 0;
    }
    return count;
}

// A seeded run on one worker thread into folder, to the end it reaches without a stop request.
std::map<std::string, std::string> runOnce(const RunCase& run, std::uint64_t seed,
                                           const fs::path& folder) {
    fs::create_directories(folder);
    testing::TinyNetwork tiny;
    testing::RecordingPrompter prompter;
    ResultChannel results;
    WorkerThreads threads(results, 1);
    LearningSettings settings;
    settings.seed = seed;
    settings.greedyJobLimit = 2;
    LearningRun learning(tiny.net, run.mode, prompter, threads, settings);
    EXPECT_EQ(learning.start({run.typed, false, std::nullopt, folder}), StartOutcome::Started);
    driveRun(learning, results);
    EXPECT_EQ(learning.closeReason(), CloseReason::Ok);
    EXPECT_EQ(learning.failedJobs(), 0u);
    if (run.mode == RunMode::GreedyLearning) {
        EXPECT_TRUE(learning.phaseTwo());  // it ended because Phase II had nothing left
    }
    EXPECT_TRUE(prompter.messages.empty());
    return filesBelow(folder);
}

TEST_P(ReproducibleRuns, TheSameSeedWritesTheSameFilesAndAnotherSeedOthers) {
    testing::TempDir dir;
    const auto first = runOnce(GetParam(), 3, dir.path() / "first");
    const auto second = runOnce(GetParam(), 3, dir.path() / "second");
    const auto other = runOnce(GetParam(), 4, dir.path() / "other");
    EXPECT_GT(networkFileCount(first), 0u);
    EXPECT_EQ(first.size(), second.size());
    for (const auto& [name, content] : first) {
        const auto again = second.find(name);
        ASSERT_NE(again, second.end()) << name;
        EXPECT_EQ(again->second, content) << name;
    }
    EXPECT_NE(first, other);
}

INSTANTIATE_TEST_SUITE_P(
    LearningRun, ReproducibleRuns,
    ::testing::Values(RunCase{"randomization", RunMode::Randomization, "3"},
                      RunCase{"greedy", RunMode::GreedyLearning, "10"}),
    [](const ::testing::TestParamInfo<RunCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quillmap
