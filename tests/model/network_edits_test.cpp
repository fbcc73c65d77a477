/*
 * Exercises the edits that change a Bayesian network and keep what depends on its structure in
 * step: tables, complete counts, cached scores, case data and cluster entries. Nodes and edges are
 * made by the helpers and go in through addNetworkNode and addNetworkEdge, while bindData loads a
 * small tab-separated table and counts each family. Counts depend on the cases, so the cases are
 * built first. State codes start at 1 and 0 stands for a missing value, whereas table cells are
 * indexed from 0. Working copies share the case table with their source, which is why several
 * edits are refused on them.
 */
#include <gtest/gtest.h>

#include "common/user_error.h"
#include "data_fixture.h"
#include "model/case_binding.h"
#include "model/network_edits.h"
#include "network_fixture.h"

namespace quillmap {
namespace {

using testing::codesOf;
using testing::giveData;
using testing::kNoValue;
using testing::makeCluster;
using testing::RecordingPrompter;

// Makes a node with three states cut at -1 and 1, so that -2 becomes code 1, 0.5 code 2 and 3 code
// 3. The discretizer is built last because it needs both the states and the limits.
std::unique_ptr<CanvasNode> newNode(const std::string& name) {
    auto node = std::make_unique<CanvasNode>();
    node->name = name;
    setStatesText(*node, "down,constant,up");
    setLimitsText(*node, "-1,1");
    createDiscretizer(*node);
    return node;
}

BnNode* add(BayesNet& net, const std::string& name) {
    auto node = newNode(name);
    BnNode* raw = node.get();
    EXPECT_TRUE(addNetworkNode(net, std::move(node)));
    return raw;
}

// Expects both ends to accept the edge, so a refusal seen later in a test comes from
// addNetworkEdge and not from a node.
std::unique_ptr<CanvasEdge> newEdge(BnNode* from, BnNode* to) {
    auto edge = std::make_unique<CanvasEdge>();
    EXPECT_TRUE(edge->setTo(to));
    EXPECT_TRUE(edge->setFrom(from));
    return edge;
}

CanvasEdge* connect(BayesNet& net, BnNode* from, BnNode* to) {
    auto edge = newEdge(from, to);
    CanvasEdge* raw = edge.get();
    EXPECT_TRUE(addNetworkEdge(net, std::move(edge)));
    return raw;
}

// Gives an empty scope for a node without a table, so a missing table shows up as a failed
// comparison instead of a crash.
std::vector<VariableId> scopeOf(const BnNode& node) {
    return node.tables.expertCpd ? node.tables.expertCpd->scope() : std::vector<VariableId>{};
}

// Binds data and counts every family, as a load does.
void bindData(BayesNet& net, const std::string& text) {
    giveData(net, text);
    RecordingPrompter prompter;
    // ASSERT_TRUE needs a function returning void and leaves only this helper; the calling test
    // runs on after a failure here.
    ASSERT_TRUE(buildCases(net, prompter));
    for (BnNode* node : net.bnNodes()) {
        ASSERT_TRUE(countComplete(net, *node));
    }
}


TEST(AddNetworkNode, BuildsTablesDropsTheScoreAndCompactsIds) {
    BayesNet net;
    BnNode* a = add(net, "A");
    BnNode* b = add(net, "B");
    BnNode* c = add(net, "C");
    BnNode* d = add(net, "D");
    ASSERT_TRUE(deleteNetworkNode(net, b));
    ASSERT_TRUE(deleteNetworkNode(net, c));
    // The prior is set first because setScore also caches the score under the current prior, here
    // 0. The entry for prior 5 is separate and lets the test tell the two apart.
    net.setPrior(0);
    net.setScore(-3.0);
    net.cacheScore(5, -4.0);

    // Nodes 1 and 4 are left at this point. E takes the smallest free id, 2, and D then moves from
    // 4 to 3, so its table scope has to be renumbered too.
    BnNode* e = add(net, "E");
    EXPECT_EQ(a->id(), 1u);
    EXPECT_EQ(e->id(), 2u);
    EXPECT_EQ(d->id(), 3u);  // moved down by the compaction
    EXPECT_FALSE(net.idsCompact());
    EXPECT_EQ(scopeOf(*e), std::vector<VariableId>{2});
    EXPECT_EQ(scopeOf(*d), std::vector<VariableId>{3});
    EXPECT_FALSE(isScoreSet(net.currentScore));
    EXPECT_FALSE(net.scoreCache.find(0).has_value());
    EXPECT_EQ(net.scoreCache.find(5), -4.0);  // only the current prior's entry goes
}

TEST(AddNetworkNode, RefusedOnAWorkingCopy) {
    BayesNet net;
    add(net, "A");
    BayesNet copy;
    ASSERT_TRUE(copy.workingCopy(net));
    EXPECT_FALSE(addNetworkNode(copy, newNode("B")));
    EXPECT_EQ(copy.nodeCount(), 1u);
}

TEST(AddNetworkNode, BindsTheNodeToLoadedData) {
    BayesNet net;
    add(net, "A");
    bindData(net, "node\te1\te2\nA\t0\t1\nBAD\t1\tabc\n");

    BnNode* fresh = add(net, "NEW");
    // The data has no row named NEW, so both cases read as missing, code 0.
    EXPECT_EQ(codesOf(net, *fresh), (std::vector<StateCode>{0, 0}));
    EXPECT_EQ(fresh->tables.completeCounts->sum(), 0.0);  // counted: nothing observed

    try {
        // The value abc cannot be turned into a state. The exception comes after the node has
        // joined the network, so a caller that catches it still has a node to deal with.
        addNetworkNode(net, newNode("BAD"));
        FAIL() << "no failure";
    } catch (const UserError& error) {
        EXPECT_STREQ(error.what(), "BAD : data entry can not be discritized");
    }
    // The node stays for the caller to remove, with no data entry.
    const BnNode* bad = net.findByName("BAD");
    ASSERT_NE(bad, nullptr);
    EXPECT_FALSE(net.caseTable->hasEntry(bad->id()));
}

TEST(DeleteNetworkNode, RemovesEntriesAndRebuildsChildren) {
    BayesNet net;
    BnNode* a = add(net, "A");
    BnNode* b = add(net, "B");
    BnNode* c = add(net, "C");
    connect(net, a, c);
    connect(net, b, c);
    bindData(net, "node\te1\te2\te3\nA\t0\t0\t0\nB\t-2\t2\t\nC\t2\t2\t2\n");
    makeCluster(net, *b, {0.0, 0.0, 0.0});
    net.setPrior(0);
    net.setScore(-3.0);
    net.cacheScore(5, -4.0);
    // Saved now, because deleting the node destroys the object that a points to.
    const ElementId aId = a->id();

    ASSERT_TRUE(deleteNetworkNode(net, a));
    EXPECT_EQ(net.findNode(aId), nullptr);
    EXPECT_FALSE(net.caseTable->hasEntry(aId));
    // Deleting a node with a child changes that child's family, so the entry for prior 5 goes as
    // well, not only the one for the current prior.
    EXPECT_TRUE(net.scoreCache.empty());
    EXPECT_FALSE(isScoreSet(net.currentScore));
    // C's family is now B, C: two cases have both observed.
    EXPECT_EQ(scopeOf(*c), (std::vector<VariableId>{b->id(), c->id()}));
    // B is observed in e1 and e2 but empty in e3, while C is observed throughout, which leaves two
    // complete cases.
    EXPECT_EQ(c->tables.completeCounts->sum(), 2.0);

    const ElementId bId = b->id();
    ASSERT_TRUE(deleteNetworkNode(net, b));
    // The cluster entry is keyed by node id. Left behind, it would attach itself to the next node
    // given that id.
    EXPECT_FALSE(net.geneClusters->clusterRegistry->contains(bId));
}

TEST(DeleteNetworkNode, RefusesCopiesAndForeignNodes) {
    BayesNet net;
    BnNode* a = add(net, "A");
    BayesNet other;
    BnNode* foreign = add(other, "F");
    // foreign has id 1, just like a, so matching by id alone would delete the wrong node.
    EXPECT_FALSE(deleteNetworkNode(net, foreign));
    EXPECT_FALSE(deleteNetworkNode(net, nullptr));
    BayesNet copy;
    ASSERT_TRUE(copy.workingCopy(net));
    EXPECT_FALSE(deleteNetworkNode(copy, copy.findBnNode(a->id())));
    EXPECT_EQ(copy.nodeCount(), 1u);
}

TEST(AddNetworkEdge, RebuildsTheChildAndEmptiesTheScoreCache) {
    BayesNet net;
    BnNode* a = add(net, "A");
    BnNode* b = add(net, "B");
    bindData(net, "node\te1\te2\te3\nA\t-2\t2\t\nB\t0\t2\t2\n");
    net.setPrior(0);
    net.setScore(-3.0);
    net.cacheScore(5, -4.0);

    BayesNet copy;  // copies may change their structure too
    ASSERT_TRUE(copy.workingCopy(net));
    // The ends are looked up in the copy by id, since a and b belong to net and an edge must join
    // nodes of its own network.
    connect(copy, copy.findBnNode(a->id()), copy.findBnNode(b->id()));
    EXPECT_EQ(copy.edgeCount(), 1u);

    // Accepted although the copy already has A->B: the copy's edge did not reach the original.
    connect(net, a, b);
    EXPECT_TRUE(net.scoreCache.empty());
    EXPECT_FALSE(isScoreSet(net.currentScore));
    EXPECT_EQ(b->tables.expertCpd->cellCount(), 9u);
    // (A down, B constant) and (A up, B up) are complete.
    EXPECT_EQ(b->tables.completeCounts->sum(), 2.0);
    // The parent's state picks the block of three cells and the child's state the cell within it,
    // both counted from 0. A down is 0 and B constant is 1, which gives cell 1; up and up give
    // cell 8.
    EXPECT_EQ((*b->tables.completeCounts)[0 * 3 + 1], 1.0);
    EXPECT_EQ((*b->tables.completeCounts)[2 * 3 + 2], 1.0);
}

TEST(AddNetworkEdge, RefusedEdgesChangeNothing) {
    BayesNet net;
    BnNode* a = add(net, "A");
    BnNode* b = add(net, "B");
    BnNode* c = add(net, "C");
    connect(net, a, b);
    connect(net, b, c);
    net.forbiddenEdges.emplace_back("A", "C");
    BayesNet other;
    BnNode* foreign = add(other, "F");

    // The plain graph would take an edge opposite to an existing one, but a network must stay free
    // of cycles, so that case is listed here with the longer loops.
    const struct {
        const char* what;
        BnNode* from;
        BnNode* to;
    } refused[] = {
        {"repeats A->B", a, b}, {"reverses A->B", b, a}, {"closes A->B->C->A", c, a},
        {"loops on A", a, a},   {"is forbidden", a, c},  {"starts outside", foreign, c},
    };
    for (const auto& edge : refused) {
        SCOPED_TRACE(edge.what);
        // Set again for each case, so that a refusal which dropped the score could not hide behind
        // an earlier one.
        net.setPrior(0);
        net.setScore(-3.0);
        EXPECT_FALSE(addNetworkEdge(net, newEdge(edge.from, edge.to)));
        EXPECT_EQ(net.edgeCount(), 2u);
        EXPECT_EQ(net.currentScore, -3.0);
        EXPECT_EQ(a->childNodes(), std::vector<BnNode*>{b});
        EXPECT_EQ(a->parentNodes(), std::vector<BnNode*>{});
        EXPECT_EQ(c->parentNodes(), std::vector<BnNode*>{b});
        // Nine cells means three states of B times three of C: the table was not rebuilt for the
        // refused parent.
        EXPECT_EQ(c->tables.expertCpd->cellCount(), 9u);
    }
    EXPECT_TRUE(foreign->outList().empty());
}

// A family of more cells than a table may hold cannot be built.
TEST(AddNetworkEdge, FamilyTooLargeForATableIsRefused) {
    BayesNet net;
    std::vector<BnNode*> wide;
    for (const char* name : {"W1", "W2"}) {
        auto node = std::make_unique<CanvasNode>();
        node->name = name;
        // Each node alone needs only 70000 cells, but the two as a family need 4.9 billion, more
        // than a 32-bit count can express.
        for (int s = 0; s < 70000; ++s) {
            node->states.push_back("s" + std::to_string(s));
        }
        setDataType(*node, DataType::kString);
        ASSERT_TRUE(createDiscretizer(*node));
        wide.push_back(node.get());
        ASSERT_TRUE(addNetworkNode(net, std::move(node)));
    }
    EXPECT_FALSE(addNetworkEdge(net, newEdge(wide[0], wide[1])));
    EXPECT_EQ(net.edgeCount(), 0u);
    // The child falls back to its own scope, so neither the edge nor a half-built table stays
    // behind.
    EXPECT_EQ(scopeOf(*wide[1]), std::vector<VariableId>{wide[1]->id()});
}

TEST(DeleteNetworkEdge, RequiredEdgeStaysButTheScoresGo) {
    BayesNet net;
    BnNode* a = add(net, "A");
    BnNode* b = add(net, "B");
    CanvasEdge* edge = connect(net, a, b);
    net.requiredEdges.emplace_back("A", "B");
    net.setPrior(0);
    net.setScore(-3.0);
    net.cacheScore(5, -4.0);

    // A false result does not mean that nothing changed: the edge stays, yet the cached scores are
    // gone.
    EXPECT_FALSE(deleteNetworkEdge(net, edge));
    EXPECT_EQ(net.edgeCount(), 1u);
    EXPECT_TRUE(net.scoreCache.empty());
    EXPECT_FALSE(isScoreSet(net.currentScore));
}

TEST(DeleteNetworkEdge, RebuildsTheChild) {
    BayesNet net;
    BnNode* a = add(net, "A");
    BnNode* b = add(net, "B");
    CanvasEdge* edge = connect(net, a, b);
    bindData(net, "node\te1\te2\nA\t0\t\nB\t0\t2\n");
    // Case e2 has no value for A, so only e1 is complete for the family A, B. Without the edge B
    // is counted alone and both cases qualify.
    ASSERT_EQ(b->tables.completeCounts->sum(), 1.0);

    BayesNet other;
    BnNode* x = add(other, "X");
    BnNode* y = add(other, "Y");
    // This edge belongs to another network and has the same id as edge, so ownership has to be
    // checked as well as the id.
    EXPECT_FALSE(deleteNetworkEdge(net, connect(other, x, y)));
    EXPECT_EQ(other.edgeCount(), 1u);

    ASSERT_TRUE(deleteNetworkEdge(net, edge));
    EXPECT_EQ(net.edgeCount(), 0u);
    EXPECT_EQ(scopeOf(*b), std::vector<VariableId>{b->id()});
    EXPECT_EQ(b->tables.completeCounts->sum(), 2.0);
}

TEST(RefreshNode, RebindsTheNodeAndResizesItsChildren) {
    BayesNet net;
    BnNode* a = add(net, "A");
    BnNode* c = add(net, "C");
    connect(net, a, c);
    bindData(net, "node\te1\te2\te3\nA\t-2\t0.5\t3\nC\t0\t0\t0\n");
    ASSERT_EQ(codesOf(net, *a), (std::vector<StateCode>{1, 2, 3}));

    // States and limits have to agree before the discretizer is made, and the discretizer must
    // exist before refreshNode recodes the data with it.
    setStatesText(*a, "low,high");
    setLimitsText(*a, "0");
    ASSERT_TRUE(createDiscretizer(*a));
    ASSERT_TRUE(refreshNode(net, *a));
    // With a single limit at 0, -2 falls in the first state and both 0.5 and 3 in the second.
    EXPECT_EQ(codesOf(net, *a), (std::vector<StateCode>{1, 2, 2}));
    EXPECT_EQ(a->tables.expertCpd->cellCount(), 2u);
    EXPECT_EQ(c->tables.expertCpd->cellCount(), 6u);
    // C is constant in all cases, index 1. A is low once and high twice, so cell 1 holds 1 and
    // cell 4 holds 2.
    EXPECT_EQ((*c->tables.completeCounts)[0 * 3 + 1], 1.0);
    EXPECT_EQ((*c->tables.completeCounts)[1 * 3 + 1], 2.0);

    BayesNet copy;
    ASSERT_TRUE(copy.workingCopy(net));
    EXPECT_FALSE(refreshNode(copy, *copy.findBnNode(a->id())));
}

TEST(CompactIds, MovesEverythingKeyedByNodeId) {
    BayesNet net;
    BnNode* a = add(net, "A");
    BnNode* b = add(net, "B");
    BnNode* c = add(net, "C");
    BnNode* d = add(net, "D");
    connect(net, a, c);
    connect(net, c, d);
    bindData(net, "node\te1\te2\nA\t-2\t2\nC\t0\t-5\n");
    // D has no row in the data. Its codes come from this cluster profile once bindNodeData has
    // run: 5.0 is code 3 and the missing value code 0.
    makeCluster(net, *d, {5.0, kNoValue});
    bindNodeData(net, *d);
    ASSERT_TRUE(deleteNetworkNode(net, b));  // nodes 1, 3, 4

    // Nodes 3 and 4 become 2 and 3. Table scopes, case entries and cluster membership are keyed by
    // node id, so all of them have to move in the same step.
    ASSERT_TRUE(compactIds(net));
    EXPECT_EQ(a->id(), 1u);
    EXPECT_EQ(c->id(), 2u);
    EXPECT_EQ(d->id(), 3u);
    EXPECT_FALSE(net.idsCompact());  // 4 stays free until ids are issued afresh
    EXPECT_EQ(net.smallestFreeNodeId(), 4u);
    EXPECT_EQ(scopeOf(*c), (std::vector<VariableId>{1, 2}));
    EXPECT_EQ(scopeOf(*d), (std::vector<VariableId>{2, 3}));
    EXPECT_EQ(c->tables.completeCounts->scope(), (std::vector<VariableId>{1, 2}));
    EXPECT_EQ(codesOf(net, *c), (std::vector<StateCode>{2, 1}));
    EXPECT_EQ(codesOf(net, *d), (std::vector<StateCode>{3, 0}));
    // The entry was moved, not copied, so nothing remains under the old id for a later node to
    // pick up.
    EXPECT_FALSE(net.caseTable->hasEntry(4));
    EXPECT_TRUE(net.isClusterNode(*d));

    // Freed ids above the last node are not taken back.
    add(net, "E");
    EXPECT_TRUE(net.idsCompact());
}

TEST(CompactIds, WorkingCopyDoesNotRenumberSharedCases) {
    BayesNet net;
    add(net, "A");
    BnNode* b = add(net, "B");
    add(net, "C");
    ASSERT_TRUE(deleteNetworkNode(net, b));

    BayesNet withoutData;
    ASSERT_TRUE(withoutData.workingCopy(net));
    // No cases are bound yet, so the renumbering touches only the copy.
    EXPECT_TRUE(compactIds(withoutData));
    EXPECT_NE(withoutData.findByName("C"), nullptr);
    EXPECT_EQ(withoutData.findByName("C")->id(), 2u);

    bindData(net, "node\te1\nC\t0\n");
    BayesNet copy;
    ASSERT_TRUE(copy.workingCopy(net));
    // The copy now shares net's case table, where C is filed under 3. Renumbering it from here
    // would break net, which still uses that id.
    EXPECT_FALSE(compactIds(copy));
    EXPECT_EQ(copy.findByName("C")->id(), 3u);
    // Case 0 still holds C's code under node 3: the value 0 is the state constant, code 2.
    EXPECT_EQ(net.caseTable->value(0, 3), 2);
}

}  // namespace
}  // namespace quillmap
