/*
 * Exercises the graph container on its own: id reuse, refusal of equal edges, cycle walks, root
 * and leaf flags, and the removal of edges along with their nodes. Each test builds its graph
 * through addNode and connect, which hand ownership to the graph and keep a raw pointer that is
 * good only until the graph deletes the object. An edge is tied to its ends first and offered to
 * the graph afterwards, so a refusal must also leave the edge lists of both nodes as they were.
 */
#include <gtest/gtest.h>

#include "model/graph.h"

namespace quillmap {
namespace {

GraphNode* addNode(Graph& graph) {
    auto node = std::make_unique<GraphNode>(graph.directed());
    // Taken before the move, since node is null afterwards and the graph owns the object.
    GraphNode* raw = node.get();
    EXPECT_TRUE(graph.addNode(std::move(node)));
    return raw;
}

// Adds from->to; returns the edge, or null when the graph refused it.
GraphEdge* connect(Graph& graph, GraphNode* from, GraphNode* to) {
    auto edge = std::make_unique<GraphEdge>(graph.directed());
    GraphEdge* raw = edge.get();
    // If either end refuses the edge, it is destroyed on this return and never reaches the graph.
    if (!edge->setTo(to) || !edge->setFrom(from)) {
        return nullptr;
    }
    return graph.addEdge(std::move(edge)) ? raw : nullptr;
}

TEST(Graph, ReusesTheSmallestFreedNodeIdFirst) {
    Graph graph;
    addNode(graph);
    GraphNode* second = addNode(graph);
    addNode(graph);
    ASSERT_TRUE(graph.deleteNode(second));
    EXPECT_EQ(graph.findNode(2), nullptr);
    EXPECT_EQ(addNode(graph)->id(), 2u);
    // With 2 taken again there is no gap left, so numbering goes on after the highest id, 3.
    EXPECT_EQ(addNode(graph)->id(), 4u);
    std::vector<ElementId> order;
    for (GraphNode* node : graph.nodes()) {
        order.push_back(node->id());
    }
    // Nodes are listed by id, not by insertion: the new node 2 comes before node 3, which was
    // added earlier.
    EXPECT_EQ(order, (std::vector<ElementId>{1, 2, 3, 4}));
}

TEST(Graph, DeletingAllEdgesForgetsFreedEdgeIds) {
    Graph graph;
    GraphNode* a = addNode(graph);
    GraphNode* b = addNode(graph);
    GraphNode* c = addNode(graph);
    GraphEdge* ab = connect(graph, a, b);
    connect(graph, b, c);
    ASSERT_TRUE(graph.deleteEdge(ab));
    EXPECT_TRUE(a->outList().empty());
    EXPECT_TRUE(b->inList().empty());
    EXPECT_EQ(connect(graph, a, b)->id(), 1u);  // freed id reused
    graph.deleteAllEdges();
    EXPECT_EQ(graph.edgeCount(), 0u);
    EXPECT_TRUE(b->outList().empty());
    // Ids 1 and 2 were in use when all edges went. Neither is issued again, so numbering goes on
    // at 3, unlike after the single deletion above.
    EXPECT_EQ(connect(graph, a, c)->id(), 3u);
}

TEST(Graph, RefusesEqualDirectedEdgesButNotOppositeOnes) {
    Graph graph;
    GraphNode* a = addNode(graph);
    GraphNode* b = addNode(graph);
    GraphEdge* ab = connect(graph, a, b);
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(connect(graph, a, b), nullptr);
    EXPECT_EQ(a->outList().size(), 1u);  // the refused edge detached itself
    EXPECT_EQ(b->inList().size(), 1u);
    GraphEdge* ba = connect(graph, b, a);
    ASSERT_NE(ba, nullptr);
    EXPECT_TRUE(ba->hasCycle());
    EXPECT_TRUE(a->hasCycle());
}

TEST(Graph, UndirectedEdgesAreEqualInEitherOrientation) {
    Graph graph(false);
    GraphNode* a = addNode(graph);
    GraphNode* b = addNode(graph);
    GraphNode* c = addNode(graph);
    ASSERT_NE(connect(graph, a, b), nullptr);
    EXPECT_EQ(connect(graph, b, a), nullptr);
    EXPECT_TRUE(a->outEdges().empty());  // undirected nodes list their edges in allEdges
    EXPECT_EQ(a->allEdges().size(), 1u);
    GraphEdge* bc = connect(graph, b, c);
    // a-b-c is only a path. Stepping back over the edge just taken must not count as a cycle, or a
    // single undirected edge would be one.
    EXPECT_FALSE(a->hasCycle());
    EXPECT_FALSE(bc->hasCycle());
    GraphEdge* ca = connect(graph, c, a);
    ASSERT_NE(ca, nullptr);
    EXPECT_TRUE(a->hasCycle());
    EXPECT_TRUE(bc->hasCycle());
    auto wrongKind = std::make_unique<GraphNode>(true);
    EXPECT_FALSE(graph.addNode(std::move(wrongKind)));
}

TEST(Graph, CycleTestFindsOnlyReachableCycles) {
    Graph graph;
    std::vector<GraphNode*> n;
    for (int i = 0; i < 5; ++i) {
        n.push_back(addNode(graph));
    }
    connect(graph, n[0], n[1]);
    connect(graph, n[1], n[2]);
    // n[2] can now be reached directly and through n[1]. Meeting a node by two paths is no cycle
    // in a directed graph.
    connect(graph, n[0], n[2]);
    connect(graph, n[3], n[4]);
    EXPECT_FALSE(n[0]->hasCycle());
    GraphEdge* back = connect(graph, n[2], n[0]);
    EXPECT_TRUE(back->hasCycle());
    EXPECT_TRUE(n[1]->hasCycle());
    EXPECT_FALSE(n[3]->hasCycle());
    graph.deleteEdge(back);
    // A long chain: the walk must not recurse per node.
    Graph chain;
    GraphNode* first = addNode(chain);
    GraphNode* last = first;
    for (int i = 0; i < 20000; ++i) {
        GraphNode* next = addNode(chain);
        connect(chain, last, next);
        last = next;
    }
    EXPECT_FALSE(first->hasCycle());
    EXPECT_TRUE(connect(chain, last, first)->hasCycle());
}

TEST(Graph, DenseDagCycleTestStaysFast) {
    // Without remembering finished nodes the walk would take exponential time here.
    Graph graph;
    std::vector<GraphNode*> n;
    for (int i = 0; i < 60; ++i) {
        n.push_back(addNode(graph));
    }
    // Every node points to all later ones, which gives 1770 edges and no cycle. Between the first
    // and the last node there are 2^58 paths, one for each subset of the 58 nodes between them.
    for (int i = 0; i < 60; ++i) {
        for (int j = i + 1; j < 60; ++j) {
            connect(graph, n[static_cast<std::size_t>(i)], n[static_cast<std::size_t>(j)]);
        }
    }
    EXPECT_FALSE(n[0]->hasCycle());
}

TEST(Graph, RootAndLeafFlagsDeleteEdgesAndRefuseNewOnes) {
    Graph graph;
    GraphNode* a = addNode(graph);
    GraphNode* b = addNode(graph);
    GraphNode* c = addNode(graph);
    connect(graph, a, c);
    connect(graph, b, c);
    c->setNoParents(true);
    EXPECT_TRUE(c->inList().empty());
    // Both edges have left the graph itself, not just c's list, so a pointer kept to either would
    // dangle.
    EXPECT_EQ(graph.edgeCount(), 0u);
    EXPECT_EQ(connect(graph, a, c), nullptr);
    // Clearing the flag only lifts the ban; a->c has to be added again.
    c->setNoParents(false);
    EXPECT_NE(connect(graph, a, c), nullptr);
    a->setNoChildren(true);
    EXPECT_TRUE(a->outList().empty());
    EXPECT_EQ(connect(graph, a, b), nullptr);
}

TEST(Graph, ReverseEdgeSwapsEndsInPlace) {
    Graph graph;
    GraphNode* a = addNode(graph);
    GraphNode* b = addNode(graph);
    GraphEdge* ab = connect(graph, a, b);
    ASSERT_TRUE(graph.reverseEdge(ab));
    EXPECT_EQ(ab->from(), b);
    EXPECT_EQ(ab->to(), a);
    // The same edge object moves between the lists, so pointers to it stay valid through the
    // reversal.
    EXPECT_EQ(a->inList(), std::vector<GraphEdge*>{ab});
    EXPECT_TRUE(a->outList().empty());
    EXPECT_EQ(b->outList(), std::vector<GraphEdge*>{ab});
    EXPECT_EQ(graph.edgeCount(), 1u);
    EXPECT_EQ(a->parents(), std::vector<GraphNode*>{b});
    EXPECT_EQ(b->children(), std::vector<GraphNode*>{a});
}

TEST(Graph, DeletingANodeDeletesItsEdges) {
    Graph graph;
    GraphNode* a = addNode(graph);
    GraphNode* b = addNode(graph);
    GraphNode* c = addNode(graph);
    connect(graph, a, b);
    connect(graph, b, c);
    ASSERT_TRUE(graph.deleteNode(b));
    EXPECT_EQ(graph.edgeCount(), 0u);
    EXPECT_TRUE(a->outList().empty());
    EXPECT_TRUE(c->inList().empty());
    // b had id 2, so the lookup yields null and deleteNode has to answer false.
    EXPECT_FALSE(graph.deleteNode(graph.findNode(2)));
}

}  // namespace
}  // namespace quillmap
