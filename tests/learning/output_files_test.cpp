/*
 * Checks the text and network files that a checkpoint leaves in the output folder, and the dialogs
 * that pick folders. The checkpoint tests put scores and networks into the fixture, call write()
 * and compare the files with exact text, so the spacing and spelling of those strings are part of
 * what is checked. The fixture prepares the folder in its constructor, so anything a test plants
 * afterwards has to be dealt with by write() itself. The chooser tests queue paths and answers in
 * a recording prompter, then look at what was asked and what is left on disk.
 */
#include <gtest/gtest.h>

#include "learning/checkpoint.h"
#include "learning/folder_choosers.h"
#include "learning/progress_files.h"
#include "learning/run_files.h"
#include "model/network_file.h"
#include "run_fixtures.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::readFile;
using testing::stored;

namespace fs = std::filesystem;

// The score at rank r is from - r, with the best at rank 0: descending(-10, 10) runs from -10 down
// to -19, and rank 1 is -11.
std::vector<double> descending(double from, int count) {
    std::vector<double> scores;
    for (int i = 0; i < count; ++i) {
        scores.push_back(from - i);
    }
    return scores;
}

// The records of a run with ten trace scores per prior: with 10 % the cutoff rank is 1, the
// cutoffs -11 (prior 0) and -9 (prior 5).
struct Checkpoint {
    explicit Checkpoint(int percentageThreshold = 10) : percentage(percentageThreshold) {
        for (PriorSetting prior : priors) {
            PriorRecord& record = records[prior];
            record.top.mergeTrace(descending(prior == 0 ? -10.0 : -8.0, 10), 0.1);
            record.best = prior == 0 ? -10.0 : -8.0;
        }
        runfiles::prepareOutputFolder(dir.path(), RunMode::GreedyLearning, priors, percentage,
                                      prompter);
    }
    // Takes the records as they stand at the call, so a test edits them after construction and
    // before this.
    void write() { writeCheckpoint({dir.path(), tiny.net, priors, records, percentage}); }
    std::string file(const fs::path& name) const { return readFile(dir.path() / name); }
    bool exists(const fs::path& name) const { return fs::exists(dir.path() / name); }

    testing::TempDir dir;
    testing::RecordingPrompter prompter;
    testing::TinyNetwork tiny;
    std::vector<PriorSetting> priors{0, 5};
    std::map<PriorSetting, PriorRecord> records;
    int percentage;
};

// Zero is not a level: from 10 the steps end at 2, while an odd start ends at 1.
TEST(RunFiles, LevelsStepDownByTwoWhilePositive) {
    EXPECT_EQ(runfiles::levels(10), (std::vector<int>{10, 8, 6, 4, 2}));
    EXPECT_EQ(runfiles::levels(1), (std::vector<int>{1}));
    EXPECT_EQ(runfiles::levels(5), (std::vector<int>{5, 3, 1}));
}

