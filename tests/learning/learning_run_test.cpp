#include <gtest/gtest.h>

#include <map>
#include <set>

#include "learning/job_seed.h"
#include "learning/learning_run.h"
#include "learning/progress_files.h"
#include "learning/run_controls.h"
#include "learning/run_files.h"
#include "model/network_file.h"
#include "fake_run.h"
#include "run_fixtures.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::failed;
using testing::FakeRun;
using testing::finished;
using testing::readFile;
using testing::stored;
using Status = WorkerResult::Status;

// Makes a score list falling by one per step: descending(-10.0, 10) is -10, -11 and so on to -19.
// With a threshold of 10 percent the cutoff is then at rank 1, one below the first score.
std::vector<double> descending(double from, int count) {
    std::vector<double> scores;
    for (int i = 0; i < count; ++i) {
        scores.push_back(from - i);
    }
    return scores;
}

TEST(LearningRun, ConstructionScoresTheCopyUnderBothPriorsAndWaits) {
    FakeRun r;
    // The other tests rely on this order: at Start, job 0 belongs to prior 0 and job 1 to prior 5.
    EXPECT_EQ(r.run->priors(), (std::vector<PriorSetting>{0, 5}));
    EXPECT_TRUE(r.run->baseNet().scoreCache.find(0).has_value());
    EXPECT_TRUE(r.run->baseNet().scoreCache.find(5).has_value());
    EXPECT_EQ(r.controls->caption(), "Set the threshold for high-scoring networks ... ");
    EXPECT_TRUE(r.controls->startEnabled());
    EXPECT_EQ(FakeRun(RunMode::Randomization).controls->caption(), "Randomization");
}

// In greedy mode the number is a percentage that must lie above 0 and below 50, with a leading
// space and a percent sign tolerated; in randomization mode it is a count that must be positive.
// Text that is no number, or too large a one, is refused like a number out of range.
TEST(LearningRun, StartAcceptsOnlyValidNumbers) {
    struct Case {
        RunMode mode;
        std::string typed;
        bool valid;
    };
    for (const Case& c : std::vector<Case>{{RunMode::GreedyLearning, "0", false},
                                           {RunMode::GreedyLearning, "50", false},
                                           {RunMode::GreedyLearning, "ten", false},
                                           {RunMode::GreedyLearning, "", false},
                                           {RunMode::GreedyLearning, "99999999999", false},
                                           {RunMode::GreedyLearning, "49", true},
                                           {RunMode::GreedyLearning, " 12%", true},
                                           {RunMode::Randomization, "0", false},
                                           {RunMode::Randomization, "-3", false},
                                           {RunMode::Randomization, "3", true}}) {
        // A refused number closes the run, so every case needs a run of its own.
        FakeRun r(c.mode);
        const StartOutcome outcome = r.start(c.typed);
        EXPECT_EQ(outcome, c.valid ? StartOutcome::Started : StartOutcome::Closed) << c.typed;
        if (c.valid) {
            EXPECT_TRUE(r.prompter.messages.empty()) << c.typed;
        } else {
            // Comparing the whole list also shows that the message appears once.
            EXPECT_EQ(r.prompter.texts(), std::vector<std::string>{"Input is not valid"});
            EXPECT_EQ(r.run->closeReason(), CloseReason::Cancel);
            EXPECT_TRUE(r.launcher.jobs.empty());
        }
    }
}

TEST(LearningRun, StartWithoutAnOutputFolderCancels) {
    FakeRun r;
    r.prompter.answers = {Answer::No};  // no previous work
    // After the number come the choice to continue, the folder to import from and the output
    // folder. A value left unset is asked for; here the question gets No and the folder chooser
    // has no path to return, which closes the run.
    EXPECT_EQ(r.run->start({"10", std::nullopt, std::nullopt, std::nullopt}), StartOutcome::Closed);
    EXPECT_EQ(r.prompter.questions,
              std::vector<std::string>{"Do you want to continue with the previous work"});
    EXPECT_EQ(r.prompter.chooserTitles, std::vector<std::string>{"Folder for Output"});
    EXPECT_EQ(r.run->closeReason(), CloseReason::Cancel);
}

