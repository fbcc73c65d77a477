/*
 * Tests the path from a data file to a bound network and back. loadData reads the file, builds the
 * cases and counts the families; purgeData undoes this, dumpData writes the table out, and
 * askAndLoadData wraps the load in a file chooser and messages. A load that fails must leave the
 * network without data but keep what the file did not bring, such as cluster cases. Two further
 * tests load files a million columns wide to bound the memory used, measured through the counting
 * operator new.
 */
#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "common/user_error.h"
#include "data_fixture.h"
#include "model/canvas_node.h"
#include "model/case_binding.h"
#include "model/data_binding.h"
#include "model/network_edits.h"
#include "model/node_states.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::codesOf;
using testing::makeCluster;
using testing::readFile;
using testing::RecordingPrompter;
using testing::TempDir;

const std::filesystem::path kTiny = std::filesystem::path(QUILLMAP_EXAMPLES_DIR) / "tiny.txt";

// The discretizer is made last because it depends on the states and limits. The raw pointer is
// taken before the move, since the network owns the node afterwards; it stays usable as long as
// the node is in the network.
BnNode* add(BayesNet& net, const std::string& name) {
    auto node = std::make_unique<CanvasNode>();
    node->name = name;
    setStatesText(*node, "down,constant,up");
    setLimitsText(*node, "-1,1");
    createDiscretizer(*node);
    BnNode* raw = node.get();
    EXPECT_TRUE(addNetworkNode(net, std::move(node)));
    return raw;
}

// The ASSERT macros return from this helper only, so after a failure here the calling test runs on
// without the edge.
void connect(BayesNet& net, BnNode* from, BnNode* to) {
    auto edge = std::make_unique<CanvasEdge>();
    ASSERT_TRUE(edge->setTo(to));
    ASSERT_TRUE(edge->setFrom(from));
    ASSERT_TRUE(addNetworkEdge(net, std::move(edge)));
}

// TP53 -> MDM2 over the example file, a node the file does not name, and a gene cluster.
class TinyNetwork : public ::testing::Test {
  protected:
    void SetUp() override {
        tp53 = add(net, "TP53");
        mdm2 = add(net, "MDM2");
        absent = add(net, "ABSENT");
        cluster = add(net, "CLUSTER0");
        connect(net, tp53, mdm2);
        // Eight values, one for each case of the example file, so that cluster and file can share
        // a case table.
        makeCluster(net, *cluster, {0, 0, 0, 0, 5, 5, 5, 5});
        // A prior is needed before scores can be set; the tests below rely on it.
        net.setPrior(0);
    }

    CanvasNet net;
    BnNode* tp53 = nullptr;
    BnNode* mdm2 = nullptr;
    BnNode* absent = nullptr;
    BnNode* cluster = nullptr;
    RecordingPrompter prompter;
};