// The same edges are tracked under both priors, once with prior 0 as the network's own and once
// with prior 5. That exercises the merging of equal structures as well as the two cutoffs.
TEST(Checkpoint, TracksListsAndSavesTheNetworksHighScoringUnderBothPriors) {
    Checkpoint c;
    const std::vector<StoredNetwork::Edge> shared{{1, 2}, {3, 4}};
    // Passes both cutoffs: -10.5 is above -11 and -8.5 is above -9. The next one passes prior 0
    // with -10.6 but misses prior 5, as -9.5 is below -9.
    c.records[0].changed = {stored(shared, {{0, -10.5}, {5, -8.5}}, 0),
                            stored({{2, 1}}, {{0, -10.6}, {5, -9.5}}, 0)};  // fails prior 5
    c.records[5].tested = {stored(shared, {{0, -10.7}, {5, -8.2}}, 5)};
    // Files of an earlier checkpoint that this one does not rewrite.
    c.dir.write("~prior=0/~change0_7.bn", "old");
    c.dir.write("~prior=0/notes.txt", "kept");
    c.dir.write("~bothgood_5.bn", "old");
    c.dir.write("8/old.bn", "old");
    c.write();

    const std::string header = runfiles::bothGoodHeader(0.1);
    // The order compares scores of different priors directly: -8.2 under prior 5 comes before
    // -10.5 under prior 0. The star marks the row whose network file is written; the second row
    // has the same edges and gets none.
    EXPECT_EQ(c.file("~bothgood.txt"),
              header +
                  "0\t-10\tcufoff=1 score=-11\t10 0 5\t-8\tcufoff=1 score=-9\t10 0 \n"
                  // Best first by each network's own prior; one structure, one file.
                  "bothgood_0\t0\t-10.7\t5\t-8.2\t*\n"
                  "bothgood_1\t0\t-10.5\t5\t-8.5\t\n");
    // A cutoff is printed only after a score that passes it, so the -9.5 in the second row is
    // followed by nothing. No tab separates the cutoff from the next prior, hence -115 is the
    // cutoff -11 followed by prior 5.
    EXPECT_EQ(c.file("~prior=0/~tracking.txt"),
              "~change0_0\t0\t-10.5\tcutoff= 1 -115\t-8.5\tcutoff= 1 -9\n"
              "~change0_1\t0\t-10.6\tcutoff= 1 -115\t-9.5\t\n");
    EXPECT_EQ(c.file("~prior=5/~tracking.txt"),
              "~tested5_0\t0\t-10.7\tcutoff= 1 -115\t-8.2\tcutoff= 1 -9\n");
    EXPECT_TRUE(c.exists("~bothgood_0.bn"));
    EXPECT_FALSE(c.exists("~bothgood_1.bn"));
    // Stale network files go even when no new file takes their name, or a later reader would take
    // them for results of this checkpoint. Other files, such as the notes, stay.
    EXPECT_FALSE(c.exists("~bothgood_5.bn"));
    EXPECT_FALSE(c.exists("~prior=0/~change0_7.bn"));
    EXPECT_TRUE(c.exists("~prior=0/notes.txt"));

    // A network that fails the other prior is still saved in its own prior's folder, with the
    // score of its own prior as the current one and the other in the cache.
    const auto saved = readNetworkFile(c.dir.path() / "~prior=0" / "~change0_1.bn");
    EXPECT_EQ(saved->edgeCount(), 1u);
    EXPECT_EQ(saved->priorSetting, 0);
    EXPECT_EQ(saved->currentScore, -10.6);
    EXPECT_EQ(saved->scoreCache.find(5), -9.5);

    // Level 10 keeps both (rank 1); at level 8 the rank is 0 and neither reaches the best.
    EXPECT_EQ(c.file("10/~bothgood.txt"),
              "cufoff=1 score=-11\tcufoff=1 score=-9\t\n"
              "bothgood_0\t0\t-10.7\t5\t-8.2\t*\n"
              "bothgood_1\t0\t-10.5\t5\t-8.5\t\n");
    EXPECT_TRUE(c.exists("10/~bothgood_0.bn"));
    // Level 8 being empty also shows that the planted old.bn was removed, although its name has no
    // leading tilde.
    for (const char* level : {"8", "6", "4", "2"}) {
        EXPECT_TRUE(fs::is_empty(c.dir.path() / level)) << level;
    }
}

// Scores equal to the best must pass. At level 10 the cutoff is rank 1, and at the lower levels
// the rank is 0 and the comparison is with the best itself, so a strict comparison would leave
// those folders empty.
TEST(Checkpoint, TheBestNetworkPassesEveryLevel) {
    for (const int percentage : {10, 1}) {
        Checkpoint c(percentage);
        c.records[0].tested = {stored({{1, 2}}, {{0, -10.0}, {5, -8.0}}, 0)};
        c.write();
        for (int level : runfiles::levels(percentage)) {
            const std::string name = std::to_string(level) + "/~bothgood_0.bn";
            EXPECT_TRUE(c.exists(name)) << name;
        }
        // Neither start value steps through 3, so no such folder may appear.
        EXPECT_EQ(c.exists("3"), false);
    }
}

// With no scores for prior 5, only prior 0 decides: -10.5 passes -11 and the network is kept
// everywhere it is checked here. The absent score prints as the lowest double, and no cutoff text
// follows it.
TEST(Checkpoint, APriorWithoutScoresHasNoCut) {
    Checkpoint c;
    c.records[5].top = TopScores();
    c.records[5].best = -DBL_MAX;
    c.records[0].changed = {stored({{1, 2}}, {{0, -10.5}}, 0)};
    c.write();
    EXPECT_EQ(c.file("~bothgood.txt"), runfiles::bothGoodHeader(0.1) +
                                           "0\t-10\tcufoff=1 score=-11\t10 0 "
                                           "5\t-1.79769e+308\t0 0 \n"
                                           "bothgood_0\t0\t-10.5\t5\t-1.79769e+308\t*\n");
    EXPECT_EQ(c.file("~prior=0/~tracking.txt"),
              "~change0_0\t0\t-10.5\tcutoff= 1 -115\t-1.79769e+308\t\n");
    EXPECT_EQ(c.file("10/~bothgood.txt"),
              "cufoff=1 score=-11\t\nbothgood_0\t0\t-10.5\t5\t-1.79769e+308\t*\n");
}

