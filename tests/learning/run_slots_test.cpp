// How a greedy learning run fills its launcher's slots: as many jobs under way as slots (never
// fewer than the original layout's), half of them exploring local changes in Phase II, job
// seeds that do not depend on the number of slots, and a phase change no slow job holds up.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>

#include "fake_run.h"
#include "learning/job_seed.h"

namespace quillmap {
namespace {

using testing::FakeRun;
using testing::stored;

// A structure on the tiny network's four nodes per number below 4096, each with other edges:
// bit i of the number picks the i-th of the twelve ordered pairs.
StoredNetwork numbered(unsigned number, PriorSetting prior, double score) {
    std::vector<StoredNetwork::Edge> edges;
    unsigned bit = 0;
    for (int from = 1; from <= 4; ++from) {
        for (int to = 1; to <= 4; ++to) {
            if (from != to && ((number >> bit++) & 1U) != 0) {
                edges.push_back({from, to});
            }
        }
    }
    return stored(std::move(edges), {{0, score}, {5, score}}, prior);
}

// Answers the jobs of a fake run in the order they were launched, each with a structure not
// seen before, scored within the window of the best; a local-change job also returns the
// structure it explored.
class OldestFirst {
  public:
    explicit OldestFirst(FakeRun& run) : run_(run) {}

    // Answers the oldest job not answered yet, except those numbered in held.
    void answerOne(const std::set<std::size_t>& held = {}) {
        for (; next_ < run_.launcher.jobs.size(); ++next_) {
            if (run_.launcher.jobs[next_] && held.count(next_) == 0) {
                break;
            }
        }
        ASSERT_LT(next_, run_.launcher.jobs.size()) << "no job to answer";
        const SearchJob& job = *run_.launcher.jobs[next_];
        const double score = -10.0 - 0.001 * structures_;
        std::vector<StoredNetwork> kept;
        if (job.worker == WorkerKind::LocalChange && !job.stored.empty()) {
            kept.push_back(job.stored.front());
        }
        kept.push_back(numbered(++structures_, job.prior, score));
        run_.answer(next_, std::move(kept), {score});
        // A held job stays where it is; the next call starts from the oldest again.
        next_ = held.empty() ? next_ : 0;
    }