TEST(LearningRun, StartMakesTheFolderAndOneGreedyJobPerPrior) {
    LearningSettings settings;
    // A fixed run seed lets the test compute the expected job seeds itself.
    settings.seed = 40;
    FakeRun r(RunMode::GreedyLearning, settings);
    ASSERT_EQ(r.start("10"), StartOutcome::Started);
    ASSERT_EQ(r.launcher.jobs.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const SearchJob& job = *r.launcher.jobs[i];
        EXPECT_EQ(job.worker, WorkerKind::Greedy);
        EXPECT_EQ(job.prior, i == 0 ? 0 : 5);
        EXPECT_FALSE(job.randomStart);  // the first climb starts from the network's structure
        EXPECT_EQ(job.bestByPrior.size(), 2u);
        // The last argument counts the jobs of this worker kind and prior from 0, so both first
        // jobs use 0 and differ by their prior.
        EXPECT_EQ(job.seed, jobSeed(40, WorkerKind::Greedy, job.prior, 0));
        // Addresses are compared: the jobs refer to the run's own network and cancellation flag,
        // not to copies, so the run must outlive them.
        EXPECT_EQ(job.baseNet, &r.run->baseNet());
        EXPECT_EQ(r.launcher.environments[i].stop, &r.run->cancellation());
        EXPECT_EQ(r.launcher.environments[i].outputFolder, r.dir.path());
    }
    EXPECT_EQ(r.run->record(0).searchCount, 1u);
    EXPECT_EQ(r.controls->caption(), "Learning Phase I - greedy search");
    EXPECT_FALSE(r.controls->startEnabled());
    // The launch at Start logs 0 although the search count is already 1. A restart logs the raised
    // count, so the next line for a prior reads 2.
    EXPECT_EQ(r.file("~climb0.txt"), "counter_prior0_search=0\n");
    EXPECT_EQ(r.file("~climb5.txt"), "counter_prior5_search=0\n");
    EXPECT_EQ(r.file("~change0.txt"), "");
    EXPECT_EQ(r.file("~debug.txt"), "");
    EXPECT_EQ(r.file("~bothgood.txt"),
              "the following networks are high scoring in both prior parameter setting:\n"
              "rank cutoff:0.1\n"
              "networks stored are within 5 from its best score\n"
              "and converged on both apriors\n");
    for (const char* folder : {"~prior=0", "~prior=5", "10", "8", "6", "4", "2"}) {
        EXPECT_TRUE(std::filesystem::is_directory(r.dir.path() / folder)) << folder;
    }
    // For a threshold of 10 the folders go down in steps of two and end at 2.
    EXPECT_FALSE(std::filesystem::exists(r.dir.path() / "0"));
}

TEST(LearningRun, CancelTimerEnablesCancelWhileRunning) {
    FakeRun r;
    r.start();
    // Cancel stays disabled after Start until the timer has fired once.
    EXPECT_FALSE(r.controls->cancelEnabled());
    r.controls->onCancelTimer();
    EXPECT_TRUE(r.controls->cancelEnabled());
    r.cancel();
    EXPECT_FALSE(r.controls->cancelEnabled());
    EXPECT_FALSE(r.controls->cancelTimerActive());
    // A tick that arrives after the cancel must not enable the button again.
    r.controls->onCancelTimer();
    EXPECT_FALSE(r.controls->cancelEnabled());
}

TEST(LearningRun, CancelBeforeStartClosesAtOnce) {
    FakeRun r;
    r.cancel();
    EXPECT_EQ(r.run->closeReason(), CloseReason::Cancel);
    // A cancel before Start is final: a later Start with a valid number launches nothing.
    EXPECT_EQ(r.start(), StartOutcome::Closed);
    EXPECT_TRUE(r.launcher.jobs.empty());
}

// Cancelling asks the two running jobs to stop, but the run closes only when both have come back,
// and it still merges what they bring.
TEST(LearningRun, CancelAfterStartWaitsForEveryRunningJob) {
    FakeRun r;
    r.start();
    r.cancel();
    EXPECT_TRUE(r.run->stopping());
    EXPECT_TRUE(r.run->cancellation().requested());
    EXPECT_EQ(r.controls->statusText(), "Please wait, the process is finishing up ...");
    // This result arrives after the cancel, yet its score of -10 must show up in the final
    // checkpoint below.
    r.answer(0, {stored({{1, 2}}, {{0, -10.0}}, 0)}, {-12.0, -10.0});
    EXPECT_FALSE(r.run->closed());
    EXPECT_EQ(r.launcher.jobs.size(), 2u);  // nothing restarts while stopping
    r.answer(1, {});
    EXPECT_EQ(r.run->closeReason(), CloseReason::Ok);
    // Closing withdraws the stop request, so the flag is set only while the run waits for its
    // jobs.
    EXPECT_FALSE(r.run->cancellation().requested());
    // The final checkpoint: the status line follows the header.
    EXPECT_NE(r.file("~bothgood.txt").find("0\t-10\tcufoff=0 score=-10\t2 0 5\t"),
              std::string::npos);
    // Jobs that come back after a cancel do not count as failures.
    EXPECT_EQ(r.run->failedJobs(), 0u);
}

TEST(LearningRun, CheckpointTimerWritesOnlyWhileNoStopIsPending) {
    FakeRun r;
    r.start();
    const std::string header = r.file("~bothgood.txt");
    r.run->onCheckpointTimer();
    const std::string once = r.file("~bothgood.txt");
    EXPECT_GT(once.size(), header.size());
    r.cancel();
    // Once a stop is pending the timer leaves the file alone; the final checkpoint is written when
    // the run closes.
    r.run->onCheckpointTimer();
    EXPECT_EQ(r.file("~bothgood.txt"), once);
}