// Two scores at 10 % give 0.2, which is rank 0. The main list then lets even -30 through for prior
// 0 and prints no cutoff for it, while prior 5 still checks -8 against -9.
TEST(Checkpoint, TrackingSkipsTheCheckWhileTheRankIsZero) {
    Checkpoint c;
    c.records[0].top = TopScores();
    c.records[0].top.mergeTrace({-10.0, -12.0}, 0.1);  // rank 0
    c.records[0].tested = {stored({{1, 2}}, {{0, -30.0}, {5, -8.0}}, 0)};
    c.write();
    EXPECT_EQ(c.file("~prior=0/~tracking.txt"), "~tested0_0\t0\t-30\t5\t-8\tcutoff= 1 -9\n");
    EXPECT_TRUE(c.exists("~bothgood_0.bn"));
    EXPECT_TRUE(fs::is_empty(c.dir.path() / "10"));  // the levels compare with the best
}

TEST(FolderChoosers, ImportFolder) {
    testing::RecordingPrompter prompter;
    prompter.paths = {"/data/run"};
    EXPECT_EQ(chooseImportFolder(prompter), fs::path("/data/run/"));
    // The single queued path is used up, so this call stands for a chooser that returns nothing,
    // and the result is an empty path.
    EXPECT_EQ(chooseImportFolder(prompter), fs::path());
    EXPECT_EQ(prompter.chooserTitles,
              (std::vector<std::string>{"Folder to Import Networks (*.bn)",
                                        "Folder to Import Networks (*.bn)"}));
}

// Overwriting takes two answers, first for the existing files and then for the folder. A No to
// either gives an empty path.
TEST(FolderChoosers, OutputFolderAsksBeforeOverwritingNetworkFiles) {
    const std::string existing =
        "The directory has existing network files(~*.bn). Can the process overwrite those "
        "existing files?";
    struct Case {
        bool withNetworks;
        std::deque<Answer> answers;
        std::size_t questions;
        bool chosen;
    };
    for (const Case& c : std::vector<Case>{{true, {Answer::Yes, Answer::Yes}, 2, true},
                                           {true, {Answer::Yes, Answer::No}, 2, false},
                                           {true, {Answer::No}, 1, false},
                                           {false, {Answer::Yes}, 1, true},
                                           {false, {Answer::No}, 1, false}}) {
        testing::TempDir dir;
        dir.write("b.bn", "x");
        // A directory with a matching name and a file without the tilde must not count as existing
        // networks, so they trigger no overwrite question and survive.
        fs::create_directories(dir.path() / "~sub.bn");
        if (c.withNetworks) {
            dir.write("~a.bn", "x");
        }
        testing::RecordingPrompter prompter;
        prompter.paths = {dir.path()};
        prompter.answers = c.answers;
        const fs::path folder = chooseOutputFolder(prompter, true);
        EXPECT_EQ(folder, c.chosen ? dir.path() / "" : fs::path());
        ASSERT_EQ(prompter.questions.size(), c.questions);
        EXPECT_EQ(prompter.questions.front() == existing, c.withNetworks);
        // After a No to the overwrite question the folder is never confirmed, so that case has no
        // second text to compare.
        if (!c.withNetworks || c.questions == 2) {
            EXPECT_EQ(prompter.questions.back(),
                      "The directory you selected is " + (dir.path() / "").string() +
                          " (permit overwrite).\nThe process willl start after you confirm the "
                          "selection.");
        }
        // Old networks are deleted only once both answers are Yes; a No at the second question
        // must still find them in place.
        EXPECT_EQ(fs::exists(dir.path() / "~a.bn"), c.withNetworks && !c.chosen);
        EXPECT_TRUE(fs::exists(dir.path() / "b.bn"));
        EXPECT_TRUE(fs::exists(dir.path() / "~sub.bn"));
    }
    testing::RecordingPrompter prompter;
    prompter.paths = {"/out"};
    EXPECT_EQ(chooseOutputFolder(prompter, false), fs::path("/out/"));
    EXPECT_TRUE(prompter.questions.empty());
    EXPECT_EQ(prompter.chooserTitles, std::vector<std::string>{"Folder for Output"});
}

}  // namespace
}  // namespace quillmap
