/*
 * Runs two document commands against network files written to a temporary folder: scoring the
 * stored structures again from a data file, and averaging a folder with equal weights. Each test
 * looks at the store, the reference network, the best score and the modified flag afterwards,
 * since a command must change them together or not at all. Cancelled and failed runs are compared
 * with the state before the call. Adding a partial order to the reference is covered as well.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "averaging/reference_commands.h"
#include "averaging/unweighted_average.h"
#include "document_fixture.h"
#include "support/cancel_at_report.h"

namespace quillmap {
namespace {

// Two structures over the genes of examples/tiny.txt, with made-up scores that no data gave.
class ReEvaluate : public testing::DocumentTest {
  protected:
    void SetUp() override {
        const std::filesystem::path run = folder("run");
        const std::vector<std::string> genes = testing::tinyGenes();
        // The scores sit near -1 so that a real likelihood of the data, expected below -5.0,
        // cannot be mistaken for a leftover. Edge counts of 1 and 2 tell the two structures apart.
        writeNet(run, "a", {{1, 2}}, 0, {{0, -1.0}, {5, -2.0}}, genes);
        writeNet(run, "b", {{1, 2}, {2, 3}}, 0, {{0, -1.5}, {5, -2.5}}, genes);
        document.importNetworksFrom(run);
        ASSERT_EQ(document.store().size(), 2u);
        // Cleared after the import, so that modified() later reflects only the command under test.
        document.setModified(false);
    }
};

TEST_F(ReEvaluate, ScoresEveryStructureAfreshUnderTheSelectedPrior) {
    ASSERT_TRUE(reEvaluateWithData(document, tinyData()));
    double best = kUnsetScore;
    for (const StoredNetwork* entry : document.store().ascending()) {
        EXPECT_EQ(entry->prior(), 0);
        EXPECT_LT(entry->score(), -5.0);             // a likelihood of the data, not the old score
        EXPECT_EQ(entry->scoreFor(5), kUnsetScore);  // scores of the old data are gone
        // The best is worked out again from the new scores; the imported best of -1.0 would
        // otherwise stay above every fresh score.
        best = std::max(best, entry->score());
    }
    EXPECT_EQ(document.bestScore(), best);
    EXPECT_EQ(document.reference()->dataState, DataState::Loaded);
    EXPECT_TRUE(document.modified());
    EXPECT_TRUE(document.averaged().hasMatrix());  // kept as it was
}

TEST_F(ReEvaluate, ReportsEachStructureAndAStopKeepsTheStoreAsItWas) {
    // Pairs each edge count with its score, lowest score first, which is enough to notice a
    // replaced, lost or partly rescored entry.
    const auto entriesOf = [this] {
        std::vector<std::pair<std::size_t, double>> entries;
        for (const StoredNetwork* entry : document.store().ascending()) {
            entries.emplace_back(entry->edgeCount(), entry->score());
        }
        return entries;
    };
    const auto before = entriesOf();
    const double best = document.bestScore();
    const std::size_t referenceEdges = document.reference()->edgeCount();
    // Two structures give three reports, with done at 0, 1 and 2, and each is tried as the
    // stopping point. Even a stop at the last report must leave everything as it was, so new
    // scores may only go into the document after it.
    for (int stopAt = 0; stopAt < 3; ++stopAt) {
        SCOPED_TRACE(stopAt);
        testing::CancelAtReport cancel(stopAt);
        EXPECT_FALSE(reEvaluateWithData(document, tinyData(),
                                        cancel.sink([](const ProgressStep& step) {
                                            EXPECT_EQ(step.phase, "re-scoring networks");
                                            EXPECT_EQ(step.total, 2u);
                                        }),
                                        cancel.token()));
        EXPECT_EQ(entriesOf(), before);
        EXPECT_EQ(document.bestScore(), best);
        EXPECT_EQ(document.reference()->edgeCount(), referenceEdges);
        EXPECT_FALSE(document.modified());
    }
    std::vector<std::uint64_t> done;
    // The same document then completes a full run, so the cancelled attempts left nothing behind
    // that blocks it.
    ASSERT_TRUE(reEvaluateWithData(document, tinyData(),
                                   [&](const ProgressStep& step) { done.push_back(step.done); }));
    EXPECT_EQ(done, (std::vector<std::uint64_t>{0, 1, 2}));
}

TEST_F(ReEvaluate, MixedPriorsScoreUnderBothSettings) {
    state.selectedPrior = kPriorUnset;
    // The store has to be switched along with the selected prior, or its entries would still carry
    // prior 0.
    setStorePrior(kPriorUnset, document.store());
    ASSERT_TRUE(reEvaluateWithData(document, tinyData()));
    for (const StoredNetwork* entry : document.store().ascending()) {
        EXPECT_EQ(entry->prior(), kPriorUnset);
        EXPECT_LT(entry->scoreFor(0), -5.0);
        EXPECT_LT(entry->scoreFor(5), -5.0);
    }
    EXPECT_EQ(document.reference()->priorSetting, kPriorUnset);
    // Scores under priors 0 and 5 are both filled in, but with mixed priors no single score ranks
    // the entries, so the best stays unset.
    EXPECT_EQ(document.bestScore(), kUnsetScore);
}

TEST_F(ReEvaluate, NoDataChangesNothing) {
    EXPECT_FALSE(reEvaluateWithData(document, {}));
    EXPECT_FALSE(reEvaluateWithData(document, dir.path() / "missing.txt"));
    // Two calls failed but there is just one message, so one of them gives up silently.
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{"Failed on opening database.\n"});
    ASSERT_NE(document.reference(), nullptr);
    // The lowest of the imported scores is still on top, so nothing was rescored.
    EXPECT_EQ(document.store().top()->score(), -1.5);
    EXPECT_FALSE(document.modified());
    expectConsistent();
}

TEST_F(ReEvaluate, PartialOrderIsAddedOnceToTheReference) {
    EXPECT_TRUE(canAddPartialOrder(document));
    const std::filesystem::path broken = dir.path() / "broken.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // command opens the file.
    std::ofstream(broken) << "2\nvoilation\n2 MYC";
    EXPECT_FALSE(addPartialOrder(document, broken));
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{"Failed on opening order file.\n"});
    // A file that fails to load must leave no edges behind; otherwise the reference would count as
    // having its order already, and the good file below would be refused.
    EXPECT_TRUE(document.reference()->requiredEdges.empty());

    EXPECT_TRUE(
        addPartialOrder(document, std::filesystem::path(QUILLMAP_EXAMPLES_DIR) / "tiny_order.txt"));
    EXPECT_FALSE(document.reference()->requiredEdges.empty());
    EXPECT_FALSE(canAddPartialOrder(document));
}

class Unweighted : public testing::DocumentTest {};

TEST_F(Unweighted, EachNetworkCountsOnce) {
    const std::filesystem::path run = folder("run");
    // The scores differ by up to 41, which would leave b with almost no weight if they counted.
    writeNet(run, "a", {{1, 2}}, 0, {{0, -10.0}});
    writeNet(run, "b", {{1, 2}, {3, 2}}, 0, {{0, -50.0}});
    writeNet(run, "c", {{1, 2}}, 0, {{0, -12.0}});  // the same structure again
    writeNet(run, "d", {{3, 1}}, 5, {{5, -9.0}});
    ASSERT_TRUE(canAverageWithoutWeighting(document));
    ASSERT_TRUE(averageWithoutWeighting(document, run));

    // Edge 1 -> 2 occurs in a, b and c, so 3 / 4 = 0.75; edge 3 -> 2 occurs only in b, so 1 / 4 =
    // 0.25.
    EXPECT_DOUBLE_EQ(document.averaged().confidence().at(1, 2), 0.75);
    EXPECT_DOUBLE_EQ(document.averaged().confidence().at(3, 2), 0.25);
    // The repeated structure of c keeps its own entry here, whereas addToStore would fold it into
    // a. The shares above are out of four networks for the same reason.
    EXPECT_EQ(document.store().size(), 4u);
    ASSERT_NE(document.reference(), nullptr);
    EXPECT_EQ(document.reference()->edgeCount(), 1u);
    EXPECT_EQ(state.selectedPrior, 0);  // not changed
    // This is the score of d, which was learned under prior 5, although prior 0 is selected: each
    // network counts with the score under its own prior.
    EXPECT_EQ(document.bestScore(), -9.0);
    EXPECT_TRUE(document.modified());
    EXPECT_FALSE(canAverageWithoutWeighting(document));
    EXPECT_FALSE(averageWithoutWeighting(document, run));  // the store is no longer empty
    expectConsistent();
}

TEST_F(Unweighted, OtherNodesAskAndCancelLeavesTheDocumentAsItWas) {
    const std::filesystem::path run = folder("run");
    writeNet(run, "a", {{1, 2}}, 0, {{0, -10.0}});
    writeNet(run, "b", {{1, 2}}, 0, {{0, -10.0}}, {"G1", "G2", "X"});
    writeNet(run, "c", {{1, 2}}, 0, {{0, -10.0}}, {"G1", "G2", "G3", "G4"});
    prompter.answers = {Answer::Retry};  // then Cancel

    EXPECT_FALSE(averageWithoutWeighting(document, run));

    const std::string different =
        "The network in b.bn is different nodes comparing to the imported networks";
    // Both questions name b.bn, so Retry reads the same file again instead of skipping it, and
    // Cancel stops before c.bn is reached.
    EXPECT_EQ(prompter.questions, (std::vector<std::string>{different, different}));
    // Network a had no fault and was read first, yet it is not kept either: the command takes the
    // whole folder or nothing.
    EXPECT_TRUE(document.store().empty());
    EXPECT_EQ(document.reference(), nullptr);
    EXPECT_TRUE(document.averaged().empty());
    EXPECT_FALSE(document.modified());
}

TEST_F(Unweighted, UnreadableFilesAskToRetry) {
    const std::filesystem::path run = folder("run");
    std::ofstream(run / "a.bn") << "1\n";
    prompter.answers = {Answer::Cancel};
    EXPECT_FALSE(averageWithoutWeighting(document, run));
    // An unreadable file puts a question that can be retried, while a folder without network files
    // only gives a message.
    EXPECT_EQ(prompter.questions, std::vector<std::string>{"Can't open file a.bn"});
    EXPECT_FALSE(averageWithoutWeighting(document, folder("none")));
    EXPECT_EQ(prompter.texts(),
              std::vector<std::string>{"The directory does not have any network files(.bn)"});
}

}  // namespace
}  // namespace quillmap