  private:
    FakeRun& run_;
    std::size_t next_ = 0;
    unsigned structures_ = 0;
};

struct SlotCase {
    std::size_t slots;
    std::size_t phaseOneJobs;     // under way in Phase I
    std::size_t phaseTwoJobs;     // under way in Phase II, once the change-over has settled
    std::size_t localChangeJobs;  // of them exploring local changes
};

class RunSlots : public ::testing::TestWithParam<SlotCase> {};

TEST_P(RunSlots, EverySlotHasAJobAndPhaseTwoGivesHalfToLocalChanges) {
    const SlotCase c = GetParam();
    LearningSettings settings;
    settings.greedyJobLimit = 6;
    FakeRun r(RunMode::GreedyLearning, settings, c.slots);
    ASSERT_EQ(r.start(), StartOutcome::Started);
    EXPECT_EQ(r.run->slots(), c.slots);
    OldestFirst answers(r);
    while (!r.run->phaseTwo()) {
        ASSERT_EQ(r.run->jobsRunning(), c.phaseOneJobs);
        ASSERT_EQ(r.run->greedyJobsRunning(), c.phaseOneJobs);
        ASSERT_LT(r.launcher.jobs.size(), 200u) << "Phase II never began";
        answers.answerOne();
    }
    // Both priors had their greedy jobs before Phase II began, and every prior has had about
    // as many as the other.
    for (PriorSetting prior : {0, 5}) {
        EXPECT_GT(r.run->record(prior).searchCount, settings.greedyJobLimit);
    }
    EXPECT_LE(r.run->record(0).searchCount, r.run->record(5).searchCount + 1);
    EXPECT_LE(r.run->record(5).searchCount, r.run->record(0).searchCount + 1);
    for (int i = 0; i < 60; ++i) {
        // Phase II starts its local-change jobs on top of the slots; the surplus drains.
        ASSERT_LE(r.run->jobsRunning(), c.phaseTwoJobs + 2);
        ASSERT_LE(r.run->localChangeJobsRunning(), c.localChangeJobs);
        answers.answerOne();
    }
    EXPECT_FALSE(r.run->stopping());
    EXPECT_EQ(r.run->jobsRunning(), c.phaseTwoJobs);
    EXPECT_EQ(r.run->localChangeJobsRunning(), c.localChangeJobs);
    EXPECT_EQ(r.run->greedyJobsRunning() + r.run->localChangeJobsRunning(),
              r.run->jobsRunning());
    // Every launch is counted once, as a greedy or a local-change job of one prior.
    std::uint64_t counted = 0;
    for (PriorSetting prior : {0, 5}) {
        counted += r.run->record(prior).searchCount + r.run->record(prior).changeCount;
    }
    EXPECT_EQ(counted, r.run->jobsLaunched());
    EXPECT_EQ(r.launcher.jobs.size(), r.run->jobsLaunched());
}

INSTANTIATE_TEST_SUITE_P(LearningRun, RunSlots,
                         ::testing::Values(SlotCase{1, 2, 4, 2}, SlotCase{2, 2, 4, 2},
                                           SlotCase{3, 3, 4, 2}, SlotCase{8, 8, 8, 4},
                                           SlotCase{9, 9, 9, 4}),
                         [](const ::testing::TestParamInfo<SlotCase>& param) {
                             return std::to_string(param.param.slots) + "_slots";
                         });

// The seeds of each prior's first greedy jobs, on any number of slots: the same set, each seed
// drawn from the run seed and the job's number within its prior.
TEST(LearningRun, TheSameSeedGivesTheSameJobSeedsOnAnyNumberOfSlots) {
    constexpr std::size_t kJobsPerPrior = 12;
    LearningSettings settings;
    settings.seed = 23;
    settings.greedyJobLimit = 1000;
    std::map<PriorSetting, std::set<std::uint64_t>> expected;
    for (PriorSetting prior : {0, 5}) {
        for (std::uint64_t k = 0; k < kJobsPerPrior; ++k) {
            expected[prior].insert(jobSeed(23, WorkerKind::Greedy, prior, k));
        }
    }
    for (std::size_t slots : {1, 2, 3, 8, 16}) {
        FakeRun r(RunMode::GreedyLearning, settings, slots);
        r.start();
        OldestFirst answers(r);
        while (r.launcher.launched.size() < 2 * kJobsPerPrior + slots) {
            answers.answerOne();
        }
        std::map<PriorSetting, std::set<std::uint64_t>> seeds;
        for (const auto& [prior, seed] : r.launcher.launched) {
            ASSERT_TRUE(seed.has_value());
            if (seeds[prior].size() < kJobsPerPrior) {
                seeds[prior].insert(*seed);
            }
        }
        EXPECT_EQ(seeds, expected) << slots << " slots";
    }
}

// One job that never comes back (a slow rank's) holds up neither the other slots nor Phase II;
// when it does come back, its structures are merged like any other's.
TEST(LearningRun, ASlowJobDoesNotHoldUpThePhaseChange) {
    LearningSettings settings;
    settings.greedyJobLimit = 4;
    FakeRun r(RunMode::GreedyLearning, settings, 8);
    r.start();
    OldestFirst answers(r);
    const std::set<std::size_t> held{0};
    while (!r.run->phaseTwo()) {
        ASSERT_LT(r.launcher.jobs.size(), 100u) << "Phase II never began";
        answers.answerOne(held);
        EXPECT_EQ(r.run->jobsRunning(), r.run->phaseTwo() ? 10u : 8u);
    }
    ASSERT_TRUE(r.launcher.jobs[0]);
    const StoredNetwork late = stored({{4, 3}, {3, 2}, {2, 1}}, {{0, -9.0}, {5, -9.0}}, 0);
    r.answer(0, {late}, {-9.0});
    EXPECT_EQ(r.run->record(0).best, -9.0);
    EXPECT_TRUE(r.run->record(0).candidates.contains(late) ||
                r.run->record(0).tested.contains(late) ||
                r.run->record(0).changed.contains(late));
}

}  // namespace
}  // namespace quillmap