TEST(LearningRun, GreedyResultsAreMergedWithoutRepeatsAndWithinTheWindow) {
    LearningSettings settings;
    settings.seed = 100;
    FakeRun r(RunMode::GreedyLearning, settings);
    r.start();
    const StoredNetwork a = stored({{1, 2}}, {{0, -10.0}}, 0);
    const StoredNetwork b = stored({{2, 3}}, {{0, -14.0}}, 0);
    const StoredNetwork c = stored({{3, 4}}, {{0, -15.5}}, 0);
    const StoredNetwork aAgain = stored({{1, 2}}, {{0, -9.0}}, 0);
    // The order is mixed on purpose. The window is 5 below the best, -10: b at -14 lies 4 below
    // and stays, c at -15.5 lies 5.5 below and goes. The repeat of a is dropped by its edges, and
    // its higher score of -9 does not become the best.
    r.answer(0, {b, a, aAgain, c}, {-20.0, -10.0});
    const PriorRecord& zero = r.run->record(0);
    EXPECT_EQ(zero.best, -10.0);
    ASSERT_EQ(zero.candidates.size(), 2u);
    EXPECT_TRUE(zero.candidates[0].sameEdges(a));  // sorted best first
    EXPECT_TRUE(zero.candidates[1].sameEdges(b));
    // These come from the score list passed with the result, not from the stored networks, and are
    // kept best first.
    EXPECT_EQ(zero.top.scores(), (std::vector<double>{-10.0, -20.0}));

    // The job restarts from a random structure for the prior with fewer greedy jobs; a tie
    // goes to the later prior.
    ASSERT_EQ(r.launcher.jobs.size(), 3u);
    EXPECT_EQ(r.launcher.jobs[2]->prior, 5);
    EXPECT_TRUE(r.launcher.jobs[2]->randomStart);
    EXPECT_EQ(r.launcher.jobs[2]->seed, jobSeed(100, WorkerKind::Greedy, 5, 1));
    // A new job carries the best scores known when it is launched, here the one job 0 has just
    // brought.
    EXPECT_EQ(r.launcher.jobs[2]->bestByPrior.at(0), -10.0);
    EXPECT_EQ(r.file("~climb5.txt"), "counter_prior5_search=0\ncounter_prior5_search=2\n");

    // Prior 5 now has two greedy jobs and prior 0 has one, so the free slot goes to prior 0.
    r.answer(1, {stored({{4, 1}}, {{5, -3.0}}, 5)});
    EXPECT_EQ(r.launcher.jobs[3]->prior, 0);
    EXPECT_EQ(r.file("~climb0.txt"), "counter_prior0_search=0\ncounter_prior0_search=2\n");

    // A new best drops the candidates more than the window below it.
    r.answer(3, {stored({{2, 1}, {3, 4}}, {{0, -6.0}}, 0)});
    // With -6 as the best the window ends at -11: a at -10 stays, b at -14 goes.
    ASSERT_EQ(zero.candidates.size(), 2u);
    EXPECT_EQ(zero.candidates[0].score(), -6.0);
    EXPECT_TRUE(zero.candidates[1].sameEdges(a));
}

LearningSettings oneGreedyJobPerPrior() {
    LearningSettings settings;
    settings.greedyJobLimit = 1;
    return settings;
}

// Starts r (one greedy job per prior before Phase II) and answers the first greedy job of each
// prior with a and d, so that Phase II begins with them as the candidates.
void bringToPhaseTwo(FakeRun& r, const StoredNetwork& a, const StoredNetwork& d) {
    r.start("10");
    r.answer(0, {a}, descending(-10.0, 10));  // cutoff of prior 0: rank 1, -11
    r.answer(1, {d}, descending(-8.0, 10));   // cutoff of prior 5: rank 1, -9
}

TEST(LearningRun, PhaseTwoExploresCandidatesAndChangedNetworksUntilNothingIsLeft) {
    FakeRun r(RunMode::GreedyLearning, oneGreedyJobPerPrior());
    const StoredNetwork a = stored({{1, 2}}, {{0, -10.0}}, 0);
    const StoredNetwork d = stored({{2, 1}}, {{5, -8.0}}, 5);
    bringToPhaseTwo(r, a, d);
    // Both priors have more greedy jobs than the limit and a candidate: Phase II.
    ASSERT_EQ(r.launcher.jobs.size(), 6u);
    EXPECT_TRUE(r.run->phaseTwo());
    EXPECT_EQ(r.run->phase(), RunPhase::PhaseTwo);
    EXPECT_EQ(r.controls->caption(), "Phase II - Local Changes");
    EXPECT_EQ(r.launcher.jobs[4]->worker, WorkerKind::LocalChange);
    EXPECT_EQ(r.launcher.jobs[4]->prior, 0);
    ASSERT_EQ(r.launcher.jobs[4]->stored.size(), 1u);
    EXPECT_TRUE(r.launcher.jobs[4]->stored[0].sameEdges(a));
    EXPECT_TRUE(r.launcher.jobs[5]->stored[0].sameEdges(d));
    EXPECT_TRUE(r.run->record(0).candidates.empty());

    r.answer(2, {});  // greedy, restarted as job 6
    const StoredNetwork g = stored({{3, 1}}, {{0, -10.8}}, 0);
    r.answer(3, {g});  // greedy, restarted as job 7
    EXPECT_EQ(r.run->record(0).candidates.size(), 1u);

    // The local-change result: the explored structure is tested; a change that passes every
    // cutoff is kept, one that fails prior 5's is not, and a repeat is dropped.
    const StoredNetwork a1 = stored({{1, 2}, {3, 4}}, {{0, -10.5}, {5, -8.5}}, 0);
    const StoredNetwork a2 = stored({{1, 2}, {4, 3}}, {{0, -10.2}, {5, -9.5}}, 0);
    r.answer(4, {stored({{1, 2}}, {{0, -10.0}, {5, -9.6}}, 0), a1, a2, a1});
    EXPECT_EQ(r.run->record(0).tested.size(), 1u);
    ASSERT_EQ(r.run->record(0).changed.size(), 1u);
    EXPECT_TRUE(r.run->record(0).changed[0].sameEdges(a1));
    // Prior 5 has nothing to explore; prior 0's odd count takes a candidate first.
    ASSERT_EQ(r.launcher.jobs.size(), 9u);
    EXPECT_TRUE(r.launcher.jobs[8]->stored[0].sameEdges(g));
    EXPECT_TRUE(r.run->record(5).converged);

    r.answer(5, {d});  // prior 5's explored structure; next, prior 0's changed network
    EXPECT_TRUE(r.launcher.jobs[9]->stored[0].sameEdges(a1));
    r.answer(8, {g});
    // Nothing left anywhere: a job without a structure goes out and fails, which stops the run.
    ASSERT_EQ(r.launcher.jobs.size(), 11u);
    EXPECT_TRUE(r.launcher.jobs[10]->stored.empty());
    r.run->onResult(failed(r.job(10), Status::FailedBeforeWork));
    EXPECT_TRUE(r.run->stopping());
    r.answer(9, {stored({{1, 2}, {3, 4}}, {{0, -10.5}, {5, -8.5}}, 0)});
    r.answer(6, {});
    EXPECT_FALSE(r.run->closed());
    r.answer(7, {});
    EXPECT_EQ(r.run->closeReason(), CloseReason::Ok);
    EXPECT_EQ(r.run->failedJobs(), 0u);

    EXPECT_EQ(r.file("~debug.txt"), "5 0 0\n0 1 1\n5 0 0\n0 0 1\n5 0 0\n0 0 0\n");
    EXPECT_EQ(r.file("~change0.txt"),
              "counter_prior0_change=1\ncounter_prior0_change=2\ncounter_prior0_change=3\n");
    EXPECT_EQ(r.file("~change5.txt"), "counter_prior5_change=1\n");
    // The final checkpoint saved the tested networks of both priors.
    for (const char* name : {"~prior=0/~tested0_0.bn", "~prior=0/~tested0_1.bn",
                             "~prior=0/~tested0_2.bn", "~prior=5/~tested5_0.bn"}) {
        EXPECT_TRUE(std::filesystem::exists(r.dir.path() / name)) << name;
    }
}

