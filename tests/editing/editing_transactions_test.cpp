/*
 * Runs the editing commands against a real document and checks both what they change and what they
 * tell the user. A test starts with an empty network, builds its nodes through create, and reads
 * the outcome from the return value, the recorded messages and the network itself. Messages pile
 * up over a test, so back() speaks for the latest one only. Nodes are looked up again by name at
 * each use, since a command may have removed them.
 */
#include <gtest/gtest.h>

#include "editing/editing_transactions.h"
#include "model/case_binding.h"
#include "model/data_binding.h"
#include "model/node_states.h"
#include "support/recording_prompter.h"

namespace quillmap {
namespace {

// Thrown by the fatal handler, so that a fatal end leaves the call and reaches the test as a type
// EXPECT_THROW can name.
struct FatalEnd {
    std::string message;
};

class Transactions : public ::testing::Test {
  protected:
    Transactions() : document(prompter) {
        document.setFatalHandler([](const std::string& message) { throw FatalEnd{message}; });
    }
    BnNode* node(const std::string& name) { return document.network()->findByName(name); }
    bool create(const std::string& name, NodeProperties values = {}) {
        values.name = name;
        return createNodeAt(document, 10, 20, values);
    }

    // Declared before the document, which reports through it, so that it is built first and
    // destroyed last.
    testing::RecordingPrompter prompter;
    NetworkDocument document;
};

TEST_F(Transactions, CreateNodeChecksTheNameAndUpperCasesIt) {
    // An empty name is refused without a message; this comes first because the list must still be
    // empty when it is checked.
    EXPECT_FALSE(create(""));
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_FALSE(create("my gene"));
    EXPECT_EQ(prompter.texts().back(), "No space is allowed in node's name");
    // Blanks at the ends are trimmed before the check for spaces, so this name passes where the
    // one with an inner blank did not.
    ASSERT_TRUE(create("  tp53 "));
    ASSERT_NE(node("TP53"), nullptr);
    EXPECT_EQ(document.selection().front(), node("TP53"));
    EXPECT_TRUE(document.modified());

    NodeProperties badLimits;
    // One limit divides two states, but a node has three by default, so two limits would be
    // needed.
    badLimits.limitsText = "-1";
    EXPECT_FALSE(create("B", badLimits));
    EXPECT_EQ(prompter.texts().back(),
              "Error: The number of discritization limits should be equal to the number of "
              "state values minus one.");
    EXPECT_EQ(document.network()->nodeCount(), 1u);
}

TEST_F(Transactions, CreateNodeWithDataBindsItsRowOrMissingValues) {
    ASSERT_TRUE(create("TP53"));
    ASSERT_EQ(document.loadDataCasesFrom(QUILLMAP_EXAMPLES_DIR "/tiny.txt"),
              NetworkDocument::LoadResult::Loaded);
    ASSERT_TRUE(create("NOTINDATA"));
    const CaseTable& cases = *document.network()->caseTable;
    for (std::size_t c = 0; c < cases.caseCount(); ++c) {
        EXPECT_EQ(cases.value(c, node("NOTINDATA")->id()), 0);
    }
    // A row whose values do not fit the states is refused with its message.
    NodeProperties words;
    words.dataType = DataType::kString;
    words.statesText = "low,high";
    words.limitsText = "";
    EXPECT_FALSE(create("MDM2", words));
    EXPECT_EQ(prompter.texts().back(), "MDM2 : data entry can not be discritized");
    // A refused creation leaves no node behind, and the score from the loaded data still stands.
    EXPECT_EQ(node("MDM2"), nullptr);
    EXPECT_TRUE(isScoreSet(document.network()->currentScore));
}

TEST_F(Transactions, EdgesRefuseCyclesAndFlags) {
    ASSERT_TRUE(create("A"));
    ASSERT_TRUE(create("B"));
    ASSERT_TRUE(createEdgeBetween(document, *node("A"), *node("B")));
    EXPECT_FALSE(createEdgeBetween(document, *node("B"), *node("A")));
    EXPECT_FALSE(createEdgeBetween(document, *node("A"), *node("A")));
    EXPECT_EQ(document.network()->edgeCount(), 1u);
    // Three states of B for each of the three states of A: 3 * 3 = 9 cells.
    EXPECT_EQ(node("B")->tables.expertCpd->cellCount(), 9u);
}

TEST_F(Transactions, ChangeNodeProperties) {
    ASSERT_TRUE(create("A"));
    ASSERT_TRUE(create("B"));
    ASSERT_TRUE(createEdgeBetween(document, *node("A"), *node("B")));
    NodeProperties values;
    values.name = "B";
    EXPECT_EQ(changeNodeProperties(document, *node("B"), values), 0);  // nothing changed
    // A root has no parents, so the edge from A is cut and the table shrinks from 9 cells to 3.
    values.rootNode = true;
    EXPECT_EQ(changeNodeProperties(document, *node("B"), values), 1);
    EXPECT_EQ(node("B")->parentCount(), 0u);
    EXPECT_EQ(node("B")->tables.expertCpd->cellCount(), 3u);

    values.name = "new name";
    values.statesText = "low,mid,high,top";
    values.limitsText = "-1,0,1";
    // Only the name is refused: the four states and their three limits are still applied, so the
    // result is 1.
    EXPECT_EQ(changeNodeProperties(document, *node("B"), values), 1);
    EXPECT_EQ(prompter.texts().back(), "Node's name can not have space character");
    EXPECT_EQ(node("B")->stateCount(), 4u);

    values.name = "B";
    values.limitsText = "x";
    EXPECT_EQ(changeNodeProperties(document, *node("B"), values), 0);
    // The bad limits are reported, then the discretizer that cannot be made of them.
    const std::vector<std::string> texts = prompter.texts();
    EXPECT_EQ(texts[texts.size() - 2], "Error: The discritization limits should be float numbers.");
    EXPECT_EQ(limitsText(*node("B")), "-1,0,1");  // restored

    // Three limits are the right number for four states, so it is their falling order that is
    // refused.
    values.limitsText = "1,0,-1";
    EXPECT_EQ(changeNodeProperties(document, *node("B"), values), 0);
    EXPECT_EQ(prompter.texts().back(),
              "Error: The current discritization limits are either not valid or do not match the "
              "number of state values.");
    values.name = "";
    EXPECT_EQ(changeNodeProperties(document, *node("B"), values), 0);
    EXPECT_EQ(prompter.texts().back(), "Node name can not be empty");
}

// A name of blanks alone is an empty name: it was once saved as nothing, and the file then read
// back with the node's fields shifted.
TEST_F(Transactions, ANameOfBlanksAloneIsAnEmptyName) {
    EXPECT_FALSE(create(" \t  "));
    EXPECT_EQ(prompter.texts().back(), "Node name can not be empty");
    EXPECT_EQ(document.network()->nodeCount(), 0u);

    ASSERT_TRUE(create("B"));
    NodeProperties values;
    values.name = "   ";
    values.statesText = "down,constant,up";
    values.limitsText = "-1,1";
    EXPECT_EQ(changeNodeProperties(document, *node("B"), values), 0);
    EXPECT_EQ(prompter.texts().back(), "Node name can not be empty");
    ASSERT_NE(node("B"), nullptr);
}

TEST_F(Transactions, DeleteSelectionTakesEdgesThenNodes) {
    ASSERT_TRUE(create("A"));
    ASSERT_TRUE(create("B"));
    ASSERT_TRUE(create("C"));
    ASSERT_TRUE(createEdgeBetween(document, *node("A"), *node("B")));
    ASSERT_TRUE(createEdgeBetween(document, *node("B"), *node("C")));
    // Creating a node selects it, so without this C could be deleted along with the two chosen
    // nodes.
    document.clearSelection();
    document.addToSelection(node("A"));
    document.addToSelection(node("B"));
    deleteSelection(document);
    // Both edges touch B and go with it, though neither was selected; C stays and loses its
    // parent.
    EXPECT_EQ(document.network()->nodeCount(), 1u);
    EXPECT_EQ(document.network()->edgeCount(), 0u);
    EXPECT_TRUE(document.selection().empty());
    EXPECT_EQ(node("C")->parentCount(), 0u);
}

TEST_F(Transactions, RequiredEdgesCannotBeDeleted) {
    ASSERT_TRUE(create("A"));
    ASSERT_TRUE(create("B"));
    ASSERT_TRUE(createEdgeBetween(document, *node("A"), *node("B")));
    document.network()->requiredEdges.emplace_back("A", "B");
    document.network()->setPrior(0);
    document.network()->setScore(-1.0);
    document.clearSelection();
    document.addToSelection(node("A")->outList().front());
    deleteSelection(document);
    EXPECT_EQ(prompter.texts().back(), "Error: edge can not be deleted");
    EXPECT_EQ(document.network()->edgeCount(), 1u);
    // The edge is kept, yet the cached scores are gone after the command.
    EXPECT_TRUE(document.network()->scoreCache.empty());
}

TEST_F(Transactions, FatalPathsEndThroughTheHandler) {
    EXPECT_THROW(document.fatal("Fatal error: program will abort"), FatalEnd);
    ASSERT_TRUE(create("A"));
    NodeProperties values;
    values.name = "A";
    values.linearParent = true;
    // Had this reached the fatal handler, the thrown FatalEnd would fail the test; instead the
    // flag is applied and 1 reports the change.
    EXPECT_EQ(
        applyNodeProperties(document, *node("A"), values, PropertiesOrigin::ViewPropertiesCommand),
        1);
    EXPECT_TRUE(node("A")->linearParent);
}

}  // namespace
}  // namespace quillmap
