/*
 * Checks the run that takes networks learned under prior 0 and prior 5 and keeps those that score
 * well under both. The fixture writes six networks into two folders so that some are kept, some
 * dropped and one is a duplicate. The run collects both sets, writes the kept networks and a list
 * to the output folder and leaves a trace in the learning folder. It needs a document set to mixed
 * priors, and a data file to compute scores that the network files lack.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "averaging/both_priors.h"
#include "document_fixture.h"

namespace quillmap {
namespace {

using testing::readFile;

// A point passes when neither score is above the corner or below its cap and the squared distance
// is within the limit. (-1.5, -1) gives 3.25 and passes; (-2.5, -2) gives 10.25 and fails. The cap
// on e is min(-1, 0 - 2) = -2, so -2.2 fails at a squared distance of only 4.85.
TEST(BothGoodRegion, PointsAroundTheCorner) {
    struct Case {
        const char* what;
        double e;
        double f;
        bool inside;
    };
    // Corner (0, 0), capped values -2 (from -1) and -5, squared radius 8.
    const Case cases[] = {
        {"the corner", 0.0, 0.0, true},
        {"just inside", -1.5, -1.0, true},
        {"above the corner in f", -1.0, 0.5, false},
        {"above the corner in e", 0.5, -1.0, false},
        {"outside the circle", -2.5, -2.0, false},
        {"below the capped e, inside the circle", -2.2, -0.1, false},
        {"below -2 in f, above its own cap -5", -0.1, -2.2, true},
        {"unset score", -DBL_MAX, 0.0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bothGoodRegion(0.0, 0.0, -1.0, -5.0, c.e, c.f, 8.0), c.inside) << c.what;
    }
}

class BothParameters : public testing::DocumentTest {
  protected:
    void SetUp() override {
        // Without the mixed prior setting the run refuses to start.
        state.selectedPrior = kPriorUnset;
        learn = folder("learn");
        const std::filesystem::path p0 = folder("learn/~prior=0");
        const std::filesystem::path p5 = folder("learn/~prior=5");
        // These are the genes of tiny.txt, so the networks can be scored on that data.
        const std::vector<std::string> genes = testing::tinyGenes();
        writeNet(p0, "~change0_0", {{1, 2}}, 0, {{0, -100.0}, {5, -102.0}}, genes);
        writeNet(p0, "~change0_1", {{2, 3}}, 0, {{0, -101.0}, {5, -101.5}}, genes);
        // Good under 0, but 10 below the best under 5, so it is dropped.
        writeNet(p0, "~tested0_0", {{1, 3}}, 0, {{0, -100.5}, {5, -110.0}}, genes);
        // Has the same edge as ~change0_0, so its -99 must not become the best value under 5.
        writeNet(p5, "~change5_0", {{1, 2}}, 5, {{5, -99.0}}, genes);  // met before
        writeNet(p5, "~change5_1", {{3, 1}}, 5, {{0, -102.0}, {5, -100.0}}, genes);
        writeNet(p5, "~tested5_0", {{3, 2}}, 5, {{5, -101.0}}, genes);  // no score under 0
        out = folder("out");
    }

    std::filesystem::path learn;
    std::filesystem::path out;
};

TEST_F(BothParameters, KeepsWhatScoresWellUnderBothAndTracesEveryFile) {
    ASSERT_TRUE(canRunBothParameters(document));
    ASSERT_TRUE(bothParameters(document, learn, out, tinyData()));

    // A kept row gives the score under 5 before the score under 0, and a running number. The
    // duplicate has no row.
    EXPECT_EQ(readFile(out / "~bothgood.txt"),
              "~change0_0.bn -102 -100 prior=0 1 bothgood1\n"
              "~change0_1.bn -101.5 -101 prior=0 1 bothgood2\n"
              "~tested0_0.bn deleted deleted prior=1 0\n"
              "~change5_1.bn -100 -102 prior=5 1 bothgood3\n"
              "~tested5_0.bn deleted deleted prior=5 0\n");
    EXPECT_TRUE(std::filesystem::exists(out / "~bothgood_3.bn"));
    EXPECT_FALSE(std::filesystem::exists(out / "~bothgood_4.bn"));

    // The trace has the score under 0 first, and it does list the duplicate, with both scores
    // unset.
    const std::string trace = readFile(learn / "~trace.txt");
    EXPECT_EQ(trace.substr(0, trace.find("~tested5_0.bn")),
              "~change0_0.bn -100 prior=0 -102 prior=5 \n"
              "~change0_1.bn -101 prior=0 -101.5 prior=5 \n"
              "~tested0_0.bn -100.5 prior=0 -110 prior=5 \n"
              "~change5_0.bn -1.79769e+308 prior=0 -1.79769e+308 prior=5  found\n"
              "~change5_1.bn -102 prior=0 -100 prior=5 \n");
    // The missing score is computed on the data for the trace.
    const std::string last = trace.substr(trace.find("~tested5_0.bn"));
    EXPECT_EQ(last.find("-1.79769e+308"), std::string::npos) << last;
    EXPECT_NE(last.find(" prior=0 -101 prior=5 \n"), std::string::npos) << last;

    // The run works on the files and imports nothing into the document.
    EXPECT_EQ(document.reference(), nullptr);
    EXPECT_TRUE(document.store().empty());
}

TEST_F(BothParameters, BestValuesAreCappedTwoBelowTheOtherSet) {
    BothPriorSets sets;
    ASSERT_TRUE(collectBothPriors(learn, out, prompter, sets, tinyData()));
    EXPECT_EQ(sets.bestA0, -100.0);
    EXPECT_EQ(sets.bestB5, -100.0);
    EXPECT_EQ(sets.bestA5, -102.0);  // -101.5, capped to bestB5 - 2
    // ~change5_1 scores exactly bestA0 - 2 = -102 here, so the cap changes nothing.
    EXPECT_EQ(sets.bestB0, -102.0);
    EXPECT_EQ(sets.namesA.size(), 3u);
    EXPECT_EQ(sets.namesB, (std::vector<std::string>{"~change5_1.bn", "~tested5_0.bn"}));
    // A dropped network leaves a null at its index, so names and networks stay aligned.
    EXPECT_TRUE(sets.a[0] && sets.a[1] && !sets.a[2]);
    EXPECT_TRUE(sets.b[0] && !sets.b[1]);
}

TEST_F(BothParameters, WithoutDataNothingIsWritten) {
    // No path is scripted, so the chooser yields no file and the run gives up.
    EXPECT_FALSE(bothParameters(document, learn, out));
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{"RE-locate database file"});
    EXPECT_EQ(prompter.chooserTitles, std::vector<std::string>{"Open Database File"});
    EXPECT_FALSE(std::filesystem::exists(out / "~bothgood.txt"));

    // A file that does not load asks again.
    prompter.messages.clear();
    prompter.chooserTitles.clear();
    EXPECT_FALSE(bothParameters(document, learn, out, dir.path() / "missing.txt"));
    EXPECT_EQ(prompter.texts(),
              (std::vector<std::string>{"RE-locate database file", "RE-locate database file"}));
}

TEST_F(BothParameters, OtherNodesAskAndAbortWritesNothing) {
    writeNet(learn / "~prior=5", "~change5_2", {{1, 2}}, 5, {{5, -99.0}}, {"A", "B", "C"});
    prompter.answers = {Answer::Abort};
    EXPECT_FALSE(bothParameters(document, learn, out, tinyData()));
    EXPECT_EQ(prompter.questions,
              std::vector<std::string>{
                  "The network in " + testing::DocumentTest::dir.path().string() +
                  "/learn/~prior=5/~change5_2.bn has different nodes comparing to the imported "
                  "networks"});
    EXPECT_FALSE(std::filesystem::exists(out / "~bothgood.txt"));

    // The same folders succeed with Ignore, so the abort left nothing that blocks a later run.
    prompter.answers = {Answer::Ignore};
    EXPECT_TRUE(bothParameters(document, learn, out, tinyData()));
}

TEST_F(BothParameters, FoldersWithoutLearnedNetworksAreReported) {
    std::filesystem::remove_all(learn / "~prior=5");
    EXPECT_FALSE(bothParameters(document, learn, out, tinyData()));
    EXPECT_EQ(prompter.texts(),
              std::vector<std::string>{"Directory ~prior=5 does not have network files "
                                       "(.~change*.bn or ~tested*.bn)"});
    std::filesystem::remove_all(learn / "~prior=0");
    prompter.messages.clear();
    // Both folders are gone now, yet one message appears: the run stops at the first folder
    // without networks.
    EXPECT_FALSE(bothParameters(document, learn, out, tinyData()));
    EXPECT_EQ(prompter.texts(),
              std::vector<std::string>{"Directory ~prior=1 does not have network files "
                                       "(.~change*.bn or ~tested*.bn)"});
}

TEST_F(BothParameters, OnlyForADocumentWithoutReferenceWithMixedPriors) {
    state.selectedPrior = 0;
    EXPECT_FALSE(canRunBothParameters(document));
    // The run checks the condition itself and refuses before it writes the trace.
    EXPECT_FALSE(bothParameters(document, learn, out, tinyData()));
    EXPECT_FALSE(std::filesystem::exists(learn / "~trace.txt"));
}

}  // namespace
}  // namespace quillmap
