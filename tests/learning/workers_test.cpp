/*
 * Runs single search jobs on the calling thread and checks what they hand back. makeJob() prepares
 * a job that borrows a network by address, and runJob() passes it through runWorker() and takes
 * the result from a channel of its own, so the network must outlive that call. The greedy tests
 * compare climbs with the network the data came from, read the climb file line by line, and stop a
 * climb early. The others cover jobs that are refused, local changes and randomization.
 */
#include <gtest/gtest.h>

#include <set>

#include "common/random.h"
#include "inference/em.h"
#include "learning/progress_files.h"
#include "learning/workers.h"
#include "support/random_network.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::KnownNetwork;

// The worker runs to its end inside runWorker(), so its result is already in the channel and a
// deadline of now is enough. The dereference relies on a result being posted for failures too.
WorkerResult runJob(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment = {}) {
    ResultChannel results;
    runWorker(std::move(job), environment, results);
    return *results.waitUntil(std::chrono::steady_clock::now());
}

// The fixed seed makes runs repeatable; tests that need several different climbs overwrite it.
std::unique_ptr<SearchJob> makeJob(const BayesNet& net, WorkerKind kind, PriorSetting prior) {
    auto job = std::make_unique<SearchJob>();
    job->baseNet = &net;
    job->worker = kind;
    job->prior = prior;
    job->seed = 7;
    return job;
}

using EdgeSet = std::set<std::pair<ElementId, ElementId>>;

// Edge direction is dropped because networks that differ only in some directions can fit the data
// equally well. Both 3 to 1 and 1 to 3 become the pair (1, 3), which the set keeps once.
EdgeSet skeleton(const std::vector<StoredNetwork::Edge>& edges) {
    EdgeSet undirected;
    for (const auto& [from, to] : edges) {
        undirected.emplace(std::min(from, to), std::max(from, to));
    }
    return undirected;
}

// As a learning run does: a climb from the empty structure and climbs from random structures;
// the best of them scores at least as well as the network the data came from.
TEST(GreedyWorker, LearnsAtLeastAsWellAsTheTruthAndCloseToIt) {
    for (unsigned seed : {3u, 8u}) {
        KnownNetwork known(seed, 8, 3000);
        std::optional<SearchJob> best;
        for (std::uint64_t restart = 0; restart < 8; ++restart) {
            auto job = makeJob(known.empty, WorkerKind::Greedy, 5);
            // Restart 0 climbs from the empty structure and restarts 1 to 7 from random ones, each
            // with its own seed.
            job->randomStart = restart > 0;
            job->seed = restart + 1;
            WorkerResult result = runJob(std::move(job));
            ASSERT_EQ(result.status, WorkerResult::Status::Finished);
            ASSERT_TRUE(result.job->finalStructure.has_value());
            // The last trace entry is the score the climb ended on, and with a rising trace also
            // its highest.
            if (!best || result.job->trace.back() > best->trace.back()) {
                best = std::move(*result.job);
            }
            // The trace climbs.
            EXPECT_TRUE(std::is_sorted(best->trace.begin(), best->trace.end()));
        }
        BayesNet truthScored;
        ASSERT_TRUE(truthScored.workingCopy(*known.truth));
        // Scores compare only under the same prior, so the true network is scored afresh with 5,
        // the prior the climbs used.
        truthScored.invalidateScore();
        ASSERT_TRUE(scoreUnderPrior(truthScored, 5));
        EXPECT_GE(best->trace.back(), truthScored.currentScore - 1e-6) << "seed " << seed;

        // Structural distance: skeleton edges missing or extra.
        const EdgeSet learned = skeleton(best->finalStructure->edges());
        const EdgeSet truth = skeleton(StoredNetwork::fromNetwork(*known.truth).edges());
        // Counts the edges found in just one of the two sets. With truth {1-2, 2-3} and learned
        // {1-2, 1-3}, one is missing and one is extra, so the distance is 2.
        std::size_t distance = 0;
        for (const auto& edge : truth) {
            distance += learned.contains(edge) ? 0 : 1;
        }
        for (const auto& edge : learned) {
            distance += truth.contains(edge) ? 0 : 1;
        }
        std::cout << "seed " << seed << ": " << truth.size() << " true edges, skeleton distance "
                  << distance << ", learned " << best->trace.back() << " vs true "
                  << truthScored.currentScore << "\n";
        // Allows a third of the true edges, rounded up: 6 edges allow 2 and 7 allow 3.
        EXPECT_LE(distance, (truth.size() + 2) / 3) << "seed " << seed;
    }
}