// The best change of a local-change result is kept when it raises its prior's best, although
// another prior's cut-off refuses it (at 128 arrays every prior-5 network scores thousands of
// units below the prior-0 cut-off): the run's best is a network it holds, explores next and
// saves.
TEST(LearningRun, ALocalChangeThatRaisesTheBestIsKeptWhateverTheOtherCutoffs) {
    FakeRun r(RunMode::GreedyLearning, oneGreedyJobPerPrior());
    bringToPhaseTwo(r, stored({{1, 2}}, {{0, -10.0}}, 0), stored({{2, 1}}, {{5, -8.0}}, 5));
    ASSERT_TRUE(r.run->phaseTwo());
    // The lesser improvement comes first: only the best change, not the order, decides.
    const StoredNetwork better = stored({{1, 2}, {3, 4}}, {{0, -7.0}, {5, -30.0}}, 0);
    const StoredNetwork refused = stored({{1, 2}, {4, 3}}, {{0, -8.0}, {5, -30.0}}, 0);
    r.answer(4, {stored({{1, 2}}, {{0, -10.0}, {5, -9.6}}, 0), refused, better});
    EXPECT_EQ(r.run->record(0).best, -7.0);
    // Nothing else is left to explore: the slot takes the new best at once.
    const std::size_t next = r.launcher.jobs.size() - 1;
    ASSERT_EQ(r.launcher.jobs[next]->worker, WorkerKind::LocalChange);
    ASSERT_EQ(r.launcher.jobs[next]->stored.size(), 1u);
    EXPECT_TRUE(r.launcher.jobs[next]->stored[0].sameEdges(better));
    EXPECT_TRUE(r.run->record(0).changed.empty());  // the lesser one missed prior 5's cut-off
    r.answer(next, {better});
    ASSERT_EQ(r.run->record(0).tested.size(), 2u);
    EXPECT_TRUE(r.run->record(0).tested[0].sameEdges(better));
    r.run->writeCheckpointNow();
    EXPECT_TRUE(std::filesystem::exists(r.dir.path() / "~prior=0/~tested0_1.bn"));
}

TEST(LearningRun, AStructureAlreadyTestedDoesNotBecomeACandidateAgain) {
    FakeRun r(RunMode::GreedyLearning, oneGreedyJobPerPrior());
    r.start();
    const StoredNetwork a = stored({{1, 2}}, {{0, -10.0}}, 0);
    r.answer(0, {a});
    r.answer(1, {stored({{2, 1}}, {{5, -8.0}}, 5)});
    r.answer(4, {a});  // prior 0's local-change job: a is now tested
    r.answer(2, {});
    r.answer(3, {stored({{2, 1}}, {{0, -10.0}}, 0), a});
    ASSERT_EQ(r.run->record(0).candidates.size(), 1u);
    EXPECT_FALSE(r.run->record(0).candidates[0].sameEdges(a));
}

