#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "learning/job_seed.h"

namespace quillmap {
namespace {

// Each part of a job's identity changes its seed, and the same identity always gets the same.
TEST(JobSeed, EveryPartOfTheIdentityCounts) {
    using Identity = std::tuple<std::uint64_t, WorkerKind, PriorSetting, std::uint64_t>;
    const std::vector<Identity> identities{
        {1, WorkerKind::Greedy, 0, 0},        {2, WorkerKind::Greedy, 0, 0},
        {1, WorkerKind::LocalChange, 0, 0},   {1, WorkerKind::Randomization, 0, 0},
        {1, WorkerKind::Greedy, 5, 0},        {1, WorkerKind::Greedy, 0, 1},
        {0, WorkerKind::Greedy, 0, 0},        {1, WorkerKind::Greedy, -1, 0},
        {~0ULL, WorkerKind::Greedy, 0, ~0ULL},
    };
    std::set<std::uint64_t> seeds;
    for (const auto& [run, worker, prior, ordinal] : identities) {
        const std::uint64_t seed = jobSeed(run, worker, prior, ordinal);
        EXPECT_EQ(seed, jobSeed(run, worker, prior, ordinal));
        seeds.insert(seed);
    }
    EXPECT_EQ(seeds.size(), identities.size());
}

// Runs given neighbouring seeds, as the tasks of a job array are, share no job's seed: with the
// run seed plus a job number, run 2 would repeat run 1's jobs one place later.
TEST(JobSeed, NeighbouringRunSeedsShareNoJobSeed) {
    constexpr std::uint64_t kJobsPerPrior = 500;
    std::set<std::uint64_t> seeds;
    std::size_t jobs = 0;
    for (std::uint64_t run = 1; run <= 8; ++run) {
        for (PriorSetting prior : {0, 5}) {
            for (std::uint64_t ordinal = 0; ordinal < kJobsPerPrior; ++ordinal) {
                seeds.insert(jobSeed(run, WorkerKind::Greedy, prior, ordinal));
                ++jobs;
            }
        }
    }
    EXPECT_EQ(seeds.size(), jobs);
}

}  // namespace
}  // namespace quillmap
