/*
 * Checks that the rule asked before an edge is drawn and the command that draws it give the same
 * answer. The fixture builds the nodes and edges through the document's own commands; each case
 * then asks for the refusal, tries the edge and compares the edge count. The cases run in order on
 * one network, so an edge that one adds is there for the next.
 */
#include <gtest/gtest.h>

#include "editing/edge_rule.h"
#include "editing/editing_transactions.h"
#include "support/recording_prompter.h"

namespace quillmap {
namespace {

// A -> B -> C, with D a root (no parents) and E a leaf (no children).
class EdgeRule : public ::testing::Test {
  protected:
    EdgeRule() : document(prompter) {
        int x = 0;
        for (const char* name : {"A", "B", "C", "D", "E"}) {
            NodeProperties values;
            values.name = name;
            values.rootNode = std::string(name) == "D";
            EXPECT_TRUE(createNodeAt(document, x += 50, 10, values));
        }
        node("E").setNoChildren(true);
        EXPECT_TRUE(createEdgeBetween(document, node("A"), node("B")));
        EXPECT_TRUE(createEdgeBetween(document, node("B"), node("C")));
    }
    BnNode& node(const std::string& name) { return *document.network()->findByName(name); }

    testing::RecordingPrompter prompter;
    NetworkDocument document;
};

TEST_F(EdgeRule, NamesTheFirstRuleAnEdgeBreaksAndAddingAgrees) {
    struct Case {
        const char* from;
        const char* to;
        EdgeRefusal refusal;
    };
    // A -> C is accepted and stays, so the later cases start from 3 edges, not 2. C -> A then
    // closes a cycle both directly and through B.
    for (const Case& c :
         {Case{"A", "C", EdgeRefusal::None}, Case{"B", "B", EdgeRefusal::SameNode},
          Case{"E", "A", EdgeRefusal::SourceTakesNoChildren},
          Case{"A", "D", EdgeRefusal::TargetTakesNoParents},
          Case{"C", "A", EdgeRefusal::ClosesCycle}, Case{"B", "A", EdgeRefusal::ClosesCycle}}) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(edgeRefusal(node(c.from), node(c.to)), c.refusal);
        const std::size_t edges = document.network()->edgeCount();
        EXPECT_EQ(createEdgeBetween(document, node(c.from), node(c.to)),
                  c.refusal == EdgeRefusal::None);
        // The comparison counts as 1 for the accepted edge and 0 for a refused one.
        EXPECT_EQ(document.network()->edgeCount(), edges + (c.refusal == EdgeRefusal::None));
    }
    EXPECT_TRUE(mayStartEdge(node("A")));
    EXPECT_FALSE(mayStartEdge(node("E")));
}

}  // namespace
}  // namespace quillmap