// A climb that cannot estimate a structure it reached fails with its reason; the run skips it
// and goes on, until several fail one after another.
TEST(LearningRun, ClimbsThatFailWithAReasonAreSkippedUntilThreeInARow) {
    FakeRun r;
    r.start();
    // The reason has to be set before the job is handed back, because it is what separates a climb
    // to skip from a failure that stops the run.
    const auto failWith = [&](std::size_t i) {
        auto job = r.job(i);
        job->failure = "component too large";
        r.run->onResult(failed(std::move(job), Status::FailedBeforeWork));
    };
    failWith(0);
    EXPECT_FALSE(r.run->stopping());
    EXPECT_EQ(r.run->failedJobs(), 1u);
    EXPECT_EQ(r.run->jobFailure(), "component too large");
    ASSERT_EQ(r.launcher.jobs.size(), 3u);  // the slot took its next job
    r.answer(1, {stored({{1, 2}}, {{5, -10.0}}, 5)});  // a success between failures
    // Jobs 2, 3 and 4 are the successors of jobs 0, 1 and 2. The success of job 1 has reset the
    // row, so these are failures one, two and three.
    failWith(2);
    failWith(3);
    EXPECT_FALSE(r.run->stopping());
    failWith(4);
    EXPECT_TRUE(r.run->stopping());
    EXPECT_TRUE(r.run->stoppedByFailure());
    // The total is not reset by a success: one failure before it and three after it make four.
    EXPECT_EQ(r.run->failedJobs(), 4u);
}

TEST(LearningRun, AJobThatFailsBeforeItsWorkStopsTheRun) {
    FakeRun r;
    r.start();
    r.controls->onCancelTimer();
    EXPECT_TRUE(r.controls->cancelEnabled());
    // The job carries no reason, so a single failure is enough to stop, unlike the climbs that can
    // be skipped.
    r.run->onResult(failed(r.job(0), Status::FailedBeforeWork));
    EXPECT_TRUE(r.run->stopping());
    EXPECT_EQ(r.run->failedJobs(), 1u);
    // Not a Cancel: no status text, but the next tick of the cancel timer disables Cancel.
    r.controls->refresh();
    EXPECT_EQ(r.controls->statusText(), "");
    r.controls->onCancelTimer();
    EXPECT_FALSE(r.controls->cancelEnabled());
    r.answer(1, {});
    // A run stopped by a failure still closes with Ok once its last job is back; Cancel is the
    // reason for refused input or a cancel before Start.
    EXPECT_EQ(r.run->closeReason(), CloseReason::Ok);
    EXPECT_EQ(r.run->phase(), RunPhase::Closed);
    EXPECT_FALSE(r.controls->cancelTimerActive());
    EXPECT_EQ(r.launcher.jobs.size(), 2u);
}

// Runs started in the same instant without a seed: each draws its own run seed, so no two
// jobs of either run share a seed (jobs once took the clock's seconds and repeated).
TEST(LearningRun, UnseededRunsStartedTogetherGiveEveryJobItsOwnSeed) {
    FakeRun first(RunMode::Randomization);
    FakeRun second(RunMode::Randomization);
    ASSERT_EQ(first.start("3"), StartOutcome::Started);
    ASSERT_EQ(second.start("3"), StartOutcome::Started);
    EXPECT_NE(first.run->runSeed(), second.run->runSeed());
    std::set<std::uint64_t> seeds;
    std::size_t jobs = 0;
    for (FakeRun* r : {&first, &second}) {
        for (std::size_t round = 0; round < 3; ++round) {
            for (PriorSetting prior : {0, 5}) {
                // An answered job is replaced by one for the same prior, so the launch order
                // alternates: round 1 has job 2 for prior 0 and job 3 for prior 5.
                const std::size_t i = round * 2 + static_cast<std::size_t>(prior == 5);
                ASSERT_LT(i, r->launcher.jobs.size());
                ASSERT_TRUE(r->launcher.jobs[i]->seed.has_value());
                // The seed is read before the answer, which takes the job out of the list.
                seeds.insert(*r->launcher.jobs[i]->seed);
                ++jobs;
                r->answer(i, {stored({{1, 2}}, {{prior, -20.0 - static_cast<double>(round)}}, prior)});
            }
        }
        // A drawn run seed is written to the output folder as well, so the job seeds that follow
        // from it can be derived again later.
        EXPECT_NE(r->file("~run.txt").find("seed\t" + std::to_string(r->run->runSeed())),
                  std::string::npos);
    }
    // Two runs with two priors and three networks each make twelve jobs, all with different seeds.
    EXPECT_EQ(seeds.size(), jobs);
}

