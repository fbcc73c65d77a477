/*
 * Covers reading a partial order file into the network's forbidden and required name pairs,
 * judging a single edge change against them, and testing the present graph for conflicts. Loading
 * appends pairs to the two lists, and the later checks read those lists. Pairs hold names rather
 * than nodes, so a file can be loaded into a network without any nodes.
 */
#include <gtest/gtest.h>

#include "model/network_edits.h"
#include "model/partial_order.h"
#include "network_fixture.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::addTestEdge;
using testing::addTestNode;
using testing::TempDir;

const std::filesystem::path kTinyOrder =
    std::filesystem::path(QUILLMAP_EXAMPLES_DIR) / "tiny_order.txt";

TEST(Forbids, JudgesEachKindOfChange) {
    BayesNet net;
    BnNode* a = addTestNode(net, "A");
    BnNode* b = addTestNode(net, "B");
    BnNode* c = addTestNode(net, "C");
    EXPECT_FALSE(forbids(net, *a, *b, EdgeChange::AddEdge));
    net.forbiddenEdges = {{"A", "B"}, {"C", "A"}};
    net.requiredEdges = {{"B", "C"}};
    // Built once both lists are filled. The cases leave the lists alone, so the index and the
    // plain function must agree on each of them.
    const PartialOrderIndex index(net);

    // Matches none of the three changes tested here, to show that an unknown kind is not
    // forbidden.
    const auto other = static_cast<EdgeChange>(7);
    const struct {
        BnNode* from;
        BnNode* to;
        EdgeChange change;
        bool forbidden;
    } cases[] = {
        {a, b, EdgeChange::AddEdge, true},
        {b, a, EdgeChange::AddEdge, false},
        {b, c, EdgeChange::AddEdge, false},
        {b, c, EdgeChange::DeleteEdge, true},
        {a, b, EdgeChange::DeleteEdge, false},
        {c, b, EdgeChange::DeleteEdge, false},
        {b, c, EdgeChange::ReverseEdge, true},   // required
        {a, c, EdgeChange::ReverseEdge, true},   // C -> A is forbidden
        {c, a, EdgeChange::ReverseEdge, false},  // A -> C is allowed
        {b, a, EdgeChange::ReverseEdge, true},   // A -> B is forbidden
        {a, b, other, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.from->name + "->" + test.to->name + " kind " +
                     std::to_string(static_cast<int>(test.change)));
        EXPECT_EQ(forbids(net, *test.from, *test.to, test.change), test.forbidden);
        EXPECT_EQ(index.forbids(*test.from, *test.to, test.change), test.forbidden);
    }
}

TEST(LoadPartialOrder, ReadsTheExampleFile) {
    BayesNet net;
    ASSERT_TRUE(loadPartialOrder(net, kTinyOrder));
    EXPECT_EQ(net.forbiddenEdges, (std::vector<NamePair>{{"MYC", "TP53"}, {"CCNB1", "TP53"}}));
    EXPECT_EQ(net.requiredEdges, (std::vector<NamePair>{{"TP53", "MDM2"}, {"TP53", "CDKN1A"}}));
}

