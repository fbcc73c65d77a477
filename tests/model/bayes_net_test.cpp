/*
 * Exercises a network without reading a data file: its fresh state, the scores kept per prior, the
 * reuse of ids, copying and lookup by name. Score tests choose a prior first, since setScore files
 * its value under the prior in force. Copy tests build a source with a history of deletions, copy
 * it and compare the two by id, because a copy has node and edge objects of its own while it
 * shares the data, the cases and the output result.
 */
#include <gtest/gtest.h>

#include "network_fixture.h"

namespace quillmap {
namespace {

using testing::addTestEdge;
using testing::addTestNode;

TEST(BayesNet, StartsUnsetAndOwning) {
    BayesNet net;
    EXPECT_EQ(net.dataState, DataState::NoData);
    EXPECT_EQ(net.priorSetting, -1);
    // The lowest finite double stands for "no score", so that 0 and ordinary negative scores
    // remain usable values.
    EXPECT_EQ(net.currentScore, -1.7976931348623157e308);
    EXPECT_FALSE(isScoreSet(net.currentScore));
    EXPECT_EQ(net.scoreSum, -1.7976931348623157e308);
    EXPECT_TRUE(net.scoreCache.empty());
    EXPECT_TRUE(net.isOwner);
    EXPECT_FALSE(net.hasLayout());
    EXPECT_TRUE(CanvasNet().hasLayout());
    EXPECT_TRUE(net.idsCompact());
}

TEST(BayesNet, ScoreCacheOperations) {
    BayesNet net;
    net.setScore(-5.0);  // ignored while the prior is unset
    EXPECT_TRUE(net.scoreCache.empty());
    // -1 is the unset prior and no key of the cache, so nothing is stored under it.
    net.cacheScore(-1, 3.0);
    EXPECT_TRUE(net.scoreCache.empty());

    net.setPrior(0);
    EXPECT_FALSE(isScoreSet(net.currentScore));
    net.setScore(-10.0);
    net.cacheScore(5, -12.0);
    EXPECT_EQ(net.currentScore, -10.0);
    EXPECT_EQ(net.scoreCache.entries(), (std::vector<ScoreCache::Entry>{{0, -10.0}, {5, -12.0}}));
    // A change of prior takes the current score from the cache: -12.0 was filed under 5 while
    // prior 0 was in force.
    net.setPrior(5);
    EXPECT_EQ(net.currentScore, -12.0);
    // setScore updates the current score and the entry of the prior in force, so the entry for 5
    // goes from -12.0 to -11.0.
    net.setScore(-11.0);
    EXPECT_EQ(net.scoreCache.find(5), -11.0);
    net.setScore(kUnsetScore);  // the unset marker removes the entry
    EXPECT_FALSE(net.scoreCache.find(5).has_value());
    net.setPrior(0);
    // Prior 0 still has -10.0 in the cache. Invalidating removes that entry too, and as the one
    // for 5 is already gone, the cache ends empty.
    net.invalidateScore();
    EXPECT_FALSE(isScoreSet(net.currentScore));
    EXPECT_TRUE(net.scoreCache.empty());
    net.setPrior(7);
    EXPECT_FALSE(isScoreSet(net.currentScore));
}

TEST(BayesNet, CompactIdsMeansNoFreeIdsAndNoGaps) {
    BayesNet net;
    addTestNode(net, "A");
    BnNode* b = addTestNode(net, "B");
    EXPECT_TRUE(net.idsCompact());
    // B holds id 2, the highest in use, and deleting it still makes the ids count as not compact,
    // because the id is now on the free list. C then takes 2 again.
    net.deleteNode(b);
    EXPECT_FALSE(net.idsCompact());
    addTestNode(net, "C");
    EXPECT_TRUE(net.idsCompact());
}

TEST(BayesNet, WorkingCopySharesDataAndCopiesStructureAndTables) {
    CanvasNet source;
    BnNode* a = addTestNode(source, "A", "down,constant,up", 40, 50);
    BnNode* b = addTestNode(source, "B");
    BnNode* c = addTestNode(source, "C");
    addTestEdge(source, b, c);
    addTestEdge(source, a, c);  // C's parent order: B, A
    source.deleteNode(b);       // frees node id 2 and edge id 1
    // D takes the freed id 2, so id order and order of creation differ from here on, which the
    // copy must reproduce. b now points at D.
    addTestEdge(source, c, b = addTestNode(source, "D"));
    // A value set by hand shows later that the table's contents were copied, not just a table of
    // the same shape made.
    c->tables.expertCpd->set(1, 0.5);
    source.dataSet = std::make_shared<DataSet>();
    source.caseTable = std::make_shared<CaseTable>();
    source.dataState = DataState::Loaded;
    source.outputResult = std::make_shared<OutputResult>();
    source.setPrior(5);
    source.setScore(-3.5);
    source.forbiddenEdges.emplace_back("A", "C");
    source.geneClusters = std::make_unique<GeneClusterData>();
    source.geneClusters->clusterRegistry.emplace();
    source.geneClusters->clusterRegistry->emplace(a->id(), 0u);
    EXPECT_TRUE(source.isClusterNode(*a));

    BayesNet copy;
    ASSERT_TRUE(copy.workingCopy(source));
    EXPECT_FALSE(copy.isOwner);
    // Comparing shared pointers compares addresses: both networks must refer to the very same
    // objects here, whereas discretizers and tables must be separate ones.
    EXPECT_EQ(copy.dataSet, source.dataSet);
    EXPECT_EQ(copy.caseTable, source.caseTable);
    EXPECT_EQ(copy.outputResult, source.outputResult);
    EXPECT_EQ(copy.dataState, DataState::Loaded);
    EXPECT_EQ(copy.priorSetting, 5);
    EXPECT_EQ(copy.currentScore, -3.5);
    EXPECT_EQ(copy.scoreCache, source.scoreCache);
    EXPECT_EQ(copy.forbiddenEdges, source.forbiddenEdges);
    // Cluster data stay with the source, so A, a cluster node there, is an ordinary node in the
    // copy.
    EXPECT_EQ(copy.geneClusters, nullptr);
    EXPECT_FALSE(copy.isClusterNode(*copy.findBnNode(a->id())));
    EXPECT_EQ(copy.lastNodeId(), source.lastNodeId());
    EXPECT_EQ(copy.lastEdgeId(), source.lastEdgeId());
    EXPECT_EQ(copy.smallestFreeNodeId(), source.smallestFreeNodeId());

    ASSERT_EQ(copy.nodeCount(), source.nodeCount());
    for (const BnNode* original : source.bnNodes()) {
        const BnNode* copied = copy.findBnNode(original->id());
        ASSERT_NE(copied, nullptr);
        EXPECT_NE(copied, original);
        EXPECT_EQ(copied->name, original->name);
        EXPECT_EQ(copied->states, original->states);
        EXPECT_EQ(copied->limits, original->limits);
        EXPECT_NE(copied->discretizer.get(), original->discretizer.get());
        EXPECT_NE(copied->tables.expertCpd.get(), original->tables.expertCpd.get());
        EXPECT_EQ(copied->familyList().size(), original->familyList().size());
        for (std::size_t i = 0; i < copied->familyList().size(); ++i) {
            // The order counts, not just the set of members, because a node's tables are indexed
            // by the order of its family.
            EXPECT_EQ(copied->familyList()[i].id, original->familyList()[i].id);
        }
    }
    const BnNode* copiedC = copy.findBnNode(c->id());
    EXPECT_EQ((*copiedC->tables.expertCpd)[1], 0.5);
    EXPECT_EQ(copy.edgeCount(), source.edgeCount());
    for (const CanvasEdge* edge : source.canvasEdges()) {
        const GraphEdge* copied = copy.findEdge(edge->id());
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied->from()->id(), edge->from()->id());
        EXPECT_EQ(copied->to()->id(), edge->to()->id());
        EXPECT_EQ(copied->thickness(), edge->thickness());
    }
    // Editing the copy leaves the source alone.
    copy.deleteAllEdges();
    // C's one parent is A, as B's edge went with B. Shared edge objects would have left C without
    // a parent here.
    EXPECT_EQ(c->parentCount(), 1u);
}

TEST(BayesNet, CanvasCopyKeepsPositionsAndNeedsACanvasSource) {
    CanvasNet source;
    addTestNode(source, "A", "down,constant,up", 40, 50);
    CanvasNet copy;
    ASSERT_TRUE(copy.canvasCopy(source));
    // Ids start at 1, so this is A. The cast proves that the copy holds a canvas node, which is
    // where the position is kept.
    const auto* node = dynamic_cast<const CanvasNode*>(copy.findBnNode(1));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->x, 40);
    EXPECT_EQ(node->y, 50);
    BayesNet plain;
    addTestNode(plain, "A");
    CanvasNet other;
    // Nodes of a plain network have no position to copy, so the copy reports failure.
    EXPECT_FALSE(other.canvasCopy(plain));
}

TEST(BayesNet, FindsNodesByExactName) {
    BayesNet net;
    BnNode* a = addTestNode(net, "GENE1");
    EXPECT_EQ(net.findByName("GENE1"), a);
    // This lookup respects case, unlike the match between a data row and a node, where a row "s"
    // is taken for node S.
    EXPECT_EQ(net.findByName("gene1"), nullptr);
}

}  // namespace
}  // namespace quillmap