TEST(GreedyWorker, ShortClimbOnCompleteDataWritesOneLinePerMove) {
    KnownNetwork known(5, 4, 400);
    testing::TempDir dir;
    WorkerEnvironment environment;
    environment.outputFolder = dir.path();
    const WorkerResult result = runJob(makeJob(known.empty, WorkerKind::Greedy, 0), environment);
    ASSERT_EQ(result.status, WorkerResult::Status::Finished);
    const std::uint64_t moves = result.job->movesApplied;
    // With no moves the loop below would have no lines to check.
    ASSERT_GT(moves, 0u);
    ASSERT_LT(moves, 15u);
    const std::string climb = testing::readFile(progress_files::climbFile(dir.path(), 0));
    std::istringstream lines(climb);
    std::string line;
    // The first line describes the start, before any move: four columns, the last of them 0.
    std::getline(lines, line);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3);
    EXPECT_EQ(line.substr(line.rfind('\t')), "\t0");
    std::uint64_t count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_EQ(line.substr(line.rfind('\t')), "\t1");  // every move applied, none re-estimated
        // Cuts off the last column, then keeps what follows the last tab that remains, which is
        // the third column. A line ending in "2", tab, "1" gives "2", and this must equal the
        // running move number.
        EXPECT_EQ(line.substr(0, line.rfind('\t'))
                      .substr(line.substr(0, line.rfind('\t')).rfind('\t') + 1),
                  std::to_string(count));
    }
    EXPECT_EQ(count, moves);
}

TEST(GreedyWorker, MissingValuesReestimateAndStopRequestsEndTheClimb) {
    std::mt19937 rng(4);
    auto net = testing::randomNetwork(rng, 6, 0.4, 2);
    testing::bindSampledCases(rng, *net, 300, 0.1);
    const WorkerResult result = runJob(makeJob(*net, WorkerKind::Greedy, 0));
    ASSERT_EQ(result.status, WorkerResult::Status::Finished);
    EXPECT_GE(result.job->trace.size(), 2u);

    Cancellation stop;
    // Requested before the worker begins, so no move may be applied, yet the job still counts as
    // finished.
    stop.request();
    WorkerEnvironment stopped;
    stopped.stop = &stop;
    const WorkerResult early = runJob(makeJob(*net, WorkerKind::Greedy, 0), stopped);
    ASSERT_EQ(early.status, WorkerResult::Status::Finished);
    EXPECT_EQ(early.job->movesApplied, 0u);
    EXPECT_EQ(early.job->stored.size(), 1u);  // the starting network
}

TEST(Workers, FailuresBeforeWork) {
    // One node leaves no possible edge, so there is no structure to search.
    BayesNet single;
    testing::addStateNode(single, "A", 2);
    std::mt19937 rng(1);
    testing::bindRandomCases(rng, single, 10, 0.0, 0.0);
    EXPECT_EQ(runJob(makeJob(single, WorkerKind::Randomization, 0)).status,
              WorkerResult::Status::FailedBeforeWork);
    EXPECT_EQ(runJob(makeJob(single, WorkerKind::Greedy, 0)).status,
              WorkerResult::Status::FailedBeforeWork);

    KnownNetwork known(2, 3, 50);
    auto twoStored = makeJob(known.empty, WorkerKind::LocalChange, 0);
    // A local change job with two stored networks is refused, while the test below runs with one.
    twoStored->stored.assign(2, StoredNetwork::fromNetwork(known.empty));
    testing::TempDir dir;
    WorkerEnvironment environment;
    environment.outputFolder = dir.path();
    const WorkerResult failed = runJob(std::move(twoStored), environment);
    EXPECT_EQ(failed.status, WorkerResult::Status::FailedBeforeWork);
    // The refusal must come before the output file is created.
    EXPECT_FALSE(std::filesystem::exists(progress_files::changeFile(dir.path(), 0)));
}

TEST(Workers, LocalChangesAndRandomization) {
    KnownNetwork known(6, 4, 200);
    testing::TempDir dir;
    WorkerEnvironment environment;
    environment.outputFolder = dir.path();
    auto job = makeJob(known.empty, WorkerKind::LocalChange, 5);
    job->stored.push_back(StoredNetwork::fromNetwork(*known.truth));
    // The lowest possible scores let any ordinary score count as an improvement under both priors.
    job->bestByPrior = {{0, -DBL_MAX}, {5, -DBL_MAX}};
    const WorkerResult result = runJob(std::move(job), environment);
    ASSERT_EQ(result.status, WorkerResult::Status::Finished);
    const SearchJob& done = *result.job;
    ASSERT_FALSE(done.stored.empty());
    // The starting structure stays first in the list; only its edges are compared, as its scores
    // change.
    EXPECT_TRUE(done.stored.front().sameEdges(StoredNetwork::fromNetwork(*known.truth)));
    for (const StoredNetwork& kept : done.stored) {
        EXPECT_NE(kept.scoreFor(0), kUnsetScore);  // rescored under both priors
        EXPECT_NE(kept.scoreFor(5), kUnsetScore);
    }
    const std::string change = testing::readFile(progress_files::changeFile(dir.path(), 5));
    EXPECT_EQ(change.rfind("bestscore=\t", 0), 0u);

    const WorkerResult random = runJob(makeJob(known.empty, WorkerKind::Randomization, 0));
    ASSERT_EQ(random.status, WorkerResult::Status::Finished);
    EXPECT_EQ(random.job->stored.size(), 1u);
}

}  // namespace
}  // namespace quillmap
