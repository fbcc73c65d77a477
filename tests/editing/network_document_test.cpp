/*
 * Drives a document through editing, saving and reopening, binding and purging data, adding
 * partial orders and switching priors. Nodes come from the editing commands, files go to a
 * temporary directory, and messages are read from the recording prompter. Loading data also sets
 * an unset prior and estimates the network, so score, prior and data state are checked together.
 * Where a test must see inside a command, it passes in an observer, a viewer, a progress sink or
 * callbacks and looks at what these recorded.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "editing/editing_transactions.h"
#include "editing/network_document.h"
#include "model/network_file.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

class NetworkDocumentTest : public ::testing::Test {
  protected:
    NetworkDocumentTest() : document(prompter) {}

    BnNode* node(const std::string& name) { return document.network()->findByName(name); }
    // Returns void because ASSERT_TRUE leaves its function with a plain return. A failed creation
    // therefore ends this helper, not the test that called it.
    void addNodes(std::initializer_list<const char*> names) {
        int x = 0;
        for (const char* name : names) {
            NodeProperties values;
            values.name = name;
            ASSERT_TRUE(createNodeAt(document, x += 50, 10, values));
        }
    }

    testing::RecordingPrompter prompter;
    NetworkDocument document;
    testing::TempDir dir;
};

// Keeps the hints in the order they arrive, so a test can compare the whole sequence and notice an
// extra or missing update.
struct HintRecorder : DocumentObserver {
    void update(UpdateHint hint) override { hints.push_back(hint); }
    std::vector<UpdateHint> hints;
};

TEST_F(NetworkDocumentTest, SelectionKeepsNodesFirstNewestFirst) {
    addNodes({"A", "B"});
    ASSERT_TRUE(createEdgeBetween(document, *node("A"), *node("B")));
    document.clearSelection();
    GraphEdge* edge = node("A")->outList().front();
    document.addToSelection(node("A"));
    document.addToSelection(edge);
    document.addToSelection(node("B"));
    // Nodes go in at the front and the edge stays behind them: A, then A edge, then B A edge.
    // Adding A again neither moves nor doubles it.
    document.addToSelection(node("A"));  // already selected
    EXPECT_EQ(document.selection(), (std::vector<GraphElement*>{node("B"), node("A"), edge}));
}

TEST_F(NetworkDocumentTest, SaveThenOpenKeepsTheNetworkAndBadFilesDoNotOpen) {
    addNodes({"A", "B", "C"});
    ASSERT_TRUE(createEdgeBetween(document, *node("A"), *node("C")));
    document.clearSelection();
    // Deleting B leaves a gap between the ids of A and C. The reopened network has compact ids, so
    // C, created third, is found under 2, and its edge from A must follow the new number.
    document.addToSelection(node("B"));
    deleteSelection(document);
    ASSERT_TRUE(document.modified());
    const auto path = dir.path() / "net.bn";
    ASSERT_TRUE(document.save(path));
    EXPECT_FALSE(document.modified());

    NetworkDocument reopened(prompter);
    ASSERT_TRUE(reopened.open(path));
    const CanvasNet& net = *reopened.network();
    EXPECT_TRUE(net.idsCompact());
    EXPECT_EQ(net.findBnNode(2)->name, "C");
    EXPECT_EQ(net.findBnNode(2)->parentNodes().front()->name, "A");

    // The text breaks off after the first state name, so reading fails partway through a node.
    const auto broken = dir.write("broken.bn", "1\n1\n10 10\n1 A 0 0 0\n3\ndown");
    EXPECT_FALSE(reopened.open(broken));
    // A failed open does not fall back to the network held before: the document is left with none,
    // and network() is null.
    EXPECT_EQ(reopened.network(), nullptr);
    EXPECT_EQ(prompter.texts().back(), "Error in the network file");
}

TEST_F(NetworkDocumentTest, DataCommandsBindEstimateAndPurge) {
    addNodes({"TP53", "MDM2"});
    ASSERT_TRUE(createEdgeBetween(document, *node("TP53"), *node("MDM2")));
    // Added after the nodes and the edge exist, so only the hints of the data load are recorded.
    HintRecorder views;
    document.addObserver(&views);
    // -1 is the unset prior; loading data replaces it with 0, since estimation needs one.
    EXPECT_EQ(document.network()->priorSetting, -1);
    ASSERT_EQ(document.loadDataCasesFrom(QUILLMAP_EXAMPLES_DIR "/tiny.txt"),
              NetworkDocument::LoadResult::Loaded);
    EXPECT_EQ(document.network()->priorSetting, 0);
    EXPECT_TRUE(isScoreSet(document.network()->currentScore));
    EXPECT_EQ(views.hints,
              (std::vector<UpdateHint>{UpdateHint::ScoreOrData, UpdateHint::DataFile}));
    EXPECT_FALSE(document.canLoadData());

    document.clearSelection();
    // The family score belongs to a selected node, so with an empty selection there is no value.
    EXPECT_FALSE(document.nodeFamilyScore().has_value());
    document.addToSelection(node("MDM2"));
    const std::optional<double> family = document.nodeFamilyScore();
    ASSERT_TRUE(family.has_value());
    // The score is not only returned: it also becomes the single entry of the output result.
    EXPECT_EQ(document.network()->outputResult->values, std::vector<double>{*family});
    EXPECT_EQ(document.network()->outputResult->mode, 2);

    EXPECT_TRUE(document.evaluateAllNodes());
    // Purging takes away what came from the data, the score and the data tables, but keeps the
    // expert table, which belongs to the node itself.
    document.purgeDataCases();
    EXPECT_EQ(document.network()->dataState, DataState::NoData);
    EXPECT_FALSE(isScoreSet(document.network()->currentScore));
    EXPECT_FALSE(node("MDM2")->hasDataTables());
    EXPECT_TRUE(node("MDM2")->hasExpertCpd());
}

// Copies the text while it is being shown, because the dump file is removed by the time
// viewDataCases returns.
struct CopyingViewer : TextViewer {
    bool show(const std::filesystem::path& file, std::string& /*reason*/) override {
        text = testing::readFile(file);
        return true;
    }
    std::string text;
};

