/*
 * Tests how an averaged document imports, merges, saves, opens and re-scores networks, and what is
 * left of it after a refusal, a failure or a stop. The fixtures write small network files into
 * folders and run the document with a scripted prompter, whose answers and paths stand in for the
 * user and whose recorded texts are checked. One fixture offers a folder of three files to import;
 * the other starts with two structures already imported and switches their prior. Document and
 * prompter share one application state, through which the selected prior is observed.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <tuple>

#include "averaging/matrix_file.h"
#include "document_fixture.h"
#include "support/cancel_at_report.h"

namespace quillmap {
namespace {

using testing::geneNetwork;
using testing::storedNetwork;

// Message texts are compared whole, so these must match the document's wording letter by letter,
// spelling included.
constexpr const char* kFolderCaution =
    "CAUTION: The new network has a different prior setting. The updating will continue.  But "
    "the updated network is not the averaged network without weighting.";
// Expected when a file is opened whose reference network has no prior set.
constexpr const char* kMixed =
    "The Bayesian average network (BMA) edge confidence (thickness of the edge) is not "
    "meaningful in this case because the bayeisan networks constructed used to construct the BMA "
    "having different prior parameter settings.";

// Counts notifications, to tell one update per import from one per file.
class CountingObserver : public AveragedDocumentObserver {
  public:
    void averagedDocumentChanged() override { ++updates; }
    int updates = 0;
};

class AveragedDocumentTest : public testing::DocumentTest {
  protected:
    // Three structures under prior 0: G1->G2 in all, G2->G3 in the best two.
    std::filesystem::path learned() const {
        // Each file gets its edges as pairs of node numbers, its prior, and a list of scores by
        // prior. The score of "a" lies ln 2 below that of "b", which makes it half as likely. "c"
        // has the edges of "b" in another order.
        const std::filesystem::path run = folder("run");
        writeNet(run, "a", {{1, 2}}, 0, {{0, -10.0 - std::log(2.0)}});
        writeNet(run, "b", {{1, 2}, {2, 3}}, 0, {{0, -10.0}, {5, -12.0}});
        writeNet(run, "c", {{2, 3}, {1, 2}}, 0, {{0, -10.0}});
        return run;
    }
};

TEST_F(AveragedDocumentTest, ImportKeepsStructuresAndAveragesThem) {
    CountingObserver observer;
    document.addObserver(&observer);
    // Differs from the prior of the files, so the 0 checked below can only come from the import.
    state.selectedPrior = 7;
    EXPECT_TRUE(document.importNetworksFrom(learned()));

    EXPECT_TRUE(prompter.messages.empty());
    ASSERT_NE(document.reference(), nullptr);
    EXPECT_EQ(document.reference()->edgeCount(), 1u);  // the first file, "a"
    EXPECT_EQ(state.selectedPrior, 0);
    EXPECT_EQ(document.bestScore(), -10.0);
    // "c" repeats "b": one structure.
    EXPECT_EQ(storeScores(), (std::vector<double>{-10.0 - std::log(2.0), -10.0}));
    const ConfidenceMatrix& m = document.averaged().confidence();
    EXPECT_DOUBLE_EQ(m.at(1, 2), 1.0);
    // Relative to the best score "a" weighs exp(-ln 2) = 1/2 and "b" weighs 1. Only "b" has this
    // edge: 1 / (1 + 1/2) = 2/3.
    EXPECT_NEAR(m.at(2, 3), 2.0 / 3.0, 1e-12);
    EXPECT_EQ(document.averaged().nodes().size(), 3u);
    EXPECT_TRUE(document.modified());
    // One notification for the whole import.
    EXPECT_EQ(observer.updates, 1);
    expectConsistent();
}

TEST_F(AveragedDocumentTest, AFolderWithoutNetworkFilesChangesNothing) {
    const std::filesystem::path empty = folder("empty");
    // A file of another type, so the folder is not empty and yet has nothing to import.
    std::ofstream(empty / "notes.txt") << "x";
    EXPECT_FALSE(document.importNetworksFrom(empty));
    EXPECT_EQ(prompter.texts(),
              std::vector<std::string>{"The directory does not have any network files(.bn)"});
    EXPECT_TRUE(document.store().empty());
    EXPECT_FALSE(document.modified());
}

TEST_F(AveragedDocumentTest, AnotherPriorMixesThePriorsOnceAndAveragesWithoutWeights) {
    document.importNetworksFrom(learned());
    const std::filesystem::path other = folder("other");
    // Both files have prior 5 while the document is under 0.
    writeNet(other, "p5", {{3, 1}}, 5, {{5, -30.0}});
    writeNet(other, "q5", {{3, 2}}, 5, {{5, -31.0}});

    document.importNetworksFrom(other);

    // One caution for two files: after the first of them the priors are mixed already.
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{kFolderCaution});
    // Scores under different priors cannot be compared, so the setting, the best score and the
    // prior of every stored entry become unset.
    EXPECT_EQ(state.selectedPrior, kPriorUnset);
    EXPECT_EQ(document.reference()->priorSetting, kPriorUnset);
    EXPECT_EQ(document.bestScore(), kUnsetScore);
    ASSERT_EQ(document.store().size(), 4u);
    for (const StoredNetwork* entry : document.store().ascending()) {
        EXPECT_EQ(entry->prior(), kPriorUnset);
    }
    // Without weights each of the four structures counts 1/4. "a" and "b" have G1->G2, which gives
    // 2/4; only "p5" has G3->G1, which gives 1/4. Weighted by score, "p5" at -30 would have
    // counted almost nothing against -10.
    EXPECT_DOUBLE_EQ(document.averaged().confidence().at(1, 2), 0.5);
    EXPECT_DOUBLE_EQ(document.averaged().confidence().at(3, 1), 0.25);
}

TEST_F(AveragedDocumentTest, ANetworkWithMoreNodesAlsoMixesThePriors) {
    document.importNetworksFrom(learned());
    const std::filesystem::path other = folder("other");
    // The prior is the same 0 as before, so the fourth node alone brings the caution.
    writeNet(other, "wide", {{4, 1}}, 0, {{0, -10.5}}, testing::numberedGenes(4));
    document.importNetworksFrom(other);
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{kFolderCaution});
    EXPECT_EQ(document.store().size(), 3u);
    // Node numbers start at 1 and index the matrix directly, so three nodes need a dimension of 3
    // + 1.
    EXPECT_EQ(document.averaged().confidence().dimension(), 4u);  // G4 is not averaged
}

TEST_F(AveragedDocumentTest, NetworksWithOtherNodesAreAskedAboutRetriedOrIgnored) {
    document.importNetworksFrom(learned());
    const std::filesystem::path other = folder("other");
    // Both files have three nodes as expected; a differing gene name is enough to raise the
    // question.
    writeNet(other, "n1", {{2, 1}}, 0, {{0, -10.5}}, {"G1", "X", "G3"});
    writeNet(other, "n2", {{3, 1}}, 0, {{0, -10.2}}, {"G1", "G2", "Y"});
    // The first is put right on the retry; the second is ignored.
    prompter.onAsk = [&](const std::string& text) {
        if (text.find("n1.bn") != std::string::npos) {
            writeNet(other, "n1", {{2, 1}}, 0, {{0, -10.5}});
        }
    };
    prompter.answers = {Answer::Retry, Answer::Ignore};

    document.importNetworksFrom(other);

    EXPECT_EQ(prompter.questions,
              (std::vector<std::string>{
                  "The network in n1.bn is different comparing to the imported networks",
                  "The network in n2.bn is different comparing to the imported networks"}));
    // The two structures from before and the corrected "n1".
    EXPECT_EQ(document.store().size(), 3u);
    EXPECT_GT(document.averaged().confidence().at(2, 1), 0.0);
    EXPECT_EQ(document.averaged().confidence().at(3, 1), 0.0);
}

TEST_F(AveragedDocumentTest, AbortLeavesTheDocumentAsItWas) {
    document.importNetworksFrom(learned());
    // Cleared after the first import, so that the last check speaks for the aborted one alone.
    document.setModified(false);
    const std::filesystem::path other = folder("other");
    // The name puts it ahead of the broken file, so a good network has been taken in by the time
    // of the abort and has to be undone.
    writeNet(other, "a_best", {{3, 2}}, 0, {{0, -1.0}});  // would raise the best score
    std::ofstream(other / "b_broken.bn") << "1\n2\n";
    prompter.answers = {Answer::Abort};

    EXPECT_FALSE(document.importNetworksFrom(other));

    EXPECT_EQ(prompter.questions,
              std::vector<std::string>{"b_broken.bn : Error in the network file"});
    EXPECT_EQ(document.bestScore(), -10.0);
    EXPECT_EQ(document.store().size(), 2u);
    EXPECT_EQ(document.averaged().confidence().at(3, 2), 0.0);
    EXPECT_FALSE(document.modified());
}

TEST_F(AveragedDocumentTest, AbortOfAFirstImportLeavesNoReference) {
    // Differs from the prior 0 of the first file, so the check below shows that the abort gives
    // the old setting back.
    state.selectedPrior = 3;
    const std::filesystem::path run = folder("run");
    writeNet(run, "a", {{1, 2}}, 0, {{0, -10.0}});
    std::ofstream(run / "b.bn") << "garbage";
    prompter.answers = {Answer::Abort};

    document.importNetworksFrom(run);

    // The reference was taken from the first file of this import, so it goes with it.
    EXPECT_EQ(document.reference(), nullptr);
    EXPECT_TRUE(document.store().empty());
    EXPECT_EQ(document.bestScore(), kUnsetScore);
    EXPECT_EQ(state.selectedPrior, 3);
    expectConsistent();
}

TEST_F(AveragedDocumentTest, AbortAfterACautionKeepsTheMixedPriors) {
    document.importNetworksFrom(learned());
    const std::filesystem::path other = folder("other");
    writeNet(other, "a", {{3, 1}}, 5, {{5, -30.0}});
    std::ofstream(other / "b.bn") << "garbage";
    prompter.answers = {Answer::Abort};

    document.importNetworksFrom(other);

    // The caution came before the abort, and its effect on the document stays: the priors are
    // unset and the best score is gone.
    EXPECT_EQ(state.selectedPrior, kPriorUnset);
    EXPECT_EQ(document.bestScore(), kUnsetScore);
    // The network taken in from the other folder is dropped again, which leaves the two structures
    // of the first import. Unsetting their priors still counts as a modification.
    EXPECT_EQ(document.store().size(), 2u);
    EXPECT_EQ(document.store().top()->prior(), kPriorUnset);
    EXPECT_TRUE(document.modified());
    expectConsistent();
}

TEST_F(AveragedDocumentTest, AHeldPriorReachesTheSharedStateOnlyWhenPublished) {
    state.selectedPrior = 7;
    // From here on the document works on a prior of its own; the shared one keeps the 7 until
    // publishPrior.
    document.holdPrior();
    document.importNetworksFrom(learned());
    EXPECT_EQ(state.selectedPrior, 7);
    EXPECT_EQ(document.selectedPrior(), 0);
    document.publishPrior();
    EXPECT_EQ(state.selectedPrior, 0);

    // Work that leaves the setting alone does not undo one chosen elsewhere meanwhile.
    document.holdPrior();
    state.selectedPrior = 5;
    // The same files leave the held prior at 0. Publishing therefore has no change to write, and
    // the document follows the 5 chosen meanwhile.
    document.importNetworksFrom(learned());
    EXPECT_EQ(document.selectedPrior(), 0);
    document.publishPrior();
    EXPECT_EQ(state.selectedPrior, 5);
    EXPECT_EQ(document.selectedPrior(), 5);
}

TEST_F(AveragedDocumentTest, AFailedAveragingDropsTheReferenceButKeepsTheStore) {
    const std::filesystem::path run = folder("run");
    writeNet(run, "a", {{1, 2}}, 0, {{0, 3.0}});  // a score above 0
    EXPECT_FALSE(document.importNetworksFrom(run));
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{"Unexpected failure"});
    EXPECT_EQ(document.reference(), nullptr);
    EXPECT_TRUE(document.averaged().empty());
    EXPECT_EQ(document.bestScore(), kUnsetScore);
    // The network was stored before the averaging began, so it outlasts the failure, unlike the
    // reference and the best score.
    EXPECT_EQ(document.store().size(), 1u);
}

TEST_F(AveragedDocumentTest, SaveAndOpenGiveTheSameDocument) {
    document.importNetworksFrom(learned());
    const std::filesystem::path path = dir.path() / "avg.matrix";
    ASSERT_TRUE(document.save(path));
    EXPECT_FALSE(document.modified());

    // Starts with another prior, so the 0 checked below must come from the file.
    ApplicationState otherState{5};
    AveragedDocument opened(prompter, otherState);
    ASSERT_TRUE(opened.open(path));
    EXPECT_EQ(otherState.selectedPrior, 0);
    EXPECT_EQ(opened.bestScore(), document.bestScore());
    ASSERT_NE(opened.reference(), nullptr);
    EXPECT_EQ(opened.reference()->nodeCount(), 3u);
    // The confidence is written as rounded text: 2/3 comes back as 0.666667, which is further than
    // 1e-12 from the exact value.
    EXPECT_NEAR(opened.averaged().confidence().at(2, 3), 0.666667, 1e-12);
    EXPECT_EQ(opened.averaged().edges().size(), document.averaged().edges().size());
    // Both stores list their entries in ascending order, so the entries can be compared position
    // by position, each with its edges and its whole list of scores.
    const auto mine = document.store().ascending();
    const auto theirs = opened.store().ascending();
    ASSERT_EQ(theirs.size(), mine.size());
    for (std::size_t i = 0; i < mine.size(); ++i) {
        EXPECT_EQ(theirs[i]->edges(), mine[i]->edges());
        EXPECT_EQ(theirs[i]->scores(), mine[i]->scores());
    }
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(AveragedDocumentTest, AFailedSaveSaysSoAndLeavesTheTarget) {
    document.importNetworksFrom(learned());
    const std::filesystem::path blocked = folder("blocked.matrix");  // a folder in the way
    EXPECT_FALSE(document.save(blocked));
    EXPECT_EQ(prompter.texts(),
              std::vector<std::string>{"Fail to Save: can not open file " + blocked.string()});
    // A failed save must neither replace nor remove what stands at the target path, and the
    // document still counts as unsaved.
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    EXPECT_TRUE(document.modified());
}

TEST_F(AveragedDocumentTest, AFailedOpenLeavesTheDocumentAsItWas) {
    document.importNetworksFrom(learned());
    const std::filesystem::path missing = dir.path() / "none.matrix";
    const std::filesystem::path broken = dir.path() / "broken.matrix";
    // Ends long before the matrix it announces is complete.
    std::ofstream(broken) << "1\n10 10\n1 G1 0 0 0\n3\na b c \n0\n2\n\n2 2\n0 0 0";
    for (const auto& path : {missing, broken}) {
        // Cleared on each pass, so the text checked after the loop is the one for the broken file,
        // which comes last.
        prompter.messages.clear();
        EXPECT_FALSE(document.open(path));
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(document.store().size(), 2u);
        EXPECT_NE(document.reference(), nullptr);
    }
    EXPECT_EQ(prompter.texts().front(),
              "Error in the averaged network file: the matrix is larger than the file");
}

TEST_F(AveragedDocumentTest, OpeningPrunesOnlyOutsideTheWindowOfTheBestReadSoFar) {
    struct Case {
        PriorSetting referencePrior;
        std::size_t kept;
        bool mixedMessage;
    };
    for (const Case c : {Case{0, 1002, false}, Case{kPriorUnset, 1005, true}}) {
        std::vector<std::unique_ptr<StoredNetwork>> entries;
        // These are bare pointers; entries owns the networks and has to live until the file is
        // saved.
        std::vector<const StoredNetwork*> list;
        for (std::uint32_t i = 0; i < 1005; ++i) {
            // Gives 3 entries at -200, 1000 at -100 and 2 at -99. Under a set prior the three at
            // -200 lie too far below the best and are pruned, leaving 1002, while those at -100
            // are near enough to stay. With the prior unset all 1005 are kept.
            const double score = i < 3 ? -200.0 : i < 1003 ? -100.0 : -99.0;
            // An edge of its own for each entry keeps the structures distinct; equal ones would
            // count as one.
            entries.push_back(storedNetwork({{i + 1, 0}}, score));
            list.push_back(entries.back().get());
        }
        auto reference = geneNetwork(2, {}, c.referencePrior, {});
        const AveragedNetwork averaged(averagedNodesOf(*reference), ConfidenceMatrix(3));
        const std::filesystem::path path = dir.path() / "many.matrix";
        ASSERT_TRUE(saveMatrixFile(path, averaged, reference.get(), list));

        prompter.messages.clear();
        ASSERT_TRUE(document.open(path));
        EXPECT_EQ(document.store().size(), c.kept);
        EXPECT_EQ(document.bestScore(), -99.0);
        // The message must appear in the case with the unset prior and be absent in the other.
        EXPECT_EQ(prompter.texts() == std::vector<std::string>{kMixed}, c.mixedMessage);
    }
}

TEST_F(AveragedDocumentTest, ImportingAnotherAverageMergesItsStore) {
    document.importNetworksFrom(learned());
    AveragedDocument other(prompter, state);
    const std::filesystem::path more = folder("more");
    writeNet(more, "x", {{3, 2}}, 0, {{0, -9.5}});
    // Has the edge and the score of "a" in the learned folder, so the merge adds only "x" to the
    // store: 2 + 1 = 3.
    writeNet(more, "y", {{1, 2}}, 0, {{0, -10.0 - std::log(2.0)}});
    other.importNetworksFrom(more);
    const std::filesystem::path path = dir.path() / "more.matrix";
    ASSERT_TRUE(other.save(path));

    EXPECT_TRUE(document.importAverageNetworkFrom(path));

    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(document.bestScore(), -9.5);
    EXPECT_EQ(document.store().size(), 3u);
    // Relative to "b" at -10, "x" weighs exp(0.5), about 1.65, against 1 for "b" and 0.5 for "a":
    // 1.65 / 3.15 is about 0.52.
    EXPECT_GT(document.averaged().confidence().at(3, 2), 0.5);
}

TEST_F(AveragedDocumentTest, AnotherAverageMustHaveTheSameNodes) {
    document.importNetworksFrom(learned());
    AveragedDocument other(prompter, state);
    const std::filesystem::path more = folder("more");
    // Has as many nodes as the document but another third gene, which is enough for a refusal.
    writeNet(more, "x", {{3, 2}}, 0, {{0, -9.5}}, {"G1", "G2", "Z"});
    other.importNetworksFrom(more);
    const std::filesystem::path path = dir.path() / "other.matrix";
    ASSERT_TRUE(other.save(path));
    state.selectedPrior = 0;

    EXPECT_FALSE(document.importAverageNetworkFrom(path));

    EXPECT_EQ(prompter.texts(),
              std::vector<std::string>{"The network is not compatible with the existing average "
                                       "network"});
    EXPECT_EQ(document.store().size(), 2u);
}

TEST_F(AveragedDocumentTest, AnotherAverageUnderAnotherPriorMixesThePriors) {
    document.importNetworksFrom(learned());
    AveragedDocument other(prompter, state);
    const std::filesystem::path more = folder("more");
    writeNet(more, "x", {{3, 2}}, 5, {{5, -20.0}});
    other.importNetworksFrom(more);
    const std::filesystem::path path = dir.path() / "more.matrix";
    ASSERT_TRUE(other.save(path));
    // Both documents share this state, and the import into the other one set it to 5. It is put
    // back to 0, the prior of the document under test.
    state.selectedPrior = 0;

    EXPECT_TRUE(document.importAverageNetworkFrom(path));

    // Importing an average has a caution of its own wording, so kFolderCaution does not serve
    // here.
    EXPECT_EQ(prompter.texts(),
              std::vector<std::string>{
                  "CAUTION: The new network has a different prior setting. The updating will "
                  "continue.  But the updated network is the averaged network without "
                  "weighting."});
    EXPECT_EQ(state.selectedPrior, kPriorUnset);
    EXPECT_EQ(document.store().size(), 3u);
    // Unweighted, as the priors are mixed: one structure of three has the edge.
    EXPECT_NEAR(document.averaged().confidence().at(3, 2), 1.0 / 3.0, 1e-12);
}

// Starts each test with two structures under prior 0. Only "a" has a score under 5 as well, so a
// switch to 5 finds one score in a list and has to estimate the other from data. The genes come
// from tinyGenes(), to go with the data file tinyData().
class SwitchPrior : public testing::DocumentTest {
  protected:
    void SetUp() override {
        const std::filesystem::path run = folder("run");
        const std::vector<std::string> genes = testing::tinyGenes();
        writeNet(run, "a", {{1, 2}}, 0, {{0, -60.0}, {5, -70.0}}, genes);
        writeNet(run, "b", {{1, 2}, {2, 3}}, 0, {{0, -61.0}}, genes);
        document.importNetworksFrom(run);
        ASSERT_EQ(document.store().size(), 2u);
    }
};

TEST_F(SwitchPrior, RescoresUnderTheNewPriorWithTheScoresAlreadyKnown) {
    // Answers the file chooser that the switch opens for the data; the import left the reference
    // without any.
    prompter.paths = {tinyData()};
    ASSERT_TRUE(document.switchPrior(5));
    EXPECT_EQ(document.reference()->dataState, DataState::Loaded);
    const std::vector<const StoredNetwork*> entries = document.store().ascending();
    ASSERT_EQ(entries.size(), 2u);
    for (const StoredNetwork* entry : entries) {
        EXPECT_EQ(entry->prior(), 5);
        EXPECT_TRUE(isScoreSet(entry->score()));
        EXPECT_TRUE(std::isfinite(entry->score()));
    }
    // The estimated score of "b" decides the order, so "a" is found by its single edge and not by
    // its position.
    const StoredNetwork* a = entries[0]->edgeCount() == 1 ? entries[0] : entries[1];
    EXPECT_EQ(a->score(), -70.0);  // from its list
    EXPECT_EQ(document.bestScore(), std::max(entries[0]->score(), entries[1]->score()));
    EXPECT_TRUE(document.averaged().hasMatrix());
    EXPECT_EQ(prompter.chooserTitles, std::vector<std::string>{"Open Database File"});
}

// The rebuilt average keeps the positions the nodes were dragged or arranged to.
TEST_F(SwitchPrior, KeepsWhereTheNodesWereMoved) {
    CanvasNode* moved = document.averaged().findNode(2);
    ASSERT_NE(moved, nullptr);
    moved->x = 777;
    moved->y = 555;
    prompter.paths = {tinyData()};
    ASSERT_TRUE(document.switchPrior(5));
    // The switch rebuilds the average, so the node is looked up again instead of being read
    // through the earlier pointer.
    const CanvasNode* after = document.averaged().findNode(2);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->x, 777);
    EXPECT_EQ(after->y, 555);
}

TEST_F(SwitchPrior, RefusesWithoutChangingAnything) {
    EXPECT_FALSE(document.switchPrior(-1));
    EXPECT_FALSE(document.switchPrior(0));  // the prior in use, with a score
    EXPECT_FALSE(document.switchPrior(5));  // no data file chosen
    // The three refusals so far are silent; only a chosen file that cannot be opened brings a
    // message.
    EXPECT_TRUE(prompter.messages.empty());
    prompter.paths = {dir.path() / "missing.txt"};
    EXPECT_FALSE(document.switchPrior(5));
    EXPECT_EQ(prompter.texts().back(), "Failed on opening database.\n");
    EXPECT_EQ(document.store().top()->prior(), 0);
    EXPECT_EQ(document.reference()->priorSetting, 0);
}

// The stored entries as (edge count, prior, score) triples, ascending, and the document's
// figures, to tell whether a command changed the document.
struct DocumentState {
    // Copies the figures, so the state taken stays as it was while the document changes. A prior
    // of -2 stands for a document without a reference, a confidence of -1.0 for an average without
    // a matrix.
    explicit DocumentState(const AveragedDocument& document)
        : best(document.bestScore()),
          referencePrior(document.reference() ? document.reference()->priorSetting : -2),
          selectedPrior(document.selectedPrior()) {
        for (const StoredNetwork* entry : document.store().ascending()) {
            entries.push_back({entry->edgeCount(), entry->prior(), entry->score()});
        }
        if (document.averaged().hasMatrix()) {
            confidence = document.averaged().confidence().at(1, 2);
        }
    }
    // Compares every member, the scores exactly: an untouched document must give the very same
    // numbers, not merely close ones.
    bool operator==(const DocumentState&) const = default;

    std::vector<std::tuple<std::size_t, PriorSetting, double>> entries;
    double best;
    PriorSetting referencePrior;
    PriorSetting selectedPrior;
    double confidence = -1.0;
};

TEST_F(SwitchPrior, ReportsEachStructureAndTheEstimateMatchesTheReferences) {
    prompter.paths = {tinyData()};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> steps;
    ASSERT_TRUE(document.switchPrior(5, [&](const ProgressStep& step) {
        EXPECT_EQ(step.phase, "re-scoring networks");
        steps.emplace_back(step.done, step.total);
    }));
    // One report before the first structure and one after each, so two structures give three
    // reports.
    EXPECT_EQ(steps, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 2}, {1, 2}, {2, 2}}));
    // The structure without a score under 5 was estimated; the reference ends with it, estimated
    // again on its own tables, and both give the same score.
    const std::vector<const StoredNetwork*> entries = document.store().ascending();
    const StoredNetwork* b = entries[0]->edgeCount() == 2 ? entries[0] : entries[1];
    EXPECT_EQ(document.reference()->edgeCount(), 2u);
    EXPECT_DOUBLE_EQ(b->score(), document.reference()->currentScore);
    EXPECT_EQ(document.reference()->priorSetting, 5);
}

TEST_F(SwitchPrior, AStopLeavesTheDocumentAsItWas) {
    const DocumentState before(document);
    const std::size_t referenceEdges = document.reference()->edgeCount();
    // Stops at each of the three reports in turn. The last comes when both structures have been
    // re-scored, and even then the document must not have changed.
    for (int stopAt = 0; stopAt < 3; ++stopAt) {
        SCOPED_TRACE(stopAt);
        // Gives the file chooser its answer afresh for each attempt.
        prompter.paths = {tinyData()};
        testing::CancelAtReport cancel(stopAt);
        EXPECT_FALSE(document.switchPrior(5, cancel.sink(), cancel.token()));
        EXPECT_TRUE(DocumentState(document) == before);
        EXPECT_EQ(document.reference()->edgeCount(), referenceEdges);
    }
    Cancellation stop;
    // Requested before the call, so the switch has to notice the stop without a report having
    // triggered it.
    stop.request();
    EXPECT_FALSE(document.switchPrior(5, {}, stop));
    EXPECT_TRUE(DocumentState(document) == before);
}

TEST_F(AveragedDocumentTest, AnImportReportsEachFileAndAStopLeavesTheDocumentAsItWas) {
    const std::filesystem::path run = folder("run");
    const std::vector<std::string> genes = testing::tinyGenes();
    writeNet(run, "a", {{1, 2}}, 0, {{0, -60.0}}, genes);
    writeNet(run, "b", {{1, 2}, {2, 3}}, 0, {{0, -61.0}}, genes);
    writeNet(run, "c", {{2, 3}}, 0, {{0, -62.0}}, genes);

    // Into an empty document, and into one that holds networks already.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Taken anew in each round: the first starts without a reference, the second with the
        // networks that the complete import below left.
        const DocumentState before(document);
        const bool hadReference = document.reference() != nullptr;
        // Three files give four reports, from 0 to 3 done, and the import is stopped at each of
        // them, the one after the last file included.
        for (int stopAt = 0; stopAt < 4; ++stopAt) {
            testing::CancelAtReport cancel(stopAt);
            EXPECT_FALSE(document.importNetworksFrom(run, cancel.sink(), cancel.token()));
            EXPECT_TRUE(DocumentState(document) == before) << stopAt;
            EXPECT_EQ(document.reference() != nullptr, hadReference);
        }
        std::vector<std::uint64_t> done;
        // The import that runs to its end; in the first round it also fills the document for the
        // second.
        ASSERT_TRUE(document.importNetworksFrom(run, [&](const ProgressStep& step) {
            EXPECT_EQ(step.phase, "importing networks");
            EXPECT_EQ(step.total, 3u);
            done.push_back(step.done);
        }));
        EXPECT_EQ(done, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    }
}

}  // namespace
}  // namespace quillmap
