/*
 * Builds small networks, runs arrangeLayered on them and checks where the nodes and edge routes
 * end up. Positions are written into the nodes themselves, so the tests keep plain pointers to
 * nodes the network owns and read x and y after the call. Those coordinates are ellipse centres,
 * which is why the checks take half of estimatedNodeSize to either side. Routes come back through
 * an optional output vector and name their end nodes by id.
 */
#include "layout/layered_layout.h"

#include <gtest/gtest.h>

#include <set>

#include "model/canvas_node.h"

namespace quillmap {
namespace {

// The network takes ownership, so the returned pointer is good only while net lives. EXPECT is
// used because ASSERT cannot stand in a function that returns a value.
CanvasNode* addNode(CanvasNet& net, const std::string& name) {
    auto node = std::make_unique<CanvasNode>(0, 0);
    node->name = name;
    CanvasNode* added = node.get();
    EXPECT_TRUE(net.addNode(std::move(node)));
    return added;
}

void addEdge(CanvasNet& net, CanvasNode* from, CanvasNode* to) {
    auto edge = std::make_unique<CanvasEdge>();
    ASSERT_TRUE(edge->setFrom(from));
    ASSERT_TRUE(edge->setTo(to));
    ASSERT_TRUE(net.addEdge(std::move(edge)));
}

TEST(LayeredLayout, ParentsStandAboveTheirChildren) {
    CanvasNet net;
    CanvasNode* a = addNode(net, "A");
    CanvasNode* b = addNode(net, "B");
    CanvasNode* c = addNode(net, "C");
    CanvasNode* d = addNode(net, "D");
    addEdge(net, a, b);
    addEdge(net, b, c);
    addEdge(net, a, d);
    ASSERT_TRUE(arrangeLayered(net));
    EXPECT_LT(a->y, b->y);
    EXPECT_LT(b->y, c->y);
    EXPECT_LT(a->y, d->y);
    EXPECT_EQ(b->y, d->y);  // same layer
    EXPECT_NE(b->x, d->x);
    // Everything starts a margin away from the origin: the smallest ellipse edge is at 20.
    for (CanvasNode* node : {a, b, c, d}) {
        const LayoutSize size = estimatedNodeSize(*node);
        // The limit of 19 instead of 20 leaves one unit for rounding to canvas coordinates.
        EXPECT_GE(node->x - size.width / 2, 19);
        EXPECT_GE(node->y - size.height / 2, 19);
    }
}

TEST(LayeredLayout, NodesDoNotOverlap) {
    CanvasNet net;
    std::vector<CanvasNode*> nodes;
    for (int i = 0; i < 40; ++i) {
        nodes.push_back(addNode(net, "GENE_" + std::to_string(i)));
    }
    for (int i = 1; i < 40; ++i) {
        // Node i hangs under (i - 1) / 3, so 1 to 3 have parent 0 and 39 has parent 12. That makes
        // a full tree with layers of 1, 3, 9 and 27 nodes.
        addEdge(net, nodes[static_cast<std::size_t>((i - 1) / 3)], nodes[static_cast<std::size_t>(i)]);
    }
    ASSERT_TRUE(arrangeLayered(net));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (std::size_t j = i + 1; j < nodes.size(); ++j) {
            const LayoutSize si = estimatedNodeSize(*nodes[i]);
            const bool apartX = std::abs(nodes[i]->x - nodes[j]->x) >= si.width;
            const bool apartY = std::abs(nodes[i]->y - nodes[j]->y) >= si.height;
            EXPECT_TRUE(apartX || apartY) << i << " " << j;
        }
    }
}

TEST(LayeredLayout, EmptyNetworkIsFine) {
    CanvasNet net;
    EXPECT_TRUE(arrangeLayered(net));
}

// Every edge comes back with the route Graphviz drew: it leaves from its parent's ellipse and
// its arrow ends at the child's, in canvas coordinates. Folded drawings give none.
TEST(LayeredLayout, EdgesComeWithTheirRoutes) {
    CanvasNet net;
    CanvasNode* a = addNode(net, "A");
    CanvasNode* b = addNode(net, "B");
    CanvasNode* c = addNode(net, "C");
    addEdge(net, a, b);
    addEdge(net, b, c);
    addEdge(net, a, c);  // passes beside B
    std::vector<EdgeRoute> routes;
    ASSERT_TRUE(arrangeLayered(net, estimatedNodeSize, 0, &routes));
    ASSERT_EQ(routes.size(), 3u);
    const auto near = [](LayoutPoint p, const CanvasNode& node) {
        const LayoutSize size = estimatedNodeSize(node);
        return std::abs(p.x - node.x) <= size.width / 2.0 + 3 &&
               std::abs(p.y - node.y) <= size.height / 2.0 + 3;
    };
    for (const EdgeRoute& route : routes) {
        // A route is a start point followed by three points for each cubic curve, so its length is
        // 4, 7, 10 and so on.
        ASSERT_EQ((route.points.size() - 1) % 3, 0u);
        const auto& from = static_cast<const CanvasNode&>(*net.findNode(route.from));
        const auto& to = static_cast<const CanvasNode&>(*net.findNode(route.to));
        EXPECT_TRUE(near(route.points.front(), from));
        EXPECT_TRUE(near(route.tip.value_or(route.points.back()), to));
    }
    // Three hundred genes in one layer, folded for a window: the routes no longer fit.
    CanvasNet wide;
    std::vector<CanvasNode*> genes;
    for (int i = 0; i < 300; ++i) {
        genes.push_back(addNode(wide, "G" + std::to_string(i)));
    }
    addEdge(wide, genes[0], genes[1]);
    // The vector still holds the three routes of the first call, so this also checks that a folded
    // layout empties it.
    ASSERT_TRUE(arrangeLayered(wide, estimatedNodeSize, 1.6, &routes));
    EXPECT_TRUE(routes.empty());
}

}  // namespace
}  // namespace quillmap