TEST_F(TinyNetwork, LoadBindsEveryNodeAndCountsTheFamilies) {
    // This marks the cluster's expert CPD, so that a table rebuilt by the load would show.
    cluster->tables.expertCpd->set(0, 0.9);
    ASSERT_TRUE(loadData(net, kTiny, "txt", prompter));
    EXPECT_EQ(net.dataState, DataState::Loaded);
    ASSERT_NE(net.dataSet, nullptr);
    EXPECT_EQ(net.caseTable->caseCount(), 8u);
    // -1.6 -1.2 -0.3 0.2 2.1* 1.4 0 1.0
    EXPECT_EQ(codesOf(net, *tp53), (std::vector<StateCode>{1, 1, 2, 2, -3, 3, 2, 3}));
    EXPECT_EQ(codesOf(net, *absent), std::vector<StateCode>(8, 0));
    // MDM2's complete counts skip no case: TP53's intervention counts at "up".
    EXPECT_EQ(mdm2->tables.completeCounts->sum(), 8.0);
    // Cell 2 * 3 + 2 = 8 holds the cases where TP53 and MDM2 are both "up": two of the eight.
    EXPECT_EQ((*mdm2->tables.completeCounts)[2 * 3 + 2], 2.0);
    // The cluster node is not rebuilt: its expert CPD stays.
    EXPECT_EQ((*cluster->tables.expertCpd)[0], 0.9);
    EXPECT_FALSE(isScoreSet(net.currentScore));
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(TinyNetwork, LoadIsRefusedTwiceAndOnCopies) {
    BayesNet copy;
    ASSERT_TRUE(copy.workingCopy(net));
    EXPECT_FALSE(loadData(copy, kTiny, "txt", prompter));
    EXPECT_EQ(copy.dataSet, nullptr);

    ASSERT_TRUE(loadData(net, kTiny, "txt", prompter));
    const auto first = net.dataSet;
    EXPECT_FALSE(loadData(net, kTiny, "txt", prompter));
    // The second load is refused before it replaces anything: the network still holds the same
    // data set object.
    EXPECT_EQ(net.dataSet, first);
}

TEST_F(TinyNetwork, UnreadableFileLeavesNoData) {
    TempDir dir;
    // Three ways to fail with the same outcome: an extension in upper case, which loadData does
    // not accept even for a good file, a path that does not exist, and a header without a tab.
    for (const auto& [path, extension] :
         {std::pair{kTiny, "TXT"}, std::pair{dir.path() / "absent.txt", "txt"},
          std::pair{dir.write("bad.txt", "no tab in the header\n"), "txt"}}) {
        EXPECT_FALSE(loadData(net, path, extension, prompter));
        EXPECT_EQ(net.dataState, DataState::NoData);
        EXPECT_EQ(net.dataSet, nullptr);
    }
}

TEST_F(TinyNetwork, ValueThatDoesNotDiscretizeUndoesTheLoad) {
    TempDir dir;
    const auto file = dir.write("data.txt", "node\te1\te2\nTP53\t0\t1\nMDM2\tx\t0\n");
    try {
        loadData(net, file, "txt", prompter);
        FAIL() << "no failure";
    } catch (const UserError& error) {
        EXPECT_STREQ(error.what(),
                     "New Data can not be loaded because MDM2 : data entry can not be "
                     "discritized");
    }
    EXPECT_EQ(net.dataState, DataState::NoData);
    EXPECT_EQ(net.dataSet, nullptr);
    // TP53's row is sound, but the bad value in MDM2's row takes back the whole load, including
    // TP53's column.
    EXPECT_FALSE(net.caseTable->hasEntry(tp53->id()));
}

TEST_F(TinyNetwork, ClusterCasesOfAnotherCountRefuseTheFile) {
    // Binding the cluster before the load fixes the table at eight cases, so the file with two
    // experiments cannot fit.
    bindClusterNode(net, *cluster);
    TempDir dir;
    const auto file = dir.write("data.txt", "node\te1\te2\nTP53\t0\t1\n");
    EXPECT_FALSE(loadData(net, file, "txt", prompter));
    EXPECT_EQ(net.dataState, DataState::NoData);
    EXPECT_EQ(net.dataSet, nullptr);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].severity, Severity::Plain);
    // The refused file leaves the cluster's codes as bound: 0 gives 2 and 5 gives 3.
    EXPECT_EQ(codesOf(net, *cluster), (std::vector<StateCode>{2, 2, 2, 2, 3, 3, 3, 3}));
}

TEST_F(TinyNetwork, PurgeKeepsExpertCpdsClusterDataAndTheScoreCache) {
    bindClusterNode(net, *cluster);
    ASSERT_TRUE(loadData(net, kTiny, "txt", prompter));
    // setScore files -40.0 under prior 0, the one in force, and the next line adds a score for
    // prior 5. Both must survive the purge.
    net.setScore(-40.0);
    net.cacheScore(5, -42.0);

    purgeData(net);
    EXPECT_EQ(net.dataState, DataState::NoData);
    EXPECT_EQ(net.dataSet, nullptr);
    for (const BnNode* node : {tp53, mdm2, absent}) {
        EXPECT_TRUE(node->hasExpertCpd());
        EXPECT_FALSE(node->hasDataTables());
        EXPECT_FALSE(net.caseTable->hasEntry(node->id()));
    }
    // The cluster keeps its tables and codes because they come from its profile and not from the
    // purged file.
    EXPECT_TRUE(cluster->hasDataTables());
    EXPECT_EQ(codesOf(net, *cluster), (std::vector<StateCode>{2, 2, 2, 2, 3, 3, 3, 3}));
    // Only the current score is unset. The cache keeps its entries, unlike after invalidateScore,
    // which removes the one for the prior in force.
    EXPECT_FALSE(isScoreSet(net.currentScore));
    EXPECT_EQ(net.scoreCache.find(0), -40.0);
    EXPECT_EQ(net.scoreCache.find(5), -42.0);

    // The data can be loaded again.
    EXPECT_TRUE(loadData(net, kTiny, "txt", prompter));
}