TEST(LearningRun, RandomizationSavesTheRequestedNetworksPerPriorThenCloses) {
    FakeRun r(RunMode::Randomization);
    // In this mode the number typed is how many networks to save for each prior.
    ASSERT_EQ(r.start("3"), StartOutcome::Started);
    EXPECT_EQ(r.controls->caption(), "Learning Phase I - greedy search");
    ASSERT_EQ(r.launcher.jobs.size(), 2u);
    EXPECT_TRUE(r.launcher.jobs[0]->randomStart);
    EXPECT_EQ(r.launcher.jobs[0]->worker, WorkerKind::Randomization);
    // Answer each prior's job as it is relaunched, three times each.
    std::size_t next = 0;
    for (int round = 0; round < 3; ++round) {
        for (PriorSetting prior : {0, 5}) {
            // The run must stay open until the very last answer, even after prior 0 has its three
            // networks.
            ASSERT_FALSE(r.run->closed());
            const double score = -20.0 - round;
            // The replacement is appended at the end, so counting upwards meets the jobs in turn.
            r.answer(next++, {stored({{1, 2}, {3, 4}}, {{prior, score}}, prior)});
        }
    }
    EXPECT_EQ(r.run->closeReason(), CloseReason::Ok);
    EXPECT_EQ(r.launcher.jobs.size(), 6u);
    // A line holds the file name, the score and the number of edges; the numbering starts at 1.
    EXPECT_EQ(r.file("~random0.txt"),
              "~random0_1\t-20\t2\n~random0_2\t-21\t2\n~random0_3\t-22\t2\n");
    EXPECT_EQ(r.file("~random5.txt"),
              "~random5_1\t-20\t2\n~random5_2\t-21\t2\n~random5_3\t-22\t2\n");
    // The second network of prior 5 comes from round 1, hence the score of -21.
    const auto saved = readNetworkFile(r.dir.path() / "~prior=5" / "~random5_2.bn");
    EXPECT_EQ(saved->edgeCount(), 2u);
    EXPECT_EQ(saved->priorSetting, 5);
    EXPECT_EQ(saved->currentScore, -21.0);
    // The climb log and the folders named after the threshold belong to greedy learning.
    EXPECT_FALSE(std::filesystem::exists(r.dir.path() / "~climb0.txt"));
    EXPECT_FALSE(std::filesystem::exists(r.dir.path() / "10"));
}

TEST(LearningRun, FailedRandomAttemptsAreRetriedUpToTheBound) {
    LearningSettings settings;
    settings.attemptRetryLimit = 3;
    FakeRun r(RunMode::Randomization, settings);
    r.start("1");
    // Prior 0 fails twice, then succeeds: the failures are never used as networks.
    r.run->onResult(failed(r.job(0), Status::AttemptFailed));
    // Job 2 is the retry of job 0, and job 3 the retry of job 2.
    r.run->onResult(failed(r.job(2), Status::AttemptFailed));
    r.answer(3, {stored({{1, 2}}, {{0, -20.0}}, 0)});
    // Failed attempts use up no number: the first network saved is still number 1.
    EXPECT_EQ(r.file("~random0.txt"), "~random0_1\t-20\t1\n");
    // Prior 5 fails three times in a row: it counts as finished, and the run closes.
    r.run->onResult(failed(r.job(1), Status::AttemptFailed));
    r.run->onResult(failed(r.job(4), Status::AttemptFailed));
    EXPECT_FALSE(r.run->closed());
    // The third failure in a row reaches the limit of 3, so no further attempt follows and prior 5
    // ends without a network.
    r.run->onResult(failed(r.job(5), Status::AttemptFailed));
    EXPECT_EQ(r.run->closeReason(), CloseReason::Ok);
    EXPECT_EQ(r.launcher.jobs.size(), 6u);
    EXPECT_EQ(r.file("~random5.txt"), "");
}

TEST(LearningRun, AnAttemptStoppedByCancelCountsAsFinished) {
    FakeRun r(RunMode::Randomization);
    r.start("5");
    r.cancel();
    // While stopping, a failed attempt is not retried, although four more networks than one were
    // asked for.
    r.run->onResult(failed(r.job(0), Status::AttemptFailed));
    r.answer(1, {stored({{1, 2}}, {{5, -20.0}}, 5)});
    EXPECT_EQ(r.run->closeReason(), CloseReason::Ok);
    EXPECT_EQ(r.launcher.jobs.size(), 2u);
    EXPECT_EQ(r.file("~random5.txt"), "");  // a result while stopping is not saved
}

// Two seeded runs whose results come back in different orders give each prior setting's k-th
// job the same seed; a retried attempt is a job of its own.
TEST(LearningRun, AJobsSeedFollowsItsPriorAndNumberNotTheOrderOfResults) {
    LearningSettings settings;
    settings.seed = 7;
    // Plays one whole run and returns the seeds of each prior in launch order. The flag decides
    // which prior is answered first in every round.
    const auto seedsByPrior = [&](bool priorFiveFirst) {
        FakeRun r(RunMode::Randomization, settings);
        r.start("3");
        // Answers the earliest job of the prior that is still out; slots already answered are
        // empty. It returns at once, since the answer may add to the list it is walking.
        const auto answer = [&](PriorSetting prior) {
            for (std::size_t i = 0; i < r.launcher.jobs.size(); ++i) {
                if (r.launcher.jobs[i] && r.launcher.jobs[i]->prior == prior) {
                    r.answer(i, {stored({{1, 2}}, {{prior, -20.0}}, prior)});
                    return;
                }
            }
            ADD_FAILURE() << "no job of prior " << prior;
        };
        // Prior 0's first attempt fails and is retried.
        r.run->onResult(failed(r.job(0), Status::AttemptFailed));
        for (int round = 0; round < 3; ++round) {
            answer(priorFiveFirst ? 5 : 0);
            answer(priorFiveFirst ? 0 : 5);
        }
        // EXPECT is needed here: ASSERT returns without a value, which does not compile in a
        // lambda that returns a map.
        EXPECT_EQ(r.run->closeReason(), CloseReason::Ok);
        std::map<PriorSetting, std::vector<std::uint64_t>> seeds;
        for (const auto& job : r.launcher.jobs) {
            EXPECT_FALSE(job);  // every job was answered
        }
        // The jobs themselves are gone by now, so the seeds come from the launcher's separate log
        // of launches.
        for (const auto& [prior, seed] : r.launcher.launched) {
            EXPECT_TRUE(seed.has_value());
            seeds[prior].push_back(seed.value_or(0));
        }
        return seeds;
    };
    const auto inOrder = seedsByPrior(false);
    const auto reversed = seedsByPrior(true);
    // The lists are compared in order, so the k-th job of a prior must match, not just the set of
    // seeds.
    EXPECT_EQ(inOrder, reversed);
    ASSERT_EQ(inOrder.at(0).size(), 4u);  // one failed attempt, three networks
    ASSERT_EQ(inOrder.at(5).size(), 3u);
    std::set<std::uint64_t> distinct;
    for (const auto& [prior, seeds] : inOrder) {
        distinct.insert(seeds.begin(), seeds.end());
    }
    // Four jobs for prior 0 and three for prior 5, with no seed in common.
    EXPECT_EQ(distinct.size(), 7u);
}