TEST(LoadPartialOrder, FileContents) {
    // A pair from before the load tells the outcomes apart: a successful load appends after it,
    // while a file that ends too early wipes it along with everything read so far.
    const std::vector<NamePair> earlier = {{"OLD", "PAIR"}};
    const struct {
        const char* what;
        // Text is a block count, then per block a type word and two counted name sets. "1
        // voilation 2 A B 1 C" pairs each from name with each to name, giving A->C and B->C. Names
        // are raised to upper case, but type words must match exactly. A block of unknown type is
        // still read through, so the next one starts at the right word. A count that is a word
        // ends the reading without failure.
        std::string text;
        bool loaded;
        std::vector<NamePair> forbidden;
        std::vector<NamePair> required;
    } cases[] = {
        {"violation block",
         "1 voilation 2 A B 1 C",
         true,
         {{"OLD", "PAIR"}, {"A", "C"}, {"B", "C"}},
         {}},
        {"lower-case names", "1\nrequired\n1 x\n2 y z\n", true, earlier, {{"X", "Y"}, {"X", "Z"}}},
        {"capitalised type word", "1 Required 1 X 1 Y", true, earlier, {}},
        {"unknown type word",
         "2 forbidden 1 A 1 B voilation 1 C 1 D",
         true,
         {{"OLD", "PAIR"}, {"C", "D"}},
         {}},
        {"no blocks", "0", true, earlier, {}},
        {"empty file", "", true, earlier, {}},
        {"count that is a word", "many", true, earlier, {}},
        {"later count that is a word",
         "2 voilation 1 A 1 B required x",
         true,
         {{"OLD", "PAIR"}, {"A", "B"}},
         {}},
        {"ends in the from names", "1 voilation 3 A B", false, {}, {}},
        {"ends before the to set", "2 voilation 1 A 1 B required 1 C", false, {}, {}},
        {"ends before a type word", "1", false, {}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        TempDir dir;
        BayesNet net;
        net.forbiddenEdges = earlier;
        EXPECT_EQ(loadPartialOrder(net, dir.write("order.txt", test.text)), test.loaded);
        EXPECT_EQ(net.forbiddenEdges, test.forbidden);
        EXPECT_EQ(net.requiredEdges, test.required);
    }
}

TEST(LoadPartialOrder, EmptyPathUnreadableFileAndAbsurdSizes) {
    BayesNet net;
    net.requiredEdges = {{"A", "B"}};
    EXPECT_FALSE(loadPartialOrder(net, ""));
    TempDir dir;
    // An absent file counts as loaded with nothing to add. Neither this call nor the empty path
    // before it touches the existing pairs.
    EXPECT_TRUE(loadPartialOrder(net, dir.path() / "absent.txt"));
    EXPECT_EQ(net.requiredEdges, (std::vector<NamePair>{{"A", "B"}}));

    // 3000 x 3000 pairs from a file of a few kilobytes.
    std::string names = "3000";
    // The string starts with its own count, so it can serve as both the from set and the to set.
    for (int i = 0; i < 3000; ++i) {
        names += " G" + std::to_string(i);
    }
    // The refusal also clears the earlier A->B pair, as with a file that ends too early.
    EXPECT_FALSE(loadPartialOrder(net, dir.write("big.txt", "1 voilation " + names + " " + names)));
    EXPECT_TRUE(net.forbiddenEdges.empty());
    EXPECT_TRUE(net.requiredEdges.empty());
}

TEST(PartialOrderConflict, AnyListedEdgeConflicts) {
    BayesNet net;
    BnNode* x = addTestNode(net, "X");
    BnNode* y = addTestNode(net, "Y");
    addTestNode(net, "Z");
    TempDir dir;
    // Yields X->Y and X->Z. One of them present in the graph is enough for a conflict.
    const auto order = dir.write("order.txt", "1 required 1 X 2 Y Z");
    ASSERT_TRUE(loadPartialOrder(net, order));
    EXPECT_FALSE(hasOrderConflict(net));  // required edges must not exist yet

    addTestEdge(net, x, y);
    EXPECT_TRUE(hasOrderConflict(net));
    // Clearing empties the lists but leaves the graph alone: X->Y still exists and no longer
    // conflicts.
    clearPartialOrder(net);
    EXPECT_TRUE(net.requiredEdges.empty());
    EXPECT_FALSE(hasOrderConflict(net));

    net.forbiddenEdges = {{"X", "Y"}};
    EXPECT_TRUE(hasOrderConflict(net));
    // Direction counts: the graph holds X->Y, so a listed Y->X does not conflict.
    net.forbiddenEdges = {{"Y", "X"}};
    EXPECT_FALSE(hasOrderConflict(net));
}

}  // namespace
}  // namespace quillmap