// A stop asked for while EM estimates the loaded data ends the load as cancelled: the data are
// purged again and the prior is unset as before; a later load runs to the end.
TEST_F(NetworkDocumentTest, StopDuringEstimationCancelsTheLoad) {
    addNodes({"TP53", "MDM2"});
    ASSERT_TRUE(createEdgeBetween(document, *node("TP53"), *node("MDM2")));
    std::vector<std::string> phases;
    Cancellation stop;
    // The stop is requested from inside the progress callback, so it arrives after the data are
    // bound and while estimation is under way. No other phase may be reported after that.
    const ProgressSink stopWhileEstimating = [&](const ProgressStep& step) {
        phases.emplace_back(step.phase);
        if (step.phase == "estimating") {
            stop.request();
        }
    };
    EXPECT_EQ(
        document.loadDataCasesFrom(QUILLMAP_EXAMPLES_DIR "/tiny.txt", stopWhileEstimating, stop),
        NetworkDocument::LoadResult::Cancelled);
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.back(), "estimating");
    EXPECT_FALSE(document.hasData());
    EXPECT_TRUE(document.canLoadData());
    EXPECT_EQ(document.network()->priorSetting, -1);
    // A cancelled estimation is not a failed one, so no failure text is left behind.
    EXPECT_TRUE(document.estimationFailure().empty());

    EXPECT_EQ(document.loadDataCasesFrom(QUILLMAP_EXAMPLES_DIR "/tiny.txt"),
              NetworkDocument::LoadResult::Loaded);
    EXPECT_TRUE(isScoreSet(document.network()->currentScore));
}

TEST_F(NetworkDocumentTest, ViewDataCasesShowsTheDumpAndRemovesIt) {
    addNodes({"TP53"});
    ASSERT_EQ(document.loadDataCasesFrom(QUILLMAP_EXAMPLES_DIR "/tiny.txt"),
              NetworkDocument::LoadResult::Loaded);
    CopyingViewer viewer;
    ASSERT_TRUE(document.viewDataCases(viewer, dir.path()));
    // Searching backwards from position 0 can only match at the start, so this tests that the dump
    // begins with the header.
    EXPECT_EQ(viewer.text.rfind("node\texp1\texp2", 0), 0u);
    EXPECT_NE(viewer.text.find("TP53\t-1.6\t-1.2\t-0.3\t0.2\t2.1*"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "~temp_VukoDataDump.txt"));
}

TEST_F(NetworkDocumentTest, PartialOrderCommandRefusesAConflictingOrder) {
    addNodes({"X", "Y", "Z"});
    // One name set against two gives 1 * 2 = 2 required edges. The lower-case names still match
    // the nodes, whose names are upper case.
    const auto order = dir.write("order.txt", "1 required 1 x 2 y z");
    ASSERT_TRUE(document.canAddPartialOrder());
    document.addPartialOrderFrom(order);
    EXPECT_EQ(document.network()->requiredEdges.size(), 2u);
    EXPECT_FALSE(document.canAddPartialOrder());

    // This network has an edge already and lacks the Z that the order names. The refused order
    // must leave no required edges, not even for the names that do match.
    NetworkDocument other(prompter);
    other.newDocument();
    for (const char* name : {"X", "Y"}) {
        NodeProperties values;
        values.name = name;
        ASSERT_TRUE(createNodeAt(other, 0, 0, values));
    }
    ASSERT_TRUE(createEdgeBetween(other, *other.network()->findByName("X"),
                                  *other.network()->findByName("Y")));
    other.addPartialOrderFrom(order);
    EXPECT_EQ(prompter.texts().back(),
              "The order file does not match the current network.  Abort loading.\n");
    EXPECT_TRUE(other.network()->requiredEdges.empty());
    // Text that cannot be read as an order gets a different message from an order that does not
    // fit the network.
    other.addPartialOrderFrom(dir.write("cut.txt", "1 voilation 2 X"));
    EXPECT_EQ(prompter.texts().back(), "Failed on opening order file.\n");
}