TEST(LearningRun, TheLauncherHearsOfEveryHandledResultUntilTheRunCloses) {
    FakeRun r(RunMode::Randomization);
    r.start("1");
    EXPECT_EQ(r.launcher.handled, 0);
    r.answer(0, {stored({{1, 2}}, {{0, -20.0}}, 0)});
    // Prior 0 is finished with its one network, but the run is still open, so the launcher is
    // told.
    EXPECT_EQ(r.launcher.handled, 1);
    r.answer(1, {stored({{1, 2}}, {{5, -20.0}}, 5)});
    EXPECT_EQ(r.run->closeReason(), CloseReason::Ok);
    EXPECT_EQ(r.launcher.handled, 1);  // a closed run starts nothing more
}

TEST(LearningRun, RewriteQuestionDecidesWhetherAPriorFolderIsEmptied) {
    for (const Answer answer : {Answer::Yes, Answer::No}) {
        FakeRun r;
        // A file already in the folder is what brings up the question; prior 5 has none and is not
        // asked about.
        r.dir.write("~prior=0/old.txt", "x");
        r.prompter.answers = {answer};
        r.start();
        EXPECT_EQ(r.prompter.questions,
                  std::vector<std::string>{
                      "The directory ~prior=0 will be rewritten. Can the process delete those "
                      "files?"});
        EXPECT_EQ(std::filesystem::exists(r.dir.path() / "~prior=0/old.txt"), answer == Answer::No);
    }
}

TEST(LearningRun, ContinuingImportsThePreviousNetworksAndExploresTheChangedOnes) {
    testing::TempDir previous;
    testing::TinyNetwork tiny;
    for (const PriorSetting prior : {0, 5}) {
        const std::string p = std::to_string(prior);
        CanvasNet net;
        ASSERT_TRUE(net.canvasCopy(tiny.net));
        // Four networks per prior, one for each kind of file name, with different edges and scores
        // so that their places in the record can be told apart.
        for (const auto& [name, edges, score] :
             std::vector<std::tuple<std::string, std::vector<StoredNetwork::Edge>, double>>{
                 {"~change" + p + "_0", {{1, 2}}, -30.0},
                 {"~tested" + p + "_0", {{2, 3}}, -25.0},
                 {"~climb" + p + "_0", {{3, 4}}, -28.0},
                 {"~random" + p + "_1", {{4, 1}}, -5.0}}) {
            CanvasNet copy;
            ASSERT_TRUE(copy.canvasCopy(tiny.net));
            // The scores are invalidated and the prior is set before the stored network is
            // applied, so that a file carries the values of its own case, such as prior 5 and -30
            // for ~change5_0.
            copy.invalidateAllScores();
            copy.setPrior(prior);
            applyStoredNetwork(copy, stored(edges, {{prior, score}}, prior));
            std::filesystem::create_directories(previous.path() / ("~prior=" + p));
            ASSERT_TRUE(saveNetwork(copy, previous.path() / ("~prior=" + p) / name));
        }
    }
    FakeRun r;
    r.prompter.answers = {Answer::Yes};
    r.prompter.paths = {previous.path()};
    ASSERT_EQ(r.run->start({"10", std::nullopt, std::nullopt, r.dir.path()}),
              StartOutcome::Started);
    // One chooser appears, for the import; the output folder was given to Start.
    EXPECT_EQ(r.prompter.chooserTitles,
              std::vector<std::string>{"Folder to Import Networks (*.bn)"});
    for (const PriorSetting prior : {0, 5}) {
        const PriorRecord& record = r.run->record(prior);
        EXPECT_EQ(record.best, -5.0);  // every network read raises the best
        EXPECT_EQ(record.tested.size(), 1u);
        EXPECT_EQ(record.candidates.size(), 1u);
        EXPECT_TRUE(record.changed.empty());  // moved into the local-change job
        EXPECT_EQ(record.changeCount, 1u);
    }
    // Changed networks are ready to explore from the beginning, so Start adds a local-change job
    // for each prior without waiting for more greedy jobs.
    ASSERT_EQ(r.launcher.jobs.size(), 4u);
    EXPECT_EQ(r.launcher.jobs[2]->worker, WorkerKind::LocalChange);
    EXPECT_TRUE(r.launcher.jobs[2]->stored[0].hasEdge(1, 2));
    EXPECT_EQ(r.file("~change5.txt"), "counter_prior5_change=1\n");
    // The imported tested networks are back on disk at once.
    EXPECT_TRUE(std::filesystem::exists(r.dir.path() / "~prior=0/~tested0_0.bn"));
    // A tracking line holds the name followed by pairs of prior and score.
    EXPECT_NE(r.file("~prior=0/~tracking.txt").find("~tested0_0\t0\t-25\t"), std::string::npos);
}