TEST_F(TinyNetwork, DumpWritesTheTable) {
    TempDir dir;
    // Having no data is no error for a dump: it succeeds and leaves an empty file.
    EXPECT_TRUE(dumpData(net, dir.path() / "empty.txt", "txt"));
    EXPECT_EQ(readFile(dir.path() / "empty.txt"), "");

    ASSERT_TRUE(loadData(net, kTiny, "txt", prompter));
    EXPECT_FALSE(dumpData(net, dir.path() / "dump.txt", "TXT"));
    EXPECT_FALSE(dumpData(net, dir.path() / "missing" / "dump.txt", "txt"));
    ASSERT_TRUE(dumpData(net, dir.path() / "dump.txt", "txt"));
    const std::string dump = readFile(dir.path() / "dump.txt");
    EXPECT_TRUE(dump.starts_with("node\texp1\texp2\texp3")) << dump;
    // MYC is no node of this network, so the dump covers the data set's rows and not just the
    // bound ones. Its missing third value is written as an empty field between two tabs.
    EXPECT_NE(dump.find("\nMYC\t1.5\t0.7\t\t-0.4\t"), std::string::npos) << dump;
}

// Keeps what the chooser was asked, and answers with the next scripted path.
class ChooserPrompter : public RecordingPrompter {
  public:
    // The filters are noted here; the base class still records the title and supplies the path.
    std::filesystem::path chooseExistingFile(const std::string& title,
                                             const std::vector<FileFilter>& shown) override {
        filters = shown;
        return RecordingPrompter::chooseExistingFile(title, shown);
    }
    std::vector<FileFilter> filters;
};

TEST_F(TinyNetwork, AFileWithAHeaderAloneIsRefused) {
    TempDir dir;
    EXPECT_FALSE(loadData(net, dir.write("header.txt", "node\te1\te2\n"), "txt", prompter));
    // A header that is well formed but has no rows gets a message of its own, and the network
    // stays without data.
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{"No data in the datafile"});
    EXPECT_EQ(net.dataState, DataState::NoData);
    EXPECT_FALSE(net.dataSet);
}

// A million empty columns over a network of many nodes, few of them in the file: the nodes the
// file does not list take no room, and reading keeps a few bytes per column. The whole load stays
// within a small multiple of the file's size.
TEST(WideDataFile, BindsWithinASmallMultipleOfTheFileSize) {
    TempDir dir;
    constexpr std::size_t kColumns = 1'000'000;
    // G0's row consists of empty fields and G1's has a single value in the first column. The other
    // 58 nodes added below have no row.
    std::string text = "node" + std::string(kColumns, '\t') + "\nG0" + std::string(kColumns, '\t') +
                       "\nG1\t1" + std::string(kColumns - 1, '\t') + "\n";
    const std::filesystem::path file = dir.write("wide.txt", text);
    const std::size_t fileSize = text.size();
    text = {};
    CanvasNet net;
    for (int i = 0; i < 60; ++i) {
        add(net, "G" + std::to_string(i));
    }
    RecordingPrompter prompter;
    // The baseline is taken once the network stands, so that the difference covers the load alone.
    const std::size_t before = testing::bytesHeld();
    // Without the reset, the peak could still be that of building the file's text.
    testing::resetPeak();
    ASSERT_TRUE(loadData(net, file, "txt", prompter));
    const std::size_t peak = testing::peakBytesHeld() - before;
    // The file has about 3 million bytes, so the bound is about 24 million. A column of a million
    // codes for each of the 58 unlisted nodes would need at least 58 million bytes and break it.
    EXPECT_LE(peak, 8 * fileSize) << "peak " << peak << " for a file of " << fileSize;
    EXPECT_EQ(net.caseTable->caseCount(), kColumns);
    EXPECT_GT(net.caseTable->value(0, net.findByName("G1")->id()), kMissing);
    EXPECT_EQ(net.caseTable->value(1, net.findByName("G1")->id()), kMissing);
    // G7 has no row, yet it reads as missing like any other node without a value.
    EXPECT_EQ(net.caseTable->value(5, net.findByName("G7")->id()), kMissing);
    EXPECT_TRUE(net.caseTable->hasMissing(net.findByName("G0")->id()));
}