// An undo step is read back from memory as a saved file is read from disk.
TEST_F(NetworkDocumentTest, OpenTextReadsWhatOpenReadsFromAFile) {
    addNodes({"A", "B"});
    ASSERT_TRUE(createEdgeBetween(document, *node("A"), *node("B")));
    const auto path = dir.path() / "net.bn";
    ASSERT_TRUE(document.save(path));
    NetworkDocument fromFile(prompter);
    NetworkDocument fromText(prompter);
    ASSERT_TRUE(fromFile.open(path));
    ASSERT_TRUE(fromText.openText(testing::readFile(path)));
    // Both networks are written out again and compared as text, which covers everything the file
    // format holds without comparing field by field.
    std::ostringstream fileWritten;
    std::ostringstream textWritten;
    writeNetwork(fileWritten, *fromFile.network());
    writeNetwork(textWritten, *fromText.network());
    EXPECT_EQ(textWritten.str(), fileWritten.str());
    EXPECT_FALSE(fromText.modified());

    EXPECT_FALSE(fromText.openText("1\n1\n10 10\n1 A 0 0 0\n3\ndown"));
    EXPECT_EQ(fromText.network(), nullptr);
    EXPECT_EQ(prompter.texts().back(), "Error in the network file");
}

// The canvas's prior controls as a document command: the estimation goes through the runner
// it is given, data are asked for only when there are nodes and none are bound, and the
// document is modified only when the prior changed.
TEST_F(NetworkDocumentTest, PriorSwitchEstimatesThroughTheRunner) {
    using Control = NetworkDocument::PriorControl;
    int runs = 0;
    std::vector<std::string> phases;
    // Stands in for the caller that decides how the estimation runs: it must call the work with a
    // sink and a cancellation and hand back its result. Counting the calls shows whether anything
    // was estimated.
    const NetworkDocument::EstimationRunner runner = [&](const auto& work) {
        ++runs;
        return work([&](const ProgressStep& step) { phases.emplace_back(step.phase); },
                    neverCancelled());
    };
    int dataAsked = 0;
    bool dataComes = false;
    // The binder loads into the document itself and returns true only when data were bound. While
    // dataComes is false, the && stops before the load.
    const NetworkDocument::DataBinder bindData = [&] {
        ++dataAsked;
        return dataComes && document.loadDataCasesFrom(QUILLMAP_EXAMPLES_DIR "/tiny.txt") ==
                                NetworkDocument::LoadResult::Loaded;
    };

    // No nodes: a radio only sets the prior.
    EXPECT_FALSE(document.switchPrior(5, Control::Radio, bindData, runner));
    EXPECT_EQ(document.network()->priorSetting, 5);
    EXPECT_EQ(dataAsked, 0);
    EXPECT_EQ(runs, 0);

    // Nodes without data: no data file came, nothing is estimated.
    addNodes({"TP53", "MDM2"});
    ASSERT_TRUE(createEdgeBetween(document, *node("TP53"), *node("MDM2")));
    // Building the nodes marked the document, so the mark is cleared to show what the switch alone
    // does.
    document.setModified(false);
    EXPECT_FALSE(document.switchPrior(0, Control::Radio, bindData, runner));
    EXPECT_EQ(dataAsked, 1);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(document.modified());

    // The data come: bound under the radio's prior, then estimated through the runner.
    dataComes = true;
    ASSERT_TRUE(document.switchPrior(0, Control::Radio, bindData, runner));
    // The load inside the binder estimates without this runner, so the count rises by one only,
    // for the switch itself.
    EXPECT_EQ(runs, 1);
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), "estimating");
    const double uniformScore = document.network()->currentScore;

    // Data bound: they are not asked for again. A new prior marks the document.
    document.setModified(false);
    ASSERT_TRUE(document.switchPrior(5, Control::Radio, bindData, runner));
    EXPECT_EQ(dataAsked, 2);
    EXPECT_TRUE(document.modified());
    EXPECT_NE(document.network()->currentScore, uniformScore);

    // The prior box asks for a score: the one already held for the prior is not a change.
    document.setModified(false);
    // Going from 5 back to 0 changes the prior and marks the document, and the score equals the
    // earlier one exactly. Asking for 0 once more changes nothing, so the mark stays off, though
    // the call still succeeds.
    ASSERT_TRUE(document.switchPrior(0, Control::TypedValue, bindData, runner));
    EXPECT_EQ(document.network()->priorSetting, 0);
    EXPECT_EQ(document.network()->currentScore, uniformScore);
    EXPECT_TRUE(document.modified());
    document.setModified(false);
    ASSERT_TRUE(document.switchPrior(0, Control::TypedValue, bindData, runner));
    EXPECT_FALSE(document.modified());
}

}  // namespace
}  // namespace quillmap