TEST(LearningRun, ACheckpointInPhaseOneKeepsTheGreedyCandidatesAndContinuingResumesFromThem) {
    FakeRun r;
    r.start();
    r.answer(0, {stored({{1, 2}}, {{0, -10.0}, {5, -11.0}}, 0),
                 stored({{2, 3}}, {{0, -12.0}, {5, -13.0}}, 0)},
             {-12.0, -10.0});
    r.run->onCheckpointTimer();
    for (const char* name : {"~prior=0/~climb0_0.bn", "~prior=0/~climb0_1.bn"}) {
        EXPECT_TRUE(std::filesystem::exists(r.dir.path() / name)) << name;
    }
    // The files are numbered best first, so the network at -10 is number 0 and the one at -12 is
    // number 1.
    EXPECT_EQ(r.file("~prior=0/~tracking.txt"),
              "~climb0_0\t0\t-10\t5\t-11\t\n~climb0_1\t0\t-12\t5\t-13\t\n");
    // A greedy result is no local-change result: it is not listed as high scoring in both.
    EXPECT_EQ(r.file("~bothgood.txt").find("bothgood_0"), std::string::npos);

    FakeRun next;
    next.prompter.answers = {Answer::Yes};
    next.prompter.paths = {r.dir.path()};
    // The second run reads the first one's folder but writes to its own, so the files checked at
    // the end are ones it saved itself.
    ASSERT_EQ(next.run->start({"10", std::nullopt, std::nullopt, next.dir.path()}),
              StartOutcome::Started);
    const PriorRecord& zero = next.run->record(0);
    ASSERT_EQ(zero.candidates.size(), 2u);
    EXPECT_TRUE(zero.candidates[0].hasEdge(1, 2));
    EXPECT_EQ(zero.best, -10.0);
    EXPECT_TRUE(std::filesystem::exists(next.dir.path() / "~prior=0/~climb0_1.bn"));
}

TEST(LearningRun, TheProgressLineSaysNoneYetBeforeAPriorHasAResult) {
    FakeRun r;
    r.start();
    // The elapsed time is passed in, which keeps the expected text exact.
    EXPECT_EQ(progressLine(*r.run, std::chrono::seconds(7)),
              "[7s] Phase I, 2 jobs under way | prior 0: 1 greedy, 0 local-change, best none yet"
              " | prior 5: 1 greedy, 0 local-change, best none yet");
    // The tie in greedy jobs sends the next one to prior 5, so its count rises to 2 while prior 0
    // stays at 1 and gains a best score.
    r.answer(0, {stored({{1, 2}}, {{0, -10.5}}, 0)}, {-10.5});
    const std::string line = progressLine(*r.run, std::chrono::seconds(8));
    EXPECT_NE(line.find("prior 0: 1 greedy, 0 local-change, best -10.5 |"), std::string::npos)
        << line;
    EXPECT_NE(line.find("prior 5: 2 greedy, 0 local-change, best none yet"), std::string::npos)
        << line;
}

TEST(LearningRun, ContinuingFromNetworksOfOtherNodesImportsNothing) {
    testing::TempDir previous;
    testing::TinyNetwork tiny;
    {
        CanvasNet copy;
        ASSERT_TRUE(copy.canvasCopy(tiny.net));
        std::filesystem::create_directories(previous.path() / "~prior=0");
        // This file matches the network and the next one, with a node renamed, does not. One
        // mismatch is enough for the matching network to be left out too.
        ASSERT_TRUE(saveNetwork(copy, previous.path() / "~prior=0" / "~change0_0"));
        copy.findBnNode(2)->name = "OTHER";
        ASSERT_TRUE(saveNetwork(copy, previous.path() / "~prior=0" / "~change0_1"));
    }
    FakeRun r;
    // NotStarted differs from Closed: the run is as it was before, and Start can be used again.
    EXPECT_EQ(r.run->start({"10", true, previous.path(), r.dir.path()}), StartOutcome::NotStarted);
    EXPECT_EQ(r.prompter.texts(),
              std::vector<std::string>{"Fail to import, networks are not the same"});
    EXPECT_TRUE(r.run->record(0).changed.empty());
    EXPECT_TRUE(r.controls->startEnabled());
    // No folder chosen: Start ends too, and the run still waits.
    r.prompter.answers = {Answer::Yes};
    EXPECT_EQ(r.run->start({"10", std::nullopt, std::nullopt, r.dir.path()}),
              StartOutcome::NotStarted);
    // Declining to continue needs no import folder, so after two unsuccessful tries the same run
    // starts.
    EXPECT_EQ(r.run->start({"10", false, std::nullopt, r.dir.path()}), StartOutcome::Started);
}

}  // namespace
}  // namespace quillmap