// Nodes that share the name of one row would each copy it; the copies are bounded too.
TEST(WideDataFile, ManyNodesSharingARowNameAreRefusedBeyondTheBound) {
    TempDir dir;
    constexpr std::size_t kColumns = 1'000'000;
    const std::filesystem::path file =
        dir.write("shared.txt", "node" + std::string(kColumns, '\t') + "\nG\t1" +
                                    std::string(kColumns - 1, '\t') + "\n");
    CanvasNet net;
    // Forty nodes of one name would each take a copy of the row's million codes, 40 million in
    // all, from a file of about 2 million bytes.
    for (int i = 0; i < 40; ++i) {
        add(net, "G");
    }
    RecordingPrompter prompter;
    try {
        loadData(net, file, "txt", prompter);
        // ADD_FAILURE does not leave the test as FAIL would, so the checks after the handler still
        // run.
        ADD_FAILURE() << "no failure";
    } catch (const UserError& error) {
        EXPECT_STREQ(error.what(),
                     "New Data can not be loaded because G : too many nodes share the names of the "
                     "data file's rows to hold their data cases");
    }
    EXPECT_EQ(net.dataState, DataState::NoData);
    // Columns copied before the bound was reached are given back too.
    EXPECT_EQ(net.caseTable->storedCodeCount(), 0u);
}

TEST_F(TinyNetwork, AskAndLoadTellsTheUserWhatFailed) {
    TempDir dir;
    ChooserPrompter chooser;
    EXPECT_FALSE(askAndLoadData(net, chooser));  // cancelled
    EXPECT_EQ(chooser.chooserTitles, std::vector<std::string>{"Open Database File"});
    ASSERT_EQ(chooser.filters.size(), 2u);
    EXPECT_EQ(chooser.filters[0].description, "Text Files(*.txt)");
    EXPECT_EQ(chooser.filters[0].pattern, "*.txt");
    EXPECT_EQ(chooser.filters[1].description, "All Files (*.*)");
    EXPECT_EQ(chooser.filters[1].pattern, "*.*");

    chooser.paths.push_back(dir.write("data.csv", "node\te1\nTP53\t0\n"));
    EXPECT_FALSE(askAndLoadData(net, chooser));
    // An extension other than txt is turned down without a message, in contrast to the unreadable
    // file next.
    EXPECT_TRUE(chooser.messages.empty());

    chooser.paths.push_back(dir.write("bad.txt", "no tab\n"));
    EXPECT_FALSE(askAndLoadData(net, chooser));
    ASSERT_FALSE(chooser.messages.empty());
    // Only the last message is checked, as reading the file may have shown others before it.
    EXPECT_EQ(chooser.messages.back().severity, Severity::Error);
    EXPECT_EQ(chooser.messages.back().text, "Failed on opening database.\n");

    chooser.paths.push_back(dir.write("undiscretizable.txt", "node\te1\nTP53\tx\n"));
    // The UserError that loadData throws does not reach the caller here: its text is shown as an
    // error and the result is false.
    EXPECT_FALSE(askAndLoadData(net, chooser));
    EXPECT_EQ(chooser.messages.back().severity, Severity::Error);
    EXPECT_EQ(chooser.messages.back().text,
              "New Data can not be loaded because TP53 : data entry can not be discritized");

    // loadData itself refuses "TXT", so this load works only because the extension is put into
    // lower case on the way.
    chooser.paths.push_back(dir.write("GOOD.TXT", "node\te1\nTP53\t0\n"));
    const std::size_t shown = chooser.messages.size();
    EXPECT_TRUE(askAndLoadData(net, chooser));
    // An unchanged count shows that a successful load tells the user nothing.
    EXPECT_EQ(chooser.messages.size(), shown);
    EXPECT_EQ(net.dataState, DataState::Loaded);
}

}  // namespace
}  // namespace quillmap
