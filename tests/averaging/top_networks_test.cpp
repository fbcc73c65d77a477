/*
 * Writes selected entries of a document's store to disk and reads them back: those within a score
 * range of the best, a random sample, or a new averaged network built from the range. The fixture
 * imports four structures whose scores are spaced so that a range of 2.0 takes exactly two.
 * Failures are provoked through the file system or by moving the best score, and the prompter
 * records what the user would see. The last test covers how text typed as a range or count becomes
 * a number.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <set>

#include "averaging/matrix_file.h"
#include "averaging/score_range.h"
#include "averaging/top_networks.h"
#include "common/random.h"
#include "document_fixture.h"
#include "model/network_file.h"

namespace quillmap {
namespace {

using testing::readFile;

class TopNetworks : public testing::DocumentTest {
  protected:
    // Four structures under prior 0 scoring -10, -11, -12.5 and -20 (the last kept because the
    // priors are compared only later).
    void SetUp() override {
        const std::filesystem::path run = folder("run");
        writeNet(run, "a", {{1, 2}}, 0, {{0, -10.0}, {5, -9.0}});
        writeNet(run, "b", {{2, 1}}, 0, {{0, -11.0}});
        writeNet(run, "c", {{1, 3}}, 0, {{0, -12.5}});
        // -14.9 is 4.9 below the best score of -10.0, so it lies inside a window of 5.0 and all
        // four networks are in the store.
        writeNet(run, "d", {{3, 1}}, 0, {{0, -14.9}});
        document.importNetworksFrom(run);
        ASSERT_EQ(document.store().size(), 4u);
        out = folder("out");
    }

    // The edges of the network file, as (from, to) pairs.
    static testing::EdgeList edgesIn(const std::filesystem::path& file) {
        // Goes through the file rather than the store, so the tests see what was really written.
        return StoredNetwork::fromNetwork(*readNetworkFile(file)).edges();
    }

    std::filesystem::path out;
};

TEST_F(TopNetworks, SavesThoseWithinRangeLowestFirstWithASummary) {
    // The floor is -10 - 2 = -12, so -12.5 just misses it. Numbering starts from the lowest score
    // in range, which makes ~best2 and not ~best1 the best network here.
    ASSERT_TRUE(saveTopNetworks(document, out, 2.0));
    EXPECT_EQ(edgesIn(out / "~best1.bn"), (testing::EdgeList{{2, 1}}));
    EXPECT_EQ(edgesIn(out / "~best2.bn"), (testing::EdgeList{{1, 2}}));
    EXPECT_FALSE(std::filesystem::exists(out / "~best3.bn"));
    // Each line holds the score, the number in the file name and then pairs of prior and score,
    // each value followed by a tab. Network a has two pairs, 0 with -10 and 5 with -9.
    EXPECT_EQ(readFile(out / "~sortbest.txt"), "-11\t1\t0\t-11\t\n-10\t2\t0\t-10\t5\t-9\t\n");
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(document.reference()->priorSetting, 0);
}

TEST_F(TopNetworks, RangeZeroWritesTheBestAndMixedPriorsWriteAll) {
    ASSERT_TRUE(saveTopNetworks(document, out, 0.0));
    EXPECT_TRUE(std::filesystem::exists(out / "~best1.bn"));
    EXPECT_FALSE(std::filesystem::exists(out / "~best2.bn"));

    state.selectedPrior = kPriorUnset;
    ASSERT_TRUE(saveTopNetworks(document, out, 0.0));  // the range does not apply
    // ~best1.bn is left over from the first call, so the fourth file is what proves that all
    // entries were written.
    EXPECT_TRUE(std::filesystem::exists(out / "~best4.bn"));
    EXPECT_EQ(document.reference()->priorSetting, kPriorUnset);
}

TEST_F(TopNetworks, WithoutASummaryTheNetworksAreStillWritten) {
    // A directory under the summary's name makes opening that one file fail while the folder
    // itself stays writable.
    std::filesystem::create_directory(out / "~sortbest.txt");
    ASSERT_TRUE(saveTopNetworks(document, out, 2.0));
    EXPECT_EQ(prompter.texts(),
              std::vector<std::string>{
                  "can not open ~sortbest.txt for write, the summary file will not be created"});
    EXPECT_TRUE(std::filesystem::exists(out / "~best2.bn"));
}

TEST_F(TopNetworks, AFailedWriteIsReported) {
    const std::filesystem::path missing = out / "missing";
    EXPECT_FALSE(saveTopNetworks(document, missing, 2.0));
    // Only the last message is compared, since the summary cannot be created in a missing folder
    // either.
    EXPECT_EQ(prompter.texts().back(),
              "Fail to Save: can not open file " + (missing / "~best1.bn").string());
}

TEST_F(TopNetworks, SavedAsAnAveragedNetworkWithTheEntriesInRange) {
    const std::filesystem::path path = out / "top.matrix";
    ASSERT_TRUE(saveTopNetworksAsAveraged(document, path, 2.0));
    EXPECT_TRUE(document.modified());  // the document itself was not saved

    // A second document with its own prompter and state takes everything from the file and nothing
    // from the first document.
    testing::HookedPrompter quiet;
    ApplicationState otherState;
    AveragedDocument top(quiet, otherState);
    ASSERT_TRUE(top.open(path));
    EXPECT_EQ(top.store().size(), 2u);
    // The two entries in range are 1.0 apart, so the better one weighs 1 / (1 + e^-1), about
    // 0.731. Edge 1 -> 3 belongs only to the -12.5 network outside the range, hence 0.
    EXPECT_NEAR(top.averaged().confidence().at(1, 2), 1.0 / (1.0 + std::exp(-1.0)), 1e-6);
    EXPECT_EQ(top.averaged().confidence().at(1, 3), 0.0);
}

TEST_F(TopNetworks, ASavedAverageThatCannotBeBuiltOrWrittenWritesNothing) {
    // With the best at 1.0 the floor becomes -1.0, above every stored score, so there is nothing
    // to average.
    document.setBestScore(1.0);
    const std::filesystem::path path = out / "top.matrix";
    EXPECT_FALSE(saveTopNetworksAsAveraged(document, path, 2.0));
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{"Unexpected failure"});
    EXPECT_FALSE(std::filesystem::exists(path));

    // The true best is restored so that the average can be built; this time a directory in the
    // place of the file makes the write fail.
    document.setBestScore(-10.0);
    const std::filesystem::path blocked = folder("out/blocked.matrix");
    EXPECT_FALSE(saveTopNetworksAsAveraged(document, blocked, 2.0));
    EXPECT_EQ(prompter.texts().back(), "Fail to Save: can not open file " + blocked.string());
}

TEST_F(TopNetworks, SamplingDrawsEachStoredNetworkAtMostOnce) {
    // A fixed seed makes the draw the same on each run.
    seedThreadRandom(7);
    ASSERT_TRUE(sampleNetworks(document, 4, out));
    std::set<testing::EdgeList> seen;
    for (int v = 0; v < 4; ++v) {
        seen.insert(edgesIn(out / ("sample" + std::to_string(v) + ".bn")));
    }
    // Four draws from four networks give four different structures only if none is drawn twice.
    // Sample files are numbered from 0, unlike the ~best files.
    EXPECT_EQ(seen.size(), 4u);

    // Asking for more than is stored is refused before the first file is written, while asking for
    // none counts as success.
    EXPECT_FALSE(sampleNetworks(document, 5, folder("more")));
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{"Exceed maximum size"});
    EXPECT_TRUE(std::filesystem::is_empty(folder("more")));
    EXPECT_TRUE(sampleNetworks(document, 0, folder("more")));
    EXPECT_TRUE(std::filesystem::is_empty(folder("more")));
}

TEST_F(TopNetworks, NothingIsWrittenWithoutAReference) {
    document.dropReference();
    EXPECT_FALSE(canWriteStoredNetworks(document));
    EXPECT_FALSE(saveTopNetworks(document, out, 2.0));
    EXPECT_FALSE(sampleNetworks(document, 1, out));
    // One message for each refused save; canWriteStoredNetworks itself asks and reports nothing.
    EXPECT_EQ(prompter.messages.size(), 2u);
    EXPECT_TRUE(std::filesystem::is_empty(out));
}

TEST(ScoreRange, DialogValues) {
    struct Case {
        const char* text;
        ScoreRangeMode mode;
        std::optional<double> value;
    };
    const ScoreRangeMode range = ScoreRangeMode::Range;
    const ScoreRangeMode count = ScoreRangeMode::Count;
    // Leading blanks, a plus sign and trailing text are accepted, and empty text counts as 0.
    // Negative, overflowing and non-finite values are rejected, while an underflow such as 1e-999
    // becomes 0. The default entry yields -1.0, which typed text cannot produce because "-1" is
    // refused, and it exists only for ranges.
    const Case cases[] = {
        {"default 2", range, -1.0},
        {"default 2", count, std::nullopt},
        {"2000", count, 2000.0},
        {"3.5", range, 3.5},
        {"  1.5abc", range, 1.5},
        {"+4", range, 4.0},
        {"0", range, 0.0},
        {"", range, 0.0},
        {"0x", range, std::nullopt},
        {"abc", range, std::nullopt},
        {"-1", range, std::nullopt},
        {"1e999", range, std::nullopt},
        {"1e-999", range, 0.0},
        {"nan", range, std::nullopt},
        {"inf", count, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseScoreRangeValue(c.text, c.mode), c.value) << '"' << c.text << '"';
    }
    // The -1.0 marker turns into the default range of 2.0 here.
    EXPECT_EQ(scoreRangeOf(-1.0), 2.0);
    EXPECT_EQ(scoreRangeOf(0.5), 0.5);
    // Fractions are cut off, not rounded. A value too large for std::size_t is held at its
    // maximum, because converting it directly would be undefined behaviour.
    EXPECT_EQ(sampleCountOf(3.9), 3u);
    EXPECT_EQ(sampleCountOf(1e300), std::numeric_limits<std::size_t>::max());
}

}  // namespace
}  // namespace quillmap
