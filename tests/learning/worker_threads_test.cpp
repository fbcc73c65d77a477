/*
 * Runs search jobs on real worker threads and drives whole learning runs with them, all on a tiny
 * network. The pool tests launch jobs, take results out of a shared channel through next(), and
 * report each one with resultHandled(), which is what lets a queued job begin. The run tests start
 * a DrivenRun in a temporary folder, hand it to driveRun() together with its channel, and then
 * check how the run closed and, in two of them, what it wrote.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "learning/learning_run.h"
#include "learning/run_driver.h"
#include "learning/worker_threads.h"
#include "model/network_file.h"
#include "run_fixtures.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::readFile;
namespace fs = std::filesystem;

// The long deadline turns a stuck worker into a failed expectation instead of a test that hangs.
// After a timeout the caller gets a default result, so callers check result.job before they
// dereference it.
WorkerResult next(ResultChannel& results) {
    std::optional<WorkerResult> result =
        results.waitUntil(std::chrono::steady_clock::now() + std::chrono::minutes(5));
    EXPECT_TRUE(result.has_value());
    return result ? std::move(*result) : WorkerResult{};
}

TEST(WorkerThreads, EveryJobComesBackOnceEvenWhenItMustWaitItsTurn) {
    testing::TinyNetwork tiny;
    ResultChannel results;
    WorkerThreads threads(results, 1);
    std::set<std::uint64_t> seeds;
    for (std::uint64_t i = 0; i < 5; ++i) {
        auto job = std::make_unique<SearchJob>();
        // The job holds only the address of the network. It is declared before the threads and so
        // is destroyed after them.
        job->baseNet = &tiny.net;
        job->worker = WorkerKind::Randomization;
        job->randomStart = true;
        job->seed = i;
        threads.launch(std::move(job), WorkerEnvironment{});
    }
    for (int i = 0; i < 5; ++i) {
        WorkerResult result = next(results);
        ASSERT_TRUE(result.job);
        EXPECT_EQ(result.status, WorkerResult::Status::Finished);
        EXPECT_EQ(result.job->stored.size(), 1u);
        // A set ignores duplicates, so five results give five seeds only if no job came back
        // twice.
        seeds.insert(*result.job->seed);
        // Without this call the single slot stays taken and the following next() would wait for a
        // job that is not started.
        threads.resultHandled();
    }
    EXPECT_EQ(seeds.size(), 5u);
    threads.shutdown();
    EXPECT_EQ(threads.running(), 0u);
    EXPECT_EQ(threads.waiting(), 0u);
}

// With one slot the next job waits until the result before it has been handled, so that it
// starts from what the controller made of that result.
TEST(WorkerThreads, AWaitingJobStartsOnlyOnceTheResultBeforeItIsHandled) {
    testing::TinyNetwork tiny;
    ResultChannel results;
    WorkerThreads threads(results, 1);
    for (std::uint64_t i = 0; i < 3; ++i) {
        auto job = std::make_unique<SearchJob>();
        job->baseNet = &tiny.net;
        job->worker = WorkerKind::Randomization;
        job->seed = i;
        threads.launch(std::move(job), WorkerEnvironment{});
    }
    for (std::uint64_t i = 0; i < 3; ++i) {
        WorkerResult result = next(results);
        ASSERT_TRUE(result.job);
        // Results come back in launch order, and nothing runs while one is unhandled.
        EXPECT_EQ(*result.job->seed, i);
        EXPECT_EQ(threads.running(), 0u);
        EXPECT_EQ(threads.unhandled(), 1u);
        // For i = 0, 1, 2 this expects 2, 1 and 0 jobs in the queue, as handling each result
        // releases one more.
        EXPECT_EQ(threads.waiting(), 2 - i);
        EXPECT_FALSE(results.take().has_value());
        threads.resultHandled();
        EXPECT_EQ(threads.unhandled(), 0u);
        // After the last result the queue is already empty. The condition also keeps 1 - i from
        // wrapping to a huge unsigned number at i = 2.
        EXPECT_EQ(threads.waiting(), i < 2 ? 1 - i : 0u);
    }
    threads.shutdown();
}

// A failure travels through the same channel as a success and gives the job back, so code that
// waits for one result per launch does not get stuck.
TEST(WorkerThreads, AJobThatCannotStartComesBackAsFailed) {
    ResultChannel results;
    WorkerThreads threads(results, 2);
    auto job = std::make_unique<SearchJob>();  // no network
    threads.launch(std::move(job), WorkerEnvironment{});
    const WorkerResult result = next(results);
    EXPECT_EQ(result.status, WorkerResult::Status::FailedBeforeWork);
    // The job never sets its worker, so this is the default kind.
    EXPECT_EQ(result.kind, WorkerKind::Greedy);
    EXPECT_TRUE(result.job);
}

// Whole runs with real workers on the tiny network, driven on this thread.
struct DrivenRun {
    explicit DrivenRun(RunMode mode, LearningSettings settings = {})
        : run(tiny.net, mode, prompter, threads, settings) {}
    // Member order matters here: run is built from tiny, prompter and threads, and threads from
    // results, so each must be declared before its user. Destruction goes the other way, which
    // ends the run first and keeps the channel alive until the threads are gone.
    testing::TempDir dir;
    testing::RecordingPrompter prompter;
    testing::TinyNetwork tiny;
    ResultChannel results;
    WorkerThreads threads{results, 2};
    LearningRun run;
};

TEST(RunDriver, RandomizationRunsToItsEnd) {
    LearningSettings settings;
    settings.seed = 5;
    DrivenRun d(RunMode::Randomization, settings);
    ASSERT_EQ(d.run.start({"2", std::nullopt, std::nullopt, d.dir.path()}), StartOutcome::Started);
    const DriveReport report = driveRun(d.run, d.results);
    EXPECT_FALSE(report.timeLimitReached);
    EXPECT_EQ(d.run.closeReason(), CloseReason::Ok);
    for (const char* prior : {"0", "5"}) {
        const std::string p = prior;
        const std::string lines = readFile(d.dir.path() / ("~random" + p + ".txt"));
        // Two networks were asked for, and each prior gets its own two lines. Counting newlines
        // also demands that the last line is terminated.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
        EXPECT_EQ(lines.rfind("~random" + p + "_1\t", 0), 0u) << lines;
        for (const char* number : {"_1.bn", "_2.bn"}) {
            const fs::path file = d.dir.path() / ("~prior=" + p) / ("~random" + p + number);
            EXPECT_EQ(readNetworkFile(file)->nodeCount(), 4u);
        }
    }
}

TEST(RunDriver, AStopRequestEndsAGreedyRunWithACheckpoint) {
    DrivenRun d(RunMode::GreedyLearning);
    ASSERT_EQ(d.run.start({"10", std::nullopt, std::nullopt, d.dir.path()}), StartOutcome::Started);
    // The flag is set before driving begins, so the outcome does not depend on how fast the climbs
    // are.
    std::atomic<bool> stop{true};
    DriveOptions options;
    options.stopRequest = &stop;
    int progressCalls = 0;
    options.progress = [&](const LearningRun&, DriveOptions::Duration) { ++progressCalls; };
    options.progressInterval = std::chrono::milliseconds(0);
    const DriveReport report = driveRun(d.run, d.results, options);
    EXPECT_TRUE(report.stopRequested);
    EXPECT_EQ(d.run.closeReason(), CloseReason::Ok);
    EXPECT_EQ(d.run.failedJobs(), 0u);
    EXPECT_EQ(d.run.jobsRunning(), 0u);
    // The climbs wrote their lines; the final checkpoint its status line.
    EXPECT_NE(readFile(d.dir.path() / "~climb0.txt").find("\t0\n"), std::string::npos);
    const std::string bothGood = readFile(d.dir.path() / "~bothgood.txt");
    // The leading newline means the match must be a line after the first whose first column is 0.
    EXPECT_NE(bothGood.find("\n0\t"), std::string::npos) << bothGood;
    EXPECT_TRUE(fs::exists(d.dir.path() / "~prior=0/~tracking.txt"));
}

TEST(RunDriver, TheTimeLimitStopsTheRun) {
    DrivenRun d(RunMode::GreedyLearning);
    ASSERT_EQ(d.run.start({"10", std::nullopt, std::nullopt, d.dir.path()}), StartOutcome::Started);
    DriveOptions options;
    // A limit of zero has already run out when driving begins, so no timing is involved. Reaching
    // it must still close the run normally, as a stop request does.
    options.timeLimit = std::chrono::milliseconds(0);
    EXPECT_TRUE(driveRun(d.run, d.results, options).timeLimitReached);
    EXPECT_EQ(d.run.closeReason(), CloseReason::Ok);
}

}  // namespace
}  // namespace quillmap
